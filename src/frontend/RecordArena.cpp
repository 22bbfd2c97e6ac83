// Chunks are aligned to their size, so a record finds its chunk from its own address.
#include "frontend/RecordArena.hpp"

#include <sys/mman.h>

#include <mutex>
#include <new>

namespace kavr {

namespace {

constexpr std::size_t kChunkBytes = RecordArena::kChunkBytes;
constexpr std::size_t kAlign = RecordArena::kAlign;
constexpr std::size_t kLargest = RecordArena::kLargest;
constexpr bool kHeapOnly = RecordArena::kHeapOnly;

constexpr std::size_t roundUp(std::size_t bytes) { return (bytes + kAlign - 1) & ~(kAlign - 1); }

// Chunks of short parses are kept for the next parse, up to a few: mapping and unmapping one
// costs more than parsing a short program. The pool is shared by every compiling thread.
constexpr std::size_t kSpareChunks = 8;
std::mutex spareMutex;
void* spareChunks[kSpareChunks];
std::size_t spareCount = 0;

void* takeSpareChunk() {
  std::lock_guard<std::mutex> lock(spareMutex);
  return spareCount ? spareChunks[--spareCount] : nullptr;
}

bool keepSpareChunk(void* chunk) {
  std::lock_guard<std::mutex> lock(spareMutex);
  if (spareCount == kSpareChunks) return false;
  spareChunks[spareCount++] = chunk;
  return true;
}

void* mapChunk() {
  if (void* spare = takeSpareChunk()) return spare;
  // Twice the size, then the ends cut off, leaves one aligned chunk.
  const std::size_t span = 2 * kChunkBytes;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kChunkBytes - 1) & ~(kChunkBytes - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t end = aligned + kChunkBytes;
  if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

RecordArena* RecordArena::create() { return new RecordArena(); }

void RecordArena::releaseOwner() {
  ownerGone_ = true;
  Chunk* last = current_;
  current_ = nullptr;
  next_ = end_ = nullptr;
  if (last) retire(last);  // may delete this
  else if (chunks_ == 0) delete this;
}

void* RecordArena::allocateElsewhere(std::size_t bytes) {
  if (kHeapOnly || bytes > kLargest) return ::operator new(bytes);
  auto* fresh = static_cast<Chunk*>(mapChunk());
#if defined(MADV_POPULATE_WRITE)
  // Past its first chunk an arena is filling chunks whole, the way a long program's records
  // come: their pages are mapped in one call rather than taken one fault at a time. A kernel
  // without the call ignores it.
  if (chunksMade_ >= 1) madvise(fresh, kChunkBytes, MADV_POPULATE_WRITE);
#endif
  *fresh = Chunk{this, 0, false};
  ++chunks_;
  ++chunksMade_;
  Chunk* full = current_;
  current_ = fresh;
  next_ = reinterpret_cast<unsigned char*>(fresh) + roundUp(sizeof(Chunk));
  end_ = reinterpret_cast<unsigned char*>(fresh) + kChunkBytes;
  if (full) retire(full);
  void* memory = next_;
  next_ += bytes;
  ++fresh->live;
  return memory;
}

void RecordArena::deallocateElsewhere(void* memory, std::size_t bytes) noexcept {
  if (kHeapOnly || roundUp(bytes) > kLargest) {
    ::operator delete(memory);
    return;
  }
  auto* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(memory) & ~(kChunkBytes - 1));
  if (--chunk->live != 0) return;
  if (chunk->retired) {
    freeChunk(chunk);
  } else {
    chunk->arena->next_ = reinterpret_cast<unsigned char*>(chunk) + roundUp(sizeof(Chunk));  // it starts over
  }
}

void RecordArena::retire(Chunk* chunk) noexcept {
  chunk->retired = true;
  if (chunk->live == 0) freeChunk(chunk);
}

void RecordArena::freeChunk(Chunk* chunk) noexcept {
  RecordArena* arena = chunk->arena;
  // Only the one chunk of a short parse is kept: the chunks of a long one leave while its tree
  // grows, and keeping them would raise the very peak they leave for.
  if (arena->chunksMade_ != 1 || !keepSpareChunk(chunk)) munmap(chunk, kChunkBytes);
  if (--arena->chunks_ == 0 && arena->ownerGone_) delete arena;
}

}  // namespace kavr
