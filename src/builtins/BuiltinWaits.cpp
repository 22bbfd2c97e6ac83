#include "builtins/CustomFunctions.hpp"

namespace kavr {

void CustomFunctions::registerWaits() {}

}  // namespace kavr
