// Conversions and text form of instruction immediates.
#include "ir/Immediate.hpp"

namespace kavr {

Immediate::operator int() const {
  switch (value_.index()) {
    case 0: return static_cast<int>(std::get<0>(value_).value);
    case 1: return std::get<1>(value_);
    default: return -1;
  }
}

Immediate::operator unsigned int() const {
  switch (value_.index()) {
    case 0: return std::get<0>(value_).value;
    case 1: return static_cast<unsigned int>(std::get<1>(value_));
    default: return 0;
  }
}

const std::string& Immediate::text() const {
  static const std::string none;
  return value_.index() == 2 ? std::get<2>(value_) : none;
}

std::string toString(const Immediate& imm) {
  switch (imm.index()) {
    case 0: return std::to_string(static_cast<unsigned int>(imm));
    case 1: return std::to_string(static_cast<int>(imm));
    default: return imm.text();
  }
}

std::ostream& operator<<(std::ostream& os, const Immediate& imm) { return os << toString(imm); }

}  // namespace kavr
