// Everything one compilation needs besides the program text and the waveform files. Filled
// once by the entry point and read-only afterwards.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "common/AddressImpl.hpp"
#include "common/SampleFormat.hpp"
#include "device/AwgDeviceType.hpp"

namespace kavr {

struct AWGCompilerConfig {
  AwgDeviceType deviceType = AwgDeviceType::none;
  SampleFormat sampleFormat = SampleFormat::Packed14;
  double sampleRate = std::numeric_limits<double>::quiet_NaN();  // NaN: none given
  Address32 memoryOffset = 0;
  // [0] for the ordinary plays and wave-index assignment, [1] for the auxiliary and indexed ones.
  std::int16_t channelsPerDevice[2] = {2, 4};
  bool directCache = false;
  bool fifoPlayMode = false;
  std::int32_t deviceCount = 1;  // devices grouped under this sequencer: 1, 2 or 4
  std::int32_t sequencerIndex = 0;
  std::int32_t deviceIndex = 0;  // must be below deviceCount
  bool serializationRoundTrip = false;
  std::optional<std::string> asmListDumpPath;
  std::optional<std::string> wavetableDumpPath;
  std::vector<std::string> options;  // installed option names, upper case, tested as texts
  bool pipeliner = false;
  std::uint64_t optimizationFlags = 0xFF;
  std::uint64_t debugFlags = 0;
  std::int32_t maxUnroll = 131072;
  bool sourceLineComments = false;
  bool compressSources = false;
  std::int32_t waveCacheSize = 0;  // 0 switches the parse cache off
  boost::filesystem::path waveCacheDirectory;

  // Bits of optimizationFlags.
  static constexpr std::uint64_t optJumpElimination = 0x01;
  static constexpr std::uint64_t optLabels = 0x02;
  static constexpr std::uint64_t optDeadCode = 0x04;
  static constexpr std::uint64_t optRegisterZeroing = 0x08;
  static constexpr std::uint64_t optRegisterAllocation = 0x10;

  // Bits of debugFlags: listings printed to standard output.
  static constexpr std::uint64_t debugOutputFile = 0x01;
  static constexpr std::uint64_t debugParserTree = 0x02;
  static constexpr std::uint64_t debugSyntaxTree = 0x04;
  static constexpr std::uint64_t debugScheduleTree = 0x08;
  static constexpr std::uint64_t debugScopes = 0x10;
  static constexpr std::uint64_t debugMachineCode = 0x20;

  // "4x2", "2x4" or "1x8" for pontra with 1, 2 or 4 devices; "" otherwise.
  std::string getChannelGroupingModeString() const;

  // The instrument name messages print for a type; "" for values that are not one type.
  static std::string getAwgDeviceTypeString(AwgDeviceType type);
  // The type whose code name ("dravona" .. "lumeta") equals the text ignoring case; throws
  // QZAWGCompilerException for any other text.
  static AwgDeviceType getAwgDeviceTypeFromString(const std::string& name);
};

}  // namespace kavr
