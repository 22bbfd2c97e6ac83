// Cost of the compile-time value operations the lowering runs for every folded operator,
// and of formatting a message when one is reported.
#include <benchmark/benchmark.h>

#include <string>

#include "common/ErrorMessages.hpp"
#include "ir/Value.hpp"
#include "ir/VarTypes.hpp"
#include "values/MathCompiler.hpp"

using namespace kavr;

static void BM_ValueCopyAndConvert(benchmark::State& state) {
  const Value number(1234.5);
  for (auto _ : state) {
    // The copy is made inside the loop so that each iteration pays for it, while building the
    // source value stays outside the timing.
    Value copy = number;
    // Summing the two conversions lets one sink keep both results alive.
    benchmark::DoNotOptimize(copy.toInt() + copy.toDouble());
    benchmark::DoNotOptimize(copy == number);
  }
}
BENCHMARK(BM_ValueCopyAndConvert);

static void BM_CombineTypes(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    // The low base-7 digit of i picks the left type and the next digit the right, so 49 iterations
    // cover each ordered pair of the values 0 to 6; i = 10 gives (3, 1).
    benchmark::DoNotOptimize(combine(static_cast<VarType>(i % 7), static_cast<VarType>((i / 7) % 7)));
    ++i;
  }
}
BENCHMARK(BM_CombineTypes);

static void BM_MathCall(benchmark::State& state) {
  MathCompiler math;
  // Built once before the loop, so the timing covers the call by name and not the setup of its
  // argument list.
  const std::vector<double> args{0.5};
  for (auto _ : state) benchmark::DoNotOptimize(math.call("sin", args));
}
BENCHMARK(BM_MathCall);

static void BM_FormatMessage(benchmark::State& state) {
  // Ready-made strings keep the construction of the arguments out of the measured formatting.
  const std::string a = "notype", b = "const";
  for (auto _ : state) benchmark::DoNotOptimize(ErrorMessages::format(ErrorMessageT::cantCombine, a, b));
}
BENCHMARK(BM_FormatMessage);
