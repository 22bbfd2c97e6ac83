// The error of the ELF reader: a corrupt, foreign or incomplete image, or a missing section.
#pragma once

#include <exception>
#include <string>

class ElfException : public std::exception {
public:
  explicit ElfException(const std::string& text);
  ~ElfException() override = default;
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};
