// What every evaluate of the lowering receives: the services of the run (context, fixed for the
// whole walk) and its mutable state, and the prologue every evaluate starts with. The helpers the
// evaluate bodies share are in LoweringSupport.hpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Sets a flag (of the state, or a scope's inactive mark) for a stretch of the walk and restores
// its earlier value on every way out, so nested stretches unwind in order.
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

}  // namespace kavr
