// Generating a sine and a Gaussian pulse of 2^10 to 2^20 samples, scaling and adding such
// waveforms, and packing them into device sample words: the time per sample should stay flat.
// bench/numpy_waveforms.py times the same computations with numpy for comparison.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "assembler/RawWave.hpp"
#include "device/DeviceConstants.hpp"
#include "ir/Signal.hpp"
#include "ir/Value.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace {

using kavr::Signal;
using kavr::Value;

struct Generator {
  Generator()
      : table(std::make_shared<kavr::WavetableFront>(kavr::getDeviceConstants(kavr::AwgDeviceType::dravona),
                                                     0xD0000000u, 0, boost::filesystem::path())),
        generator(table, [](const std::string&) {}) {}
  std::shared_ptr<kavr::WavetableFront> table;
  kavr::WaveformGenerator generator;
};

// sine(n, 0.8, 0.3, 17): amplitude, phase offset, number of periods.
std::vector<Value> sineArgs(int n) { return {n, 0.8, 0.3, 17.0}; }
// gauss(n, 0.8, n / 2, n / 8): amplitude, centre, sigma.
std::vector<Value> gaussArgs(int n) { return {n, 0.8, n / 2.0, n / 8.0}; }

void finish(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_Sine(benchmark::State& state) {
  Generator g;
  const auto args = sineArgs(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(g.generator.sin(args));
  finish(state);
}
BENCHMARK(BM_Sine)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN);

void BM_Gauss(benchmark::State& state) {
  Generator g;
  const auto args = gaussArgs(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(g.generator.gauss(args));
  finish(state);
}
BENCHMARK(BM_Gauss)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN);

// scale(w, 0.5) and add(w, w) of a sine of n samples: the per-sample arithmetic of compile-time
// waveform expressions.
void BM_Scale(benchmark::State& state) {
  Generator g;
  const auto sine = g.generator.call("sine", sineArgs(static_cast<int>(state.range(0))));
  const std::vector<Value> args{Value(sine->name), Value(0.5)};
  for (auto _ : state) benchmark::DoNotOptimize(g.generator.scale(args));
  finish(state);
}
BENCHMARK(BM_Scale)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN);

void BM_Add(benchmark::State& state) {
  Generator g;
  const auto sine = g.generator.call("sine", sineArgs(static_cast<int>(state.range(0))));
  const std::vector<Value> args{Value(sine->name), Value(sine->name)};
  for (auto _ : state) benchmark::DoNotOptimize(g.generator.add(args));
  finish(state);
}
BENCHMARK(BM_Add)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN);

// Packing alone, into the 14-bit words with two marker bits and into 16-bit words (no markers
// used), as the image writer does.
void pack(benchmark::State& state, const Signal& s, kavr::SampleFormat format) {
  for (auto _ : state) {
    auto raw = s.getRawData(format);
    benchmark::DoNotOptimize(raw->ptr());
  }
  finish(state);
}

void BM_PackSine14(benchmark::State& state) {
  Generator g;
  pack(state, g.generator.sin(sineArgs(static_cast<int>(state.range(0)))), kavr::SampleFormat::Packed14);
}
BENCHMARK(BM_PackSine14)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN);

void BM_PackSine16(benchmark::State& state) {
  Generator g;
  pack(state, g.generator.sin(sineArgs(static_cast<int>(state.range(0)))), kavr::SampleFormat::Adaptive16);
}
BENCHMARK(BM_PackSine16)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN);

void BM_PackGauss14(benchmark::State& state) {
  Generator g;
  pack(state, g.generator.gauss(gaussArgs(static_cast<int>(state.range(0)))), kavr::SampleFormat::Packed14);
}
BENCHMARK(BM_PackGauss14)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN);

}  // namespace
