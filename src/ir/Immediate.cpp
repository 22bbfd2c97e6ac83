// Conversions and text form of instruction immediates.
#include "ir/Immediate.hpp"

namespace kavr {

// Gives text() something that outlives the call to refer to when the immediate is numeric.
const std::string& Immediate::noText() {
  static const std::string none;
  return none;
}

bool Immediate::operator==(const Immediate& other) const {
  // Texts compare by content, since their words are pointers and differ even for equal strings.
  if (holdsText() || other.holdsText()) return holdsText() && other.holdsText() && text() == other.text();
  return low_ == other.low_ && high_ == other.high_;
}

std::string toString(const Immediate& imm) {
  switch (imm.index()) {
    // The kind decides the sign: bits 0xFFFFFFFF print as 4294967295 for an address, -1 for a
    // number.
    case 0: return std::to_string(static_cast<unsigned int>(imm));
    case 1: return std::to_string(static_cast<int>(imm));
    default: return imm.text();
  }
}

std::ostream& operator<<(std::ostream& os, const Immediate& imm) { return os << toString(imm); }

}  // namespace kavr
