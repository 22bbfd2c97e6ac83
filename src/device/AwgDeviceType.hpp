// The nine sequencer device types, one bit each, so that support sets are plain masks.
#pragma once

#include <cstdint>

namespace kavr {

enum class AwgDeviceType : std::uint32_t {
  none = 0,
  dravona = 1,
  pontra = 2,
  morvent = 4,
  taldrumQa = 8,
  taldrumSg = 16,
  taldrumQcSg = 32,
  taldrumLi = 64,
  bekovist = 128,
  lumeta = 256,
};

}  // namespace kavr
