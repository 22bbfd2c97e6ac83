// Helpers shared by the front-end tests: scanning into token texts, parsing with collected
// errors, capturing standard output, and running a walk on a thread with a small stack.
#pragma once

#include <pthread.h>

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/Expression.hpp"
#include "frontend/OcelAst.hpp"
#include "frontend/OcelLexer.hpp"
#include "frontend/OcelParserContext.hpp"

namespace kavr::test {

struct Reported {
  int line;
  std::string text;
  bool operator==(const Reported&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Reported& r) { return os << r.line << ": " << r.text; }

// A table row's program text on one line, so a failing row names its input.
inline void printProgram(const char* text, std::ostream* os) {
  *os << '"';
  for (const char* c = text; *c; ++c) {
    if (*c == '\n') *os << "\\n";
    else if (*c == '"') *os << "\\\"";
    else *os << *c;
  }
  *os << '"';
}

struct Parsed {
  std::shared_ptr<Expression> root;
  std::vector<Reported> errors;
  bool syntaxError = false;
};

inline Parsed parse(const std::string& text) {
  Parsed out;
  OcelParserContext context;
  context.setErrorCallback([&out](int line, const std::string& t) { out.errors.push_back({line, t}); });
  out.root = parseOcelText(context, text).root;
  out.syntaxError = context.hadSyntaxError();
  return out;
}

// Everything written to std::cout while `body` runs.
inline std::string captureStdout(const std::function<void()>& body) {
  std::ostringstream sink;
  std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
  try {
    body();
  } catch (...) {
    std::cout.rdbuf(saved);
    throw;
  }
  std::cout.rdbuf(saved);
  return sink.str();
}

inline std::string outline(const std::string& program) {
  Parsed parsed = parse(program);
  if (parsed.syntaxError) return "syntax error";
  auto ast = toOcelAst(parsed.root);
  if (!ast) return "";
  return captureStdout([&] { printOcelAst(*ast); });
}

// Runs `body` on a thread whose stack is far too small for a walk that recurses per level.
inline void onSmallStack(const std::function<void()>& body, std::size_t stackBytes = 256 * 1024) {
  struct Job {
    const std::function<void()>* body;
    std::exception_ptr error;
  } job{&body, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    auto* j = static_cast<Job*>(p);
    try {
      (*j->body)();
    } catch (...) {
      j->error = std::current_exception();
    }
    return nullptr;
  };
  if (pthread_create(&thread, &attr, run, &job) != 0) throw std::runtime_error("pthread_create failed");
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace kavr::test
