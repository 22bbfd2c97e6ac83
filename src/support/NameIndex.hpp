// Positions of named records by name, for tables that grow to a million records: open
// addressing over (hash, position) pairs, so an entry is 8 bytes with no allocation of its own,
// the name is never copied, and growing moves the pairs without hashing a name again.
//
// The table of records owns the names: each call is given `nameAt`, which returns the name of
// the record at a position, and every entry's key is the name of the record it points to. A
// hash match is confirmed against that name, so a record renamed behind the index's back is no
// longer found under either name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/TextHash.hpp"

namespace kavr {

class NameIndex {
public:
  static constexpr std::size_t npos = ~std::size_t{0};

  // The position held for `name`, npos when there is none.
  template <typename NameAt>
  std::size_t find(std::string_view name, const NameAt& nameAt) const {
    if (size_ == 0) return npos;
    const std::uint32_t hash = hashOf(name);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.position == kEmpty) return npos;
      if (slot.hash == hash && slot.position != kErased && nameAt(std::size_t{slot.position}) == name)
        return slot.position;
    }
  }

  // Adds the pair unless the name is held; returns whether it was added.
  template <typename NameAt>
  bool emplace(std::string_view name, std::size_t position, const NameAt& nameAt) {
    return put(name, position, nameAt, false);
  }

  // Adds the pair, or points the name's entry at `position`.
  template <typename NameAt>
  void insertOrAssign(std::string_view name, std::size_t position, const NameAt& nameAt) {
    put(name, position, nameAt, true);
  }

  // Drops the name's entry; returns whether there was one.
  template <typename NameAt>
  bool erase(std::string_view name, const NameAt& nameAt) {
    if (size_ == 0) return false;
    const std::uint32_t hash = hashOf(name);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.position == kEmpty) return false;
      if (slot.hash == hash && slot.position != kErased && nameAt(std::size_t{slot.position}) == name) {
        slot.position = kErased;
        --size_;
        ++erased_;
        return true;
      }
    }
  }

  void clear();
  // Room for `count` entries without growing.
  void reserve(std::size_t count);
  std::size_t size() const { return size_; }
  // The same pairs, whatever the order they were added in.
  bool operator==(const NameIndex& other) const;

private:
  struct Slot {
    std::uint32_t hash;
    std::uint32_t position;
  };
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  static constexpr std::uint32_t kErased = kEmpty - 1;

  static std::uint32_t hashOf(std::string_view name) {
    return static_cast<std::uint32_t>(hashText(name));
  }

  template <typename NameAt>
  bool put(std::string_view name, std::size_t position, const NameAt& nameAt, bool assign) {
    checkPosition(position);
    if ((size_ + erased_ + 1) * 4 > slots_.size() * 3) grow(2 * (size_ + 1));
    const std::uint32_t hash = hashOf(name);
    std::size_t freeSlot = npos;
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.position == kEmpty) {
        if (freeSlot == npos) freeSlot = i;
        break;
      }
      if (slot.position == kErased) {
        if (freeSlot == npos) freeSlot = i;
        continue;
      }
      if (slot.hash == hash && nameAt(std::size_t{slot.position}) == name) {
        if (assign) slot.position = static_cast<std::uint32_t>(position);
        return false;
      }
    }
    Slot& chosen = slots_[freeSlot];
    if (chosen.position == kErased) --erased_;
    chosen = Slot{hash, static_cast<std::uint32_t>(position)};
    ++size_;
    return true;
  }

  static void checkPosition(std::size_t position);
  // Rebuilds for at least `count` entries, dropping the erased ones.
  void grow(std::size_t count);
  bool holds(const Slot& pair) const;

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  std::size_t erased_ = 0;
};

}  // namespace kavr
