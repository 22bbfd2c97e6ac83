// Message collection: repeats of a line and text are dropped, except that an error replaces
// an earlier warning or note of the same line and text, so a failed compile always shows why.
#include "common/CompilerMessageCollection.hpp"

#include <functional>
#include <sstream>
#include <string_view>

#include "support/Logging.hpp"

namespace kavr {

std::string CompilerMessage::str(bool omitLine) const {
  std::ostringstream os;
  switch (type) {
    case Error: os << "Compiler Error"; break;
    case Warning: os << "Warning"; break;
    case Info: os << "Info"; break;
    default:
      KAVR_LOG(debug) << "Unknown CompilerMessage::CompilerMessageType with code " << static_cast<int>(type) << ".";
      break;
  }
  if (!omitLine && line >= 1) os << " (line: " << line << "): ";
  else os << ": ";
  os << text;
  return os.str();
}

void CompilerMessageCollection::errorMessage(const std::string& text, int line) {
  compilerMessage(CompilerMessage::Error, line < 0 ? lineNr_ : line, text);
  hadError_ = true;
}

void CompilerMessageCollection::warningMessage(const std::string& text, int line) {
  compilerMessage(CompilerMessage::Warning, line < 0 ? lineNr_ : line, text);
}

void CompilerMessageCollection::infoMessage(const std::string& text, int line) {
  compilerMessage(CompilerMessage::Info, line < 0 ? lineNr_ : line, text);
}

void CompilerMessageCollection::parserMessage(int line, const std::string& text) {
  compilerMessage(CompilerMessage::Error, line, text);
}

void CompilerMessageCollection::compilerMessage(CompilerMessage::CompilerMessageType type, int line,
                                                const std::string& text) {
  std::string_view stored = text;
  if (!stored.empty() && stored.back() == '\n') stored.remove_suffix(1);
  // Loops that fail on every pass repeat their messages many times: a repeat is found by a
  // hash of its line and text, without building a key.
  const std::size_t hash = std::hash<std::string_view>{}(stored) ^ (static_cast<std::size_t>(line) * 0x9E3779B97F4A7C15ull);
  for (auto [it, end] = index_.equal_range(hash); it != end; ++it) {
    CompilerMessage& earlier = messages_[it->second];
    if (earlier.line != line || earlier.text != stored) continue;
    if (type == CompilerMessage::Error) earlier.type = CompilerMessage::Error;
    return;
  }
  index_.emplace(hash, messages_.size());
  messages_.push_back({type, line, std::string(stored)});
}

void CompilerMessageCollection::reset() {
  messages_.clear();
  index_.clear();
  hadError_ = false;
}

}  // namespace kavr
