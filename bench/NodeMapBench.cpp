// Cost of building a device type's node map (once per compilation that writes a node) and of
// node lookups, each a search of the ordered map plus a deep copy of the item.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "device/NodeMap.hpp"

using namespace kavr;

template <AwgDeviceType T>
static void BM_BuildMap(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GetNodeMap<T>::get());
}
BENCHMARK(BM_BuildMap<AwgDeviceType::dravona>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildMap<AwgDeviceType::morvent>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildMap<AwgDeviceType::pontra>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildMap<AwgDeviceType::taldrumSg>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildMap<AwgDeviceType::lumeta>)->Unit(benchmark::kMicrosecond);

// 10^5 lookups over every key of the largest map, a third of them absent.
static void BM_Lookups100k(benchmark::State& state) {
  const auto map = GetNodeMap<AwgDeviceType::dravona>::get();
  std::vector<std::string> paths;
  for (const auto& [key, item] : map->entries()) {
    paths.push_back(key);
    if (paths.size() % 2 == 0) paths.push_back(key + "x");
  }
  constexpr int lookups = 100000;
  for (auto _ : state) {
    for (int i = 0; i < lookups; ++i)
      benchmark::DoNotOptimize(map->retrieve(paths[static_cast<std::size_t>(i) % paths.size()]));
  }
  state.SetItemsProcessed(state.iterations() * lookups);
}
BENCHMARK(BM_Lookups100k)->Unit(benchmark::kMillisecond);

static void BM_LookupAndHash(benchmark::State& state) {
  const auto map = GetNodeMap<AwgDeviceType::pontra>::get();
  const std::string path = "sines/5/phaseshift";
  const std::hash<NodeMapItem> hash;
  for (auto _ : state) benchmark::DoNotOptimize(hash(*map->retrieve(path)));
}
BENCHMARK(BM_LookupAndHash);

static void BM_Conversions(benchmark::State& state) {
  float x = 0.25f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NodeMap::toFrequency(x * 1e6, 2.4e9));
    benchmark::DoNotOptimize(NodeMap::toPhase(x));
    benchmark::DoNotOptimize(NodeMap::toPhaseUnsignedLi(x));
    benchmark::DoNotOptimize(NodeMap::toGainLi(x));
    x += 0.5f;
  }
}
BENCHMARK(BM_Conversions);
