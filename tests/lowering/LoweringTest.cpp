// Lowering of names, declarations, function definitions and calls, return and assignment:
// messages with their lines, folded values and the instruction list before optimisation.
#include <pthread.h>
#include <sys/mman.h>

#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "LoweringFixture.hpp"

namespace kavr::test {
namespace {

struct AsmCase {
  const char* name;
  const char* program;
  const char* listing;
};

class Lowering : public LoweringFixture {
protected:
  // Each program lowers without a message to exactly its listing.
  void expectListings(std::span<const AsmCase> cases) {
    for (const AsmCase& c : cases) {
      SCOPED_TRACE(c.name);
      lower(c.program);
      EXPECT_EQ(thrown, "");
      EXPECT_EQ(messageLines(), std::vector<std::string>{});
      EXPECT_EQ(asmText(), c.listing);
    }
  }
};

struct MessageCase {
  const char* name;
  const char* program;
  std::vector<std::string> messages;
};

TEST_F(Lowering, ReportsProgramErrorsWithTheirLines) {
  const MessageCase cases[] = {
      {"unknown name", "var x;\nx = y;", {"error 2: tried to access unknown variable 'y'"}},
      {"unset var read", "var x;\nvar y;\ny = x;", {"error 3: tried to access uninitialized variable 'x'"}},
      {"second write to a const", "const c = 1;\nc = 2;", {"error 2: tried to modify const value"}},
      {"var into const", "var x = 1;\nconst c;\nc = x;", {"error 3: can't assign a var to a const variable"}},
      {"redefinition", "var x;\nconst x = 2;", {"error 2: tried to define 'x' but it is already defined"}},
      {"void variable", "void v;", {"error 1: can't assign the type-less variable 'v'"}},
      {"break", "\nbreak;", {"error 2: break statement is not supported"}},
      {"continue", "continue;", {"error 1: continue statement is not supported"}},
      {"predefined function name", "void sqrt() {\n  var a;\n}",
       {"error 3: function 'sqrt' is a predefined function and cannot be overwritten"}},
      {"empty function", "void f(var a, const b) {\n}", {"warning 2: function 'void f(var, const)' is empty"}},
      {"missing return", "const f() {\n  var a;\n}", {"error 3: function 'f' reaches end without returning a const"}},
      {"var parameter of a const function", "const f(\nvar a) {\n  return 1;\n}",
       {"error 2: function 'f' can't have a var argument with a const return value"}},
      {"no matching overload", "void f(string s) {\n  var x;\n}\nvoid f(wave w, const c) {\n  var y;\n}\nf(1);",
       {"error 7: function 'f(const)' not found, possible alternatives are", "error 7: \tf(string)",
        "error 7: \tf(wave, const)"}},
      {"empty parentheses find no function with parameters", "void f(const a) {\n  var x;\n}\nf();",
       {"error 4: function 'f' not found, possible alternatives are", "error 4: \tf(const)"}},
      {"argument count", "void f() {\n  var x;\n}\nf(1, 2);",
       {"error 4: function 'f' expects 0 argument(s), 2 argument(s) given"}},
      {"argument kind", "void f(const c) {\n  var x;\n}\nvar v = 1;\nf(v);",
       {"error 5: invalid argument type var in function 'f'; expects argument 'c' to be const"}},
      {"string for a var parameter", "void f(var a) {\n  var x;\n}\nf(\"s\");",
       {"error 4: function 'f(string)' not found, possible alternatives are", "error 4: \tf(var)"}},
      {"return of the wrong type", "const f() {\n  var x = 1;\n  return x;\n}",
       {"error 3: expected a return value of type const, var given",
        "error 4: function 'f' reaches end without returning a const"}},
      {"value in a void function", "void f() {\n  return 1;\n}",
       {"error 2: expected no return value but value of type const given"}},
      {"no value in a const function", "const f() {\n  return;\n}",
       {"error 2: expected a return value of type const but no value given",
        "error 3: function 'f' reaches end without returning a const"}},
      {"unreachable statement", "void main() {\n  return;\n  var x;\n}", {"warning 3: this command will never be reached"}},
      {"unknown function with arguments", "\nfoo(1);", {"error 2: calling unknown function 'foo'"}},
      {"unknown function without arguments", "foo();",
       {"error 1: called function 'foo' without arguments; string or const arguments expected"}},
      {"math on a var", "var x = 1;\nconst c = sin(x);", {"error 2: function 'sin' expects only const arguments"}},
      {"call before definition", "f();\nvoid f() {\n  var x;\n}",
       {"error 1: called function 'f' without arguments; string or const arguments expected"}},
      {"direct recursion", "void f() {\n  var x;\n  f();\n}",
       {"error 3: function 'f' calls itself, directly or through other functions; recursion is not supported"}},
      {"recursion of main", "void main() {\n  main();\n}",
       {"error 2: function 'main' calls itself, directly or through other functions; recursion is not supported"}},
      {"index of a non-wave", "const c = 1;\nconst d = c[0];", {"error 2: arrays are just supported with type wave"}},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    lower(c.program);
    EXPECT_EQ(thrown, "");
    EXPECT_EQ(messageLines(), c.messages);
  }
}

TEST_F(Lowering, IndirectRecursionIsRefusedAtTheCall) {
  lower("void f() {\n  g();\n}\nvoid g() {\n  f();\n}\nvoid main() {\n  f();\n}");
  EXPECT_EQ(thrown, "");
  const std::vector<std::string> lines = messageLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "error 5: function 'f' calls itself, directly or through other functions; recursion is not "
                      "supported"),
            lines.end())
      << messagesText();
}

// The driver reads no value of the root: lowered so, a program keeps its code, its messages
// and the root's last value, the only one a return could take.
TEST_F(Lowering, ARootWhoseValuesGoUnreadKeepsItsCodeAndLastValue) {
  const char* programs[] = {
      "var x = 2;\nvar y = 0;\ny = y + x * 3;\ny = y + x * 3;\ny = x;",
      "cvar x = 2;\ncvar y = 0;\ny = y + x * 3;\ny = y + x * 3;",
      "var a = 1;\n{\n  a = a + 1;\n  {\n    a = a * 2;\n  }\n}\na;",
      "cvar c = 1;\nif (c) {\n  c = 5;\n  c;\n}\nc = c + 1;",
      "var r = 0;\nvoid main() {\n  var t = 3;\n  r = t + 1;\n}",
      "var x = 1;\nx = y;\nx = 2;",
  };
  auto lastValue = [](const EvalResults& r) {
    if (r.values.empty()) return std::string("none");
    const EvalResultValue& v = r.values.back();
    const std::string value = v.value.kind == Value::eUNSPECIFIED ? "unspecified" : v.value.toString();
    return str(v.type) + " " + std::to_string(int(v.reg)) + " " + value;
  };
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    rootValuesRead = true;
    lower(program);
    ASSERT_TRUE(result);
    const std::string code = asmText();
    const std::string messages = messagesText();
    const std::string last = lastValue(*result);
    const std::string failure = thrown;
    rootValuesRead = false;
    lower(program);
    ASSERT_TRUE(result);
    EXPECT_EQ(asmText(), code);
    EXPECT_EQ(messagesText(), messages);
    EXPECT_EQ(thrown, failure);
    EXPECT_EQ(lastValue(*result), last);
    EXPECT_LE(result->values.size(), 1u);
  }
}

// The built-ins take their results from the walk's spares while it runs; after it, also when an
// exception ends it, the registry holds no pointer into the walk's state, and its handlers
// make results of their own.
TEST_F(Lowering, TheBuiltInsBorrowTheWalksSparesOnlyWhileItRuns) {
  const char* programs[] = {
      "cvar i;\nfor (i = 0; i < 3; i++) {\n  setUserReg(i, i);\n  waitWave();\n}\nsetUserReg(4, getUserReg(1));",
      "waitWave();\nreturn 1;",
  };
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    lower(program);
    EXPECT_EQ(customFunctions->spareResults, nullptr);
    const std::shared_ptr<EvalResults> after = customFunctions->call("waitWave", {}, global);
    ASSERT_TRUE(after);
    EXPECT_EQ(after.use_count(), 1);
  }
  EXPECT_EQ(thrown, "return statement not in a function");
}

TEST_F(Lowering, ReturnOutsideAFunctionEndsTheLowering) {
  lower("var x;\nreturn 1;");
  EXPECT_EQ(thrown, "return statement not in a function");
}

struct FoldCase {
  const char* name;
  const char* program;
  const char* variable;
  double value;
};

TEST_F(Lowering, FoldsConstAndCvarAtCompileTime) {
  const FoldCase cases[] = {
      {"const", "const a = 2.5;", "a", 2.5},
      {"cvar updated", "cvar b = 3;\nb = 4;", "b", 4},
      {"const from const", "const a = 7;\nconst b = a;", "b", 7},
      {"chained", "cvar a;\ncvar b;\na = b = 6;", "a", 6},
      {"math", "const s = sqrt(16);", "s", 4},
      {"math of a list", "const m = max(1, 9, 4);", "m", 9},
      {"const function", "const f(const x) {\n  return x;\n}\nconst y = f(7);", "y", 7},
      {"cvar parameter", "const f(cvar x) {\n  return x;\n}\ncvar z = 3;\nconst y = f(z);", "y", 3},
  };
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    lower(c.program);
    EXPECT_EQ(thrown, "");
    EXPECT_EQ(messageLines(), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(number(c.variable), c.value);
  }
}

TEST_F(Lowering, StringsAreFoldedWithoutQuotes) {
  lower("string s = \"abc\";\nstring t = 'x';\nstring u = s;");
  ASSERT_EQ(thrown, "");
  EXPECT_EQ(messageLines(), std::vector<std::string>{});
  EXPECT_EQ(variable("s")->value.toString(), "abc");
  EXPECT_EQ(variable("t")->value.toString(), "x");
  EXPECT_EQ(variable("u")->value.toString(), "abc");
}

TEST_F(Lowering, VarOperandsGiveInstructionsInFreshRegisters) {
  const AsmCase cases[] = {
      {"var from const", "var x = 5;", "addi R1, R0, 5\nplaceholder setvar\n"},
      {"var from var", "var x = 5;\nvar y = x;", "addi R1, R0, 5\nplaceholder setvar\naddi R2, R1, 0\nplaceholder setvar\n"},
      {"var from a folded const", "const c = 3;\nvar x;\nx = c;", "addi R1, R0, 3\nplaceholder setvar\n"},
      {"chained assignment assigns both",
       "var a;\nvar b;\na = b = 5;", "addi R2, R0, 5\nplaceholder setvar\naddi R1, R2, 0\nplaceholder setvar\n"},
      {"large constant is split", "var x = 1048576;", "addi R1, R0, 0\naddiu R1, R1, 256\nplaceholder setvar\n"},
      {"var function: const argument loaded from R0, value copied back",
       "var f(var a) {\n  return a;\n}\nvar x = f(3);",
       "addi R3, R0, 3\naddi R4, R3, 0\njmp ret1\nret1:\naddi R2, R4, 0\nplaceholder setvar\n"},
      {"var argument is copied",
       "void f(var a) {\n  var b = a;\n}\nvar x = 1;\nf(x);",
       "addi R3, R0, 1\nplaceholder setvar\naddi R4, R3, 0\naddi R5, R4, 0\nplaceholder setvar\nret1:\n"},
      {"code of a function returning a const is kept",
       "const f() {\n  var v = 1;\n  return 2;\n}\nconst c = f();", "addi R2, R0, 1\nplaceholder setvar\njmp ret1\nret1:\n"},
      {"main is lowered where it is defined", "void main() {\n  var x = 1;\n}", "addi R1, R0, 1\nplaceholder setvar\n"},
  };
  expectListings(cases);
}

TEST_F(Lowering, IndexingReadsSamplesAndElementWritesCopyASharedWaveform) {
  prepareWavetable = [](WavetableFront& table) {
    table.newWaveformFromFile("w1", Signal(std::vector<double>{0.1, 0.2, 0.3, 0.4}, 1), "w1.csv",
                              Waveform::File::Type::Csv);
  };
  lower("wave a = \"w1\";\nwave b = a;\nconst s = a[2];\nb[2] = 0.5;\nconst t = a[2];\nconst u = b[2];");
  ASSERT_EQ(thrown, "");
  EXPECT_EQ(messageLines(), std::vector<std::string>{});
  EXPECT_DOUBLE_EQ(number("s"), 0.3);
  EXPECT_DOUBLE_EQ(number("t"), 0.3);
  EXPECT_DOUBLE_EQ(number("u"), 0.5);
  EXPECT_NE(variable("b")->value.toString(), "w1");
  EXPECT_EQ(variable("a")->value.toString(), "w1");
}

TEST_F(Lowering, IndexingAndWaveAssignmentErrors) {
  prepareWavetable = [](WavetableFront& table) {
    table.newWaveformFromFile("w1", Signal(std::vector<double>{0.1, 0.2}, 1), "w1.csv", Waveform::File::Type::Csv);
  };
  const MessageCase cases[] = {
      {"index past the end", "wave a = \"w1\";\nconst s = a[2];", {"error 2: the array index is out of the array range"}},
      {"var index", "wave a = \"w1\";\nvar i = 0;\nconst s = a[i];",
       {"error 3: an array index always needs to be a const or cvar value"}},
      {"unknown waveform name", "wave a;\na = \"nothing\";", {"error 2: no waveform with the name 'nothing' found"}},
      {"wave into an element", "wave a = \"w1\";\nwave b;\na[0] = b;", {"error 3: can't assign a wave to a const variable"}},
      {"literal on the left", "5 = 3;", {"error 1: the left side of '=' is not a variable that can be assigned"}},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    lower(c.program);
    EXPECT_EQ(thrown, "");
    EXPECT_EQ(messageLines(), c.messages);
  }
}

// A built-in refusing a value that came in through a parameter is reported where the value
// entered: at the outermost call that passed it on as a plain variable.
TEST_F(Lowering, ArgumentErrorsOfBuiltinsMoveOutToTheCallThatPassedTheValue) {
  const MessageCase cases[] = {
      {"through one call", "void f(const n) {\n  foo(n);\n}\nf(1);", {"error 4: calling unknown function 'foo'"}},
      {"through two calls", "void f(const n) {\n  foo(n);\n}\nvoid g(const m) {\n  f(m);\n}\ng(1);",
       {"error 7: calling unknown function 'foo'"}},
      {"local of the outer function stays at the inner call",
       "void f(const n) {\n  foo(n);\n}\nvoid g() {\n  const k = 2;\n  f(k);\n}\ng();",
       // once from g's definition check (k is known there), once from the call of g
       {"error 6: calling unknown function 'foo'", "error 2: calling unknown function 'foo'"}},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    lower(c.program);
    EXPECT_EQ(thrown, "");
    EXPECT_EQ(messageLines(), c.messages);
  }
}

// A built-in's own result stands for its call when the arguments leave no code; code they do
// leave (a var sum, an inlined call) comes first, and a repeated call gets fresh entries.
TEST_F(Lowering, BuiltinCallsFollowTheCodeOfTheirArguments) {
  const AsmCase cases[] = {
      {"arguments without code", "setUserReg(0, 7);\nsetUserReg(1, 8);",
       "addi R1, R0, 7\nst R1, 0\naddi R1, R0, 11\nst R1, 16\naddi R1, R0, 0\nst R1, 17\ntrap\n"
       "addi R2, R0, 8\nst R2, 1\naddi R2, R0, 11\nst R2, 16\naddi R2, R0, 1\nst R2, 17\ntrap\n"},
      {"a var sum as argument", "var x = 1;\nsetUserReg(0, x + 1);",
       "addi R1, R0, 1\nplaceholder setvar\naddi R2, R1, 1\nst R2, 0\naddi R3, R0, 11\nst R3, 16\naddi R3, R0, 0\nst R3, 17\ntrap\n"},
      {"an inlined call as argument", "var f() {\n  var t = 2;\n  return t;\n}\nsetUserReg(1, f());",
       "addi R3, R0, 2\nplaceholder setvar\naddi R2, R3, 0\njmp ret1\nret1:\nst R2, 1\naddi R4, R0, 11\nst R4, 16\n"
       "addi R4, R0, 1\nst R4, 17\ntrap\n"},
      {"a value read from a built-in", "var x = getUserReg(2);\nsetUserReg(3, x);",
       "ld R2, 2\naddi R1, R2, 0\nplaceholder setvar\nst R1, 3\naddi R3, R0, 11\nst R3, 16\naddi R3, R0, 3\nst R3, 17\ntrap\n"},
  };
  expectListings(cases);
}

TEST_F(Lowering, TwoCallsGetTheirOwnLabelsRegistersAndScopes) {
  lower("var f(var a) {\n  var t = a;\n  return t;\n}\nvar x = f(1);\nvar y = f(2);");
  ASSERT_EQ(thrown, "");
  EXPECT_EQ(messageLines(), std::vector<std::string>{});
  // Definition check: a R1, t R2; x R3. Each call: a fresh parameter register, return register
  // and local, and its own return label.
  EXPECT_EQ(asmText(),
            "addi R4, R0, 1\naddi R6, R4, 0\nplaceholder setvar\naddi R5, R6, 0\njmp ret1\nret1:\naddi R3, R5, 0\n"
            "placeholder setvar\n"
            "addi R8, R0, 2\naddi R10, R8, 0\nplaceholder setvar\naddi R9, R10, 0\njmp ret2\nret2:\naddi R7, R9, 0\n"
            "placeholder setvar\n");
}

TEST_F(Lowering, MainNodeChainFollowsTheStatements) {
  lower("void main() {\n  var x = 1;\n  var y = 2;\n}");
  ASSERT_EQ(thrown, "");
  ASSERT_TRUE(mainNode);
  EXPECT_EQ(mainNode->type, Node::NodeType::setvar);
  ASSERT_TRUE(mainNode->next);
  EXPECT_EQ(mainNode->next->type, Node::NodeType::setvar);
  EXPECT_FALSE(mainNode->next->next);
}

TEST_F(Lowering, WithoutMainThereIsNoMainNode) {
  lower("var x = 1;");
  ASSERT_EQ(thrown, "");
  EXPECT_FALSE(mainNode);
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->node);
  EXPECT_EQ(result->node->type, Node::NodeType::setvar);
}

TEST_F(Lowering, WaveDeclarationsGetTheirOwnEmptyWaveforms) {
  lower("wave a;\nwave b;\nwave c = a;");
  ASSERT_EQ(thrown, "");
  EXPECT_EQ(messageLines(), std::vector<std::string>{});
  const std::string a = variable("a")->value.toString();
  EXPECT_EQ(a, "__a_1_0");
  EXPECT_EQ(variable("b")->value.toString(), "__b_2_1");
  EXPECT_EQ(variable("c")->value.toString(), a);
}

std::string outlineOf(const OcelAstNode& tree) {
  std::ostringstream sink;
  std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
  printOcelAst(tree);
  std::cout.rdbuf(saved);
  return sink.str();
}

std::unique_ptr<OcelAstNode> treeOf(const std::string& program) {
  OcelParserContext parser;
  parser.setErrorCallback([](int, const std::string&) {});
  parser.reset();
  return toOcelAst(parseOcelText(parser, program).root);
}

// Declarations with initialisers take their type from the tree as built: lowering them, also in
// a function body checked once and inlined twice, writes nothing into the tree.
TEST_F(Lowering, DeclarationsLeaveTheTreeAsItWasBuilt) {
  const struct {
    const char* program;
    double a;
  } cases[] = {
      {"const a = 2;", 2},
      {"cvar a = 1, b = a + 2; a = b;", 3},
      {"const b = 5; void f() {\n  const c = 2;\n  var d = c;\n}\nf();\nf();\nconst a = b;", 5},
      {"var x = 1; x = 2; const a = 4;", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string built = outlineOf(*treeOf(c.program));
    lower(c.program);
    ASSERT_EQ(thrown, "");
    EXPECT_EQ(messageLines(), std::vector<std::string>{});
    EXPECT_EQ(number("a"), c.a);
    ASSERT_TRUE(tree);
    EXPECT_EQ(outlineOf(*tree), built);
  }
}

// Nesting depth is user-controlled: deep programs end in an error or lower, never crash.
TEST_F(Lowering, DeeplyNestedBlocksDoNotExhaustTheStack) {
  const int depth = 9000;
  std::string program;
  for (int i = 0; i < depth; ++i) program += "{";
  program += "var x = 1;";
  for (int i = 0; i < depth; ++i) program += "}";
  lower(program);
  EXPECT_TRUE(thrown.empty() || thrown == "the program is nested too deeply to be compiled") << thrown;
}

// The race checker keeps a thread's state on a stack handed to the thread, more than the small
// stacks below: under it a thread is only asked for a stack size.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// Sanitized builds' frames are several times those of the optimised build the bound is set for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kSmallStack = std::size_t{8} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kSmallStack = std::size_t{8} << 20;
#else
constexpr std::size_t kSmallStack = std::size_t{1} << 20;
#endif
#else
constexpr std::size_t kSmallStack = std::size_t{1} << 20;
#endif

// The walk's frames per nesting level bound how deep an expression may be on a thread's stack:
// operands nested as deep as the parser takes still lower on a thread with 1 MiB of stack.
TEST_F(Lowering, DeepExpressionsLowerOnASmallStack) {
  const int depth = 3000;
  const struct {
    const char* declaration;
    const char* operand;
    VarType type;
  } cases[] = {{"cvar a = ", "1 + (", VarType::eCVAR}, {"var x = 1;\nvar a = ", "x + (", VarType::eVAR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declaration);
    std::string program = c.declaration;
    for (int i = 0; i < depth; ++i) program += c.operand;
    program += "1";
    program += std::string(depth, ')') + ";";
    struct Job {
      Lowering* self;
      const std::string* program;
    } job{this, &program};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kSmallStack);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                    auto* j = static_cast<Job*>(p);
                    j->self->lower(*j->program);
                    return nullptr;
                  },
                  &job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(thrown, "");
    EXPECT_EQ(messageLines(), std::vector<std::string>{});
    ASSERT_TRUE(variable("a"));
    EXPECT_EQ(variable("a")->type, c.type);
    if (c.type == VarType::eCVAR) {
      EXPECT_EQ(number("a"), depth + 1);
    }
  }
}

TEST_F(Lowering, LongCallChainsAreRefusedWhenTheStackRunsShort) {
  // Each function inlines the previous one: the walk's depth grows with the chain, not with
  // the syntax tree. Lowered on a thread with a small stack, it must stop with an error.
  std::string program = "void f0() {\n  var x = 1;\n}\n";
  const int chain = 400;
  for (int i = 1; i < chain; ++i)
    program += "void f" + std::to_string(i) + "() {\n  f" + std::to_string(i - 1) + "();\n}\n";
  program += "void main() {\n  f" + std::to_string(chain - 1) + "();\n}\n";

  struct Job {
    Lowering* self;
    std::string program;
  } job{this, program};
  // The stack is the test's own, with a guard page below it: asked only for a size, the thread
  // library may hand over a larger stack kept from an earlier thread, on which the chain fits.
  constexpr std::size_t kGuard = 4096;
  constexpr std::size_t kStack = 256u << 10;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  void* region = nullptr;
  if (kThreadSanitizer) {
    pthread_attr_setstacksize(&attr, kStack);
  } else {
    region = mmap(nullptr, kGuard + kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    ASSERT_EQ(mprotect(region, kGuard, PROT_NONE), 0);
    ASSERT_EQ(pthread_attr_setstack(&attr, static_cast<char*>(region) + kGuard, kStack), 0);
  }
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* p) -> void* {
                  auto* j = static_cast<Job*>(p);
                  j->self->lower(j->program);
                  return nullptr;
                },
                &job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  if (region) munmap(region, kGuard + kStack);
  EXPECT_EQ(thrown, "the program is nested too deeply to be compiled");
}

// A tree handed over goes statement by statement while it is lowered: functions defined at the
// top and called later, main, blocks and loops among the top statements, and a failure half-way
// lower exactly as from a tree the caller keeps. The programs are long, as only a long list lets
// its statements go one by one.
TEST(LoweringHandedOverTree, LowersAsATreeTheCallerKeeps) {
  std::string filler;
  for (int i = 0; i < 70; ++i) filler += "pad = pad + 1;\n";
  const std::string programs[] = {
      "var pad = 0;\nvar r = 0;\nvoid f(var a) { r = r + a; r = r * 2; }\nf(1);\n" + filler + "r = r * 2;\nf(2);\n",
      "var pad = 0;\ncvar c = 1;\ncvar g(cvar n) { cvar m = n + c; return m; }\nc = g(2);\n" + filler +
          "c = g(c);\nvar out = c;\n",
      "var pad = 0;\nvar x = 1;\nvoid main() {\n" + filler +
          "repeat (2) { x = x + 1; x = x * 2; }\nfor (cvar i = 0; i < 3; i++) { x = x + i; x = x - 1; }\n}\n",
      "var pad = 0;\nvar y = 0;\n" + filler + "{ y = y + 1; { y = y + 2; } }\nrepeat (3) { y = y + 1;\n" + filler +
          "}\nfor (cvar i = 0; i < 3; i++) { y = y + i;\n" + filler + "}\nif (y) { y = 0; } else { y = 1; }\n" + filler,
      "var pad = 0;\nvar z = 1;\n" + filler + "z = z + 1;\nundefinedName = 3;\nz = 4;\n",
      "var pad = 0;\nvar v = 0;\nvar h() { return 1; v = 2; }\n" + filler + "v = h();\nv = v + h();\n",
  };
  const auto chain = [](const std::shared_ptr<Node>& head) {
    std::string kinds;
    for (const Node* n = head.get(); n; n = n->next.get()) kinds += LoweringRun::nodeKind(n->type) + " ";
    return kinds;
  };
  for (const std::string& program : programs) {
    LoweringRun kept;
    kept.rootValuesRead = false;
    kept.lower(program);
    LoweringRun handed;
    handed.rootValuesRead = false;
    handed.handOverTree = true;
    handed.lower(program);
    ASSERT_TRUE(kept.tree) << program;
    EXPECT_FALSE(handed.tree) << program;
    EXPECT_FALSE(kept.asmText().empty() && kept.messagesText().empty()) << program;
    EXPECT_EQ(handed.asmText(), kept.asmText()) << program;
    EXPECT_EQ(handed.messagesText(), kept.messagesText()) << program;
    EXPECT_EQ(handed.thrown, kept.thrown) << program;
    EXPECT_EQ(chain(handed.mainNode), chain(kept.mainNode)) << program;
    EXPECT_EQ(chain(handed.result ? handed.result->node : nullptr), chain(kept.result ? kept.result->node : nullptr))
        << program;
  }
}

}  // namespace
}  // namespace kavr::test
