#include "waveform/WaveformGenerator.hpp"

namespace kavr {

void WaveformGenerator::registerPeriodic() {}

}  // namespace kavr
