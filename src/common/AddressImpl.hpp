// An unsigned device address or byte size held by value. A distinct type so that an
// address immediate keeps its alternative instead of decaying into a plain number.
#pragma once

#include <charconv>
#include <cstdint>
#include <ostream>
#include <string_view>

namespace kavr {
namespace detail {

template <typename T>
struct AddressImpl {
  T value{};

  constexpr AddressImpl() = default;
  constexpr AddressImpl(T v) : value(v) {}
  constexpr operator T() const { return value; }

  constexpr AddressImpl& operator+=(T v) { value += v; return *this; }
  constexpr AddressImpl& operator-=(T v) { value -= v; return *this; }
  constexpr AddressImpl& operator++() { ++value; return *this; }

  // Always decimal, whatever base the stream is in; written as text, so a field width applies.
  friend std::ostream& operator<<(std::ostream& os, AddressImpl a) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, a.value).ptr;
    return os << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
};

}  // namespace detail

using Address32 = detail::AddressImpl<unsigned int>;
using MemSize32 = detail::AddressImpl<unsigned int>;

}  // namespace kavr
