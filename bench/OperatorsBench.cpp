// Lowering cost of operator-heavy programs, per statement: folded compile-time arithmetic and
// comparisons, and var expressions that become shift-and-add, shift-loop and compare sequences.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "asm/AsmCommands.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/CompilerMessageCollection.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "frontend/OcelAst.hpp"
#include "frontend/OcelParserContext.hpp"
#include "ir/EvalResults.hpp"
#include "lowering/FrontEndLoweringFacade.hpp"
#include "values/Resources.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace {

using namespace kavr;

// Each benchmark supplies a prologue of declarations and one statement; programOf repeats the
// statement after the prologue, and runLowering times lowerOnce on the finished text. The objects
// lowerOnce needs, from parser context to resources, are made again on each call, so parsing and
// setup are part of the time. As setup does not depend on the count, it weighs less per statement
// in the larger runs.
std::string programOf(const char* prologue, const char* statement, int count) {
  std::string text = prologue;
  for (int i = 0; i < count; ++i) text += statement;
  return text;
}

// One whole lowering of `program`, as a compile request runs it.
void lowerOnce(const std::string& program) {
  OcelParserContext parserContext;
  parserContext.setErrorCallback([](int, const std::string&) {});
  parserContext.reset();
  OcelParseResult parsed = parseOcelText(parserContext, program);

  AWGCompilerConfig config{};
  config.deviceType = AwgDeviceType::taldrumSg;
  const DeviceConstants constants = getDeviceConstants(config.deviceType);
  CompilerMessageCollection messages;
  // The callback holds messages by reference, so messages has to outlive the objects given the
  // callback; being declared before them, it is destroyed after them.
  auto warn = [&messages](const std::string& text) { messages.warningMessage(text, -1); };
  // The wavetable is made first because the commands, the generator, the builtins and the lowering
  // call all share this one instance.
  auto wavetable = std::make_shared<WavetableFront>(constants, 0, 0, boost::filesystem::path{});
  auto asmCommands = std::make_shared<AsmCommands>(config.deviceType, 1, wavetable, warn);
  auto generator = std::make_shared<WaveformGenerator>(wavetable, warn);
  auto builtins = std::make_shared<CustomFunctions>(config, constants, wavetable, generator, asmCommands, warn);
  auto predefined = std::make_shared<StaticResources>(warn);
  predefined->init(config, constants);
  // The builtins and the global scope must refer to the same static resources, and init has run on
  // them before either receives them.
  builtins->staticResources = predefined;
  auto global = std::make_shared<GlobalResources>(predefined);

  auto tree = toOcelAst(parsed.root);
  auto lowered = FrontEndLoweringFacade::lower(global, *tree, messages, asmCommands, builtins, generator, wavetable,
                                               131072);
  benchmark::DoNotOptimize(lowered.second);
}

void runLowering(benchmark::State& state, const char* prologue, const char* statement) {
  const int count = static_cast<int>(state.range(0));
  const std::string program = programOf(prologue, statement, count);
  for (auto _ : state) lowerOnce(program);
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_FoldedArithmetic(benchmark::State& state) {
  // The remainder holds the first term under 1000 in size and the second term takes away about
  // half of c, so c stays bounded however often the statement repeats.
  runLowering(state, "cvar c = 1;\n", "c = (c * 3 + 7) % 1000 - (c << 2 >> 1) / 4 + (c > 5 && c != 9);\n");
}
BENCHMARK(BM_FoldedArithmetic)->Arg(100)->Arg(1000);

void BM_RunTimeOperators(benchmark::State& state) {
  // With C precedence the mask keeps x within 0 to 255. From x = 1 and y = 2, 13 + 4 gives 17; the
  // next statement gives 221 + 68 = 289, masked to 33.
  runLowering(state, "var x = 1;\nvar y = 2;\n", "x = (x * 13 + (x << y)) & 255 | (x >= y);\n");
}
BENCHMARK(BM_RunTimeOperators)->Arg(100)->Arg(1000);

// The straight-line statement of the compile benchmark: each operator emits its entries into the
// statement's list, so this tracks the cost of emitting one entry.
void BM_StraightLineVar(benchmark::State& state) {
  runLowering(state, "var x = 2;\nvar y = 0;\n", "y = y + x * 3;\n");
}
BENCHMARK(BM_StraightLineVar)->Arg(1000)->Arg(10000);

}  // namespace
