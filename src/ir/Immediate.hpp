// A constant operand: a device address, a signed number or the text of a msg/err entry.
// The alternative is part of the value: an address and a number with equal bits differ.
#pragma once

#include <ostream>
#include <string>
#include <variant>

#include "common/AddressImpl.hpp"

namespace kavr {

class Immediate {
public:
  Immediate(detail::AddressImpl<unsigned int> address) : value_(address) {}
  Immediate(unsigned int address) : value_(detail::AddressImpl<unsigned int>(address)) {}
  Immediate(int number) : value_(number) {}
  Immediate(std::string text) : value_(std::move(text)) {}
  Immediate(const char* text) : value_(std::string(text)) {}

  bool holdsUnsigned() const { return value_.index() == 0; }
  bool holdsText() const { return value_.index() == 2; }
  std::size_t index() const { return value_.index(); }

  operator int() const;
  operator unsigned int() const;
  // The text alternative; empty for the numeric ones.
  const std::string& text() const;

  bool operator==(const Immediate& other) const { return value_ == other.value_; }

private:
  std::variant<detail::AddressImpl<unsigned int>, int, std::string> value_;
};

std::string toString(const Immediate& imm);
std::ostream& operator<<(std::ostream& os, const Immediate& imm);

}  // namespace kavr
