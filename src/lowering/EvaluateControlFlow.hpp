// Helpers the control-flow lowering shares between its constructs: the conditional jump of a
// lowered condition and the hanging of node chains into the schedule node of a run-time loop.
#pragma once

#include <memory>
#include <string>

#include "ir/AsmList.hpp"

namespace kavr {

class EvalResults;
class Node;
struct FrontendLoweringContext;

// Appends to `into` the instruction that jumps to `label` when the condition is zero: brz on a
// var, br on a constant zero, nothing on a non-zero constant or a condition without value; error
// 126 otherwise. True when it appended one.
bool jumpIfZero(AsmList& into, const std::shared_ptr<EvalResults>& condition, const std::string& label,
                FrontendLoweringContext& context);

// Hang `chain` into the loop node: as its `loop` when it has none, else after the last node of
// that chain. The argument form also hands the placeholder id on to the chain's first node.
void loopArgNodeAppend(const std::shared_ptr<Node>& loopNode, const std::shared_ptr<Node>& chain);
void loopBodyNodeAppend(const std::shared_ptr<Node>& loopNode, const std::shared_ptr<Node>& chain);

}  // namespace kavr
