// The child slots of a syntax-tree node: a vector of owning pointers that keeps up to two of
// them in place in 17 bytes, so that the node's own fields pack into the rest of its last word.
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
  // Most nodes are leaves: nothing to release.
  ~ChildSlots() {
    if (place_ != 0) release();
  }

  std::size_t size() const { return inPlace() ? place_ : storage_.out.count; }
  bool empty() const { return size() == 0; }
  Slot* begin() { return data(); }
  Slot* end() { return data() + size(); }
  const Slot* begin() const { return data(); }
  const Slot* end() const { return data() + size(); }
  Slot& operator[](std::size_t i) { return data()[i]; }
  const Slot& operator[](std::size_t i) const { return data()[i]; }
  Slot& back() { return data()[size() - 1]; }

  void reserve(std::size_t wanted) {
    if (wanted > capacity()) grow(wanted);
  }
  template <typename... Args>
  Slot& emplace_back(Args&&... args) {
    const std::size_t at = size();
    if (at == capacity()) grow(2 * at);
    Slot* slot = new (data() + at) Slot(std::forward<Args>(args)...);
    setSize(at + 1);
    return *slot;
  }
  void push_back(Slot&& slot) { emplace_back(std::move(slot)); }
  // The children of a node made with them, into empty slots: an operator's two go in place
  // without the checks of a growing list.
  template <typename... Slots>
  void fill(Slots&&... slots) {
    if constexpr (sizeof...(Slots) <= kInPlace) {
      if (place_ == 0) {
        Slot* at = reinterpret_cast<Slot*>(storage_.inPlace);
        (new (at++) Slot(std::forward<Slots>(slots)), ...);
        place_ = static_cast<std::uint8_t>(sizeof...(Slots));
        return;
      }
    }
    reserve(size() + sizeof...(Slots));
    (emplace_back(std::forward<Slots>(slots)), ...);
  }
  void pop_back() {
    const std::size_t last = size() - 1;
    setSize(last);
    data()[last].~Slot();
  }
  void clear() {
    Slot* slots = data();
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i) slots[i].~Slot();
    setSize(0);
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
  // place_ counts the slots in place, or says they live in a heap block, which out.count counts.
  static constexpr std::uint8_t kOutOfPlace = 0xff;
  static constexpr std::size_t kMaxSlots = std::numeric_limits<std::uint32_t>::max();

  bool inPlace() const { return place_ != kOutOfPlace; }
  void setSize(std::size_t n) {
    if (inPlace()) place_ = static_cast<std::uint8_t>(n);
    else storage_.out.count = static_cast<std::uint32_t>(n);
  }
  std::size_t capacity() const { return inPlace() ? kInPlace : storage_.out.capacity; }
  Slot* data() { return inPlace() ? reinterpret_cast<Slot*>(storage_.inPlace) : storage_.out.heap; }
  const Slot* data() const {
    return inPlace() ? reinterpret_cast<const Slot*>(storage_.inPlace) : storage_.out.heap;
  }

  void grow(std::size_t wanted) {
    if (wanted > kMaxSlots) throw std::length_error("too many child slots");
    Slot* moved = static_cast<Slot*>(::operator new(wanted * sizeof(Slot)));
    Slot* old = data();
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i) {
      new (moved + i) Slot(std::move(old[i]));
      old[i].~Slot();
    }
    if (!inPlace()) ::operator delete(old);
    storage_.out.heap = moved;
    storage_.out.capacity = static_cast<std::uint32_t>(wanted);
    storage_.out.count = static_cast<std::uint32_t>(n);
    place_ = kOutOfPlace;
  }

  void release() {
    clear();
    if (!inPlace()) ::operator delete(storage_.out.heap);
    place_ = 0;
  }

  // Leaves other empty, in place.
  void takeFrom(ChildSlots& other) {
    if (other.inPlace()) {
      Slot* from = other.data();
      Slot* to = reinterpret_cast<Slot*>(storage_.inPlace);
      const std::size_t n = other.size();
      for (std::size_t i = 0; i < n; ++i) {
        new (to + i) Slot(std::move(from[i]));
        from[i].~Slot();
      }
    } else {
      storage_.out = other.storage_.out;
    }
    place_ = other.place_;
    other.place_ = 0;
  }

  union Storage {
    alignas(Slot) unsigned char inPlace[kInPlace * sizeof(Slot)];
    struct {
      Slot* heap;
      std::uint32_t capacity;
      std::uint32_t count;
    } out;
  } storage_;
  std::uint8_t place_ = 0;
};

}  // namespace kavr
