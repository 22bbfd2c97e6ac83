#include "builtins/CustomFunctions.hpp"

namespace kavr {

void CustomFunctions::registerMessages() {}

}  // namespace kavr
