// Lowering of for, while, do/while and repeat: unrolled loops with their counter limit, the
// run-time loop shapes with their schedule nodes, the repeat forms and the chain helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lowering/ControlFlowFixture.hpp"
#include "lowering/EvaluateControlFlow.hpp"

namespace kavr::test {
namespace {

class ControlFlowLoopTest : public ControlFlowFixture {};

const char* const kTooMany =
    "too many iterations to unroll this loop, use a const variable for infinite loop or a var variable for this "
    "many iterations";

TEST_F(ControlFlowLoopTest, UnrolledLoopsRunTheirBodiesTheRightNumberOfTimes) {
  const EffectCase cases[] = {
      {"cvar n = 0;\nfor (cvar i = 0; i < 3; i++) { n = n + 1; }", "n", 3},
      // The increment's first lowering, before the loop's kind is known, is only a trial.
      {"cvar i = 0;\ncvar n = 0;\nfor (; i < 3; i++) { n = n + 1; }", "n", 3},
      {"cvar i = 0;\ncvar n = 0;\nfor (; i < 3; i++) { n = n + 1; }", "i", 3},
      {"cvar i = 0;\ncvar n = 0;\nfor (i = 10; i < 3; i++) { n = n + 1; }", "n", 0},
      {"cvar i = 0;\ncvar n = 0;\nwhile (i < 4) { i++; n = n + 2; }", "n", 8},
      {"cvar n = 0;\ndo { n = n + 1; } while (n < 3);", "n", 3},
      {"cvar n = 5;\ndo { n = n + 1; } while (n < 3);", "n", 6},
      // A condition of 0.5 stops a while loop (integer test), not a for or do/while loop.
      {"cvar c = 1;\ncvar n = 0;\nwhile (c) { n = n + 1; c = c - 0.5; }", "n", 1},
      {"cvar c = 1;\ncvar n = 0;\nfor (; c;) { n = n + 1; c = c - 0.5; }", "n", 2},
      {"cvar c = 1;\ncvar n = 0;\ndo { n = n + 1; c = c - 0.5; } while (c);", "n", 2},
      // Repeat: the trial of a constant count leaves no effect behind.
      {"cvar n = 0;\nrepeat (5) { n = n + 1; }", "n", 5},
      {"cvar n = 0;\nrepeat (0) { n = n + 1; }", "n", 0},
      {"cvar n = 0;\nrepeat (1) { n = n + 1; }", "n", 1},
      {"cvar n = 0;\nrepeat (2.7) { n = n + 1; }", "n", 2},
  };
  expectEffects(cases);
}

TEST_F(ControlFlowLoopTest, UnrolledForEmitsOnlyTheBodies) {
  lower("var y;\nfor (cvar i = 0; i < 3; i++) { y = i; }");
  ASSERT_EQ(thrown, "");
  EXPECT_EQ(asmText(),
            "addi R1, R0, 0\nplaceholder setvar\naddi R1, R0, 1\nplaceholder setvar\naddi R1, R0, 2\nplaceholder setvar\n");

  // The node chains of the iterations are concatenated in order.
  lower("var x = 1;\nfor (cvar i = 0; i < 3; i++) { if (x) {} }");
  ASSERT_TRUE(result && result->node);
  EXPECT_EQ(chainLength(), 4);
  for (Node* n = result->node->next.get(); n; n = n->next.get()) EXPECT_EQ(n->type, Node::NodeType::branch);
}

// maxUnroll + 1 bodies unroll; the next one reports the limit and leaves no node chain.
TEST_F(ControlFlowLoopTest, UnrollLimit) {
  struct Limit {
    const char* program;
    bool fails;
  };
  maxUnroll = 3;
  const Limit cases[] = {
      {"var x = 1;\ncvar i = 0;\nwhile (i < 4) { i++; if (x) {} }", false},
      {"var x = 1;\ncvar i = 0;\nwhile (i < 5) { i++; if (x) {} }", true},
      {"var x = 1;\nfor (cvar i = 0; i < 4; i++) { if (x) {} }", false},
      {"var x = 1;\nfor (cvar i = 0; i < 5; i++) { if (x) {} }", true},
      {"var x = 1;\ncvar i = 0;\ndo { i++; if (x) {} } while (i < 5);", false},
      {"var x = 1;\ncvar i = 0;\ndo { i++; if (x) {} } while (i < 6);", true},
  };
  for (const Limit& c : cases) {
    SCOPED_TRACE(c.program);
    lower(c.program);
    EXPECT_EQ(thrown, "");
    const std::vector<std::string> lines = messageLines();
    const bool reported = std::any_of(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.find(kTooMany) != std::string::npos; });
    EXPECT_EQ(reported, c.fails) << messagesText();
    ASSERT_TRUE(lastNode());
    EXPECT_EQ(lastNode()->type, c.fails ? Node::NodeType::setvar : Node::NodeType::branch);
  }
}

TEST_F(ControlFlowLoopTest, UnrollLimitOfTheModuleRoad) {
  lower("cvar i = 0;\nwhile (i < 131073) { i = i + 1; }");
  EXPECT_FALSE(hadError()) << messagesText();
  EXPECT_EQ(number("i"), 131073);
  lower("cvar i = 0;\nwhile (i < 131074) { i = i + 1; }");
  EXPECT_NE(messagesText().find(kTooMany), std::string::npos);
}

struct ShapeCase {
  const char* program;
  std::string asmText;
  bool runsAtLeastOnce;
};

TEST_F(ControlFlowLoopTest, RunTimeLoopShapes) {
  const std::string setY = "addi R2, R0, 1\nplaceholder setvar\n";
  const ShapeCase cases[] = {
      {"var x = 1;\nfor (; x;) {}", kSetX + "for1:\nbrz R1, end3\nbody2:\nplaceholder loop\njmp for1\nend3:\n", false},
      {"for (;;) {}", "for1:\nbody2:\nplaceholder loop\njmp for1\nend3:\n", true},
      {"for (; 1;) {}", "for1:\nbody2:\nplaceholder loop\njmp for1\nend3:\n", true},
      {"for (; 0;) {}", "for1:\njmp end3\nbody2:\nplaceholder loop\njmp for1\nend3:\n", false},
      // Initialisation first, the increment after the body.
      {"var x = 1;\nvar i;\nfor (i = 0; x; i = x) { x = 5; }",
       kSetX + "addi R2, R0, 0\nplaceholder setvar\nfor1:\nbrz R1, end3\nbody2:\nplaceholder loop\n"
               "addi R1, R0, 5\nplaceholder setvar\naddi R2, R1, 0\nplaceholder setvar\njmp for1\nend3:\n",
       false},
      {"var x = 1;\nwhile (x) {}", kSetX + "while1:\nbrz R1, end3\nplaceholder loop\nloop2:\njmp while1\nend3:\n", false},
      {"while (1) {}", "while1:\nplaceholder loop\nloop2:\njmp while1\nend3:\n", true},
      {"var x = 1;\nvar y;\ndo { y = 1; } while (x);",
       kSetX + "do1:\n" + setY + "while2:\nplaceholder loop\nbrnz R1, do1\nend3:\n", true},
      {"var y;\ndo { y = 1; } while (0);", "do1:\naddi R1, R0, 1\nplaceholder setvar\nwhile2:\nplaceholder loop\nend3:\n",
       true},
      {"var y;\ndo { y = 1; } while (3);",
       "do1:\naddi R1, R0, 1\nplaceholder setvar\nwhile2:\nplaceholder loop\njmp do1\nend3:\n", true},
      {"var y;\nrepeat (5) { y = 1; }",
       "addi R2, R0, 5\nloop1:\nplaceholder loop\naddi R1, R0, 1\nplaceholder setvar\naddi R2, R2, -1\nbrgz R2, loop1\n",
       true},
      {"var x = 1;\nvar y;\nrepeat (x) { y = 1; }",
       kSetX + "addi R3, R1, 0\nbrgz R3, loop1\njmp end2\nloop1:\nplaceholder loop\n" + setY +
           "addi R3, R3, -1\nbrgz R3, loop1\nend2:\n",
       false},
      // Above the unroll limit no trial is made, even for a body that emits nothing.
      {"repeat (131073) {}", "addi R1, R0, 131073\nloop1:\nplaceholder loop\naddi R1, R1, -1\nbrgz R1, loop1\n", true},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.program);
    lower(c.program);
    ASSERT_EQ(thrown, "");
    EXPECT_FALSE(hadError()) << messagesText();
    EXPECT_EQ(asmText(), c.asmText);
    ASSERT_TRUE(lastNode());
    EXPECT_EQ(lastNode()->type, Node::NodeType::loop);
    EXPECT_EQ(lastNode()->loopBodyRunsAtLeastOnce, c.runsAtLeastOnce);
  }
}

// The bodies' chains hang into the loop node; a body branch node is reached through `loop`.
TEST_F(ControlFlowLoopTest, RunTimeLoopsHangTheBodyChain) {
  for (const char* program : {"var x = 1;\nwhile (x) { if (x) {} }", "var x = 1;\nfor (; x;) { if (x) {} }",
                              "var x = 1;\ndo { if (x) {} } while (x);", "var x = 1;\nrepeat (x) { if (x) {} }"}) {
    SCOPED_TRACE(program);
    lower(program);
    Node* loop = lastNode();
    ASSERT_TRUE(loop);
    ASSERT_TRUE(loop->loop);
    EXPECT_EQ(loop->loop->type, Node::NodeType::branch);
  }
}

TEST_F(ControlFlowLoopTest, RepeatTrialKeepsTheLineOfTheCount) {
  lower("var y;\nrepeat (5)\n{\n  y = 1;\n}");
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->asmList.entries.empty());
  EXPECT_EQ(result->asmList.entries.front().line, 2);
}

TEST_F(ControlFlowLoopTest, Messages) {
  const MessageLineCase cases[] = {
      {"var y;\ndo { y = 1; } while (\"s\");", "error 2: no valid argument for branch command"},
      {"repeat (-1) {}", "error 1: repeat only accepts non-negative number of repetitions"},
      {"string s = \"a\";\nrepeat (s) {}", "error 2: repeat expects a var or const argument"},
  };
  expectMessages(cases);
  lower("repeat (-1) { }");
  EXPECT_EQ(asmText(), "");
}

// A body that returns ends an unrolled loop: the function's check sees the return.
TEST_F(ControlFlowLoopTest, ReturnInsideAnUnrolledLoop) {
  lower("const f() {\n  for (cvar i = 0; i < 5; i++) { return 7; }\n}\ncvar r = f();");
  EXPECT_FALSE(hadError()) << messagesText();
  EXPECT_EQ(number("r"), 7);
  lower("const f() {\n  repeat (3) { return 4; }\n}\ncvar r = f();");
  EXPECT_FALSE(hadError()) << messagesText();
  EXPECT_EQ(number("r"), 4);
}

// Every pass of an unrolled loop appends its code after the passes before, an inlined call's as
// its arguments, bindings, body and return label, whether the body is the call alone or a list.
TEST_F(ControlFlowLoopTest, UnrolledPassesOfInlinedCallsKeepProgramOrder) {
  struct OrderCase {
    const char* program;
    const char* asmText;
  };
  const OrderCase cases[] = {
      {"var y;\nvoid f(var a) {\n  y = a;\n  y = y + 1;\n}\nfor (cvar i = 0; i < 2; i++) { f(i); }",
       "addi R4, R0, 0\naddi R1, R4, 0\nplaceholder setvar\n"
       "addi R5, R1, 1\naddi R1, R5, 0\nplaceholder setvar\nret2:\n"
       "addi R6, R0, 1\naddi R1, R6, 0\nplaceholder setvar\n"
       "addi R7, R1, 1\naddi R1, R7, 0\nplaceholder setvar\nret3:\n"},
      {"var y;\nvar z;\nvoid f(var a) {\n  y = a;\n}\ncvar i = 0;\nwhile (i < 2) { z = i; f(i); i++; }",
       "while1:\naddi R2, R0, 0\nplaceholder setvar\naddi R4, R0, 0\naddi R1, R4, 0\nplaceholder setvar\nret2:\n"
       "addi R2, R0, 1\nplaceholder setvar\naddi R5, R0, 1\naddi R1, R5, 0\nplaceholder setvar\nret3:\n"},
      {"var y;\nvoid f(var a) {\n  y = a;\n}\nfor (cvar i = 0; i < 2; i++) { f(i); f(i + 5); }",
       "addi R3, R0, 0\naddi R1, R3, 0\nplaceholder setvar\nret2:\n"
       "addi R4, R0, 5\naddi R1, R4, 0\nplaceholder setvar\nret3:\n"
       "addi R5, R0, 1\naddi R1, R5, 0\nplaceholder setvar\nret4:\n"
       "addi R6, R0, 6\naddi R1, R6, 0\nplaceholder setvar\nret5:\n"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.program);
    lower(c.program);
    ASSERT_EQ(thrown, "");
    EXPECT_FALSE(hadError()) << messagesText();
    EXPECT_EQ(asmText(), c.asmText);
  }
}

// A call refused inside its body during a pass keeps the bindings it made, drops the body's code
// and ends in no return label; the passes around it keep all of theirs.
TEST_F(ControlFlowLoopTest, RefusedCallInAnUnrolledPassDropsOnlyItsBody) {
  lower("var y;\nvoid f(var a, string s) {\n  y = a;\n  info(s, 1);\n}\n"
        "for (cvar i = 0; i < 3; i++) { f(i, i == 1 ? \"%99999999999%\" : \"%1%\"); }");
  ASSERT_EQ(thrown, "");
  EXPECT_EQ(messagesText(), "error 6: function 'info' can't interpret the format of the given string\n");
  EXPECT_EQ(asmText(),
            "addi R3, R0, 0\naddi R1, R3, 0\nplaceholder setvar\nmsg 1\nret2:\n"
            "addi R4, R0, 1\n"
            "addi R5, R0, 2\naddi R1, R5, 0\nplaceholder setvar\nmsg 1\nret4:\n");
}

TEST(ControlFlowLoopChains, ArgumentChainsTakeThePlaceholderIdBodyChainsDoNot) {
  auto loop = std::make_shared<Node>(Node::NodeType::loop, 7, 1);
  auto first = std::make_shared<Node>(Node::NodeType::setvar, 20, 1);
  auto second = std::make_shared<Node>(Node::NodeType::setvar, 21, 1);
  auto body = std::make_shared<Node>(Node::NodeType::branch, 22, 1);

  loopArgNodeAppend(loop, nullptr);
  loopArgNodeAppend(nullptr, first);
  EXPECT_FALSE(loop->loop);

  loopArgNodeAppend(loop, first);
  EXPECT_EQ(loop->loop, first);
  EXPECT_EQ(first->asmId, 7);
  loopArgNodeAppend(loop, second);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->asmId, 7);  // the asmId of the node it follows
  loopBodyNodeAppend(loop, body);
  EXPECT_EQ(second->next, body);
  EXPECT_EQ(body->asmId, 22);

  auto empty = std::make_shared<Node>(Node::NodeType::loop, 3, 1);
  loopBodyNodeAppend(empty, body);
  EXPECT_EQ(empty->loop, body);
  EXPECT_EQ(body->asmId, 22);
}

}  // namespace
}  // namespace kavr::test
