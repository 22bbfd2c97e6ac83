// Per-type properties the entry point needs before a compilation: image size limit, load
// address, sample format, cache mode and the instrument's node path patterns.
#pragma once

#include <cstdint>
#include <string>

#include "common/SampleFormat.hpp"
#include "device/AwgDeviceType.hpp"
#include "device/DeviceType.hpp"

namespace kavr {

// Node paths with the placeholders "$device$" and "$index$", left unsubstituted.
struct AwgPathPatterns {
  std::string elfData;      // receives the image
  std::string elfProgress;  // reports the upload progress
  std::string enable;       // starts and stops the sequencer
};

struct AwgDeviceProps {
  AwgDeviceType deviceType;
  AwgPathPatterns paths;
  std::uint64_t maxElfSize;    // bytes
  std::uint32_t memoryOffset;  // load address of the image
  SampleFormat sampleFormat;
  bool directCache;
  std::string revisionNode;
};

// Instantiated for the nine types; only pontra reads the instrument (option VQ).
template <AwgDeviceType Type>
AwgDeviceProps getAwgDeviceProps(DeviceType const& device);

extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::dravona>(DeviceType const&);
extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::pontra>(DeviceType const&);
extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::morvent>(DeviceType const&);
extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::taldrumQa>(DeviceType const&);
extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::taldrumSg>(DeviceType const&);
extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::taldrumQcSg>(DeviceType const&);
extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::taldrumLi>(DeviceType const&);
extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::bekovist>(DeviceType const&);
extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::lumeta>(DeviceType const&);

}  // namespace kavr
