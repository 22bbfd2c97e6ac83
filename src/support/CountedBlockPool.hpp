// Objects of one size made in blocks of a few dozen, so that a compile's many small records cost
// no heap block apiece. One count holds the blocks: the owner is a user, and so is every object
// made in them, so an object may outlive its owner; the last user to let go frees the blocks.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace kavr {

// Every user lets go on the thread that owns the pool: a plain count, and a slot let go is the
// next one made.
struct PlainCount {
  static constexpr bool kReusesSlots = true;
  void add() noexcept { ++users; }
  bool drop() noexcept { return --users == 0; }
  std::size_t users = 1;  // the owner's
};

// Users may let go on any thread: an atomic count. A slot let go elsewhere cannot go back to the
// owner's free list without a lock, so its room waits for the blocks to go.
struct AtomicCount {
  static constexpr bool kReusesSlots = false;
  void add() noexcept { users.fetch_add(1, std::memory_order_relaxed); }
  bool drop() noexcept { return users.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  std::atomic<std::size_t> users{1};  // the owner's
};

// Slots for objects of `Slot`'s size and alignment, `kBlockSlots` to a block. `Slot` need be
// complete only where the pool is made or used, so that it may hold a pointer to its pool.
template <typename Slot, std::size_t kBlockSlots, typename Count>
class CountedBlockPool {
public:
  using SlotType = Slot;

  // The caller owns the result until it calls release(). The pool and its first block are one
  // heap block.
  static CountedBlockPool* make() {
    void* at = ::operator new(firstSlotAt() + blockBytes());
    return ::new (at) CountedBlockPool(static_cast<unsigned char*>(at) + firstSlotAt());
  }
  CountedBlockPool(const CountedBlockPool&) = delete;
  CountedBlockPool& operator=(const CountedBlockPool&) = delete;

  // Room for one Slot, uninitialised; it holds the pool until it comes back to deallocate().
  void* allocate() {
    void* slot;
    if (Count::kReusesSlots && free_) {
      slot = free_;
      free_ = free_->next;
    } else {
      if (next_ == end_) [[unlikely]]
        startBlock();
      slot = next_;
      next_ += slotBytes();
    }
    count_.add();
    return slot;
  }
  // A slot from allocate() whose object is gone.
  void deallocate(void* slot) noexcept {
    if constexpr (Count::kReusesSlots) free_ = ::new (slot) Free{free_};
    release();
  }
  // The owner's hold, or a slot's, goes: the last frees the blocks.
  void release() noexcept {
    if (count_.drop()) destroy();
  }

private:
  struct Free {
    Free* next;
  };
  struct Block {
    Block* next;
  };
  static_assert(kBlockSlots > 0);

  static constexpr std::size_t roundUp(std::size_t bytes, std::size_t align) {
    return (bytes + align - 1) / align * align;
  }
  static constexpr std::size_t slotAlign() {
    static_assert(alignof(Slot) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    return alignof(Slot) > alignof(Free) ? alignof(Slot) : alignof(Free);
  }
  // A free slot holds its link in the room of the object.
  static constexpr std::size_t slotBytes() {
    return roundUp(sizeof(Slot) > sizeof(Free) ? sizeof(Slot) : sizeof(Free), slotAlign());
  }
  static constexpr std::size_t blockBytes() { return kBlockSlots * slotBytes(); }
  static constexpr std::size_t firstSlotAt() { return roundUp(sizeof(CountedBlockPool), slotAlign()); }
  static constexpr std::size_t blockSlotsAt() { return roundUp(sizeof(Block), slotAlign()); }

  explicit CountedBlockPool(unsigned char* first) noexcept : next_(first), end_(first + blockBytes()) {}
  ~CountedBlockPool() = default;

  [[gnu::noinline]] void startBlock() {
    auto* block = ::new (::operator new(blockSlotsAt() + blockBytes())) Block{blocks_};
    blocks_ = block;
    next_ = reinterpret_cast<unsigned char*>(block) + blockSlotsAt();
    end_ = next_ + blockBytes();
  }
  [[gnu::noinline]] void destroy() noexcept {
    for (Block* block = blocks_; block;) {
      Block* next = block->next;
      ::operator delete(block);
      block = next;
    }
    this->~CountedBlockPool();
    ::operator delete(static_cast<void*>(this));
  }

  Count count_;
  unsigned char* next_;  // the next slot never made, in the newest block
  unsigned char* end_;
  Block* blocks_ = nullptr;  // the blocks after the first, newest first
  Free* free_ = nullptr;     // slots let go, when they are made again
};

// Makes objects of one kind in a pool, for std::allocate_shared: copied into every object's
// control block, so it holds a plain pointer and copies cost nothing. A block of another size,
// which the shared pointer's library does not ask for, is a heap block of its own.
template <typename T, typename Pool>
class CountedBlockAllocator {
public:
  using value_type = T;
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  explicit CountedBlockAllocator(Pool* blocks) : blocks_(blocks) {}
  template <typename U>
  CountedBlockAllocator(const CountedBlockAllocator<U, Pool>& other) : blocks_(other.blocks()) {}

  T* allocate(std::size_t n) {
    if (kFits && n == 1) return static_cast<T*>(blocks_->allocate());
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (kFits && n == 1)
      blocks_->deallocate(p);
    else
      ::operator delete(p);
  }
  Pool* blocks() const { return blocks_; }

  template <typename U>
  bool operator==(const CountedBlockAllocator<U, Pool>& other) const {
    return blocks_ == other.blocks();
  }

private:
  using Slot = typename Pool::SlotType;
  static constexpr bool kFits = sizeof(T) <= sizeof(Slot) && alignof(T) <= alignof(Slot);
  Pool* blocks_;
};

}  // namespace kavr
