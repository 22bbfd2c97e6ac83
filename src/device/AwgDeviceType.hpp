// The nine sequencer device types, one bit each, so that support sets are plain masks; and
// the choice of a type from an instrument model and the sequencer a caller asks for.
#pragma once

#include <cstdint>
#include <string>

#include "device/DeviceTypeCode.hpp"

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

// The sequencer requested on an instrument that carries two kinds of them.
enum class AwgSequencerType : std::uint32_t {
  Auto = 0,
  QA = 1,
  SG = 2,
};

// "auto", "QA", "SG"; "unknown" for any other value.
std::string toString(AwgSequencerType sequencer);

// The device type of a model and sequencer request; none when the combination has no
// supported sequencer. Only OMBRELQC depends on the request.
AwgDeviceType toAwgDeviceType(DeviceTypeCode code, AwgSequencerType sequencer);

// The text with which a combination is rejected for which toAwgDeviceType gave none.
std::string makeUnsupportedAwgSequencerErrorMessage(DeviceTypeCode code,
                                                    AwgSequencerType sequencer);

}  // namespace kavr
