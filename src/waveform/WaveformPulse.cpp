#include "waveform/WaveformGenerator.hpp"

namespace kavr {

void WaveformGenerator::registerPulse() {}

}  // namespace kavr
