// First-fit allocation of device addresses for FIFO play. Besides the address blocks it keeps
// the table of which memory lines hold the device's cache lines, so that a waveform's leading
// lines can be claimed for it alone.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>

#include "common/StageException.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

struct DeviceConstants;

class AllocatorException : public StageException {
public:
  explicit AllocatorException(std::string message) : StageException(std::move(message), "Allocator Exception") {}
};

// [start, end) of device addresses; `cached`: its leading lines are cache lines of its own.
struct MemoryBlock {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool valid = false;
  bool cached = false;
};

class MemoryAllocator {
public:
  MemoryAllocator(const DeviceConstants& constants, std::uint32_t baseAddress);

  // A small block into a line already held in the cache, else a block claiming free lines;
  // a block of a line or more only by claiming. Invalid when no gap gives one.
  MemoryBlock allocateCLAligned(std::uint32_t size);
  // A line-aligned block whose leading lines are none of `fixedLines`; it claims nothing.
  MemoryBlock allocateReloadingCL(std::uint32_t size, std::set<unsigned long> fixedLines);

  // First fit over the gaps between the blocks, then after the last one; the space in front of
  // the first block is not tried. A valid candidate of `fit(gapStart, gapEnd)` is inserted.
  template <typename F>
  MemoryBlock allocateFirstSuitableFreeBlock(F fit) {
    if (blocks.empty()) {
      const MemoryBlock b = fit(baseAddress, endAddress);
      if (b.valid) blocks.push_front(b);
      return b;
    }
    for (auto it = blocks.begin(); std::next(it) != blocks.end(); ++it) {
      const MemoryBlock b = fit(it->end, std::next(it)->start);
      if (b.valid) {
        blocks.insert(std::next(it), b);
        return b;
      }
    }
    const MemoryBlock b = fit(blocks.back().end, endAddress);
    if (b.valid) blocks.push_back(b);
    return b;
  }

  MemoryBlock sharingFit(std::uint32_t size, std::uint32_t gapStart, std::uint32_t gapEnd) const;
  MemoryBlock claimingFit(std::uint32_t size, std::uint32_t gapStart, std::uint32_t gapEnd);
  MemoryBlock reloadingFit(std::uint32_t size, const std::set<unsigned long>& fixedLines, std::uint32_t gapStart,
                           std::uint32_t gapEnd) const;
  // The memory line an address falls into.
  unsigned long lineOf(std::uint64_t address) const;

  const DeviceConstants& constants;
  std::uint32_t baseAddress;
  std::uint32_t endAddress = 0xFFFFFFFFu;
  CacheLineMap lineMap;
  std::deque<MemoryBlock> blocks;  // sorted by start, never overlapping
};

}  // namespace kavr
