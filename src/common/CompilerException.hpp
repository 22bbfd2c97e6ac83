// The exception of the compile pipeline: the lowering throws it for a syntax tree it cannot
// lower, and the driver turns it into the compilation's failure text.
#pragma once

#include <string>

#include "common/StageException.hpp"

namespace kavr {

class CompilerException : public StageException {
public:
  explicit CompilerException(const std::string& message) : StageException(message, "Compiler Exception") {}
};

}  // namespace kavr
