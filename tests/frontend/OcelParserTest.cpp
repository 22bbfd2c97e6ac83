// Grammar: exact syntax-error texts and lines, and the shape, marks and lines of the trees
// that accepted programs produce (read through the syntax-tree outline).
#include <gtest/gtest.h>

#include "FrontendTestSupport.hpp"

namespace kavr::test {
namespace {

// Two tables and a few single tests pin what the parser reports and builds. Each table row pairs a
// program with its expected result: a SyntaxErrorCase holds the one message a rejected text must
// give, a TreeCase the whole printed tree of an accepted one. The row reaches a parameterised test
// body through GetParam(). The single tests cover what a row can't hold: several messages at once,
// a NUL in the text, texts that give no tree, and an OcelParserContext used for several parses
// with reset() between them or a throwing callback.
struct SyntaxErrorCase {
  // Points at a string literal, so a row never owns its text. Being NUL-terminated, it can't carry
  // a program with a NUL inside; that test builds a std::string of explicit length instead.
  const char* program;
  Reported error;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of SyntaxErrorCase. Without it a failing row would be shown as the raw bytes of the struct, not
// as the program.
void PrintTo(const SyntaxErrorCase& c, std::ostream* os) { printProgram(c.program, os); }

// Empty on purpose: it only ties the row type to the suite name that TEST_P and the instantiation
// below share.
class SyntaxErrorTable : public ::testing::TestWithParam<SyntaxErrorCase> {};

TEST_P(SyntaxErrorTable, ReportsOnceWithExactTextAndLine) {
  const Parsed parsed = parse(GetParam().program);
  EXPECT_TRUE(parsed.syntaxError);
  // A syntax error drops the whole tree, even when complete parts came before it, as in "void f()
  // {} else", where the function was already finished.
  EXPECT_EQ(parsed.root, nullptr);
  // Exactly one message: the parser may not go on and report a second error. The assertion is
  // fatal, so errors[0] below is never read from an empty list.
  ASSERT_EQ(parsed.errors.size(), 1u) << GetParam().program;
  EXPECT_EQ(parsed.errors[0], GetParam().error) << GetParam().program;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SyntaxErrorTable,
    ::testing::Values(
        SyntaxErrorCase{"var a = 1", {1, "syntax error, unexpected $end, expecting ',' or ';'"}},
        SyntaxErrorCase{"x = ;", {1, "syntax error, unexpected ';'"}},
        SyntaxErrorCase{"a.b;", {1, "syntax error, unexpected $undefined, expecting ';'"}},
        SyntaxErrorCase{"f(1,2", {1, "syntax error, unexpected $end, expecting ')' or ','"}},
        SyntaxErrorCase{"a + b = c;", {1, "syntax error, unexpected '=', expecting ';'"}},
        SyntaxErrorCase{"x + 1 = 2;", {1, "syntax error, unexpected '=', expecting ';'"}},
        SyntaxErrorCase{"int x;", {1, "syntax error, unexpected IDENTIFIER, expecting ';'"}},
        SyntaxErrorCase{"switch (a) b;", {1, "syntax error, unexpected IDENTIFIER, expecting '{'"}},
        SyntaxErrorCase{"void f(var a, b) {}", {1, "syntax error, unexpected IDENTIFIER"}},
        SyntaxErrorCase{"x = 1;\n\ny = (2;", {3, "syntax error, unexpected ';', expecting ')'"}},
        SyntaxErrorCase{"if (a) {\n  b;\n", {3, "syntax error, unexpected $end"}},
        SyntaxErrorCase{"x = 1 2;", {1, "syntax error, unexpected CONSTANT, expecting ';'"}},
        SyntaxErrorCase{"const;", {1, "syntax error, unexpected ';', expecting IDENTIFIER"}},
        SyntaxErrorCase{"do x; while (1)", {1, "syntax error, unexpected $end, expecting ';'"}},
        SyntaxErrorCase{"x = a ? b;", {1, "syntax error, unexpected ';', expecting ':'"}},
        SyntaxErrorCase{"}", {1, "syntax error, unexpected '}', expecting $end"}},
        SyntaxErrorCase{"void f() {} else", {1, "syntax error, unexpected KW_ELSE, expecting $end"}},
        SyntaxErrorCase{"var a[1 = 2;", {1, "syntax error, unexpected '=', expecting ']'"}},
        SyntaxErrorCase{"repeat 3 x;", {1, "syntax error, unexpected CONSTANT, expecting '('"}},
        SyntaxErrorCase{"x = \"s\" 'c';", {1, "syntax error, unexpected STRING_LITERAL, expecting ';'"}},
        SyntaxErrorCase{"a\n\n.", {3, "syntax error, unexpected $undefined, expecting ';'"}},
        // Operands in their prefix and postfix forms, statements under a label, a branch and a
        // loop, and a statement cut short by the next line.
        SyntaxErrorCase{"x = -y +;", {1, "syntax error, unexpected ';'"}},
        SyntaxErrorCase{"-x = 1 2;", {1, "syntax error, unexpected CONSTANT, expecting ';'"}},
        SyntaxErrorCase{"x = !y z;", {1, "syntax error, unexpected IDENTIFIER, expecting ';'"}},
        SyntaxErrorCase{"x++ y;", {1, "syntax error, unexpected IDENTIFIER, expecting ';'"}},
        SyntaxErrorCase{"switch (a) { case 1: x = 1 2; }", {1, "syntax error, unexpected CONSTANT, expecting ';'"}},
        SyntaxErrorCase{"if (a) b c;", {1, "syntax error, unexpected IDENTIFIER, expecting ';'"}},
        SyntaxErrorCase{"while (a) ;;)", {1, "syntax error, unexpected ')', expecting $end"}},
        SyntaxErrorCase{"y = y + x * 3\nz;", {2, "syntax error, unexpected IDENTIFIER, expecting ';'"}},
        // A last argument, and a declaration of one name, still expect what a longer list would.
        SyntaxErrorCase{"f(a, b c);", {1, "syntax error, unexpected IDENTIFIER, expecting ')' or ','"}},
        SyntaxErrorCase{"f(a, b, c d);", {1, "syntax error, unexpected IDENTIFIER, expecting ')' or ','"}},
        SyntaxErrorCase{"var a = b c;", {1, "syntax error, unexpected IDENTIFIER, expecting ',' or ';'"}},
        SyntaxErrorCase{"wave w = 0.5 * f(1) g;", {1, "syntax error, unexpected IDENTIFIER, expecting ',' or ';'"}}));

TEST(Parser, ScannerErrorBeforeASyntaxErrorKeepsBoth) {
  const Parsed parsed = parse("#\nx = ;");
  EXPECT_EQ(parsed.errors, (std::vector<Reported>{{1, "Unexpected character"}, {2, "syntax error, unexpected ';'"}}));
}

// A stray character leaves hadSyntaxError() unset and the tree in place, so a caller that must
// refuse such a program has to look at the reported messages too.
TEST(Parser, ScannerErrorAloneLeavesTheParseAccepted) {
  const Parsed parsed = parse("x = 1; $");
  EXPECT_FALSE(parsed.syntaxError);
  EXPECT_NE(parsed.root, nullptr);
  EXPECT_EQ(parsed.errors, (std::vector<Reported>{{1, "Unexpected character"}}));
}

TEST(Parser, NulByteIsAStrayCharacterNotTheEndOfTheProgram) {
  // The length is needed because the constructor from a plain literal would stop at the NUL. The
  // count is 6 for "x = 1;", 1 for the NUL, 1 for the line end and 5 for "y = ;", 13 in all. Were
  // the NUL taken as the end, only "x = 1;" would be read and neither message would appear.
  const Parsed parsed = parse(std::string("x = 1;\0\ny = ;", 13));
  EXPECT_EQ(parsed.errors, (std::vector<Reported>{{1, "Unexpected character"}, {2, "syntax error, unexpected ';'"}}));
}

// A null root alone is no sign of failure: only the syntax-error flag tells an empty program from
// a rejected one. A comment left open at the end of the text counts as empty too and gives no
// message.
TEST(Parser, EmptyTextsAreAcceptedWithoutATree) {
  for (const char* program : {"", "   \n\t", "/* only */ // comments\n", "/* open"}) {
    const Parsed parsed = parse(program);
    EXPECT_FALSE(parsed.syntaxError) << program;
    EXPECT_TRUE(parsed.errors.empty()) << program;
    EXPECT_EQ(parsed.root, nullptr) << program;
  }
}

// One context goes through four parses here, with a reset() before each of the later ones. The
// flags and the line number stay readable after a parse until that reset.
TEST(Parser, ContextResetClearsFlagsAndKeepsTheCallback) {
  OcelParserContext context;
  std::vector<Reported> errors;
  // Set once, before the first parse, and not again: every later message has to come through this
  // callback, across all the resets. It captures errors by reference, so the vector must outlive
  // the parses.
  context.setErrorCallback([&errors](int line, const std::string& t) { errors.push_back({line, t}); });
  parseOcelText(context, "a;\n\n/* open\n;;");
  EXPECT_FALSE(context.hadSyntaxError());
  EXPECT_TRUE(context.isComment());  // the scan ended inside the comment
  // Counting starts at 1 and the text has three line ends. The last lies inside the open comment
  // and still counts.
  EXPECT_EQ(context.currentLineNumber(), 4);
  context.reset();
  parseOcelText(context, "x\n=");
  EXPECT_TRUE(context.hadSyntaxError());
  context.reset();
  EXPECT_FALSE(context.hadSyntaxError());
  EXPECT_FALSE(context.isComment());
  EXPECT_EQ(context.currentLineNumber(), 1);
  const auto result = parseOcelText(context, "y;");
  EXPECT_TRUE(result.scannerCreated);
  EXPECT_NE(result.root, nullptr);
  context.reset();
  parseOcelText(context, ";;\n)");
  EXPECT_EQ(errors.back(), (Reported{2, "syntax error, unexpected ')', expecting $end"}));
}

// A callback may throw out of the middle of a parse. The exception must reach the caller of
// parseOcelText unchanged in type, and the same context must work again after a reset().
TEST(Parser, ExceptionFromTheCallbackLeavesNothingBehind) {
  OcelParserContext context;
  context.setErrorCallback([](int, const std::string& text) { throw std::runtime_error(text); });
  // The three texts throw at different points: at a syntax error inside an open parenthesis with a
  // finished statement before it, at a stray character after a statement, and at an overlong
  // binary literal. The pieces of that literal are joined by the compiler into one string.
  for (const char* program : {"x = 1; y = (2 + ;", "a = 1; #", "var v = 0b" "11111111111111111111111111111111"
                                                                  "111111111111111111111111111111111;"}) {
    context.reset();
    EXPECT_THROW(parseOcelText(context, program), std::runtime_error) << program;
  }
  // reset() keeps the callback, so the throwing one has to be replaced by hand. An empty callback
  // is enough, as the text below gives no message.
  context.setErrorCallback({});
  context.reset();
  EXPECT_NE(parseOcelText(context, "x = 1;").root, nullptr);
}

// The outline is the complete printed tree: one line per node with its mark and line number,
// children indented below their parent, and NULL for an absent child so that the others keep their
// positions.
struct TreeCase {
  const char* program;
  const char* outline;
};
void PrintTo(const TreeCase& c, std::ostream* os) { printProgram(c.program, os); }

// Shared by four instantiations, Statements, ControlFlow, Functions and Precedence. Their prefixes
// have to differ, since the prefix is part of the test names.
class TreeTable : public ::testing::TestWithParam<TreeCase> {};

// The texts are compared whole, so a changed line number, mark or final line end fails the row
// just as a changed shape does.
TEST_P(TreeTable, PrintsTheExpectedOutline) { EXPECT_EQ(outline(GetParam().program), GetParam().outline); }

// A plain name that is assigned to is marked eIN; under another node, as in "-x = 1;" or "wave w[]
// = 1;", it keeps eINOUT. "a += 1" becomes an Assign of a Plus, with a second node for a: the
// target keeps eINOUT and the operand inside Plus gets eIN. Postfix operators put the name first
// and NULL second, prefix ones the other way round. The declared type is printed for "var z;" but
// not for a name with an initialiser. One statement alone gets no StmtList.
INSTANTIATE_TEST_SUITE_P(
    Statements, TreeTable,
    ::testing::Values(
        TreeCase{"x = 1;",
                 "Assign (line: 1)\n"
                 "|-Variable: x [eIN] (line: 1)\n"
                 "`-Value = 1.000000 (line: 1)\n"},
        TreeCase{"x++;",
                 "Inc (line: 1)\n"
                 "|-Variable: x [eINOUT] (line: 1)\n"
                 "`-NULL\n"},
        TreeCase{"++x\n;",
                 "Inc (line: 2)\n"  // prefix operators take the line of the token after them
                 "|-NULL\n"
                 "`-Variable: x [eINOUT] (line: 1)\n"},
        // Binary operators and assignments are reduced once the ';' on the next line is read.
        TreeCase{"x = 1 + 2\n;",
                 "Assign (line: 2)\n"
                 "|-Variable: x [eIN] (line: 1)\n"
                 "`-Plus (line: 2)\n"
                 "  |-Value = 1.000000 (line: 1)\n"
                 "  `-Value = 2.000000 (line: 1)\n"},
        TreeCase{"x = y\n;",
                 "Assign (line: 2)\n"
                 "|-Variable: x [eIN] (line: 1)\n"
                 "`-Variable: y [eINOUT] (line: 1)\n"},
        // So are the initialisers of declarations.
        TreeCase{"var a = b\n;",
                 "Assign (line: 2)\n"
                 "|-Variable: a [eIN] (line: 1)\n"
                 "`-Variable: b [eINOUT] (line: 1)\n"},
        TreeCase{"wave w = 0.5 * f(1)\n;",
                 "Assign (line: 2)\n"
                 "|-Variable: w [eIN] (line: 1)\n"
                 "`-Mult (line: 2)\n"
                 "  |-Value = 0.500000 (line: 1)\n"
                 "  `-FunctionCall (line: 1)\n"
                 "    |-Variable: f [eINOUT] (line: 1)\n"
                 "    `-Value = 1.000000 (line: 1)\n"},
        TreeCase{"a += 1;",
                 "Assign (line: 1)\n"
                 "|-Variable: a [eINOUT] (line: 1)\n"
                 "`-Plus (line: 1)\n"
                 "  |-Variable: a [eIN] (line: 1)\n"
                 "  `-Value = 1.000000 (line: 1)\n"},
        TreeCase{"a = b = c;",
                 "Assign (line: 1)\n"
                 "|-Variable: a [eIN] (line: 1)\n"
                 "`-Assign (line: 1)\n"
                 "  |-Variable: b [eIN] (line: 1)\n"
                 "  `-Variable: c [eINOUT] (line: 1)\n"},
        TreeCase{"-x = 1;",
                 "Assign (line: 1)\n"
                 "|-Neg (line: 1)\n"
                 "| `-Variable: x [eINOUT] (line: 1)\n"
                 "`-Value = 1.000000 (line: 1)\n"},
        // The leading statement list absorbs the declaration after it...
        TreeCase{"x = 1; y = 2; var z;",
                 "StmtList (line: 1)\n"
                 "|-Assign (line: 1)\n"
                 "| |-Variable: x [eIN] (line: 1)\n"
                 "| `-Value = 1.000000 (line: 1)\n"
                 "|-Assign (line: 1)\n"
                 "| |-Variable: y [eIN] (line: 1)\n"
                 "| `-Value = 2.000000 (line: 1)\n"
                 "`-Variable: z (var) [eINOUT] (line: 1)\n"},
        // ...while statements after a declaration stay a nested list.
        TreeCase{"var z;\nx; y;",
                 "StmtList (line: 2)\n"
                 "|-Variable: z (var) [eINOUT] (line: 1)\n"
                 "`-StmtList (line: 2)\n"
                 "  |-Variable: x [eINOUT] (line: 2)\n"
                 "  `-Variable: y [eINOUT] (line: 2)\n"},
        TreeCase{"var a = 1, b;",
                 "DeclList (line: 1)\n"
                 "|-Assign (line: 1)\n"
                 "| |-Variable: a [eIN] (line: 1)\n"
                 "| `-Value = 1.000000 (line: 1)\n"
                 "`-Variable: b (var) [eINOUT] (line: 1)\n"},
        TreeCase{"wave w[] = 1;",
                 "Assign (line: 1)\n"
                 "|-Array (line: 1)\n"
                 "| |-Variable: w [eINOUT] (line: 1)\n"
                 "| `-NULL\n"
                 "`-Value = 1.000000 (line: 1)\n"},
        TreeCase{"s = L\"abc\";",
                 "Assign (line: 1)\n"
                 "|-Variable: s [eIN] (line: 1)\n"
                 "`-Value = L\"abc\" (line: 1)\n"},
        TreeCase{"{ ; x; }",
                 "StmtList (line: 1)\n"
                 "|-NULL\n"
                 "`-Variable: x [eINOUT] (line: 1)\n"},
        TreeCase{"{ { a; b; } c; }",  // a leading nested list absorbs the following statements
                 "StmtList (line: 1)\n"
                 "|-Variable: a [eINOUT] (line: 1)\n"
                 "|-Variable: b [eINOUT] (line: 1)\n"
                 "`-Variable: c [eINOUT] (line: 1)\n"},
        TreeCase{"break; continue; return; return 2;",
                 "StmtList (line: 1)\n"
                 "|-BreakStatement (line: 1)\n"
                 "|-ContinueStatement (line: 1)\n"
                 "|-ReturnStatement (line: 1)\n"
                 "| `-NULL\n"
                 "`-ReturnStatement (line: 1)\n"
                 "  `-Value = 2.000000 (line: 1)\n"}));

// An else belongs to the nearest if: in the first row the inner one becomes IfElse and the outer
// stays IfCondition. DoWhile lists its condition before its body, though the text has them the
// other way round. ForLoop keeps four children, initialiser, condition, step and body, so "for
// (;;) ;" prints four NULLs. A label without statements keeps its own CaseEntry with a NULL body,
// as "case 1:" does before "case 2:", and default has NULL for its value. A body of one statement
// stands without a list, braces or not.
INSTANTIATE_TEST_SUITE_P(
    ControlFlow, TreeTable,
    ::testing::Values(
        TreeCase{"if (a) if (b) c; else d;",
                 "IfCondition (line: 1)\n"
                 "|-Variable: a [eINOUT] (line: 1)\n"
                 "`-IfElse (line: 1)\n"
                 "  |-Variable: b [eINOUT] (line: 1)\n"
                 "  |-Variable: c [eINOUT] (line: 1)\n"
                 "  `-Variable: d [eINOUT] (line: 1)\n"},
        // An if without else waits for the next token, here two lines further down.
        TreeCase{"if (a)\n  b;\n\nc;",
                 "StmtList (line: 4)\n"
                 "|-IfCondition (line: 4)\n"
                 "| |-Variable: a [eINOUT] (line: 1)\n"
                 "| `-Variable: b [eINOUT] (line: 2)\n"
                 "`-Variable: c [eINOUT] (line: 4)\n"},
        TreeCase{"switch (a) {\ncase 1:\ncase 2:\n  b;\ndefault:\n}",
                 "SwitchCase (line: 6)\n"
                 "|-Variable: a [eINOUT] (line: 1)\n"
                 "`-StmtList (line: 4)\n"
                 "  |-CaseEntry (line: 3)\n"
                 "  | |-Value = 1.000000 (line: 2)\n"
                 "  | `-NULL\n"
                 "  |-CaseEntry (line: 3)\n"
                 "  | |-Value = 2.000000 (line: 3)\n"
                 "  | `-Variable: b [eINOUT] (line: 4)\n"
                 "  `-CaseEntry (line: 6)\n"
                 "    |-NULL\n"
                 "    `-NULL\n"},
        TreeCase{"switch (a) { default: x; }",
                 "SwitchCase (line: 1)\n"
                 "|-Variable: a [eINOUT] (line: 1)\n"
                 "`-CaseEntry (line: 0)\n"
                 "  |-NULL\n"
                 "  `-Variable: x [eINOUT] (line: 1)\n"},
        TreeCase{"do x; while (1);",
                 "DoWhile (line: 1)\n"
                 "|-Value = 1.000000 (line: 1)\n"
                 "`-Variable: x [eINOUT] (line: 1)\n"},
        TreeCase{"for (;;) ;",
                 "ForLoop (line: 1)\n"
                 "|-NULL\n"
                 "|-NULL\n"
                 "|-NULL\n"
                 "`-NULL\n"},
        TreeCase{"for (var i = 0; i < 3; i++) {\n x;\n}",
                 "ForLoop (line: 3)\n"
                 "|-Assign (line: 1)\n"
                 "| |-Variable: i [eIN] (line: 1)\n"
                 "| `-Value = 0.000000 (line: 1)\n"
                 "|-Lower (line: 1)\n"
                 "| |-Variable: i [eINOUT] (line: 1)\n"
                 "| `-Value = 3.000000 (line: 1)\n"
                 "|-Inc (line: 1)\n"
                 "| |-Variable: i [eINOUT] (line: 1)\n"
                 "| `-NULL\n"
                 "`-Variable: x [eINOUT] (line: 2)\n"},
        TreeCase{"while (i) { a; b; }",
                 "WhileLoop (line: 1)\n"
                 "|-Variable: i [eINOUT] (line: 1)\n"
                 "`-StmtList (line: 1)\n"
                 "  |-Variable: a [eINOUT] (line: 1)\n"
                 "  `-Variable: b [eINOUT] (line: 1)\n"},
        TreeCase{"repeat (3) {}",
                 "Repeat (line: 1)\n"
                 "|-Value = 3.000000 (line: 1)\n"
                 "`-NULL\n"},
        TreeCase{"x = c ? 1 : d ? 2 : 3;",
                 "Assign (line: 1)\n"
                 "|-Variable: x [eIN] (line: 1)\n"
                 "`-CondExpr (line: 1)\n"
                 "  |-Variable: c [eINOUT] (line: 1)\n"
                 "  |-Value = 1.000000 (line: 1)\n"
                 "  `-CondExpr (line: 1)\n"
                 "    |-Variable: d [eINOUT] (line: 1)\n"
                 "    |-Value = 2.000000 (line: 1)\n"
                 "    `-Value = 3.000000 (line: 1)\n"}));

// Function has four children: a FunctionCall that carries the name, the parameters, the body and
// the return type. Parameters and arguments get a ParamList or ArgList only from two on; one alone
// stands there directly, as the bare VariableType of "void h(var)" does. A callee or indexed
// operand of the wrong kind is dropped to NULL: "a[1][2]" keeps only the index 2, while "(f)(2)"
// keeps f, since parentheses leave no node.
INSTANTIATE_TEST_SUITE_P(
    Functions, TreeTable,
    ::testing::Values(
        TreeCase{"void f(var a, const b) {\n  return a;\n}",
                 "Function (line: 3)\n"
                 "|-FunctionCall (line: 1)\n"
                 "| |-Variable: f [eINOUT] (line: 1)\n"
                 "| `-NULL\n"
                 "|-ParamList (line: 1)\n"
                 "| |-Variable: a (var) [eINOUT] (line: 1)\n"
                 "| `-Variable: b (const) [eINOUT] (line: 1)\n"
                 "|-ReturnStatement (line: 2)\n"
                 "| `-Variable: a [eINOUT] (line: 2)\n"
                 "`-VariableType (line: 1)\n"},
        TreeCase{"wave g() {}",
                 "Function (line: 1)\n"
                 "|-FunctionCall (line: 1)\n"
                 "| |-Variable: g [eINOUT] (line: 1)\n"
                 "| `-NULL\n"
                 "|-NULL\n"
                 "|-NULL\n"
                 "`-VariableType (line: 1)\n"},
        TreeCase{"void h(var) {}",
                 "Function (line: 1)\n"
                 "|-FunctionCall (line: 1)\n"
                 "| |-Variable: h [eINOUT] (line: 1)\n"
                 "| `-NULL\n"
                 "|-VariableType (line: 1)\n"
                 "|-NULL\n"
                 "`-VariableType (line: 1)\n"},
        TreeCase{"f(a, 2, b[1], c);",
                 "FunctionCall (line: 1)\n"
                 "|-Variable: f [eINOUT] (line: 1)\n"
                 "`-ArgList (line: 1)\n"
                 "  |-Variable: a [eINOUT] (line: 1)\n"
                 "  |-Value = 2.000000 (line: 1)\n"
                 "  |-Array (line: 1)\n"
                 "  | |-Variable: b [eINOUT] (line: 1)\n"
                 "  | `-Value = 1.000000 (line: 1)\n"
                 "  `-Variable: c [eINOUT] (line: 1)\n"},
        // The list and its call are made once the `)` is read.
        TreeCase{"f(a,\nb\n)\n;",
                 "FunctionCall (line: 3)\n"
                 "|-Variable: f [eINOUT] (line: 1)\n"
                 "`-ArgList (line: 3)\n"
                 "  |-Variable: a [eINOUT] (line: 1)\n"
                 "  `-Variable: b [eINOUT] (line: 2)\n"},
        TreeCase{"a[1](2);",  // the callee is no plain name
                 "FunctionCall (line: 1)\n"
                 "|-NULL\n"
                 "`-Value = 2.000000 (line: 1)\n"},
        TreeCase{"(f)(2);",
                 "FunctionCall (line: 1)\n"
                 "|-Variable: f [eINOUT] (line: 1)\n"
                 "`-Value = 2.000000 (line: 1)\n"},
        TreeCase{"a[1][2];",
                 "Array (line: 1)\n"
                 "|-NULL\n"
                 "`-Value = 2.000000 (line: 1)\n"}));

// The deeper a node, the tighter its operator binds. The first row reads as (1 + (2 * 3)) - 4,
// which also shows grouping from the left. The second puts && at the top, with | on its left and
// >= over << on its right. The third goes down from || through ^, &, != and % to the unary +. In
// the last, all of "a-- / b > c == d" is the shift amount, read as ((a-- / b) > c) == d.
INSTANTIATE_TEST_SUITE_P(
    Precedence, TreeTable,
    ::testing::Values(
        TreeCase{"x = 1 + 2 * 3 - 4;",
                 "Assign (line: 1)\n"
                 "|-Variable: x [eIN] (line: 1)\n"
                 "`-Minus (line: 1)\n"
                 "  |-Plus (line: 1)\n"
                 "  | |-Value = 1.000000 (line: 1)\n"
                 "  | `-Mult (line: 1)\n"
                 "  |   |-Value = 2.000000 (line: 1)\n"
                 "  |   `-Value = 3.000000 (line: 1)\n"
                 "  `-Value = 4.000000 (line: 1)\n"},
        TreeCase{"~a | !b && c << 1 >= d;",
                 "LogAnd (line: 1)\n"
                 "|-OrExpr (line: 1)\n"
                 "| |-Inv (line: 1)\n"
                 "| | `-Variable: a [eINOUT] (line: 1)\n"
                 "| `-NotExpr (line: 1)\n"
                 "|   `-Variable: b [eINOUT] (line: 1)\n"
                 "`-GEqual (line: 1)\n"
                 "  |-ShiftL (line: 1)\n"
                 "  | |-Variable: c [eINOUT] (line: 1)\n"
                 "  | `-Value = 1.000000 (line: 1)\n"
                 "  `-Variable: d [eINOUT] (line: 1)\n"},
        TreeCase{"a || b ^ c & d != e % +f;",
                 "LogOr (line: 1)\n"
                 "|-Variable: a [eINOUT] (line: 1)\n"
                 "`-XorExpr (line: 1)\n"
                 "  |-Variable: b [eINOUT] (line: 1)\n"
                 "  `-AndExpr (line: 1)\n"
                 "    |-Variable: c [eINOUT] (line: 1)\n"
                 "    `-NEqual (line: 1)\n"
                 "      |-Variable: d [eINOUT] (line: 1)\n"
                 "      `-Mod (line: 1)\n"
                 "        |-Variable: e [eINOUT] (line: 1)\n"
                 "        `-Pos (line: 1)\n"
                 "          `-Variable: f [eINOUT] (line: 1)\n"},
        TreeCase{"x >>= a-- / b > c == d;",
                 "Assign (line: 1)\n"
                 "|-Variable: x [eINOUT] (line: 1)\n"
                 "`-ShiftR (line: 1)\n"
                 "  |-Variable: x [eIN] (line: 1)\n"
                 "  `-Equal (line: 1)\n"
                 "    |-Greater (line: 1)\n"
                 "    | |-Div (line: 1)\n"
                 "    | | |-Dec (line: 1)\n"
                 "    | | | |-Variable: a [eINOUT] (line: 1)\n"
                 "    | | | `-NULL\n"
                 "    | | `-Variable: b [eINOUT] (line: 1)\n"
                 "    | `-Variable: c [eINOUT] (line: 1)\n"
                 "    `-Variable: d [eINOUT] (line: 1)\n"}));

}  // namespace
}  // namespace kavr::test
