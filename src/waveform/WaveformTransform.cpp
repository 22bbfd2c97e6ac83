#include "waveform/WaveformGenerator.hpp"

namespace kavr {

void WaveformGenerator::registerTransform() {}

}  // namespace kavr
