// The compile request below the Python binding: checks the arguments, fills the compiler
// configuration and runs one compilation. Touches no Python object.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace kavr {

// Returns (image bytes padded to a multiple of 4, extra JSON text).
std::pair<std::string, std::string> compileOcel(const std::string& code, std::string devtype,
                                                std::string options, std::size_t index,
                                                const std::string& kwargs);

}  // namespace kavr
