// Costs on the path of every compile request: the instrument model from the request's texts,
// the sequencer device type with its properties, and the device constants.
#include <benchmark/benchmark.h>

#include "device/AwgDeviceProps.hpp"
#include "device/AwgDeviceType.hpp"
#include "device/DeviceConstants.hpp"
#include "device/DeviceType.hpp"

namespace {

void BM_DeviceTypeFromTexts(benchmark::State& state) {
  const std::string devtype = "CASTRA8";
  const std::string options = "VQ\nRONDA\nFOO\n";
  for (auto _ : state) {
    kavr::DeviceType device(devtype, options);
    benchmark::DoNotOptimize(device.code());
  }
}
BENCHMARK(BM_DeviceTypeFromTexts);

void BM_SequencerTypeAndProperties(benchmark::State& state) {
  const kavr::DeviceType device("CASTRA8", "VQ");
  for (auto _ : state) {
    const auto type = kavr::toAwgDeviceType(device.code(), kavr::AwgSequencerType::Auto);
    auto props = kavr::getAwgDeviceProps<kavr::AwgDeviceType::pontra>(device);
    benchmark::DoNotOptimize(type);
    benchmark::DoNotOptimize(props);
  }
}
BENCHMARK(BM_SequencerTypeAndProperties);

void BM_DeviceConstants(benchmark::State& state) {
  for (auto _ : state) {
    auto constants = kavr::getDeviceConstants(kavr::AwgDeviceType::taldrumSg);
    benchmark::DoNotOptimize(constants);
  }
}
BENCHMARK(BM_DeviceConstants);

}  // namespace
