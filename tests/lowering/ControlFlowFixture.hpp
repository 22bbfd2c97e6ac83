// Fixture of the control-flow tests: programs that need a run-time value set the var x (R1)
// first, so its code and its setvar node lead the root's instructions and node chain.
#pragma once

#include <string>

#include "lowering/LoweringFixture.hpp"

namespace kavr::test {

inline const std::string kSetX = "addi R1, R0, 1\nplaceholder setvar\n";

class ControlFlowFixture : public LoweringFixture {
protected:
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
