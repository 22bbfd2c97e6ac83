// Message form of the reader's errors.
#include "assembler/ElfException.hpp"

ElfException::ElfException(const std::string& text)
    : StageException(text.empty() ? std::string() : "ELF Exception: " + text, "ELF Exception") {}
