// An unsigned device address or byte size held by value. A distinct type so that an
// address immediate keeps its alternative instead of decaying into a plain number.
#pragma once

#include <cstdint>
#include <ostream>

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

  friend std::ostream& operator<<(std::ostream& os, AddressImpl a) { return os << a.value; }
};

}  // namespace detail

using Address32 = detail::AddressImpl<unsigned int>;
using MemSize32 = detail::AddressImpl<unsigned int>;

}  // namespace kavr
