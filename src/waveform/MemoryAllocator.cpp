// The FIFO allocator's three fits. Addresses are 32-bit; candidates are computed in 64 bits so
// that a rounding or a step past the top of the address space ends the search instead of wrapping.
#include "waveform/MemoryAllocator.hpp"

#include "device/DeviceConstants.hpp"

namespace kavr {

namespace {

constexpr std::uint64_t kTop = 0xFFFFFFFFu;

std::uint64_t roundUpTo(std::uint64_t value, std::uint64_t step) {
  return step == 0 ? value : (value + step - 1) / step * step;
}

}  // namespace

MemoryAllocator::MemoryAllocator(const DeviceConstants& constants, std::uint32_t baseAddress)
    : constants(constants),
      baseAddress(baseAddress),
      lineMap(constants.waveMemorySize, constants.cacheLineSize, constants.cacheLineCount[1]) {}

unsigned long MemoryAllocator::lineOf(std::uint64_t address) const {
  if (lineMap.memorySize == 0 || lineMap.lineSize == 0) return 0;
  return static_cast<unsigned long>((address % lineMap.memorySize) / lineMap.lineSize);
}

MemoryBlock MemoryAllocator::allocateCLAligned(std::uint32_t size) {
  if (size < lineMap.lineSize) {
    const MemoryBlock shared =
        allocateFirstSuitableFreeBlock([&](std::uint32_t s, std::uint32_t e) { return sharingFit(size, s, e); });
    if (shared.valid) return shared;
  }
  return allocateFirstSuitableFreeBlock([&](std::uint32_t s, std::uint32_t e) { return claimingFit(size, s, e); });
}

MemoryBlock MemoryAllocator::allocateReloadingCL(std::uint32_t size, std::set<unsigned long> fixedLines) {
  return allocateFirstSuitableFreeBlock(
      [&](std::uint32_t s, std::uint32_t e) { return reloadingFit(size, fixedLines, s, e); });
}

// Into the line that the first aligned address falls into, when that cache line already holds
// this very memory line, and without crossing into the next line.
MemoryBlock MemoryAllocator::sharingFit(std::uint32_t size, std::uint32_t gapStart, std::uint32_t gapEnd) const {
  const std::uint64_t line = lineMap.lineSize;
  const std::uint64_t c = roundUpTo(gapStart, constants.waveAlignment);
  if (c > gapEnd || gapEnd - c < size) return {};
  if (line == 0 || lineMap.memorySize == 0) return {};
  const std::uint64_t index = lineOf(c);
  if (index >= lineMap.lines.size() || lineMap.lines[index] != c - c % line) return {};
  const std::uint64_t boundary = (c / line + 1) * line;
  if (boundary < gapEnd && boundary - c < size) return {};
  return {static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(c + size), true, false};
}

// The first place, from a line (or for a large waveform a line group) boundary on, whose leading
// lines are all free; they are claimed. Once no line is free any place that fits will do.
MemoryBlock MemoryAllocator::claimingFit(std::uint32_t size, std::uint32_t gapStart, std::uint32_t gapEnd) {
  const std::uint64_t line = lineMap.lineSize;
  const std::uint64_t step = size > line ? line * lineMap.lineCount : line;
  std::uint64_t c = roundUpTo(gapStart, step);
  if (c > kTop || c >= gapEnd) return {};
  // Whether the lines can be claimed depends on the address modulo the memory size alone: after
  // one memory's worth of failed places every further one fails too. Without lines nothing can
  // be claimed anywhere.
  const std::uint64_t period = line == 0 || lineMap.lines.empty() ? 1
                               : lineMap.memorySize % line == 0   ? lineMap.memorySize / line
                                                                  : UINT64_MAX;
  for (std::uint64_t tried = 0;; ++tried) {
    if (gapEnd - c < size) return {};
    const auto at = static_cast<std::uint32_t>(c);
    if (size == 0 || lineMap.freeLines == 0)
      return {at, static_cast<std::uint32_t>(c + size), true, lineMap.freeLines != 0};
    if (lineMap.claimLines(at, size)) return {at, static_cast<std::uint32_t>(c + size), true, true};
    if (tried + 1 >= period) return {};
    if (gapEnd - c < line) return {};
    c += line;
    if (c > kTop || c >= gapEnd) return {};
  }
}

// The first line-aligned place whose leading lines collide with no fixed waveform's lines.
MemoryBlock MemoryAllocator::reloadingFit(std::uint32_t size, const std::set<unsigned long>& fixedLines,
                                          std::uint32_t gapStart, std::uint32_t gapEnd) const {
  const std::uint64_t line = lineMap.lineSize;
  const std::uint64_t count = constants.cacheLineCount[1];
  std::uint64_t c = roundUpTo(gapStart, line);
  if (c > kTop || c >= gapEnd) return {};
  // A place whose leading lines all lie below the gap's end fails or not by its address modulo
  // the memory size alone; after one memory's worth of such failures the search skips to where
  // the leading lines start to reach past the end.
  const bool periodic = line != 0 && lineMap.memorySize != 0 && lineMap.memorySize % line == 0 && count != 0;
  const std::uint64_t period = periodic ? lineMap.memorySize / line : 0;
  std::uint64_t fullFailures = 0;
  for (;;) {
    if (gapEnd - c < size) return {};
    if (count == 0 || fixedLines.empty())
      return {static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(c + size), true, false};
    bool collides = false;
    for (std::uint64_t k = 0; k < count && !collides; ++k) {
      const std::uint64_t a = c + k * line;
      if (a >= gapEnd) break;
      collides = fixedLines.count(lineOf(a)) != 0;
    }
    if (!collides) return {static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(c + size), true, false};
    if (line == 0 || gapEnd - c < line) return {};
    const bool full = c + (count - 1) * line < gapEnd;
    fullFailures = full ? fullFailures + 1 : 0;
    if (periodic && fullFailures >= period) {
      const std::uint64_t reach = (count - 1) * line;
      const std::uint64_t target = gapEnd > reach ? gapEnd - reach : 0;
      if (target > c + line) c += (target - c + line - 1) / line * line - line;
      fullFailures = 0;
    }
    c += line;
    if (c > kTop || c >= gapEnd) return {};
  }
}

}  // namespace kavr
