// Lowering of switch: the entry a compile-time value selects (and only its effects), the
// constant-latency run-time dispatch, and the messages about entries and labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lowering/ControlFlowFixture.hpp"

namespace kavr::test {
namespace {

class ControlFlowSwitchTest : public ControlFlowFixture {};

struct SelectionCase {
  const char* body;  // inside "switch (V) { ... }", after the declarations below
  const char* value;
  double a, b, c;
  const char* asmText;
};

TEST_F(ControlFlowSwitchTest, CompileTimeSelectionTakesOnlyTheSelectedEntry) {
  const SelectionCase cases[] = {
      {"case 1: a = 1;\ncase 2: a = 2;\ndefault: a = 3;", "2", 2, 0, 0, ""},
      // A default before the matching case is not selected, so its effects do not count.
      {"default: b = 3;\ncase 1: a = 1;\ncase 2: a = 2;", "2", 2, 0, 0, ""},
      {"case 1: a = 1;\ndefault: b = 1;", "7", 0, 1, 0, ""},
      {"case 1: a = 1;", "7", 0, 0, 0, ""},
      // Integers make an entry a candidate, the selection compares the values themselves.
      {"case 2: a = 1;\ndefault: b = 1;", "2.5", 0, 1, 0, ""},
      // The statements after the first of a case belong to it, selected or not.
      {"case 2: a = 1;\nb = 2;\ncase 3: c = 1;\na = 9;", "2", 1, 2, 0, ""},
      {"case 1: case 2: a = 1;", "1", 0, 0, 0, ""},
      {"case 1: y = 1;\ncase 2: y = 2;\nb = 4;", "1", 0, 0, 0, "addi R1, R0, 1\nplaceholder setvar\n"},
      {"case 1: y = 1;\ncase 2: y = 2;\nb = 4;", "2", 0, 4, 0, "addi R1, R0, 2\nplaceholder setvar\n"},
  };
  for (const SelectionCase& s : cases) {
    const std::string program = std::string("var y;\ncvar a = 0;\ncvar b = 0;\ncvar c = 0;\nswitch (") + s.value +
                                ") {\n" + s.body + "\n}";
    SCOPED_TRACE(program);
    lower(program);
    EXPECT_EQ(thrown, "");
    EXPECT_FALSE(hadError()) << messagesText();
    EXPECT_EQ(number("a"), s.a);
    EXPECT_EQ(number("b"), s.b);
    EXPECT_EQ(number("c"), s.c);
    EXPECT_EQ(asmText(), s.asmText);
  }
}

TEST_F(ControlFlowSwitchTest, RunTimeDispatchShape) {
  lower("var x = 1;\nvar y;\nswitch (x) {\ncase 5: y = 1;\ncase 9: y = 2;\ndefault: y = 3;\n}");
  ASSERT_EQ(thrown, "");
  EXPECT_FALSE(hadError()) << messagesText();
  // Bodies are lowered before the dispatch takes its registers and labels; every path walks
  // the whole compare chain, and each body starts with the trigger wait.
  EXPECT_EQ(asmText(), kSetX +
                           "placeholder branch\n"
                           "addi R3, R0, 12\n"
                           "st R3, 26\n"
                           "addi R4, R1, -5\n"
                           "brz R4, case2\n"
                           "addi R6, R1, -9\n"
                           "brz R6, case3\n"
                           "nop\n"
                           "jmp default4\n"
                           "case2:\n"
                           "addi R5, R0, 0\n"
                           "addiu R5, R5, 131072\n"
                           "wtrig R5, R5\n"
                           "addi R2, R0, 1\n"
                           "placeholder setvar\n"
                           "jmp end1\n"
                           "case3:\n"
                           "addi R7, R0, 0\n"
                           "addiu R7, R7, 131072\n"
                           "wtrig R7, R7\n"
                           "addi R2, R0, 2\n"
                           "placeholder setvar\n"
                           "jmp end1\n"
                           "default4:\n"
                           "addi R8, R0, 0\n"
                           "addiu R8, R8, 131072\n"
                           "wtrig R8, R8\n"
                           "addi R2, R0, 3\n"
                           "placeholder setvar\n"
                           "jmp end1\n"
                           "end1:\n");
  Node* branch = lastNode();
  ASSERT_TRUE(branch);
  EXPECT_EQ(branch->type, Node::NodeType::branch);
  EXPECT_EQ(branch->branches.size(), 3u);
  EXPECT_FALSE(branch->branchMaySkipAllBodies);
  // The branches to the end of each body are kept from the optimiser, the dispatch is not.
  int guarded = 0;
  for (const AsmList::Asm& e : result->asmList.entries) {
    if (e.instruction.label == "end1" && e.instruction.command != Assembler::Command::label) {
      EXPECT_TRUE(e.disableOpt);
      ++guarded;
    }
    if (e.instruction.label == "case2" && e.instruction.command != Assembler::Command::label) {
      EXPECT_FALSE(e.disableOpt);
    }
  }
  EXPECT_EQ(guarded, 3);
}

TEST_F(ControlFlowSwitchTest, RunTimeDispatchWithoutDefaultOrEntries) {
  // A case without a statement has an empty body of its own: no fall-through.
  lower("var x = 1;\nvar y;\nswitch (x) {\ncase 1: case 2: y = 1;\n}");
  ASSERT_EQ(thrown, "");
  EXPECT_EQ(asmText(), kSetX +
                           "placeholder branch\n"
                           "addi R3, R0, 8\n"
                           "st R3, 26\n"
                           "addi R4, R1, -1\n"
                           "brz R4, case2\n"
                           "addi R6, R1, -2\n"
                           "brz R6, case3\n"
                           "nop\n"
                           "jmp end1\n"
                           "case2:\n"
                           "addi R5, R0, 0\n"
                           "addiu R5, R5, 131072\n"
                           "wtrig R5, R5\n"
                           "jmp end1\n"
                           "case3:\n"
                           "addi R7, R0, 0\n"
                           "addiu R7, R7, 131072\n"
                           "wtrig R7, R7\n"
                           "addi R2, R0, 1\n"
                           "placeholder setvar\n"
                           "jmp end1\n"
                           "end1:\n");
  ASSERT_TRUE(lastNode());
  EXPECT_TRUE(lastNode()->branchMaySkipAllBodies);

  lower("var x = 1;\nvar y;\nswitch (x) {\ny = 1;\n}");
  EXPECT_EQ(asmText(), kSetX +
                           "placeholder branch\n"
                           "addi R3, R0, 0\n"
                           "st R3, 26\n"
                           "nop\n"
                           "jmp end1\n"
                           "end1:\n");
}

struct MessageCase {
  const char* program;
  const char* kind;
  int line;
  const char* text;
};

TEST_F(ControlFlowSwitchTest, Messages) {
  // Messages at the entry's line take the line of the entry's record, which the parser sets;
  // those are matched by their text (line 0 below), the others with their line.
  const MessageCase cases[] = {
      {"var x = 1;\nswitch (x) {\ncase 1: x = 1;\ncase 1: x = 2;\n}", "error", 0, "redefined case 1"},
      {"var x = 1;\nswitch (x) {\ndefault: x = 1;\ndefault: x = 2;\n}", "error", 0, "redefined default case"},
      {"var x = 1;\nswitch (x) {\nx = 3;\ncase 1: x = 1;\n}", "error", 2,
       "required to define a case before any statement"},
      // A minus sign is an operator: -1 is no literal label.
      {"var x = 1;\nswitch (x) {\ncase -1: x = 1;\ncase 2: x = 2;\n}", "error", 0, "case needs to be a const"},
      {"var x = 1;\nswitch (x) {\ncase 3.7: x = 1;\n}", "warning", 0,
       "case should be a natural number, gets rounded from 3.7 to 3"},
      {"var x = 1;\nconst k = 2;\nswitch (x) {\ncase k: x = 1;\ncase 2: x = 2;\n}", "error", 0,
       "case needs to be a const"},
      {"string s = \"a\";\nswitch (s) {\ncase 1: ;\n}", "error", 2, "switch expects a var or const argument"},
      {"switch (1) {}", "warning", 1, "switch statement contains no case statements and will, therefore, be ignored"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.program);
    lower(c.program);
    EXPECT_EQ(thrown, "");
    const bool found = std::any_of(messages.messages().begin(), messages.messages().end(), [&](const CompilerMessage& m) {
      const bool kind = (m.type == CompilerMessage::Error) == (std::string(c.kind) == "error");
      return kind && m.text == c.text && (c.line == 0 || m.line == c.line);
    });
    EXPECT_TRUE(found) << messagesText();
  }
  // The refusal of a lone entry is not caught by the switch: it ends the lowering.
  lower("var x = 1;\nswitch (x) {\ncase x: x = 1;\n}");
  EXPECT_EQ(thrown, "case needs to be a const");
}

// A label rounded from 3.7 compares as 3 at run time; a refused label leaves its entry out.
TEST_F(ControlFlowSwitchTest, RoundedAndRefusedLabelsInTheDispatch) {
  lower("var x = 1;\nvar y;\nswitch (x) {\ncase 3.7: y = 1;\ncase -1: y = 2;\n}");
  const std::string text = asmText();
  EXPECT_NE(text.find("addi R3, R0, 4\nst R3, 26\naddi R4, R1, -3\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("addi R2, R0, 2\n"), std::string::npos) << text;
}

TEST_F(ControlFlowSwitchTest, ReturnedUnderTheFunctionCheck) {
  // Every case and the last default return: the function returns on all paths.
  lower("var x = 1;\nconst f() {\n  switch (x) {\n  case 1: return 1;\n  default: return 2;\n  }\n}");
  EXPECT_FALSE(hadError()) << messagesText();
  lower("var x = 1;\nconst f() {\n  switch (x) {\n  case 1: return 1;\n  }\n}");
  EXPECT_TRUE(hadError());
  lower("const f() {\n  switch (1) {\n  case 1: return 1;\n  default: return 2;\n  }\n}");
  EXPECT_FALSE(hadError()) << messagesText();
  lower("const f() {\n  switch (1) {\n  case 1: return 1;\n  }\n}");
  EXPECT_TRUE(hadError());
}

}  // namespace
}  // namespace kavr::test

namespace kavr::test {
namespace {

class ControlFlowCaseEntryTest : public ControlFlowFixture {};

// A case met outside any switch ends the lowering; after a switch, also one that stopped
// early, the entries are refused again. A case nested in another statement of a switch body
// is only a label there: its body is not lowered.
TEST_F(ControlFlowCaseEntryTest, EntriesOutsideASwitchAndNestedEntries) {
  const char* outside[] = {"var y;\ncase 1: y = 1;", "switch (1) {}\nvar y;\ncase 1: y = 1;",
                           "string s = \"a\";\nswitch (s) {\ncase 1: ;\n}\nvar y;\ncase 1: y = 1;"};
  for (const char* program : outside) {
    SCOPED_TRACE(program);
    lower(program);
    EXPECT_EQ(thrown, "case should only be called out of a switch statment");
  }

  lower("var x = 1;\nvar y;\nswitch (x) {\ncase 1:\n  if (x) {\n    case 2: y = 7;\n  }\n}");
  EXPECT_EQ(thrown, "");
  EXPECT_FALSE(hadError()) << messagesText();
  EXPECT_EQ(asmText().find("addi R2, R0, 7"), std::string::npos) << asmText();
}

}  // namespace
}  // namespace kavr::test

namespace kavr::test {

// A lone case whose label is no number literal selects nothing: its refusal ends the lowering
// (the driver reports it), and the label is never read as a number.
TEST_F(ControlFlowSwitchTest, LoneCaseWithANonLiteralLabel) {
  for (const char* label : {"a", "k", "c", "1+1", "-1", "\"\"", "\"x\"", "abs(6)"}) {
    SCOPED_TRACE(label);
    lower(std::string("const k = 6;\ncvar c = 6;\nswitch (6) {\n  case ") + label + ": 0;\n}\n");
    EXPECT_EQ(thrown, "case needs to be a const");
  }
}

}  // namespace kavr::test
