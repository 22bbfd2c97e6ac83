// The exception of the compile pipeline: the lowering throws it for a syntax tree it cannot
// lower, and the driver turns it into the compilation's failure text.
#pragma once

#include <exception>
#include <string>

namespace kavr {

class CompilerException : public std::exception {
public:
  explicit CompilerException(const std::string& message) : message_(message) {}
  ~CompilerException() override = default;
  const char* what() const noexcept override { return message_.empty() ? "Compiler Exception" : message_.c_str(); }

private:
  std::string message_;
};

}  // namespace kavr
