// One whole compile request per iteration, as a parameter sweep issues thousands of them: a
// short program on each device generation, and a longer one of run-time arithmetic whose cost
// should grow with its length, not faster.
#include <benchmark/benchmark.h>

#include <string>

#include "driver/OcelCompiler.hpp"

namespace {

std::string arithmetic(int statements) {
  std::string text = "var a = 1;\n";
  for (int i = 0; i < statements; ++i) text += "a = a + " + std::to_string(i % 7 + 1) + ";\n";
  return text;
}

void BM_CompileShort(benchmark::State& state, const char* devtype, const char* kwargs) {
  const std::string code = arithmetic(2);
  for (auto _ : state) benchmark::DoNotOptimize(kavr::compileOcel(code, devtype, "", 0, kwargs));
}
BENCHMARK_CAPTURE(BM_CompileShort, dravona, "VELKOLI", "{}");
BENCHMARK_CAPTURE(BM_CompileShort, pontra, "CASTRA8", R"({"samplerate": 2.4e9})");
BENCHMARK_CAPTURE(BM_CompileShort, taldrum, "OMBRELSG4", "{}");

void BM_CompileArithmetic(benchmark::State& state) {
  const std::string code = arithmetic(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(kavr::compileOcel(code, "OMBRELSG4", "", 0, "{}"));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CompileArithmetic)->RangeMultiplier(4)->Range(16, 1024)->Complexity();

}  // namespace
