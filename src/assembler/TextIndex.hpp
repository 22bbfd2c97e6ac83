// The index from label text to position that the assembler and the optimiser build per compile.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    mask_ = slots_.size() - 1;
    count_ = 0;
  }
  // Adds `text` or sets its value.
  void set(std::string_view text, int value) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const std::size_t hash = hashText(text);
    Slot& s = slots_[indexOf(text, hash)];
    if (s.tag == 0) {
      s = {text.data(), text.size(), tagOf(hash), value};
      ++count_;
    }
    s.value = value;
  }
  void insert(std::string_view text) { set(text, 0); }
  // Adds `text` with `value` unless it is there already; true when it was added. One probe
  // where contains and set would take two.
  bool insertIfAbsent(std::string_view text, int value) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const std::size_t hash = hashText(text);
    Slot& s = slots_[indexOf(text, hash)];
    if (s.tag != 0) return false;
    s = {text.data(), text.size(), tagOf(hash), value};
    ++count_;
    return true;
  }
  // The value of `text`, or null when it was never added.
  const int* find(std::string_view text) const {
    const Slot& s = slots_[indexOf(text, hashText(text))];
    return s.tag != 0 ? &s.value : nullptr;
  }
  bool contains(std::string_view text) const { return find(text) != nullptr; }

private:
  // A used slot has a tag with its low bit set: high bits of the text's hash, compared before
  // the text itself, so a probe past another text rarely reads that text.
  struct Slot {
    const char* data = nullptr;
    std::size_t size = 0;
    std::uint32_t tag = 0;
    int value = 0;
  };
  static std::uint32_t tagOf(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32) | 1u; }
  // Labels are a dozen bytes: two overlapping loads compare them, where memcmp is a call.
  static bool sameText(const char* a, const char* b, std::size_t n) {
    if (n >= 8 && n <= 16)
      return texthash::load8(a) == texthash::load8(b) && texthash::load8(a + n - 8) == texthash::load8(b + n - 8);
    return n == 0 || std::memcmp(a, b, n) == 0;
  }
  // The slot holding `text`, or the free one where it would go. Inline: every label lookup of
  // the passes and the assembler is one.
  [[gnu::always_inline]] std::size_t indexOf(std::string_view text, std::size_t hash) const {
    const std::uint32_t tag = tagOf(hash);
    const Slot* const slots = slots_.data();
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots[i];
      if (s.tag == 0) return i;
      if (s.tag == tag && s.size == text.size() && sameText(s.data, text.data(), text.size())) return i;
    }
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old)
      if (s.tag != 0) {
        const std::string_view text(s.data, s.size);
        slots_[indexOf(text, hashText(text))] = s;
      }
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

}  // namespace kavr
