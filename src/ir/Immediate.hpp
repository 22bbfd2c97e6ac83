// A constant operand: a device address, a signed number or the text of a msg/err entry.
// The alternative is part of the value: an address and a number with equal bits differ.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

#include "common/AddressImpl.hpp"

namespace kavr {

// One machine word: an address or a number sits in it with its alternative; a text, rare (only
// msg/err entries carry one), is held out of line. Numeric immediates never touch the heap.
class Immediate {
public:
  Immediate(detail::AddressImpl<unsigned int> address) { setWord(numeric(address.value, kAddress)); }
  Immediate(unsigned int address) { setWord(numeric(address, kAddress)); }
  Immediate(int number) { setWord(numeric(static_cast<std::uint32_t>(number), kNumber)); }
  Immediate(std::string text) { setWord(outOfLine(new std::string(std::move(text)))); }
  Immediate(const char* text) { setWord(outOfLine(new std::string(text))); }

  Immediate(const Immediate& other) {
    setWord(other.holdsText() ? outOfLine(new std::string(other.text())) : other.word());
  }
  Immediate(Immediate&& other) noexcept : low_(other.low_), high_(other.high_) {
    other.setWord(numeric(0, kNumber));
  }
  Immediate& operator=(const Immediate& other) {
    if (this != &other) *this = Immediate(other);
    return *this;
  }
  Immediate& operator=(Immediate&& other) noexcept {
    std::swap(low_, other.low_);
    std::swap(high_, other.high_);
    return *this;
  }
  ~Immediate() {
    if (holdsText()) delete textPointer();
  }

  bool holdsUnsigned() const { return index() == 0; }
  bool holdsText() const { return (low_ & kNumericBit) == 0; }
  std::size_t index() const { return holdsText() ? 2 : (low_ & kNumber) ? 1 : 0; }

  // Inline: the passes read an operand's value per entry. A text reads as -1 and 0.
  operator int() const { return holdsText() ? -1 : static_cast<int>(bits()); }
  operator unsigned int() const { return holdsText() ? 0u : bits(); }
  // The text alternative; empty for the numeric ones.
  const std::string& text() const { return holdsText() ? *textPointer() : noText(); }

  bool operator==(const Immediate& other) const;

private:
  // Low bit set: numeric, bit 1 tells a number from an address, the value in the upper half.
  // Low bit clear: a pointer to the text (aligned, so its low bit is free).
  static constexpr std::uintptr_t kNumericBit = 1;
  static constexpr std::uintptr_t kAddress = 0;
  static constexpr std::uintptr_t kNumber = 2;
  static_assert(sizeof(std::uintptr_t) >= 8, "the value needs the upper half of the word");

  static std::uintptr_t numeric(std::uint32_t value, std::uintptr_t kind) {
    return (static_cast<std::uintptr_t>(value) << 32) | kind | kNumericBit;
  }
  static std::uintptr_t outOfLine(std::string* text) { return reinterpret_cast<std::uintptr_t>(text); }
  std::uintptr_t word() const { return (static_cast<std::uintptr_t>(high_) << 32) | low_; }
  void setWord(std::uintptr_t w) {
    low_ = static_cast<std::uint32_t>(w);
    high_ = static_cast<std::uint32_t>(w >> 32);
  }
  std::uint32_t bits() const { return high_; }
  std::string* textPointer() const { return reinterpret_cast<std::string*>(word()); }
  static const std::string& noText();

  // The word in two halves: four-byte aligned, so a list of immediates beside 4-byte fields
  // packs without padding.
  std::uint32_t low_;
  std::uint32_t high_;
};

std::string toString(const Immediate& imm);
std::ostream& operator<<(std::ostream& os, const Immediate& imm);

}  // namespace kavr
