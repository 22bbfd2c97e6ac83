// The value of a literal in the syntax tree: a number or a text, in one word. A number sits in
// the word itself; a text, and the rare number whose bits look like a boxed one (a NaN with the
// mark below), live in a box the word points to. A long program holds a literal per statement.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <variant>

namespace kavr {

class LiteralValue {
public:
  LiteralValue(double number) : number_(number) {
    if (isMarked(std::bit_cast<std::uint64_t>(number))) box(Box(number));
  }
  LiteralValue(std::string text) { box(Box(std::move(text))); }
  LiteralValue(const LiteralValue& other) : number_(other.number_) {
    if (const Box* boxed = other.boxed()) box(*boxed);
  }
  LiteralValue(LiteralValue&& other) noexcept : number_(std::exchange(other.number_, 0.0)) {}
  LiteralValue& operator=(LiteralValue other) noexcept {
    swap(other);
    return *this;
  }
  ~LiteralValue() { delete boxed(); }

  // Null when the literal is a text.
  const double* number() const {
    if (const Box* boxed = this->boxed()) return std::get_if<double>(boxed);
    return &number_;
  }
  // Null when the literal is a number.
  const std::string* text() const {
    const Box* boxed = this->boxed();
    return boxed ? std::get_if<std::string>(boxed) : nullptr;
  }
  void swap(LiteralValue& other) noexcept { std::swap(number_, other.number_); }

private:
  using Box = std::variant<std::string, double>;
  // A negative quiet NaN with these top bits (not the one arithmetic makes) marks a box; the
  // box's address, shifted by its alignment, fills the 48 bits below.
  static constexpr std::uint64_t kMark = 0xFFFC'0000'0000'0000u;
  static constexpr std::uint64_t kMarkMask = 0xFFFF'0000'0000'0000u;
  static constexpr unsigned kShift = 4;
  static_assert(alignof(std::max_align_t) >= (1u << kShift));

  static bool isMarked(std::uint64_t bits) { return (bits & kMarkMask) == kMark; }
  void box(Box&& value) {
    Box* made = new Box(std::move(value));
    const auto address = reinterpret_cast<std::uintptr_t>(made);
    // Past the 52 bits a user address takes on every system this runs on.
    if ((address >> kShift) & kMarkMask) {
      delete made;
      throw std::bad_alloc();
    }
    number_ = std::bit_cast<double>(kMark | (address >> kShift));
  }
  void box(const Box& value) { box(Box(value)); }
  Box* boxed() const {
    const auto bits = std::bit_cast<std::uint64_t>(number_);
    return isMarked(bits) ? reinterpret_cast<Box*>((bits & ~kMarkMask) << kShift) : nullptr;
  }

  double number_ = 0.0;
};

}  // namespace kavr
