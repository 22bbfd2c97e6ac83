#include "waveform/WaveformGenerator.hpp"

namespace kavr {

void WaveformGenerator::registerCombine() {}

}  // namespace kavr
