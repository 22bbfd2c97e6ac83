// The immediates on one side of an instruction record's registers. Emitted commands take at
// most one, held in place; more (only from a text listing) go to the heap. 12 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <utility>

#include "ir/Immediate.hpp"

namespace kavr {

class ImmediateList {
public:
  using value_type = Immediate;
  using size_type = std::size_t;
  using iterator = Immediate*;
  using const_iterator = const Immediate*;
  using reference = Immediate&;
  using const_reference = const Immediate&;

  ImmediateList() noexcept {}
  ImmediateList(std::initializer_list<Immediate> items) {
    reserve(items.size());
    for (const Immediate& i : items) appendUnchecked(i);
  }
  ImmediateList(const ImmediateList& other) {
    reserve(other.size());
    for (const Immediate& i : other) appendUnchecked(i);
  }
  ImmediateList(ImmediateList&& other) noexcept { take(other); }
  ImmediateList& operator=(const ImmediateList& other) {
    if (this != &other) *this = ImmediateList(other);
    return *this;
  }
  ImmediateList& operator=(ImmediateList&& other) noexcept {
    if (this != &other) {
      if (state_ != 0) release();
      take(other);
    }
    return *this;
  }
  // An empty list in place (every moved-from one) has nothing to let go: one test.
  ~ImmediateList() {
    if (state_ != 0) release();
  }

  Immediate* data() { return inPlace() ? std::launder(reinterpret_cast<Immediate*>(one_)) : many(); }
  const Immediate* data() const {
    return inPlace() ? std::launder(reinterpret_cast<const Immediate*>(one_)) : many();
  }
  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }

  size_type size() const { return state_ >> kSizeShift; }
  bool empty() const { return size() == 0; }
  Immediate& operator[](size_type i) { return data()[i]; }
  const Immediate& operator[](size_type i) const { return data()[i]; }
  Immediate& at(size_type i) { return i < size() ? data()[i] : outOfRange(); }
  const Immediate& at(size_type i) const { return i < size() ? data()[i] : outOfRange(); }
  Immediate& front() { return data()[0]; }
  const Immediate& front() const { return data()[0]; }
  Immediate& back() { return data()[size() - 1]; }
  const Immediate& back() const { return data()[size() - 1]; }

  template <typename... Args>
  Immediate& emplace_back(Args&&... args) {
    // Built before any growth: an argument may be one of ours.
    Immediate item(std::forward<Args>(args)...);
    const size_type n = size();
    if (n != 0 && (inPlace() || n == capacity())) reserve(n * 2);
    Immediate* slot = new (data() + n) Immediate(std::move(item));
    state_ += kOneItem;
    return *slot;
  }
  void push_back(const Immediate& item) { emplace_back(item); }
  void push_back(Immediate&& item) { emplace_back(std::move(item)); }

  void clear() {
    for (Immediate& i : *this) i.~Immediate();
    state_ &= kOnHeap;
  }

  void reserve(size_type n) {
    if (n <= capacity()) return;
    if (n > kMaxSize) throw std::length_error("ImmediateList::reserve");
    auto* block = static_cast<unsigned char*>(::operator new(kHeader + n * sizeof(Immediate)));
    const auto room = static_cast<std::uint32_t>(n);
    std::memcpy(block, &room, sizeof room);
    auto* grown = reinterpret_cast<Immediate*>(block + kHeader);
    for (size_type i = 0; i < size(); ++i) {
      new (grown + i) Immediate(std::move(data()[i]));
      data()[i].~Immediate();
    }
    if (!inPlace()) ::operator delete(blockOf(many()));
    std::memcpy(one_, &grown, sizeof grown);
    state_ |= kOnHeap;
  }

private:
  // The heap block starts with its capacity; the items follow.
  static constexpr std::size_t kHeader = 8;
  static constexpr size_type kMaxSize = 0x7FFFFFFF;

  // The size and where the items are, in one word: bit 0 set when they are on the heap.
  static constexpr std::uint32_t kOnHeap = 1;
  static constexpr unsigned kSizeShift = 1;
  static constexpr std::uint32_t kOneItem = std::uint32_t{1} << kSizeShift;

  bool inPlace() const { return (state_ & kOnHeap) == 0; }
  size_type capacity() const {
    if (inPlace()) return 1;
    std::uint32_t capacity;
    std::memcpy(&capacity, blockOf(many()), sizeof capacity);
    return capacity;
  }
  Immediate* many() const {
    Immediate* items;
    std::memcpy(&items, one_, sizeof items);
    return items;
  }
  static unsigned char* blockOf(Immediate* items) { return reinterpret_cast<unsigned char*>(items) - kHeader; }
  // Within the capacity: after reserve().
  void appendUnchecked(const Immediate& item) {
    new (data() + size()) Immediate(item);
    state_ += kOneItem;
  }
  [[noreturn]] static Immediate& outOfRange() { throw std::out_of_range("ImmediateList::at"); }

  void release() {
    if (size() != 0) clear();
    if (!inPlace()) ::operator delete(blockOf(many()));
    state_ = 0;
  }
  // From a list about to be left empty; this one holds nothing. An Immediate is one word that
  // owns its text, so the item in place moves as its bytes, like the pointer to the items on
  // the heap: records move often, and this keeps a move to a few stores.
  void take(ImmediateList& other) noexcept {
    static_assert(sizeof one_ == sizeof(Immediate*));
    std::memcpy(one_, other.one_, sizeof one_);
    state_ = other.state_;
    other.state_ = 0;
  }

  // The item in place, or the pointer to the items on the heap, held as bytes: four-byte
  // aligned like the item, so the list takes 12 bytes beside the record's 4-byte fields.
  alignas(Immediate) unsigned char one_[sizeof(Immediate)] = {};
  std::uint32_t state_ = 0;  // size << kSizeShift | kOnHeap
};

static_assert(sizeof(ImmediateList) == 12);

}  // namespace kavr
