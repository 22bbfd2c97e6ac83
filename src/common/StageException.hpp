// The base of the small exception classes each stage throws: a message, and the class's own
// text that what() gives when the message is empty. Catch sites name the stage's class.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace kavr {

class StageException : public std::exception {
public:
  const char* what() const noexcept override { return message_.empty() ? fallback_ : message_.c_str(); }

protected:
  // `fallback` has static storage: a string literal.
  StageException(std::string message, const char* fallback) : message_(std::move(message)), fallback_(fallback) {}

private:
  std::string message_;
  const char* fallback_;
};

}  // namespace kavr
