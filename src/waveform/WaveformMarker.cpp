#include "waveform/WaveformGenerator.hpp"

namespace kavr {

void WaveformGenerator::registerMarker() {}

}  // namespace kavr
