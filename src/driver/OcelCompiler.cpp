// Placeholder until the request check lands.
#include "driver/OcelCompiler.hpp"

#include <stdexcept>

namespace kavr {

std::pair<std::string, std::string> compileOcel(const std::string&, std::string, std::string, std::size_t,
                                                const std::string&) {
  throw std::runtime_error("Compilation failed: compiling is not available yet");
}

}  // namespace kavr
