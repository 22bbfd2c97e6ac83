// The child slots of a syntax-tree node: a vector of owning pointers that keeps up to two of
// them in place and costs 24 bytes, so an operator node fits a 64-byte heap block.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace kavr {

template <typename Node>
class ChildSlots {
public:
  using Slot = std::unique_ptr<Node>;

  ChildSlots() noexcept {}
  ChildSlots(ChildSlots&& other) noexcept { takeFrom(other); }
  ChildSlots& operator=(ChildSlots&& other) noexcept {
    if (this != &other) {
      release();
      takeFrom(other);
    }
    return *this;
  }
  ChildSlots(const ChildSlots&) = delete;
  ChildSlots& operator=(const ChildSlots&) = delete;
  ~ChildSlots() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Slot* begin() { return data(); }
  Slot* end() { return data() + size_; }
  const Slot* begin() const { return data(); }
  const Slot* end() const { return data() + size_; }
  Slot& operator[](std::size_t i) { return data()[i]; }
  const Slot& operator[](std::size_t i) const { return data()[i]; }
  Slot& back() { return data()[size_ - 1]; }

  void reserve(std::size_t wanted) {
    if (wanted > capacity_) grow(wanted);
  }
  template <typename... Args>
  Slot& emplace_back(Args&&... args) {
    if (size_ == capacity_) grow(2 * static_cast<std::size_t>(capacity_));
    Slot* slot = new (data() + size_) Slot(std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }
  void push_back(Slot&& slot) { emplace_back(std::move(slot)); }
  void pop_back() { data()[--size_].~Slot(); }
  void clear() {
    Slot* slots = data();
    for (std::uint32_t i = 0; i < size_; ++i) slots[i].~Slot();
    size_ = 0;
  }
  template <typename It>
  void assign(It first, It last) {
    clear();
    reserve(static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first) emplace_back(*first);
  }
  void swap(ChildSlots& other) noexcept {
    ChildSlots held(std::move(other));
    other = std::move(*this);
    *this = std::move(held);
  }

private:
  static constexpr std::uint32_t kInPlace = 2;

  bool inPlace() const { return capacity_ == kInPlace; }
  Slot* data() { return inPlace() ? reinterpret_cast<Slot*>(storage_.inPlace) : storage_.heap; }
  const Slot* data() const { return inPlace() ? reinterpret_cast<const Slot*>(storage_.inPlace) : storage_.heap; }

  void grow(std::size_t wanted) {
    if (wanted > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many child slots");
    Slot* moved = static_cast<Slot*>(::operator new(wanted * sizeof(Slot)));
    Slot* old = data();
    for (std::uint32_t i = 0; i < size_; ++i) {
      new (moved + i) Slot(std::move(old[i]));
      old[i].~Slot();
    }
    if (!inPlace()) ::operator delete(old);
    storage_.heap = moved;
    capacity_ = static_cast<std::uint32_t>(wanted);
  }

  void release() {
    clear();
    if (!inPlace()) ::operator delete(storage_.heap);
    capacity_ = kInPlace;
  }

  // Leaves other empty, in place.
  void takeFrom(ChildSlots& other) {
    if (other.inPlace()) {
      Slot* from = other.data();
      Slot* to = reinterpret_cast<Slot*>(storage_.inPlace);
      for (std::uint32_t i = 0; i < other.size_; ++i) {
        new (to + i) Slot(std::move(from[i]));
        from[i].~Slot();
      }
      capacity_ = kInPlace;
    } else {
      storage_.heap = other.storage_.heap;
      capacity_ = other.capacity_;
      other.capacity_ = kInPlace;
    }
    size_ = other.size_;
    other.size_ = 0;
  }

  union Storage {
    alignas(Slot) unsigned char inPlace[kInPlace * sizeof(Slot)];
    Slot* heap;
  } storage_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInPlace;
};

}  // namespace kavr
