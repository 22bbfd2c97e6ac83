// The counted block pool: a slot let go is made again when the count is plain and never when it
// is atomic; slots fill a block and then a new one without overlapping, at their alignment; and
// objects outlive the pool's owner. That the last user frees the blocks, and none before it,
// shows under the address sanitizer's leak and use-after-free checks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/CountedBlockPool.hpp"

namespace kavr::test {
namespace {

// A slot of an odd size and a wide alignment: the pool must round between slots.
struct alignas(16) Wide {
  unsigned char bytes[40];
};

constexpr std::size_t kPerBlock = 4;
using PlainPool = CountedBlockPool<Wide, kPerBlock, PlainCount>;
using AtomicPool = CountedBlockPool<Wide, kPerBlock, AtomicCount>;

template <typename Pool>
void expectSlotsApartAndAligned(std::size_t count) {
  Pool* pool = Pool::make();
  std::vector<unsigned char*> slots;
  for (std::size_t i = 0; i < count; ++i) {
    auto* slot = static_cast<unsigned char*>(pool->allocate());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot) % alignof(Wide), 0u) << i;
    std::memset(slot, static_cast<int>(i + 1), sizeof(Wide));
    slots.push_back(slot);
  }
  // Each slot kept its own bytes: none overlaps another, in its block or across blocks.
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t b = 0; b < sizeof(Wide); ++b) ASSERT_EQ(slots[i][b], i + 1) << i << " byte " << b;
  pool->release();
  for (unsigned char* slot : slots) pool->deallocate(slot);
}

TEST(CountedBlockPool, SlotsFillABlockAndThenANewOneApartAndAligned) {
  for (std::size_t count : {std::size_t{1}, kPerBlock, kPerBlock + 1, 3 * kPerBlock + 2}) {
    SCOPED_TRACE(count);
    expectSlotsApartAndAligned<PlainPool>(count);
    expectSlotsApartAndAligned<AtomicPool>(count);
  }
}

TEST(CountedBlockPool, APlainCountMakesASlotLetGoAgainAndAnAtomicOneNever) {
  PlainPool* plain = PlainPool::make();
  void* first = plain->allocate();
  void* second = plain->allocate();
  plain->deallocate(first);
  EXPECT_EQ(plain->allocate(), first);
  plain->deallocate(second);
  plain->deallocate(first);
  // The last two let go come back newest first, before any slot never made.
  EXPECT_EQ(plain->allocate(), first);
  EXPECT_EQ(plain->allocate(), second);
  plain->deallocate(first);
  plain->deallocate(second);
  plain->release();

  // Let go on another thread, a slot cannot go back to the owner's list.
  AtomicPool* atomic = AtomicPool::make();
  std::set<void*> made;
  for (std::size_t i = 0; i < 2 * kPerBlock; ++i) {
    void* slot = atomic->allocate();
    EXPECT_TRUE(made.insert(slot).second) << i;
    atomic->deallocate(slot);
  }
  atomic->release();
}

// Strings made in the pool outlive the owner's hold; the last of them, let go on another
// thread for the atomic count, frees the blocks.
template <typename Pool>
void expectObjectsOutliveTheOwner(bool elsewhere) {
  static_assert(sizeof(std::string) <= sizeof(Wide));
  Pool* pool = Pool::make();
  std::vector<std::string*> texts;
  for (std::size_t i = 0; i < kPerBlock + 2; ++i)
    texts.push_back(::new (pool->allocate()) std::string("a text long enough for a heap block " + std::to_string(i)));
  pool->release();
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(*texts[i], "a text long enough for a heap block " + std::to_string(i));
  auto letGo = [&] {
    for (std::string* text : texts) {
      text->~basic_string();
      pool->deallocate(text);
    }
  };
  if (elsewhere)
    std::thread(letGo).join();
  else
    letGo();
}

TEST(CountedBlockPool, ObjectsOutliveThePoolsOwner) {
  expectObjectsOutliveTheOwner<PlainPool>(false);
  expectObjectsOutliveTheOwner<AtomicPool>(false);
  expectObjectsOutliveTheOwner<AtomicPool>(true);
}

}  // namespace
}  // namespace kavr::test
