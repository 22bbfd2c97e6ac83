// The model of the device's waveform cache: which byte ranges hold which waveform while the
// program runs, and in which play state. It holds no samples. Branch and loop bodies work on
// scopes, copies of the slot list that share the slot objects with the cache they came from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/AddressImpl.hpp"
#include "common/StageException.hpp"

namespace kavr {

class WaveformIR;

class CacheException : public StageException {
public:
  explicit CacheException(const std::string& message) : StageException(message, "Cache Exception") {}
};

class Cache {
public:
  enum class PointerState : std::int32_t {
    ready = 0,       // loaded, not playing; occupied
    lastPlayed = 1,  // playing for the last time; free once the next play starts
    playing = 2,     // playing and needed again; ready once the next play starts
    free = 3,        // not needed; the gap search ignores it until something overwrites it
  };
  // A whole slot holds the waveform; a streamed one is refilled by halves while it plays.
  enum class CacheType : std::int32_t { whole = 0, streamed = 1 };

  // One slot. Shared, never copied: a state change made through a scope shows in the cache too.
  struct Pointer {
    using Ptr = std::shared_ptr<Pointer>;

    // "0 - 4095 -> ready"
    std::string str() const;

    MemSize32 address{0};
    MemSize32 size{0};
    // Streamed slots: the address bits the slot's start and midpoint have in common.
    std::uint32_t mask = 0;
    // Streamed slots: half-slot blocks the whole waveform takes.
    std::uint32_t halfCount = 1;
    std::shared_ptr<WaveformIR> waveform;
    PointerState state = PointerState::free;
  };

  using Overwritable = std::unordered_map<std::string, bool>;

  Cache(MemSize32 size, int pageSize, bool direct);

  MemSize32 getSize() const { return size; }
  int getPageSize() const { return pageSize; }
  // The size less every slot that is not free; 0 when the slots claim more than that.
  MemSize32 getFreeMemory() const;
  std::shared_ptr<Cache> getScope() const;

  // Places a waveform of `size` bytes. Unless `whole`, a waveform of at least its share of the
  // free memory (split among `parts` parallel branches) is streamed through a smaller slot.
  // Throws CacheException "cache memory full" when no slot of the needed size is found.
  Pointer::Ptr allocate(std::shared_ptr<WaveformIR> waveform, MemSize32 size, const Overwritable& overwritable,
                        int parts, bool whole);
  Pointer::Ptr allocate(std::shared_ptr<WaveformIR> waveform, MemSize32 size, const Overwritable& overwritable,
                        CacheType type);
  // Where a new slot of `size` bytes goes: after the last slot, or else into the smallest gap
  // between the slots still needed. Only a slot made for an empty list is listed at once.
  Pointer::Ptr getBestPosition(MemSize32 size, const Overwritable& overwritable, bool searchGaps);
  // The slot evicts every listed slot it overlaps and takes its place in address order.
  void memoryWrite(const Pointer::Ptr& slot);

  bool stillInMemory(const Pointer::Ptr& slot) const;
  void reuse(const Pointer::Ptr& slot);
  // The previous play ends; `slot` plays, for the last time when `state` is free.
  void play(const Pointer::Ptr& slot, PointerState state);

  void resetPlay();
  void free(const Pointer::Ptr& slot);
  void print() const;

  const std::vector<Pointer::Ptr>& slots() const { return pointers; }

private:
  // The listed slot that holds the same range and waveform as `slot`, or nothing.
  Pointer::Ptr findSame(const Pointer::Ptr& slot) const;

  MemSize32 size;
  int pageSize;
  bool direct;
  // Ascending address; a slot of an equal address goes after the ones listed.
  std::vector<Pointer::Ptr> pointers;
};

}  // namespace kavr
