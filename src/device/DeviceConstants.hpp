// The fixed description of one sequencer device type: waveform memory and its organisation,
// length rules, register files, instruction memory, sample clock and device-specific switches.
#pragma once

#include <cstdint>

#include "device/AwgDeviceType.hpp"

namespace kavr {

struct DeviceConstants {
  // Fixed user-register addresses the instruction factory writes.
  struct Register {
    enum : std::uint32_t {
      syncDravonaA = 68,  // synchronisation registers of the dravona generation
      syncDravonaB = 69,
    };
  };

  AwgDeviceType deviceType;
  bool fifoPlayMode;
  std::uint32_t bitstreamVersion;
  std::uint32_t waveMemorySize;  // bytes
  std::int32_t cachePageSize;
  std::uint32_t cacheLineSize;         // bytes per line of waveform memory
  std::uint32_t cacheLineCount[2];     // [0] linear allocation, [1] FIFO allocation
  std::int32_t fixedWaveMaxLines;
  std::uint32_t waveAlignment;         // bytes
  std::uint64_t registerCount;
  std::uint64_t userRegisterCount;
  std::int32_t waitOverheadCycles;
  std::int32_t minWaveformLength;      // samples
  std::int32_t waveformGranularity;    // samples
  std::int32_t minDigTriggerWaveformLength;
  std::int32_t minIndexedWaveformLength;
  std::int32_t bitsPerSample;
  std::int32_t counterCount;
  std::uint64_t maxInstructions;       // 32-bit instruction words
  std::uint64_t maxWaveforms;
  std::int32_t postUserRegReadValue;
  double sampleClock;                  // samples per second
  std::uint32_t vorlinkDataShift;
  std::int32_t postOscPhaseResetValue;
  bool mappedWaveforms;
  std::int32_t oscillatorsPerChannel;
  bool cwvfElision;
};

// The record of one of the nine types; throws QZAWGCompilerException for any other value.
DeviceConstants getDeviceConstants(AwgDeviceType type);

}  // namespace kavr
