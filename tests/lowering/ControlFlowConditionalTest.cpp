// Lowering of if, if/else and ?: : compile-time selection with its trial of the branch not
// taken, the run-time branch shapes with their schedule nodes, and the messages with lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lowering/LoweringFixture.hpp"

namespace kavr::test {
namespace {

class ControlFlowConditionalTest : public LoweringFixture {};

struct EffectCase {
  const char* program;
  const char* name;  // cvar whose value is checked
  double expected;
  const char* asmText;
};

// Only the branch or operand taken changes compile-time variables and emits instructions.
TEST_F(ControlFlowConditionalTest, CompileTimeSelectionTakesOnlyTheChosenEffects) {
  const EffectCase cases[] = {
      {"cvar a = 1;\nif (0) { a = 2; }", "a", 1, ""},
      {"cvar a = 1;\nif (1) { a = 2; }", "a", 2, ""},
      {"cvar c = 0;\ncvar a = 1;\nif (c) { a = 2; }", "a", 1, ""},
      {"cvar a = 0;\nif (1) { a = 1; } else { a = 2; }", "a", 1, ""},
      {"cvar a = 0;\nif (0) { a = 1; } else { a = 2; }", "a", 2, ""},
      {"cvar a = 0;\nif (0.4) { a = 1; } else { a = 2; }", "a", 2, ""},
      {"cvar a = 0;\nvar y;\nif (1) { y = 1; } else { y = 2; a = 5; }", "a", 0, "addi R1, R0, 1\n"},
      {"cvar a = 0;\nvar y;\nif (0) { y = 1; a = 5; } else { y = 2; }", "a", 0, "addi R1, R0, 2\n"},
      // The operand not taken of ?: is a trial as well.
      {"cvar a = 0;\ncvar b = 1 ? 5 : (a = 7);", "a", 0, ""},
      {"cvar a = 0;\ncvar b = 1 ? 5 : (a = 7);", "b", 5, ""},
      {"cvar a = 0;\ncvar b = 0 ? (a = 7) : 3;", "a", 0, ""},
      {"cvar a = 0;\ncvar b = 0 ? (a = 7) : 3;", "b", 3, ""},
      {"cvar a = 0;\ncvar b = 0 ? 1 : (a = 7);", "a", 7, ""},
      // An if/else inside a switch entry that is not selected must not bring its effects back.
      {"cvar a = 0;\nswitch (2) {\ncase 1: if (1) { a = 5; } else { a = 6; }\n}", "a", 0, ""},
      {"cvar a = 0;\nswitch (2) {\ncase 1: a = 1 ? 5 : 6;\ncase 2: a = a + 1;\n}", "a", 1, ""},
  };
  for (const EffectCase& c : cases) {
    SCOPED_TRACE(c.program);
    lower(c.program);
    EXPECT_EQ(thrown, "");
    EXPECT_FALSE(hadError()) << messagesText();
    EXPECT_EQ(number(c.name), c.expected);
    EXPECT_EQ(asmText(), c.asmText);
  }
}

// A body that is never lowered reports nothing; a trial is lowered and reports its errors.
TEST_F(ControlFlowConditionalTest, TrialBranchesReportTheirMessagesSkippedBodiesDoNot) {
  lower("if (0) {\n  unknown = 1;\n}");
  EXPECT_FALSE(hadError()) << messagesText();

  lower("if (1) {\n} else {\n  unknown = 1;\n}");
  EXPECT_TRUE(hadError());
  ASSERT_FALSE(messageLines().empty());
  EXPECT_NE(messageLines().front().find("error 3:"), std::string::npos) << messagesText();
}

TEST_F(ControlFlowConditionalTest, RunTimeIfShape) {
  lower("var x;\nif (x) {}");
  ASSERT_EQ(thrown, "");
  EXPECT_EQ(asmText(),
            "placeholder branch\n"
            "brz R1, end1\n"
            "if2:\n"
            "end1:\n");
  ASSERT_TRUE(result->node);
  EXPECT_EQ(result->node->type, Node::NodeType::branch);
  EXPECT_TRUE(result->node->branchMaySkipAllBodies);
  EXPECT_TRUE(result->node->branches.empty());
  EXPECT_TRUE(result->values.empty());
  EXPECT_FALSE(result->returned);

  lower("var x;\nvar y;\nif (x) { y = 3; }");
  EXPECT_EQ(asmText(),
            "placeholder branch\n"
            "brz R1, end1\n"
            "if2:\n"
            "addi R2, R0, 3\n"
            "end1:\n");
  ASSERT_TRUE(result->node);
  ASSERT_EQ(result->node->branches.size(), 1u);
  EXPECT_FALSE(result->node->branches[0]);
}

TEST_F(ControlFlowConditionalTest, RunTimeIfElseShapeAndBranchFlags) {
  lower("var x;\nvar y;\nif (x) {\n  y = 1;\n} else {\n  y = 2;\n}");
  ASSERT_EQ(thrown, "");
  EXPECT_EQ(asmText(),
            "placeholder branch\n"
            "brz R1, else2\n"
            "if1:\n"
            "addi R2, R0, 1\n"
            "brz R0, end3\n"
            "else2:\n"
            "addi R2, R0, 2\n"
            "end3:\n");
  ASSERT_TRUE(result->node);
  EXPECT_FALSE(result->node->branchMaySkipAllBodies);
  EXPECT_EQ(result->node->branches.size(), 2u);

  // The jump over the else part carries the condition's line.
  int brLine = -1;
  for (const AsmList::Asm& e : result->asmList.entries)
    if (e.instruction.label == "end3" && e.instruction.command != Assembler::Command::label) brLine = e.line;
  EXPECT_EQ(brLine, 3);

  lower("var x;\nvar y;\nif (x) { y = 1; } else {}");
  ASSERT_TRUE(result->node);
  EXPECT_TRUE(result->node->branchMaySkipAllBodies);
  EXPECT_EQ(result->node->branches.size(), 1u);
}

TEST_F(ControlFlowConditionalTest, RunTimeConditionalExpressionShape) {
  lower("var x;\nvar y;\nx ? 5 : y;");
  ASSERT_EQ(thrown, "");
  EXPECT_FALSE(hadError()) << messagesText();
  EXPECT_EQ(asmText(),
            "placeholder branch\n"
            "brz R1, else1\n"
            "addi R3, R0, 5\n"
            "brz R0, end2\n"
            "else1:\n"
            "addi R3, R2, 0\n"
            "end2:\n");
  ASSERT_TRUE(result->node);
  EXPECT_TRUE(result->node->branches.empty());
  EXPECT_FALSE(result->node->branchMaySkipAllBodies);
}

TEST_F(ControlFlowConditionalTest, CompileTimeConditionalExpressionKeepsTheTakenValue) {
  lower("var y;\n1 ? y : 2;");
  EXPECT_EQ(asmText(), "addi R2, R1, 0\n");
  ASSERT_EQ(result->values.size(), 1u);

  lower("wave w = zeros(8);\ncvar c = 1;\nc ? w : 3;");
  EXPECT_FALSE(hadError()) << messagesText();
  EXPECT_EQ(asmText(), "");
}

struct MessageCase {
  const char* program;
  const char* message;  // "error <line>: text" or "warning <line>: text"
};

TEST_F(ControlFlowConditionalTest, Messages) {
  const MessageCase cases[] = {
      {"string s = \"a\";\nif (\n s) {}", "error 3: if expects a var or const argument"},
      {"string s = \"a\";\nif (s) {} else {}", "error 2: if expects a var or const argument"},
      {"string s = \"a\";\ncvar b = s ? 1 : 2;", "error 2: conditional expression expects a var, cvar or const argument"},
      {"var x;\nstring s = \"a\";\nx ? s : 1;",
       "error 3: can't modify a string variable depending on a var or inside of a repeat loop"},
      {"string s = \"a\";\nfor (; s;) {}", "error 2: no valid argument for branch command"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.program);
    lower(c.program);
    EXPECT_EQ(thrown, "");
    const std::vector<std::string> lines = messageLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end()) << messagesText();
  }
  // A failed run-time ?: leaves nothing behind.
  lower("var x;\nstring s = \"a\";\nx ? s : 1;");
  EXPECT_EQ(asmText(), "");
}

// While a function body is checked, a compile-time if/else returns only when both branches do.
TEST_F(ControlFlowConditionalTest, ReturnedUnderTheFunctionCheck) {
  lower("const f() {\n  if (1) { return 1; } else { return 2; }\n}");
  EXPECT_FALSE(hadError()) << messagesText();
  lower("const f() {\n  if (1) { return 1; } else { }\n}");
  EXPECT_TRUE(hadError()) << messagesText();
  lower("var x;\nconst f() {\n  if (x) { return 1; } else { return 2; }\n}");
  EXPECT_FALSE(hadError()) << messagesText();
}

// Nesting deeper than the stack allows ends in an error, never in a crash.
TEST_F(ControlFlowConditionalTest, DeepNestingDoesNotOverflowTheStack) {
  const int depth = 200000;
  std::string program = "var x;\n";
  for (int i = 0; i < depth; ++i) program += "if (x) {\n";
  program += "x = 1;\n";
  for (int i = 0; i < depth; ++i) program += "}\n";
  lower(program);
  EXPECT_TRUE(!thrown.empty() || hadError() || result);
}

}  // namespace
}  // namespace kavr::test
