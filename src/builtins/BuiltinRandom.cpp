#include "builtins/CustomFunctions.hpp"

namespace kavr {

void CustomFunctions::registerRandom() {}

}  // namespace kavr
