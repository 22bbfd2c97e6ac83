// The play and prefetch core: every built-in that plays whole waveforms or stretches of them
// ends here, in one merged waveform per device and one placeholder whose schedule node the
// prefetch pass turns into loads and plays.
#include <cstdint>

#include "asm/AsmCommands.hpp"
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"
#include "builtins/PlayArgs.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "support/Logging.hpp"
#include "values/Resources.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

using namespace builtin;

// Lengths near the 32-bit limit would overflow the rounding: it is done in 64 bits, and a
// length whose extension no play can name is refused.
namespace {
std::int32_t roundUp(std::int64_t length, std::int64_t granularity) {
  const std::int64_t m = granularity * (length / granularity + 1);
  if (m > INT32_MAX) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::valueOutOfBitRange, m, 32));
  return static_cast<std::int32_t>(m);
}
}  // namespace

std::int32_t CustomFunctions::checkPlayMinLength(std::int32_t length) {
  if (length < deviceConstants.minWaveformLength) {
    warningCallback(ErrorMessages::format(ErrorMessageT::playLengthTooShort, length, deviceConstants.minWaveformLength));
    return deviceConstants.minWaveformLength;
  }
  return length;
}

std::int32_t CustomFunctions::checkPlayAlignment(std::int32_t length) {
  const std::int32_t granularity = deviceConstants.waveformGranularity;
  if (granularity <= 0 || length % granularity == 0) return length;
  const std::int32_t aligned = roundUp(length, granularity);
  warningCallback(ErrorMessages::format(ErrorMessageT::playLengthUnaligned, length, granularity, aligned));
  return aligned;
}

void CustomFunctions::checkOffspecWaveLength(const std::shared_ptr<WaveformFront>& waveform, std::int32_t minimum) {
  if (!waveform) return;
  const std::int32_t length = static_cast<std::int32_t>(waveform->signal.length);
  if (length < minimum) {
    warningCallback(ErrorMessages::format(ErrorMessageT::waveformTooShort, waveform->name, length, std::to_string(minimum)));
    return;
  }
  const std::int32_t granularity = deviceConstants.waveformGranularity;
  if (granularity <= 0 || length % granularity == 0) return;
  const std::uint64_t g = static_cast<std::uint32_t>(granularity);
  const std::uint64_t rounded = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(length)) + g - 1) / g * g;
  const std::uint64_t m = std::max<std::uint64_t>(rounded, static_cast<std::uint32_t>(waveform->minLengthSamples));
  warningCallback(ErrorMessages::format(ErrorMessageT::waveformUnaligned, waveform->name, length, granularity, m));
}

void CustomFunctions::checkWaveformMinLengthTrig(const std::shared_ptr<WaveformFront>& waveform) {
  if (waveform && static_cast<std::int64_t>(waveform->signal.length) < deviceConstants.minDigTriggerWaveformLength)
    throw CustomFunctionsException(
        ErrorMessages::format(ErrorMessageT::digTriggerMinLength, deviceConstants.minDigTriggerWaveformLength));
}

}  // namespace kavr
