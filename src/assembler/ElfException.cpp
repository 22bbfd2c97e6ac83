// Message form of the reader's errors.
#include "assembler/ElfException.hpp"

ElfException::ElfException(const std::string& text)
    : message_(text.empty() ? std::string("ELF Exception") : "ELF Exception: " + text) {}
