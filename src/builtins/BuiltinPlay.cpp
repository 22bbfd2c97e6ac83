// The play family's built-ins: most check the device and hand the call to the play core; the
// auxiliary, DIO, table-entry and zero/hold plays have bodies of their own.
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"

namespace kavr {

void CustomFunctions::registerPlay() {}

}  // namespace kavr
