// Cost of result reuse in the waveform generator as a program generates more waveforms: a call
// that finds its earlier result, a lookup that finds none, and the loop that writes a sample of
// every fresh result, so that equal calls pile up modified records. Each should stay flat from
// 10 to 10^4 waveforms (a hit at 10^4 pays cache misses on records spread over megabytes, and
// grows no further beyond); the plain walk over the table is the baseline it replaces.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "device/DeviceConstants.hpp"
#include "ir/Waveform.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

using namespace kavr;

namespace {

struct Program {
  explicit Program(std::int64_t waveforms)
      : constants(getDeviceConstants(AwgDeviceType::dravona)),
        table(std::make_shared<WavetableFront>(constants, 0, 0, boost::filesystem::path())),
        generator(table, [](const std::string&) {}) {
    generator.functions["sine"] = [](const std::vector<Value>&) { return Signal(std::vector<double>(16, 0.5), 1); };
    for (std::int64_t k = 0; k < waveforms; ++k) generator.call("sine", args(k));
  }

  // A sweep over the phase, as a program that generates one pulse per step would.
  static std::vector<Value> args(std::int64_t k) {
    return {Value(1024), Value(1.0), Value(static_cast<double>(k) * 1e-3), Value(2)};
  }

  DeviceConstants constants;
  std::shared_ptr<WavetableFront> table;
  WaveformGenerator generator;
};

void BM_ReuseHit(benchmark::State& state) {
  Program p(state.range(0));
  std::int64_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.generator.call("sine", Program::args(k)));
    k = (k + 1) % state.range(0);
  }
}
BENCHMARK(BM_ReuseHit)->RangeMultiplier(10)->Range(10, 10000);

void BM_ReuseMiss(benchmark::State& state) {
  Program p(state.range(0));
  const std::vector<Value> absent{Value(1024), Value(0.5), Value(0.0), Value(2)};
  for (auto _ : state) benchmark::DoNotOptimize(p.table->getWaveformByFunDescr("sine", absent));
}
BENCHMARK(BM_ReuseMiss)->RangeMultiplier(10)->Range(10, 10000);

// `w = sine(...); w[0] = 0;` in a loop: every call meets the records modified before it.
void BM_GenerateAndModify(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Program p(0);
    state.ResumeTiming();
    for (std::int64_t i = 0; i < state.range(0); ++i) p.generator.call("sine", Program::args(0))->modified = true;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GenerateAndModify)->RangeMultiplier(10)->Range(10, 10000);

// Baseline: the first match by a walk over every record.
void BM_WalkMiss(benchmark::State& state) {
  Program p(state.range(0));
  const std::vector<Value> absent{Value(1024), Value(0.5), Value(0.0), Value(2)};
  for (auto _ : state) {
    std::shared_ptr<WaveformFront> found;
    for (const auto& w : *p.table) {
      if (w->genFunc != "sine" || w->modified || w->arguments.size() != absent.size()) continue;
      bool equal = true;
      for (std::size_t i = 0; i < absent.size() && equal; ++i) equal = w->arguments[i] == absent[i];
      if (equal) {
        found = w;
        break;
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_WalkMiss)->RangeMultiplier(10)->Range(10, 10000);

}  // namespace
