// Entry of the lowering: one walk over the syntax tree that folds everything known at compile
// time and emits instructions for run-time values and control flow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace kavr {

class AsmCommands;
class CompilerMessageCollection;
class CustomFunctions;
class EvalResults;
class Node;
class OcelAstNode;
class Resources;
class WaveformGenerator;
class WavetableFront;

// Room the root's list keeps at each end for the entries the driver frames the program with (the
// start label and root load before it, three closing entries after), so they go in place.
inline constexpr std::size_t kProgramFrameFront = 2;
inline constexpr std::size_t kProgramFrameBack = 3;

class FrontEndLoweringFacade {
public:
  // Needs: the prepared global scope and the syntax tree. Produces: the head of main's schedule-
  // node chain (empty without main) and the root's result with the program's instruction list;
  // diagnostics go to `messages`. Catches nothing: scope, value and compiler exceptions pass out.
  // `maxInstructions`, the device's instruction memory, bounds the lowered lists (0: unbounded).
  // Without `rootValuesRead`, a root statement list keeps only its last value.
  static std::pair<std::shared_ptr<Node>, std::shared_ptr<EvalResults>> lower(
      std::shared_ptr<Resources> globalScope, const OcelAstNode& root, CompilerMessageCollection& messages,
      std::shared_ptr<AsmCommands> asmCommands, std::shared_ptr<CustomFunctions> customFunctions,
      std::shared_ptr<WaveformGenerator> waveformGenerator, std::shared_ptr<WavetableFront> wavetable,
      std::int32_t maxUnroll, std::uint64_t maxInstructions = 0, bool rootValuesRead = true);
  // The same for a tree handed over: a long statement list that is lowered once (the root's,
  // a top-level function's body) lets each statement go once it is lowered, and the rest of the
  // tree goes before this returns.
  static std::pair<std::shared_ptr<Node>, std::shared_ptr<EvalResults>> lower(
      std::shared_ptr<Resources> globalScope, std::unique_ptr<OcelAstNode> root, CompilerMessageCollection& messages,
      std::shared_ptr<AsmCommands> asmCommands, std::shared_ptr<CustomFunctions> customFunctions,
      std::shared_ptr<WaveformGenerator> waveformGenerator, std::shared_ptr<WavetableFront> wavetable,
      std::int32_t maxUnroll, std::uint64_t maxInstructions = 0, bool rootValuesRead = true);
};

}  // namespace kavr
