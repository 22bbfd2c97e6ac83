// The index from label text to position that the assembler and the optimiser build per compile.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "support/TextHash.hpp"

namespace kavr {

// Label texts to an int, for the optimiser passes and the assembler: open addressing over one
// array, so building it allocates a few times instead of once per label. The texts it is given
// must stay in place while it is in use.
class TextIndex {
public:
  explicit TextIndex(std::size_t expected = 0) { reset(expected); }
  // Empties the index for about `expected` texts, keeping its array when that is large enough:
  // a pass that refills it allocates nothing.
  void reset(std::size_t expected) {
    std::size_t room = 16;
    while (room < expected * 2) room *= 2;
    if (slots_.size() >= room) {
      std::fill(slots_.begin(), slots_.end(), Slot());
    } else {
      slots_.clear();
      slots_.resize(room);
    }
    count_ = 0;
  }
  // Adds `text` or sets its value.
  void set(std::string_view text, int value) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    Slot& s = slots_[indexOf(text)];
    if (!s.used) {
      s = {text, value, true};
      ++count_;
    }
    s.value = value;
  }
  void insert(std::string_view text) { set(text, 0); }
  // Adds `text` with `value` unless it is there already; true when it was added. One probe
  // where contains and set would take two.
  bool insertIfAbsent(std::string_view text, int value) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    Slot& s = slots_[indexOf(text)];
    if (s.used) return false;
    s = {text, value, true};
    ++count_;
    return true;
  }
  // The value of `text`, or null when it was never added.
  const int* find(std::string_view text) const {
    const Slot& s = slots_[indexOf(text)];
    return s.used ? &s.value : nullptr;
  }
  bool contains(std::string_view text) const { return find(text) != nullptr; }

private:
  struct Slot {
    std::string_view text;
    int value = 0;
    bool used = false;
  };
  // The slot holding `text`, or the free one where it would go.
  std::size_t indexOf(std::string_view text) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hashText(text) & mask;; i = (i + 1) & mask)
      if (!slots_[i].used || slots_[i].text == text) return i;
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.used) slots_[indexOf(s.text)] = s;
  }
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace kavr
