// The error of the ELF reader: a corrupt, foreign or incomplete image, or a missing section.
#pragma once

#include <string>

#include "common/StageException.hpp"

class ElfException : public kavr::StageException {
public:
  explicit ElfException(const std::string& text);
};
