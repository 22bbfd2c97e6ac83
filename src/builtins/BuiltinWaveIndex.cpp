// Built-ins that shape how waveforms are stored and played without playing one: explicit wave
// indices, rate and precompensation nodes, cache locks, and command-table entries.
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"

namespace kavr {

void CustomFunctions::registerWaveIndex() {}

}  // namespace kavr
