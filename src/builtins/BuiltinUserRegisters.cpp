#include "builtins/CustomFunctions.hpp"

namespace kavr {

void CustomFunctions::registerUserRegisters() {}

}  // namespace kavr
