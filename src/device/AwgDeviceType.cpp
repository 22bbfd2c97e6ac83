// From an instrument model and a sequencer request to the sequencer device type.
#include "device/AwgDeviceType.hpp"

namespace kavr {

std::string toString(AwgSequencerType sequencer) {
  switch (sequencer) {
    case AwgSequencerType::Auto: return "auto";
    case AwgSequencerType::QA: return "QA";
    case AwgSequencerType::SG: return "SG";
  }
  return "unknown";
}

AwgDeviceType toAwgDeviceType(DeviceTypeCode code, AwgSequencerType sequencer) {
  switch (code) {
    case DeviceTypeCode::velko:
    case DeviceTypeCode::velkoli:
    case DeviceTypeCode::velkoawg:
    case DeviceTypeCode::velkoia:
      return AwgDeviceType::dravona;
    case DeviceTypeCode::velkoqa:
      return AwgDeviceType::morvent;
    // The plain CASTRA model has no sequencer of its own.
    case DeviceTypeCode::castra4:
    case DeviceTypeCode::castra8:
      return AwgDeviceType::pontra;
    case DeviceTypeCode::ombrelqa2:
    case DeviceTypeCode::ombrelqa4:
      return AwgDeviceType::taldrumQa;
    case DeviceTypeCode::ombrelsg2:
    case DeviceTypeCode::ombrelsg4:
    case DeviceTypeCode::ombrelsg8:
      return AwgDeviceType::taldrumSg;
    // The one model with both kinds of sequencer: the caller has to say which.
    case DeviceTypeCode::ombrelqc:
      if (sequencer == AwgSequencerType::SG) return AwgDeviceType::taldrumQcSg;
      if (sequencer == AwgSequencerType::QA) return AwgDeviceType::taldrumQa;
      return AwgDeviceType::none;
    case DeviceTypeCode::ombrelli:
      return AwgDeviceType::taldrumLi;
    case DeviceTypeCode::borrilli:
      return AwgDeviceType::bekovist;
    case DeviceTypeCode::ketoroli:
      return AwgDeviceType::lumeta;
    default:
      return AwgDeviceType::none;
  }
}

std::string makeUnsupportedAwgSequencerErrorMessage(DeviceTypeCode code,
                                                    AwgSequencerType sequencer) {
  return "Unsupported device or sequencer type (" + toString(code) +
         ", sequencer: " + toString(sequencer) + ").";
}

}  // namespace kavr
