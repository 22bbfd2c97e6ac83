// Instruction records lent where they lie, for the passes that only read them once.
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "ir/Assembler.hpp"

namespace kavr {

// Records read where they lie, one every `stride` bytes: a vector lends its own, a list of
// entries the records inside them, so the listing and the words need no copy of the records.
// A lent list's empty records are no records: a reader passes over them (`holdsEmpty`), as a
// copy would have dropped them.
class RecordSpan {
public:
  class iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Assembler;
    using difference_type = std::ptrdiff_t;
    using pointer = const Assembler*;
    using reference = const Assembler&;

    iterator() = default;
    iterator(const unsigned char* at, std::size_t stride) : at_(at), stride_(stride) {}
    reference operator*() const { return *reinterpret_cast<pointer>(at_); }
    pointer operator->() const { return reinterpret_cast<pointer>(at_); }
    iterator& operator++() {
      at_ += stride_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      at_ += stride_;
      return before;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

  private:
    const unsigned char* at_ = nullptr;
    std::size_t stride_ = 0;
  };

  // Every record of the vector, empty ones too.
  RecordSpan(const std::vector<Assembler>& records)  // NOLINT: a vector stands for its records
      : RecordSpan(records.data(), sizeof(Assembler), records.size(), records.size(), false) {}
  // `slots` records from `first`, one every `stride` bytes, of which `count` are not empty.
  static RecordSpan lent(const Assembler* first, std::size_t stride, std::size_t slots, std::size_t count) {
    return RecordSpan(first, stride, slots, count, true);
  }

  iterator begin() const { return {first_, stride_}; }
  iterator end() const { return {end_, stride_}; }
  // The records, without the empty ones of a lent list.
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Whether an empty record here is a slot to pass over rather than a record.
  bool holdsEmpty() const { return holdsEmpty_; }

private:
  RecordSpan(const Assembler* first, std::size_t stride, std::size_t slots, std::size_t count, bool holdsEmpty)
      : first_(reinterpret_cast<const unsigned char*>(first)),
        end_(first_ + stride * slots),
        stride_(stride),
        count_(count),
        holdsEmpty_(holdsEmpty) {}
  const unsigned char* first_;
  const unsigned char* end_;
  std::size_t stride_;
  std::size_t count_;
  bool holdsEmpty_;
};

}  // namespace kavr
