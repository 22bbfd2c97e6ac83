// Construction of waveform records with the device's defaults, and their device sizes.
#include "waveform/Waveform.hpp"

#include <algorithm>

#include "device/DeviceConstants.hpp"

namespace kavr {

Waveform::Waveform(std::string name, File::Type type, const DeviceConstants& constants)
    : name(std::move(name)),
      type(type),
      minLengthSamples(static_cast<std::int32_t>(constants.minWaveformLength)),
      constants(&constants) {}

std::int32_t Waveform::getSizePerDevice() const {
  const auto n = static_cast<std::uint32_t>(signal.length);
  if (n == 0) return 0;
  const auto granularity = static_cast<std::uint64_t>(constants->waveformGranularity);
  std::uint64_t effective = granularity ? (n + granularity - 1) / granularity * granularity : n;
  effective = std::max<std::uint64_t>(effective, static_cast<std::uint64_t>(constants->minWaveformLength));
  const std::uint64_t bits = effective * signal.channels * static_cast<std::uint64_t>(constants->bitsPerSample);
  return static_cast<std::int32_t>((bits + 7) / 8);
}

WaveformIR::WaveformIR(std::string name, File::Type type, const DeviceConstants& constants)
    : Waveform(std::move(name), type, constants), alignment(constants.waveAlignment) {}

WaveformIR::WaveformIR(const std::shared_ptr<WaveformFront>& source)
    : Waveform(static_cast<const Waveform&>(*source)), alignment(source->constants->waveAlignment) {
  resetFileFacts();
}

WaveformIR::WaveformIR(const std::shared_ptr<Waveform>& source)
    : Waveform(*source), alignment(source->constants->waveAlignment) {
  resetFileFacts();
}

void WaveformIR::resetFileFacts() {
  if (!file) return;
  file->hash.clear();
  file->layout = 0;
  file->orientation = 1;
  file->integerFormat = 1;
}

}  // namespace kavr
