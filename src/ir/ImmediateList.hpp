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
    for (const Immediate& i : items) new (data() + size_++) Immediate(i);
  }
  ImmediateList(const ImmediateList& other) {
    reserve(other.size_);
    for (const Immediate& i : other) new (data() + size_++) Immediate(i);
  }
  ImmediateList(ImmediateList&& other) noexcept { take(other); }
  ImmediateList& operator=(const ImmediateList& other) {
    if (this != &other) *this = ImmediateList(other);
    return *this;
  }
  ImmediateList& operator=(ImmediateList&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~ImmediateList() { release(); }

  Immediate* data() { return inPlace() ? std::launder(reinterpret_cast<Immediate*>(one_)) : many(); }
  const Immediate* data() const {
    return inPlace() ? std::launder(reinterpret_cast<const Immediate*>(one_)) : many();
  }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }

  size_type size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Immediate& operator[](size_type i) { return data()[i]; }
  const Immediate& operator[](size_type i) const { return data()[i]; }
  Immediate& at(size_type i) { return i < size_ ? data()[i] : outOfRange(); }
  const Immediate& at(size_type i) const { return i < size_ ? data()[i] : outOfRange(); }
  Immediate& front() { return data()[0]; }
  const Immediate& front() const { return data()[0]; }
  Immediate& back() { return data()[size_ - 1]; }
  const Immediate& back() const { return data()[size_ - 1]; }

  template <typename... Args>
  Immediate& emplace_back(Args&&... args) {
    // Built before any growth: an argument may be one of ours.
    Immediate item(std::forward<Args>(args)...);
    if (size_ != 0 && (inPlace() || size_ == capacity())) reserve(size_ * 2);
    return *new (data() + size_++) Immediate(std::move(item));
  }
  void push_back(const Immediate& item) { emplace_back(item); }
  void push_back(Immediate&& item) { emplace_back(std::move(item)); }

  void clear() {
    for (Immediate& i : *this) i.~Immediate();
    size_ = 0;
  }

  void reserve(size_type n) {
    if (n <= capacity()) return;
    if (n > kMaxSize) throw std::length_error("ImmediateList::reserve");
    auto* block = static_cast<unsigned char*>(::operator new(kHeader + n * sizeof(Immediate)));
    const auto room = static_cast<std::uint32_t>(n);
    std::memcpy(block, &room, sizeof room);
    auto* grown = reinterpret_cast<Immediate*>(block + kHeader);
    for (std::uint32_t i = 0; i < size_; ++i) {
      new (grown + i) Immediate(std::move(data()[i]));
      data()[i].~Immediate();
    }
    if (!inPlace()) ::operator delete(blockOf(many()));
    std::memcpy(one_, &grown, sizeof grown);
    onHeap_ = 1;
  }

private:
  // The heap block starts with its capacity; the items follow.
  static constexpr std::size_t kHeader = 8;
  static constexpr size_type kMaxSize = 0x7FFFFFFF;

  bool inPlace() const { return onHeap_ == 0; }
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
  [[noreturn]] static Immediate& outOfRange() { throw std::out_of_range("ImmediateList::at"); }

  void release() {
    if (size_ != 0) clear();
    if (!inPlace()) ::operator delete(blockOf(many()));
    onHeap_ = 0;
  }
  // From a list about to be left empty; this one holds nothing. An Immediate is one word that
  // owns its text, so the item in place moves as its bytes, like the pointer to the items on
  // the heap: records move often, and this keeps a move to a few stores.
  void take(ImmediateList& other) noexcept {
    static_assert(sizeof one_ == sizeof(Immediate*));
    std::memcpy(one_, other.one_, sizeof one_);
    size_ = other.size_;
    onHeap_ = other.onHeap_;
    other.size_ = 0;
    other.onHeap_ = 0;
  }

  // The item in place, or the pointer to the items on the heap, held as bytes: four-byte
  // aligned like the item, so the list takes 12 bytes beside the record's 4-byte fields.
  alignas(Immediate) unsigned char one_[sizeof(Immediate)] = {};
  std::uint32_t size_ : 31 = 0;
  std::uint32_t onHeap_ : 1 = 0;
};

static_assert(sizeof(ImmediateList) == 12);

}  // namespace kavr
