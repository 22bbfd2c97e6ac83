// Bad and huge input: deep nesting, very long operator chains, multi-megabyte programs and
// token soup either parse or give a clear error; no walk needs a deep call stack.
#include <gtest/gtest.h>

#include <random>

#include "FrontendTestSupport.hpp"

namespace kavr::test {
namespace {

std::string repeat(const std::string& piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// 1 + 1 + ... : a left-deep chain as deep as the program is long.
std::string sumOf(std::size_t terms) { return "x = 1" + repeat(" + 1", terms - 1) + ";"; }

std::size_t depthOf(const OcelAstNode& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const OcelAstNode*, std::size_t>> work{{&root, 1}};
  while (!work.empty()) {
    auto [node, depth] = work.back();
    work.pop_back();
    deepest = std::max(deepest, depth);
    for (const OcelAstNode* kid : node->children()) {
      if (kid) work.emplace_back(kid, depth + 1);
    }
  }
  return deepest;
}

TEST(DeepInput, LongChainParsesAndIsRefusedByTheConversionWithAClearError) {
  onSmallStack([] {
    for (const std::string& program : {sumOf(100000), "x" + repeat("++", 100000) + ";", "f" + repeat("()", 50000) + ";",
                                       "a" + repeat("[0]", 50000) + ";"}) {
      Parsed parsed = parse(program);
      ASSERT_FALSE(parsed.syntaxError);
      ASSERT_NE(parsed.root, nullptr);
      try {
        toOcelAst(parsed.root);
        ADD_FAILURE() << "a chain deeper than the limit was converted";
      } catch (const OcelAstException& e) {
        EXPECT_EQ(std::string(e.what()), "program nested too deeply (more than 10000 levels) at line 1");
      }
    }  // the record trees die here, on the small stack
  });
}

TEST(DeepInput, TreesJustBelowTheLimitConvertCloneAndDieWithoutRecursion) {
  onSmallStack([] {
    Parsed parsed = parse(sumOf(kMaxSyntaxTreeDepth - 10));
    auto ast = toOcelAst(parsed.root);
    ASSERT_NE(ast, nullptr);
    EXPECT_EQ(depthOf(*ast), kMaxSyntaxTreeDepth - 9);  // the assignment, 9989 sums, the first literal
    auto copy = ast->clone();
    EXPECT_EQ(depthOf(*copy), depthOf(*ast));
    ast.reset();
    copy.reset();
  });
}

TEST(DeepInput, BuiltTreesOfAnyDepthCloneAndDieWithoutRecursion) {
  onSmallStack([] {
    OcelNodePtr chain = std::make_unique<OcelValue>(eRVALUE, 1, eINOUT, VarType::eNOTYPE, 1.0);
    for (int i = 0; i < 1000000; ++i) {
      chain = std::make_unique<OcelNeg>(eNOVALUECATEGORY, 1, eINOUT, VarType::eNOTYPE, std::move(chain));
    }
    auto copy = chain->clone();
    chain.reset();
    OcelNeg assigned(eNOVALUECATEGORY, 1, eINOUT, VarType::eNOTYPE, nullptr);
    assigned = *static_cast<const OcelNeg*>(copy.get());
    copy.reset();
    EXPECT_NE(assigned.expr(), nullptr);
  });
}

// Calls of many arguments keep their slots in a block of their own: nested at every depth, near
// the top and far below it, each block goes with its node (a sanitizer build sees any left).
TEST(DeepInput, WideNodesNestedAtAnyDepthDieWithTheirSlots) {
  onSmallStack([] {
    for (std::size_t levels : {1, 7, 8, 9, 40, 300}) {
      const std::string program = "x = " + repeat("f(1, 2, 3, ", levels) + "y" + repeat(")", levels) + ";";
      auto ast = toOcelAst(parse(program).root);
      ASSERT_NE(ast, nullptr) << levels;
      EXPECT_EQ(depthOf(*ast), 2 * levels + 2) << levels;
      auto copy = ast->clone();
      ast.reset();
      copy.reset();
    }
  });
}

TEST(DeepInput, PrinterWalksWithoutRecursion) {
  std::string printed;
  onSmallStack(
      [&printed] {
        auto ast = toOcelAst(parse(sumOf(3000)).root);
        printed = captureStdout([&] { printOcelAst(*ast); });
      },
      128 * 1024);
  // The first literal hangs below 2999 sums, each a first child; the last line closes the top sum.
  const std::string deepest = "\n  " + repeat("| ", 2998) + "|-Value = 1.000000 (line: 1)\n";
  EXPECT_NE(printed.find(deepest), std::string::npos);
  const std::string lastLine = "\n  `-Value = 1.000000 (line: 1)\n";
  ASSERT_GE(printed.size(), lastLine.size());
  EXPECT_EQ(printed.substr(printed.size() - lastLine.size()), lastLine);
  EXPECT_EQ(printed.substr(0, 17), "Assign (line: 1)\n");
}

struct NestingCase {
  std::string program;
  bool accepted;
};

TEST(DeepInput, NestingBeyondTheParserStackIsAClearError) {
  const NestingCase cases[] = {
      {"x = " + repeat("(", 10000) + "1" + repeat(")", 10000) + ";", false},
      {repeat("{", 10000) + "x;" + repeat("}", 10000), false},
      {repeat("if (a) ", 3000) + "x;", false},
      {repeat("-", 20000) + "x;", false},
      {"x = " + repeat("(", 5000) + "1" + repeat(")", 5000) + ";", true},
      {repeat("{", 5000) + "x;" + repeat("}", 5000), true},
      {repeat("if (a) ", 1500) + "x;", true},
  };
  onSmallStack([&cases] {
    for (const auto& c : cases) {
      Parsed parsed = parse(c.program);
      if (c.accepted) {
        EXPECT_FALSE(parsed.syntaxError);
        EXPECT_TRUE(parsed.errors.empty());
        EXPECT_NE(toOcelAst(parsed.root), nullptr);
      } else {
        EXPECT_TRUE(parsed.syntaxError);
        EXPECT_EQ(parsed.errors, (std::vector<Reported>{{1, "memory exhausted"}}));
        EXPECT_EQ(parsed.root, nullptr);
      }
    }
  });
}

TEST(DeepInput, TenMegabyteProgramParsesWithItsLines) {
  const std::string statement = "x = x + 1;\n";
  const std::size_t count = 10 * 1024 * 1024 / statement.size();
  std::string program = repeat(statement, count) + "y = ;";
  Parsed parsed = parse(program);
  EXPECT_EQ(parsed.errors, (std::vector<Reported>{{static_cast<int>(count) + 1, "syntax error, unexpected ';'"}}));

  program.resize(program.size() - 5);
  parsed = parse(program);
  ASSERT_FALSE(parsed.syntaxError);
  auto ast = toOcelAst(parsed.root);
  const auto* stmts = dynamic_cast<const OcelStmtList*>(ast.get());
  ASSERT_NE(stmts, nullptr);
  EXPECT_EQ(stmts->stmts().size(), count);
  EXPECT_EQ(stmts->stmts().back()->line, static_cast<int>(count));
}

TEST(DeepInput, NestedCompoundTargetsThatWouldMultiplyAreRefused) {
  std::string element = "0";
  for (int i = 0; i < 40; ++i) element = "a[" + element + "] += 1";
  Parsed parsed = parse(element + ";");
  ASSERT_FALSE(parsed.syntaxError);
  try {
    toOcelAst(parsed.root);
    ADD_FAILURE() << "expected the conversion to refuse";
  } catch (const OcelAstException& e) {
    EXPECT_NE(std::string(e.what()).find("program too large"), std::string::npos) << e.what();
  }
  // A few levels are ordinary and convert.
  EXPECT_NE(toOcelAst(parse("a[a[i] += 1] += 2;").root), nullptr);
}

TEST(DeepInput, OversizedBinaryLiteralFailsTheParseAtItsLine) {
  const std::string digits(70, '1');
  const Parsed parsed = parse("x = 1;\ny = 0b" + digits + ";\nz = 2;");
  EXPECT_TRUE(parsed.syntaxError);
  EXPECT_EQ(parsed.root, nullptr);
  EXPECT_EQ(parsed.errors, (std::vector<Reported>{{2, "value 0b" + digits + " is out of range for 64 bits"}}));
}

// Random token soup and random bytes: whatever the verdict, nothing crashes or leaks.
TEST(DeepInput, TokenSoupNeverCrashes) {
  static const char* pieces[] = {"x",  "1",   "0x1F", "0b1", "2.5", "\"s\"", "'c'", "(",    ")",   "[",  "]",  "{",
                                 "}",  ";",   ",",    ":",   "?",   "=",     "+=",  "++",   "-",   "!",  "~",  "*",
                                 "<<", "&&",  "var",  "const", "wave", "void", "if", "else", "for", "while", "do",
                                 "switch", "case", "default", "return", "repeat", "break", ".", "#", "/*", "*/",
                                 "//", "\n"};
  std::mt19937 random(20240611);
  for (int round = 0; round < 2000; ++round) {
    std::string program;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) {
      program += pieces[random() % std::size(pieces)];
      program += ' ';
    }
    if (round % 4 == 0) {
      for (char& ch : program) {
        if (random() % 8 == 0) ch = static_cast<char>(1 + random() % 255);
      }
    }
    Parsed parsed = parse(program);
    if (!parsed.syntaxError && parsed.root) {
      auto ast = toOcelAst(parsed.root);
      if (ast) {
        auto copy = ast->clone();
        captureStdout([&] { printOcelAst(*copy); });
      }
    }
  }
}


// The conversion takes a root that nobody else holds apart as it goes; it must build the same
// tree and refuse the same programs with the same text as when the caller keeps the records.
TEST(DeepInput, HandedOverRootConvertsAndRefusesLikeAHeldOne) {
  std::string bomb = "0";
  for (int i = 0; i < 40; ++i) bomb = "a[" + bomb + "] += 1";
  const std::string lines = repeat("y = y + x * 3;\n", 300);
  const std::vector<std::string> programs = {
      lines,
      lines + "y += 2;\nif (y) { a[y] -= 1; }\n" + lines,  // shared records met half way
      lines + bomb + ";\n",                                   // the size limit counts what went before
      lines + "y += 1;\n" + sumOf(20000),                     // too deep after the first shared record
      sumOf(20000) + "\ny += 1;\n",                          // too deep before it
  };
  auto outcome = [](std::shared_ptr<Expression> root) {
    try {
      auto ast = toOcelAst(std::move(root));
      return ast ? captureStdout([&] { printOcelAst(*ast); }) : std::string("null");
    } catch (const OcelAstException& e) {
      return std::string("refused: ") + e.what();
    }
  };
  onSmallStack([&] {
    for (const std::string& program : programs) {
      Parsed held = parse(program);
      ASSERT_FALSE(held.syntaxError);
      const std::string kept = outcome(held.root);
      EXPECT_EQ(outcome(std::move(parse(program).root)), kept) << program.substr(program.size() - 40);
      EXPECT_NE(held.root->children.size(), 0u);  // the held records are untouched
    }
  });
}
}  // namespace
}  // namespace kavr::test
