// Sample word format of the waveform data in the image, from the device properties.
#pragma once

#include <cstdint>

namespace kavr {

// Every value but Adaptive16 packs like Packed14 (one device type carries the value 2).
enum class SampleFormat : std::uint32_t {
  Packed14 = 0,    // 14-bit sample above two marker bits
  Adaptive16 = 1,  // 16, 15 or 14-bit samples by the marker bits the waveform uses
};

}  // namespace kavr
