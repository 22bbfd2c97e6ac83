// Lowering of if, if/else and ?: : compile-time selection with its trial of the branch not
// taken, the run-time branch shapes with their schedule nodes, and the messages with lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lowering/ControlFlowFixture.hpp"

namespace kavr::test {
namespace {

class ControlFlowConditionalTest : public ControlFlowFixture {};

// Only the branch or operand taken changes compile-time variables and emits instructions.
TEST_F(ControlFlowConditionalTest, CompileTimeSelectionTakesOnlyTheChosenEffects) {
  const EffectCase cases[] = {
      {"cvar a = 1;\nif (0) { a = 2; }", "a", 1, ""},
      {"cvar a = 1;\nif (1) { a = 2; }", "a", 2, ""},
      {"cvar c = 0;\ncvar a = 1;\nif (c) { a = 2; }", "a", 1, ""},
      {"cvar a = 0;\nif (1) { a = 1; } else { a = 2; }", "a", 1, ""},
      {"cvar a = 0;\nif (0) { a = 1; } else { a = 2; }", "a", 2, ""},
      {"cvar a = 0;\nif (0.4) { a = 1; } else { a = 2; }", "a", 2, ""},
      {"cvar a = 0;\nvar y;\nif (1) { y = 1; } else { y = 2; a = 5; }", "a", 0, "addi R1, R0, 1\nplaceholder setvar\n"},
      {"cvar a = 0;\nvar y;\nif (0) { y = 1; a = 5; } else { y = 2; }", "a", 0, "addi R1, R0, 2\nplaceholder setvar\n"},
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
  expectEffects(cases);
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
  lower("var x = 1;\nif (x) {}");
  ASSERT_EQ(thrown, "");
  // The end label is made before the condition, the if label after the jump.
  EXPECT_EQ(asmText(), kSetX +
                           "placeholder branch\n"
                           "brz R1, end1\n"
                           "if2:\n"
                           "end1:\n");
  Node* branch = lastNode();
  ASSERT_TRUE(branch);
  EXPECT_EQ(branch->type, Node::NodeType::branch);
  EXPECT_TRUE(branch->branchMaySkipAllBodies);
  EXPECT_TRUE(branch->branches.empty());
  EXPECT_FALSE(result->returned);

  lower("var x = 1;\nvar y;\nif (x) { y = 3; }");
  EXPECT_EQ(asmText(), kSetX +
                           "placeholder branch\n"
                           "brz R1, end1\n"
                           "if2:\n"
                           "addi R2, R0, 3\n"
                           "placeholder setvar\n"
                           "end1:\n");
  branch = lastNode();
  ASSERT_TRUE(branch);
  ASSERT_EQ(branch->branches.size(), 1u);
  ASSERT_TRUE(branch->branches[0]);
  EXPECT_EQ(branch->branches[0]->type, Node::NodeType::setvar);

  // A body without schedule nodes still takes its place among the branches.
  lower("var x = 1;\nif (x) { cvar c = 2; }");
  branch = lastNode();
  ASSERT_TRUE(branch);
  ASSERT_EQ(branch->branches.size(), 1u);
  EXPECT_FALSE(branch->branches[0]);
}

TEST_F(ControlFlowConditionalTest, RunTimeIfElseShapeAndBranchFlags) {
  lower("var x = 1;\nvar y;\nif (x) {\n  y = 1;\n} else {\n  y = 2;\n}");
  ASSERT_EQ(thrown, "");
  EXPECT_EQ(asmText(), kSetX +
                           "placeholder branch\n"
                           "brz R1, else2\n"
                           "if1:\n"
                           "addi R2, R0, 1\n"
                           "placeholder setvar\n"
                           "jmp end3\n"
                           "else2:\n"
                           "addi R2, R0, 2\n"
                           "placeholder setvar\n"
                           "end3:\n");
  Node* branch = lastNode();
  ASSERT_TRUE(branch);
  EXPECT_FALSE(branch->branchMaySkipAllBodies);
  ASSERT_EQ(branch->branches.size(), 2u);
  EXPECT_NE(branch->branches[0], branch->branches[1]);

  // The jump over the else part carries the condition's line, not the true body's.
  int jumpLine = -1;
  for (const AsmList::Asm& e : result->asmList.entries)
    if (e.instruction.label == "end3" && e.instruction.command != Assembler::Command::label) jumpLine = e.line;
  EXPECT_EQ(jumpLine, 3);

  lower("var x = 1;\nvar y;\nif (x) { y = 1; } else {}");
  branch = lastNode();
  ASSERT_TRUE(branch);
  EXPECT_TRUE(branch->branchMaySkipAllBodies);
  EXPECT_EQ(branch->branches.size(), 1u);
}

TEST_F(ControlFlowConditionalTest, RunTimeConditionalExpressionShape) {
  lower("var x = 1;\nvar y = 2;\nx ? 5 : y;");
  ASSERT_EQ(thrown, "");
  EXPECT_FALSE(hadError()) << messagesText();
  EXPECT_EQ(asmText(), kSetX +
                           "addi R2, R0, 2\n"
                           "placeholder setvar\n"
                           "placeholder branch\n"
                           "brz R1, else1\n"
                           "addi R3, R0, 5\n"
                           "jmp end2\n"
                           "else1:\n"
                           "addi R3, R2, 0\n"
                           "end2:\n");
  Node* branch = lastNode();
  ASSERT_TRUE(branch);
  EXPECT_EQ(branch->type, Node::NodeType::branch);
  EXPECT_TRUE(branch->branches.empty());
  EXPECT_FALSE(branch->branchMaySkipAllBodies);
  ASSERT_FALSE(result->values.empty());
  EXPECT_EQ(result->values.back().type, VarType::eVAR);
  EXPECT_EQ(static_cast<int>(result->values.back().reg), 3);
}

TEST_F(ControlFlowConditionalTest, CompileTimeConditionalExpressionKeepsTheTakenValue) {
  lower("var y = 2;\n1 ? y : 2;");
  EXPECT_EQ(asmText(), "addi R1, R0, 2\nplaceholder setvar\naddi R2, R1, 0\n");
  ASSERT_FALSE(result->values.empty());
  EXPECT_EQ(result->values.back().type, VarType::eVAR);

  lower("string s = \"t\";\ncvar c = 1;\nc ? s : 3;");
  EXPECT_FALSE(hadError()) << messagesText();
  EXPECT_EQ(asmText(), "");
  ASSERT_FALSE(result->values.empty());
  EXPECT_EQ(result->values.back().type, VarType::eSTRING);
  EXPECT_EQ(result->values.back().value.toString(), "t");
}

TEST_F(ControlFlowConditionalTest, Messages) {
  const MessageLineCase cases[] = {
      {"string s = \"a\";\nif (\n s) {}", "error 3: if expects a var or const argument"},
      {"string s = \"a\";\nif (s) {} else {}", "error 2: if expects a var or const argument"},
      {"string s = \"a\";\ncvar b = s ? 1 : 2;", "error 2: conditional expression expects a var, cvar or const argument"},
      {"var x = 1;\nstring s = \"a\";\nx ? s : 1;",
       "error 3: can't modify a string variable depending on a var or inside of a repeat loop"},
      {"string s = \"a\";\nfor (; s;) {}", "error 2: no valid argument for branch command"},
  };
  expectMessages(cases);
  // A failed run-time ?: leaves nothing behind.
  lower("var x = 1;\nstring s = \"a\";\nx ? s : 1;");
  EXPECT_EQ(asmText(), kSetX);
}

// While a function body is checked, a compile-time if/else returns only when both branches do.
TEST_F(ControlFlowConditionalTest, ReturnedUnderTheFunctionCheck) {
  lower("const f() {\n  if (1) { return 1; } else { return 2; }\n}");
  EXPECT_FALSE(hadError()) << messagesText();
  lower("const f() {\n  if (1) { return 1; } else { }\n}");
  EXPECT_TRUE(hadError()) << messagesText();
  lower("var x = 1;\nconst f() {\n  if (x) { return 1; } else { return 2; }\n}");
  EXPECT_FALSE(hadError()) << messagesText();
}

// Nesting deeper than the stack allows ends in an error, never in a crash.
TEST_F(ControlFlowConditionalTest, DeepNestingDoesNotOverflowTheStack) {
  const int depth = 200000;
  std::string program = "var x = 1;\n";
  for (int i = 0; i < depth; ++i) program += "if (x) {\n";
  program += "x = 1;\n";
  for (int i = 0; i < depth; ++i) program += "}\n";
  lower(program);
  EXPECT_TRUE(!thrown.empty() || hadError() || result);
}

}  // namespace
}  // namespace kavr::test
