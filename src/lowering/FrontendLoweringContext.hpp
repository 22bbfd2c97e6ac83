// What every evaluate of the lowering receives: the services of the run (context, fixed for the
// whole walk) and its mutable state, plus the small helpers all evaluate bodies share: the line
// step, single results and their types, splicing and message reporting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ir/EvalResults.hpp"
#include "ir/VarTypes.hpp"

namespace kavr {

class AsmCommands;
class CompilerMessageCollection;
class CustomFunctions;
class Node;
class OcelAstNode;
class Resources;
class WaveformGenerator;
class WavetableFront;

struct FrontendLoweringContext {
  FrontendLoweringContext(CompilerMessageCollection& messages, std::shared_ptr<AsmCommands> asmCommands,
                          std::shared_ptr<CustomFunctions> customFunctions,
                          std::shared_ptr<WaveformGenerator> waveformGenerator,
                          std::shared_ptr<WavetableFront> wavetable, std::int32_t maxUnroll);

  // Members are released in reverse order: wavetable first, asmCommands last.
  CompilerMessageCollection* messages;
  std::shared_ptr<AsmCommands> asmCommands;
  std::shared_ptr<CustomFunctions> customFunctions;
  std::shared_ptr<WaveformGenerator> waveformGenerator;
  std::shared_ptr<WavetableFront> wavetable;
  std::int32_t maxUnroll;
};

struct FrontendLoweringState {
  std::shared_ptr<Node> mainNode;
  bool checkingFunctionBody = false;
  std::vector<std::string> returnLabels;
  bool insideFunctionCall = false;
  bool insideSwitch = false;

  // Guards of the walk itself. The user functions whose bodies are being inlined, innermost
  // last (identified by their registry records): a call of one of them again is recursion.
  std::vector<const void*> activeCalls;
  // Lowest stack address the walk may reach before it refuses to go deeper; 0 = unchecked.
  std::uintptr_t stackFloor = 0;
};

// Sets a flag of the state for a stretch of the walk and restores it on every way out.
class FlagScope {
public:
  FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~FlagScope() { flag_ = saved_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

private:
  bool& flag_;
  bool saved_;
};

// The prologue of every evaluate: the node's line becomes the current line of the message
// collection, the instruction factory and the waveform table. It also refuses (CompilerException)
// to go deeper when the walk's stack is close to exhausted, so any nesting the user writes ends
// in an error rather than a crash.
void lineStep(const OcelAstNode& node, FrontendLoweringContext& context, FrontendLoweringState& state);

// The same depth guard without touching the current lines; for walks that recurse without a line
// step of their own.
void checkLoweringDepth(const FrontendLoweringState& state);

inline std::shared_ptr<EvalResults> freshResult() { return std::make_shared<EvalResults>(); }

// A result is single when it holds exactly one value; its type is that value's type, notype
// otherwise (so an operand that already failed yields "notype" in later type messages).
inline bool isSingle(const EvalResults& r) { return r.values.size() == 1; }
inline VarType resultType(const EvalResults& r) { return isSingle(r) ? r.values.front().type : VarType::eNOTYPE; }
inline VarSubType resultSubType(const EvalResults& r) {
  return isSingle(r) ? r.values.front().subType : VarSubType::eNONE;
}

// Appends the child's instructions at the end of the parent's, keeping program order.
void splice(EvalResults& into, const EvalResults& from);
// The same for a child result the caller holds alone and reads no instructions of afterwards:
// they are moved over instead of copied. A result held elsewhere too is copied as above.
void splice(EvalResults& into, const std::shared_ptr<EvalResults>& from);

// Appends `chain` at the end of the node chain of `into` (through Node::next) and returns the
// chain's new last node. Pass the last node returned before as `tail` when linking many chains
// in a row, so the walk to the end is not repeated; null searches from the head.
Node* linkNode(EvalResults& into, const std::shared_ptr<Node>& chain, Node* tail = nullptr);

// Messages about the program; line -1 is the collection's current line.
void reportError(FrontendLoweringContext& context, const std::string& text, int line = -1);
void reportWarning(FrontendLoweringContext& context, const std::string& text, int line = -1);

}  // namespace kavr
