/*
 * Clears, rebuilds and compares the slot table that the header's templates probe. Its capacity is
 * a power of two, so `hash & mask_` picks the start slot. Used and erased slots together fill at
 * most three quarters, so each linear probe meets an empty slot and ends.
 */
#include "support/NameIndex.hpp"

#include <stdexcept>

namespace kavr {

void NameIndex::clear() {
  slots_.clear();
  mask_ = 0;
  size_ = 0;
  erased_ = 0;
}

void NameIndex::reserve(std::size_t count) {
  // Erased slots count as filled, since they lengthen probes just as entries do.
  if ((count + erased_) * 4 > slots_.size() * 3) grow(count);
}

void NameIndex::checkPosition(std::size_t position) {
  if (position >= kErased) throw std::length_error("name index: position out of range");
}

void NameIndex::grow(std::size_t count) {
  // Doubles until `count` fits in three quarters: for 14 entries, 8 and 16 are too small and 32 is
  // taken.
  std::size_t capacity = 8;
  while (capacity * 3 < count * 4) capacity *= 2;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{0, kEmpty});
  mask_ = capacity - 1;
  erased_ = 0;
  for (const Slot& slot : old) {
    if (slot.position >= kErased) continue;
    std::size_t i = slot.hash & mask_;
    while (slots_[i].position != kEmpty) i = (i + 1) & mask_;
    slots_[i] = slot;
  }
}

bool NameIndex::holds(const Slot& pair) const {
  if (slots_.empty()) return false;
  for (std::size_t i = pair.hash & mask_;; i = (i + 1) & mask_) {
    const Slot& slot = slots_[i];
    if (slot.position == kEmpty) return false;
    if (slot.hash == pair.hash && slot.position == pair.position) return true;
  }
}

bool NameIndex::operator==(const NameIndex& other) const {
  if (size_ != other.size_) return false;
  // Pairs are unique and the sizes equal, so checking one direction is enough.
  for (const Slot& slot : slots_)
    if (slot.position < kErased && !other.holds(slot)) return false;
  return true;
}

}  // namespace kavr
