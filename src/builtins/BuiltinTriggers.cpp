#include "builtins/CustomFunctions.hpp"

namespace kavr {

void CustomFunctions::registerTriggers() {}

}  // namespace kavr
