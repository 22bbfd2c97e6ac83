// Lowering time against program size: a long straight program, and one function inlined at
// many calls. Both should grow linearly.
#include <benchmark/benchmark.h>

#include <string>

#define OCEL_LOWERING_RUN_ONLY
#include "../tests/lowering/LoweringFixture.hpp"

namespace {

// Both benchmarks write their whole program text before timing starts and pass it to lowerProgram,
// which lowers it anew in each iteration through one fixture. A program that throws or reports an
// error marks the run as failed, so its time is not taken for a result.
void lowerProgram(benchmark::State& state, const std::string& program) {
  kavr::test::LoweringRun fixture;
  for (auto _ : state) {
    fixture.lower(program);
    if (!fixture.thrown.empty() || fixture.hadError()) state.SkipWithError("program did not lower");
    benchmark::DoNotOptimize(fixture.result);
  }
  // N is the number of repeated statements or calls, not the length of the text; the linear fit
  // uses it.
  state.SetComplexityN(state.range(0));
}

void StraightProgram(benchmark::State& state) {
  std::string program = "var x;\ncvar c;\n";
  for (int64_t i = 0; i < state.range(0); ++i) program += (i % 2 ? "x = 5;\n" : "c = 3;\n");
  lowerProgram(state, program);
}
BENCHMARK(StraightProgram)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

void FunctionCalledManyTimes(benchmark::State& state) {
  std::string program = "var f(var a, const b) {\n  var t = a;\n  t = b;\n  return t;\n}\nvar x = 0;\n";
  for (int64_t i = 0; i < state.range(0); ++i) program += "x = f(x, 2);\n";
  lowerProgram(state, program);
}
BENCHMARK(FunctionCalledManyTimes)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oN);

}  // namespace
