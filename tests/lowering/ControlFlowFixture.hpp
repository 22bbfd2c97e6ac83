// Fixture of the control-flow tests: programs that need a run-time value set the var x (R1)
// first, so its code and its setvar node lead the root's instructions and node chain.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "lowering/LoweringFixture.hpp"

namespace kavr::test {

inline const std::string kSetX = "addi R1, R0, 1\nplaceholder setvar\n";

// A program and one message line it gives among others: "error <line>: text" or "warning <line>: text".
struct MessageLineCase {
  const char* program;
  const char* message;
};

// A program, a cvar and the value lowering leaves in it; the instruction list too where given.
struct EffectCase {
  const char* program;
  const char* name;
  double expected;
  const char* asmText = nullptr;
};

class ControlFlowFixture : public LoweringFixture {
protected:
  // Each program lowers without a throw or an error and leaves its cvar at the value.
  void expectEffects(std::span<const EffectCase> cases) {
    for (const EffectCase& c : cases) {
      SCOPED_TRACE(c.program);
      lower(c.program);
      EXPECT_EQ(thrown, "");
      EXPECT_FALSE(hadError()) << messagesText();
      EXPECT_EQ(number(c.name), c.expected);
      if (c.asmText) {
        EXPECT_EQ(asmText(), c.asmText);
      }
    }
  }

  // Each program lowers without a throw and gives its message line.
  void expectMessages(std::span<const MessageLineCase> cases) {
    for (const MessageLineCase& c : cases) {
      SCOPED_TRACE(c.program);
      lower(c.program);
      EXPECT_EQ(thrown, "");
      const std::vector<std::string> lines = messageLines();
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end()) << messagesText();
    }
  }

  // The last node of the root's chain: the node of the program's last construct.
  Node* lastNode() const {
    if (!result || !result->node) return nullptr;
    Node* n = result->node.get();
    while (n->next) n = n->next.get();
    return n;
  }
  int chainLength() const {
    int count = 0;
    for (Node* n = result ? result->node.get() : nullptr; n; n = n->next.get()) ++count;
    return count;
  }
};

}  // namespace kavr::test
