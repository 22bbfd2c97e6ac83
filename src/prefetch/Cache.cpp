// The waveform cache model: slot placement (after the last slot, else the smallest gap between
// the slots still needed), streaming of waveforms larger than their share, and play states.
// Sizes and addresses are unsigned 32-bit; wider intermediates keep the comparisons exact.
#include "prefetch/Cache.hpp"

#include <algorithm>
#include <iostream>
#include <limits>
#include <utility>

#include "common/ErrorMessages.hpp"
#include "ir/Waveform.hpp"

namespace kavr {

namespace {

using State = Cache::PointerState;

const char* stateText(State state) {
  switch (state) {
    case State::ready:
      return "ready";
    case State::lastPlayed:
      return "last played";
    case State::playing:
      return "playing";
    case State::free:
      return "free";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "INVALID STATE";
}

[[noreturn]] void throwCacheFull() { throw CacheException(errMsg[ErrorMessageT::cacheFull]); }

// One past the last byte. The sum is 64-bit, so a slot near the top of the 32-bit range does not
// wrap to a small address.
std::uint64_t end(const Cache::Pointer& p) {
  return static_cast<std::uint64_t>(p.address) + static_cast<std::uint64_t>(p.size);
}

// A size no 32-bit cache can hold fills it.
std::uint32_t alignUp(std::uint32_t size, std::uint32_t alignment) {
  // Also keeps an alignment of 0, which a page size of 0 or less produces, away from the division
  // below.
  if (alignment <= 1) return size;
  // Rounds up to a multiple: 5000 with alignment 4096 gives 9095 / 4096 = 2, so 8192. A size of 0
  // stays 0.
  const std::uint64_t up = (static_cast<std::uint64_t>(size) + alignment - 1) / alignment * alignment;
  if (up > std::numeric_limits<std::uint32_t>::max()) throwCacheFull();
  return static_cast<std::uint32_t>(up);
}

// Waveforms match by name, not by object. Two nulls match; a null and a waveform do not.
bool sameWaveform(const std::shared_ptr<WaveformIR>& a, const std::shared_ptr<WaveformIR>& b) {
  if (!a || !b) return !a && !b;
  return a->name == b->name;
}

// A slot without a waveform, or whose name is missing from the map, must be kept.
bool overwritableSlot(const Cache::Pointer& p, const Cache::Overwritable& overwritable) {
  if (!p.waveform) return false;
  const auto it = overwritable.find(p.waveform->name);
  return it != overwritable.end() && it->second;
}

}  // namespace

std::string Cache::Pointer::str() const {
  const std::uint32_t a = address;
  return std::to_string(a) + " - " + std::to_string(a + static_cast<std::uint32_t>(size) - 1u) + " -> " +
         stateText(state);
}

Cache::Cache(MemSize32 size, int pageSize, bool direct) : size(size), pageSize(pageSize), direct(direct) {}

MemSize32 Cache::getFreeMemory() const {
  std::uint64_t used = 0;
  for (const auto& p : pointers) {
    if (p->state != State::free) used += static_cast<std::uint32_t>(p->size);
  }
  const std::uint32_t total = size;
  // Without the test, claims above the total would wrap to a huge free size.
  return used >= total ? 0u : static_cast<std::uint32_t>(total - used);
}

std::shared_ptr<Cache> Cache::getScope() const {
  auto scope = std::make_shared<Cache>(size, pageSize, direct);
  // Copies the pointers only: later insertions and evictions in the scope leave this list alone.
  scope->pointers = pointers;
  return scope;
}

Cache::Pointer::Ptr Cache::allocate(std::shared_ptr<WaveformIR> waveform, MemSize32 size,
                                    const Overwritable& overwritable, int parts, bool whole) {
  const std::uint32_t bytes = size;
  const std::uint32_t share = getFreeMemory() / static_cast<std::uint32_t>(std::max(parts, 1));
  // The test is strict: with 32768 bytes free and 2 parts the share is 16384, and a waveform of
  // exactly 16384 bytes is streamed.
  if (whole || bytes < share) return allocate(std::move(waveform), size, overwritable, CacheType::whole);

  // A share of 0 (the needed slots fill the cache) or a slot too short to halve has no room
  // to stream through.
  const std::uint32_t half = static_cast<std::uint32_t>(this->size) / 2;
  if (share == 0 || half == 0) throwCacheFull();
  // The + 1 keeps each piece below the share; the second term keeps it near half the cache or
  // less. For 10000 bytes, a share of 4000 and a half of 4096, n = max(3, 2) = 3 and the request
  // is 3333 bytes.
  const std::uint64_t n = std::max<std::uint64_t>(bytes / share + 1, bytes / half);
  const std::uint32_t request = static_cast<std::uint32_t>(bytes / n);
  // Aligning to two pages makes each half whole pages: with 1024-byte pages 3333 becomes 4096, so
  // a half is 2048. The streamed allocate below aligns the same request the same way, and the two
  // must agree.
  const std::uint32_t halfSlot = alignUp(request, 2u * static_cast<std::uint32_t>(std::max(pageSize, 0))) / 2;
  // A request of 0 has no halves, and halfCount below divides by this value.
  if (halfSlot == 0) throwCacheFull();

  Pointer::Ptr slot = allocate(std::move(waveform), request, overwritable, CacheType::streamed);
  const std::uint32_t a = slot->address;
  // The XOR marks the bits that differ between start and midpoint. Start 2048 with a half of 2048
  // gives 4096 ^ 2048 = 6144, so the mask is 0xFFFFE7FF.
  slot->mask = ~((a + halfSlot) ^ a);
  slot->halfCount = bytes / halfSlot + 1;
  return slot;
}

Cache::Pointer::Ptr Cache::allocate(std::shared_ptr<WaveformIR> waveform, MemSize32 size,
                                    const Overwritable& overwritable, CacheType type) {
  const std::uint32_t page = static_cast<std::uint32_t>(std::max(pageSize, 0));
  const std::uint32_t alignment = type == CacheType::streamed ? 2u * page : page;
  Pointer::Ptr slot = getBestPosition(alignUp(size, alignment), overwritable, false);
  // A new slot defaults to free, which the gap search would treat as room to overwrite.
  slot->state = State::ready;
  slot->waveform = std::move(waveform);
  // Must follow the placement, because the slot's address decides what is evicted and where it is
  // listed.
  memoryWrite(slot);
  return slot;
}

Cache::Pointer::Ptr Cache::getBestPosition(MemSize32 size, const Overwritable& overwritable, bool searchGaps) {
  auto slot = std::make_shared<Pointer>();
  slot->size = size;
  // In direct mode the slot keeps address 0, whatever is listed.
  if (direct) return slot;
  if (pointers.empty()) {
    pointers.push_back(slot);
    return slot;
  }
  const std::uint64_t need = static_cast<std::uint32_t>(size);
  const std::uint64_t total = static_cast<std::uint32_t>(this->size);
  if (!searchGaps) {
    // An empty slot may share the last address with the slot before it; the tail is the
    // further end. Slots made for an empty list may reach past the end of the cache.
    std::uint64_t tail = 0;
    const MemSize32 lastAddress = pointers.back()->address;
    for (auto it = pointers.rbegin(); it != pointers.rend() && (*it)->address == lastAddress; ++it) {
      tail = std::max(tail, end(**it));
    }
    // The first test guards the unsigned subtraction in the second.
    if (tail <= total && total - tail >= need) {
      slot->address = static_cast<std::uint32_t>(tail);
      return slot;
    }
    // Recurses once at most, as a true searchGaps skips this block.
    return getBestPosition(size, overwritable, true);
  }

  // pos is the furthest end of the needed slots seen so far. With needed slots at 0-4095 and
  // 8192-12287 and a need of 2048, the gap of 4096 bytes at address 4096 is chosen.
  std::uint64_t pos = 0;
  bool found = false;
  std::uint64_t bestAddress = 0;
  std::uint64_t bestGap = total;
  for (const auto& p : pointers) {
    if (p->state == State::free || overwritableSlot(*p, overwritable)) continue;
    const std::uint64_t start = static_cast<std::uint32_t>(p->address);
    // A slot starting before pos overlaps an earlier one and leaves no gap; subtracting would
    // wrap.
    if (start >= pos) {
      const std::uint64_t gap = start - pos;
      if (gap == need) {
        found = true;
        bestAddress = pos;
        break;
      }
      if (gap > need && gap < bestGap) {
        found = true;
        bestAddress = pos;
        bestGap = gap;
      }
    }
    pos = std::max(pos, end(*p));
  }
  if (!found) {
    // No inner gap fits, so the room behind the last needed slot is tried, including what free or
    // overwritable slots hold there.
    if (pos > total || total - pos < need) throwCacheFull();
    bestAddress = pos;
  }
  slot->address = static_cast<std::uint32_t>(bestAddress);
  return slot;
}

void Cache::memoryWrite(const Pointer::Ptr& slot) {
  const std::uint64_t from = static_cast<std::uint32_t>(slot->address);
  const std::uint64_t to = end(*slot);
  // A slot listed at once for an empty list is not listed twice, even when it is empty.
  std::erase_if(pointers, [&](const Pointer::Ptr& p) {
    if (p == slot) return true;
    const std::uint64_t start = static_cast<std::uint32_t>(p->address);
    // Ranges are half-open, so slots that merely touch the new one stay. Play state is not
    // consulted: a needed slot in the range goes too.
    return start < from ? end(*p) > from : start < to;
  });
  // The binary search relies on the list being in ascending address order, and inserting at its
  // result keeps it so.
  const auto at = std::upper_bound(pointers.begin(), pointers.end(), from, [](std::uint64_t a, const Pointer::Ptr& p) {
    return a < static_cast<std::uint32_t>(p->address);
  });
  pointers.insert(at, slot);
}

// Compares contents rather than identity, so another slot object with the same range and waveform
// name counts as a match.
Cache::Pointer::Ptr Cache::findSame(const Pointer::Ptr& slot) const {
  if (!slot) return nullptr;
  for (const auto& p : pointers) {
    if (p->address == slot->address && p->size == slot->size && sameWaveform(p->waveform, slot->waveform)) return p;
  }
  return nullptr;
}

bool Cache::stillInMemory(const Pointer::Ptr& slot) const { return findSame(slot) != nullptr; }

void Cache::reuse(const Pointer::Ptr& slot) {
  // A slot already evicted is silently left alone; stillInMemory tells the caller which case
  // holds.
  if (auto p = findSame(slot)) p->state = State::ready;
}

// Ends one play and stops at the first slot found playing, so it relies on there being no more
// than one in the list.
void Cache::resetPlay() {
  for (const auto& p : pointers) {
    if (p->state == State::lastPlayed) {
      p->state = State::free;
      return;
    }
    if (p->state == State::playing) {
      p->state = State::ready;
      return;
    }
  }
}

void Cache::play(const Pointer::Ptr& slot, PointerState state) {
  if (!slot) throw CacheException(errMsg[ErrorMessageT::playNullPointer]);
  // Must come before the new state is set, or it would end the play just started. If no listed
  // slot matches, the previous play has still ended.
  resetPlay();
  for (const auto& p : pointers) {
    if (p->address == slot->address && p->size == slot->size) {
      // Only free selects the last play; the other states all mean the slot is needed again.
      p->state = state == State::free ? State::lastPlayed : State::playing;
      return;
    }
  }
}

// Removes the slot from this list instead of marking it free, so scopes that list it still do. A
// slot whose range is no longer listed throws.
void Cache::free(const Pointer::Ptr& slot) {
  if (!slot) throw CacheException(errMsg[ErrorMessageT::freeNullPointer]);
  const auto it = std::find_if(pointers.begin(), pointers.end(), [&](const Pointer::Ptr& p) {
    return p->address == slot->address && p->size == slot->size;
  });
  if (it == pointers.end()) throw CacheException(errMsg[ErrorMessageT::freeModifiedPointer]);
  pointers.erase(it);
}

void Cache::print() const {
  for (const auto& p : pointers) std::cout << p->str() << "\n";
}

}  // namespace kavr
