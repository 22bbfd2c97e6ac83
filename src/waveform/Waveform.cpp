// Construction of waveform records with the device's defaults.
#include "waveform/Waveform.hpp"

#include "device/DeviceConstants.hpp"

namespace kavr {

Waveform::Waveform(std::string name, File::Type type, const DeviceConstants& constants)
    : name(std::move(name)),
      type(type),
      minLengthSamples(static_cast<std::int32_t>(constants.minWaveformLength)),
      constants(&constants) {}

}  // namespace kavr
