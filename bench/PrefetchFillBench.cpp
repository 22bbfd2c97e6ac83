// The back half of the prefetch pass on programs of 10^3 to 10^5 plays: load placement with the
// cache allocation, then the fill-in of every placeholder. Waveforms that fit are loaded once at
// the start (direct and normal cache); on a normal cache too small for them the loads stay at
// their plays and the placement optimisation runs. The time per play should stay flat.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "asm/AsmCommands.hpp"
#include "ir/AsmList.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "ir/Node.hpp"
#include "prefetch/Prefetch.hpp"
#include "waveform/Wavetable.hpp"

namespace {

using namespace kavr;
using Ptr = std::shared_ptr<Node>;

constexpr int waveCount = 64;

struct Program {
  Program(AwgDeviceType type, std::size_t samples)
      : constants(getDeviceConstants(type)),
        front(std::make_shared<WavetableFront>(constants, 0, 0, boost::filesystem::path())) {
    config.deviceType = type;
    config.directCache = type != AwgDeviceType::dravona;
    commands = std::make_shared<AsmCommands>(config, front, [](const std::string&) {});
    for (int i = 0; i < waveCount; ++i) {
      waves.push_back(front->newWaveformFromFile("w" + std::to_string(i),
                                                 Signal(std::vector<double>(samples, 0.0), 1), "w.bin",
                                                 Waveform::File::Type::Raw));
    }
  }

  // root, then plays of the waveforms in turn, a setvar before every eighth: the placeholder
  // entries in program order and the chain of their nodes.
  Ptr build(int plays) {
    list = AsmList();
    auto entry = commands->asmLoadPlaceholder();
    list.append(entry);
    Ptr root = entry.node;
    Ptr tail = root;
    const auto add = [&](const AsmList::Asm& e) {
      list.append(e);
      tail->next = e.node;
      e.node->parent = tail;
      tail = e.node;
    };
    for (int i = 0; i < plays; ++i) {
      if (i % 8 == 0) add(commands->asmSetVarPlaceholder(AsmRegister(1)));
      add(commands->asmPlay({waves[static_cast<std::size_t>(i % waveCount)]}, 0, false, false, false, -1, 0, false,
                            AsmRegister(0), 0, AsmRegister(-1), 0));
    }
    return root;
  }

  AWGCompilerConfig config;
  DeviceConstants constants;
  std::shared_ptr<WavetableFront> front;
  std::shared_ptr<AsmCommands> commands;
  std::vector<std::shared_ptr<WaveformFront>> waves;
  AsmList list;
};

template <AwgDeviceType Type, std::size_t Samples>
void BM_PlaceAndFill(benchmark::State& state) {
  Program program(Type, Samples);
  const int plays = static_cast<int>(state.range(0));
  std::size_t entries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Ptr root = program.build(plays);
    auto table = std::make_shared<WavetableIR>(*program.front, program.constants, 0, 0, boost::filesystem::path(),
                                               std::weak_ptr<CancelCallback>());
    {
      Prefetch pass(program.config, program.constants, program.commands, root, table, [](const std::string&) {},
                    {});
      pass.preparePlays();
      table->setUsedWaveforms(pass.getUsedWavesForDevice(0));
      table->assignWaveIndexImplicit();
      table->alignWaveformSizes();
      table->assignWaveformAllocationSizes();
      table->updateWaveforms(false, program.constants.mappedWaveforms);
      state.ResumeTiming();
      pass.placeLoads();
      const AsmList filled = pass.fillInPlaceholders(program.list);
      state.PauseTiming();
      entries = filled.entries.size();
    }
    root.reset();
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.SetItemsProcessed(state.iterations() * plays);
}
// 64 waveforms of 2 KB: they fit either memory and are loaded at the start.
BENCHMARK(BM_PlaceAndFill<AwgDeviceType::taldrumSg, 1024>)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceAndFill<AwgDeviceType::dravona, 1024>)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);
// 64 waveforms of 8 KB overflow the 128 KB cache: loads at their plays, optimised and allocated.
BENCHMARK(BM_PlaceAndFill<AwgDeviceType::dravona, 4096>)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
