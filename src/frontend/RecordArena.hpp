// Memory of the parser records: fixed chunks filled front to back, each counting the records
// still alive in it and returned whole once the last of them goes. Records die in about the
// order they were made, so a program's records leave in chunks, not in a block each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/Sanitizers.hpp"

namespace kavr {

class RecordArena {
public:
  // Mapped straight from the system, so the heap's own thresholds stay as they are; past the
  // few spares kept, a chunk given back returns its pages at once. Chunks are aligned to their
  // size, so a block finds its chunk from its own address.
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
  // Under AddressSanitizer every record and node is a heap block of its own.
  static constexpr bool kHeapOnly = kAddressSanitized;

  // The owner's handle; the arena stays until the owner let go and no record is left in it.
  static RecordArena* create();
  // Every block handed out is aligned to this, and no more.
  static constexpr std::size_t kAlign = alignof(void*);
  // Anything larger than this goes to the heap on its own.
  static constexpr std::size_t kLargest = 4096;
  void releaseOwner();

  // The common case, a block from the chunk being filled, is inline: every record and node
  // of a program takes one.
  void* allocate(std::size_t bytes) {
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (bytes <= kLargest && current_ && bytes <= static_cast<std::size_t>(end_ - next_)) {
      void* memory = next_;
      next_ += bytes;
      ++current_->live;
      return memory;
    }
    return allocateElsewhere(bytes);
  }
  // Inline too while the block's chunk keeps other blocks.
  static void deallocate(void* memory, std::size_t bytes) noexcept {
    if (!kHeapOnly && bytes <= kLargest) {
      auto* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(memory) & ~(kChunkBytes - 1));
      if (chunk->live > 1) {
        --chunk->live;
        return;
      }
    }
    deallocateElsewhere(memory, bytes);
  }

private:
  struct Chunk {
    RecordArena* arena;
    std::size_t live;
    bool retired;
  };
  RecordArena() = default;
  ~RecordArena() = default;
  // From a fresh chunk, or from the heap (large blocks, and all under a sanitizer).
  void* allocateElsewhere(std::size_t bytes);
  static void deallocateElsewhere(void* memory, std::size_t bytes) noexcept;
  void retire(Chunk* chunk) noexcept;
  static void freeChunk(Chunk* chunk) noexcept;

  Chunk* current_ = nullptr;
  // The free part of current_; both null while no chunk is being filled.
  unsigned char* next_ = nullptr;
  unsigned char* end_ = nullptr;
  std::size_t chunks_ = 0;  // chunks not yet returned
  std::size_t chunksMade_ = 0;
  bool ownerGone_ = false;
};

// Allocator handing out arena memory, for std::allocate_shared.
template <typename T>
struct RecordAllocator {
  using value_type = T;
  RecordArena* arena;

  explicit RecordAllocator(RecordArena* arena) noexcept : arena(arena) {}
  template <typename U>
  RecordAllocator(const RecordAllocator<U>& other) noexcept : arena(other.arena) {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= RecordArena::kAlign, "the arena aligns to a pointer only");
    return static_cast<T*>(arena->allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { RecordArena::deallocate(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const RecordAllocator<U>& other) const noexcept {
    return arena == other.arena;
  }
};

}  // namespace kavr
