// The prefetch pass on schedule trees of 10^3 to 10^5 plays: tree preparation (loads, setvar
// copies, branch counts, play sizes) with the play-configuration tracking, on a straight chain
// and on loops holding branches; and the cache model loading and playing a stream of waveforms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "asm/AsmCommands.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "ir/Node.hpp"
#include "prefetch/Cache.hpp"
#include "prefetch/Prefetch.hpp"
#include "waveform/Wavetable.hpp"

namespace {

using namespace kavr;
using Ptr = std::shared_ptr<Node>;

constexpr int waveCount = 64;

struct Setup {
  Setup()
      : constants(getDeviceConstants(AwgDeviceType::taldrumSg)),
        front(std::make_shared<WavetableFront>(constants, 0, 0, boost::filesystem::path())) {
    config.deviceType = AwgDeviceType::taldrumSg;
    commands = std::make_shared<AsmCommands>(config, front, [](const std::string&) {});
    for (int i = 0; i < waveCount; ++i) {
      waves.push_back(front->newWaveformFromFile("w" + std::to_string(i), Signal(std::vector<double>(1024, 0.0), 1),
                                                 "w.bin", Waveform::File::Type::Raw));
    }
    table = std::make_shared<WavetableIR>(*front, constants, 0, 0, boost::filesystem::path(),
                                          std::weak_ptr<CancelCallback>());
  }
  Ptr play(int i) const {
    return commands
        ->asmPlay({waves[static_cast<std::size_t>(i % waveCount)]}, 0, false, false, false, i % 3 == 0 ? 2 : -1, 0,
                  false, AsmRegister(-1), 0, AsmRegister(-1), 0)
        .node;
  }
  static void link(const Ptr& from, const Ptr& to) {
    from->next = to;
    to->parent = from;
  }

  AWGCompilerConfig config;
  DeviceConstants constants;
  std::shared_ptr<WavetableFront> front;
  std::shared_ptr<AsmCommands> commands;
  std::vector<std::shared_ptr<WaveformFront>> waves;
  std::shared_ptr<WavetableIR> table;
};

// root, then plays with a setvar before every eighth.
Ptr chainTree(const Setup& s, int plays) {
  auto root = s.commands->asmLoadPlaceholder().node;
  Ptr tail = root;
  for (int i = 0; i < plays; ++i) {
    if (i % 8 == 0) {
      auto v = s.commands->asmSetVarPlaceholder(AsmRegister(1)).node;
      Setup::link(tail, v);
      tail = v;
    }
    auto p = s.play(i);
    Setup::link(tail, p);
    tail = p;
  }
  return root;
}

// root, then loops of { setvar; play; if { play } else { play; play }; play } (five plays each).
Ptr loopTree(const Setup& s, int plays) {
  auto root = s.commands->asmLoadPlaceholder().node;
  Ptr tail = root;
  for (int i = 0; i < plays; i += 5) {
    auto loop = s.commands->asmLoopNode().node;
    auto v = s.commands->asmSetVarPlaceholder(AsmRegister(1)).node;
    loop->loop = v;
    v->parent = loop;
    auto first = s.play(i), last = s.play(i + 4);
    auto branch = s.commands->asmBranchNode().node;
    auto a = s.play(i + 1), b = s.play(i + 2), c = s.play(i + 3);
    branch->branches = {a, b};
    a->parent = branch;
    b->parent = branch;
    Setup::link(b, c);
    Setup::link(v, first);
    Setup::link(first, branch);
    Setup::link(branch, last);
    Setup::link(tail, loop);
    tail = loop;
  }
  return root;
}

template <Ptr (*Build)(const Setup&, int)>
void BM_PreparePlaysAndTrack(benchmark::State& state) {
  const Setup s;
  const int plays = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Ptr root = Build(s, plays);
    state.ResumeTiming();
    {
      Prefetch pass(s.config, s.constants, s.commands, root, s.table, [](const std::string&) {}, {});
      pass.preparePlays();
      root->currentCwvf = root->config;
      pass.optimizeCwvf(root);
      pass.computeIncomingCwvf(root, root->config);
      benchmark::DoNotOptimize(pass.hasGlobalConfig);
    }
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * plays);
}
BENCHMARK(BM_PreparePlaysAndTrack<chainTree>)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreparePlaysAndTrack<loopTree>)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

// Loads of 1 to 8 KB into a 128 KB cache, each played once: slots follow one another until the
// end of the cache, then go into the room of the slots played before.
void BM_CacheStream(benchmark::State& state) {
  const DeviceConstants constants = getDeviceConstants(AwgDeviceType::dravona);
  auto w = std::make_shared<WaveformIR>("w", Waveform::File::Type::Gen, constants);
  const Cache::Overwritable none;
  const int loads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Cache cache(constants.waveMemorySize, constants.cachePageSize, false);
    for (int i = 0; i < loads; ++i) {
      auto slot = cache.allocate(w, 1024u * static_cast<unsigned>(1 + i % 8), none, 1, false);
      cache.play(slot, Cache::PointerState::free);
    }
    benchmark::DoNotOptimize(cache.getFreeMemory());
  }
  state.SetItemsProcessed(state.iterations() * loads);
}
BENCHMARK(BM_CacheStream)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

}  // namespace
