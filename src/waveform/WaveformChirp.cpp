#include "waveform/WaveformGenerator.hpp"

namespace kavr {

void WaveformGenerator::registerChirp() {}

}  // namespace kavr
