// Converting top-level items while the parse goes on must give the very tree, and the very
// refusal, that converting the finished record tree gives.
#include <gtest/gtest.h>

#include "FrontendTestSupport.hpp"

namespace kavr::test {
namespace {

std::string repeat(const std::string& piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// The outline of the converted tree, or the conversion's refusal.
std::string outline(const std::string& text, bool early, std::uint64_t* convertedEarly = nullptr) {
  OcelParserContext context;
  context.setConvertEarly(early);
  OcelParseResult parsed = parseOcelText(context, text);
  if (convertedEarly) *convertedEarly = parsed.early.records;
  if (context.hadSyntaxError()) return "syntax error";
  try {
    auto ast = early ? toOcelAst(std::move(parsed.root), parsed.early) : toOcelAst(std::move(parsed.root));
    return ast ? captureStdout([&] { printOcelAst(*ast); }) : "null";
  } catch (const OcelAstException& e) {
    return std::string("refused: ") + e.what();
  }
}

std::string nestedTargets(int levels) {
  std::string element = "0";
  for (int i = 0; i < levels; ++i) element = "a[" + element + "] += 1";
  return element + ";";
}

std::string sumOf(std::size_t terms) { return "x = 1" + repeat(" + 1", terms - 1) + ";\n"; }

TEST(EarlyConversion, GivesTheTreeAndTheRefusalOfTheWholeConversion) {
  const std::string statements = repeat("y = y + x * 3;\n", 50);
  const std::string cases[] = {
      "",
      "y = 1;",
      statements,
      "var x = 1;\n" + statements + "cvar z;\n" + statements,
      // A block first: later statements join its list.
      "{ a = 1; b = 2; }\nc = 3;\nd = 4;\n",
      "{ a = 1; }\n{ b = 2; c = 3; }\n",
      // Runs of empty statements, between and after items.
      "a = 1;;;;\nb = 2;\n;;\n",
      // Functions and declarations between runs of statements.
      "var f(var a) { var b = a + 1; return b; }\nx = f(2);\ny = f(3);\nconst C = 4;\nz = C;\n",
      "void g() { wait(1); }\ng();\ng();\nwhile (true) { g(); if (x) break; }\n",
      // Compound assignments share records: those items wait for the whole tree.
      "x += 1;\ny = 2;\nz[i] -= 3;\nw = 4;\nx++;\n",
      "for (var i = 0; i < 4; i++) { x += i; }\ny = 1;\n",
      // Depth near the bound, as a later statement of a run.
      "a = 1;\n" + sumOf(kMaxSyntaxTreeDepth - 12) + "b = 2;\n",
      "a = 1;\n" + sumOf(kMaxSyntaxTreeDepth - 4) + "b = 2;\n",
      "a = 1;\n" + sumOf(kMaxSyntaxTreeDepth - 1) + "b = 2;\n",
      "a = 1;\n" + sumOf(kMaxSyntaxTreeDepth + 5) + "b = 2;\n",
      "var v;\n" + sumOf(kMaxSyntaxTreeDepth + 5),
      // Statements on either side of the depth a short statement converts at in one go.
      "a = 1;\n" + sumOf(30) + sumOf(31) + sumOf(32) + sumOf(33) + sumOf(34) + "b = 2;\n",
      "a = 1;\nx = " + repeat("-", 30) + "y;\nx = " + repeat("-", 31) + "y;\nx = " + repeat("!", 32) +
          "y;\nx = " + repeat("~", 40) + "y;\nb = 2;\n",
      // Sizes counted over the whole program, items converted early included.
      statements + nestedTargets(20) + statements,
      statements + nestedTargets(40) + statements,
      repeat("a = 1;\n", 2000) + nestedTargets(17) + "\nvar q;\n" + repeat("b = 2;\n", 2000),
      // Lists built after items left early, long ones and nested ones.
      statements + "f(1, 2, 3, 4, 5, 6);\n" + statements + "g(h(1, 2), a[1][2], -b, !c);\n",
      statements + "switch (x) { case 1: y = 1; case 2: y = 2; case 3: y = 3; default: y = 4; }\n" + statements,
      // Records one statement gives back are taken by the next, whatever they held: texts
      // short and long, types, marks, long child lists, values and lines.
      repeat("s = \"a text longer than any name is, well past what a short string holds inside\";\n"
             "t = u;\nvar w = 2;\nvar v;\nw = -w;\nf(1, 2, 3, 4, 5, 6, 7, 8);\n"
             "q = 1.5;\n" + std::string(70, 'n') + " = x_longer_than_fifteen;\nk;\n",
             40),
      // A syntax error late drops what was converted.
      statements + "x = ;\n",
  };
  for (const std::string& text : cases) {
    const std::string whole = outline(text, false);
    EXPECT_EQ(outline(text, true), whole) << text.substr(0, 200);
  }
  // A run of plain statements does leave its records early: all but the first statement's.
  std::uint64_t records = 0;
  outline(statements, true, &records);
  EXPECT_GE(records, 49u * 7u);
}

TEST(EarlyConversion, ContextsReusedAcrossParsesKeepNothingOfTheLastOne) {
  OcelParserContext context;
  context.setConvertEarly(true);
  OcelParseResult first = parseOcelText(context, "a = 1;\nb = 2;\nc = 3;\n");
  ASSERT_FALSE(context.hadSyntaxError());
  context.reset();
  OcelParseResult failed = parseOcelText(context, "a = 1;\nb = 2;\nc = ;\n");
  EXPECT_TRUE(context.hadSyntaxError());
  EXPECT_TRUE(failed.early.queues.empty());
  context.reset();
  OcelParseResult second = parseOcelText(context, "d = 4;\ne = 5;\n");
  auto ast = toOcelAst(std::move(second.root), second.early);
  ASSERT_NE(ast, nullptr);
  const std::string printed = captureStdout([&] { printOcelAst(*ast); });
  EXPECT_EQ(printed, outline("d = 4;\ne = 5;\n", false));
  auto kept = toOcelAst(std::move(first.root), first.early);
  EXPECT_EQ(captureStdout([&] { printOcelAst(*kept); }), outline("a = 1;\nb = 2;\nc = 3;\n", false));
}

}  // namespace
}  // namespace kavr::test
