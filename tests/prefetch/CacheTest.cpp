// The waveform cache model: slot placement after the last slot and in gaps, streamed slots,
// direct mode, play states, scopes, and its messages.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/DeviceConstants.hpp"
#include "ir/Waveform.hpp"
#include "prefetch/Cache.hpp"

namespace kavr {
namespace {

using S = Cache::PointerState;

// Drives the cache through allocation, play and release, and compares its whole slot list as text
// after the steps that matter. Layouts are built by allocating in order, since a new slot goes
// after the last one while there is room; only a layout that fills the cache forces the search for
// gaps. Failures are compared by their exception text. This empty map is passed wherever no
// waveform may be overwritten.
const Cache::Overwritable none;

// The device constants are built on the first call and live until the program ends, so no waveform
// can outlast them. Two calls with the same name give two separate waveforms.
std::shared_ptr<WaveformIR> wave(const std::string& name) {
  static const DeviceConstants constants = getDeviceConstants(AwgDeviceType::dravona);
  return std::make_shared<WaveformIR>(name, Waveform::File::Type::Gen, constants);
}

// "address-end state" per listed slot.
std::string slots(const Cache& cache) {
  // The end address is inclusive: a slot of 1024 bytes at 0 reads "0 - 1023".
  std::string out;
  for (const auto& p : cache.slots()) {
    if (!out.empty()) out += ", ";
    out += p->str();
  }
  return out;
}

// Slots of the given sizes one after the other from 0, each set to its state afterwards.
void fill(Cache& cache, const std::vector<std::pair<std::uint32_t, S>>& layout) {
  // The names w0, w1 and so on follow the position in the layout, and tests refer to slots by
  // them. Sizes should be multiples of the cache's alignment, or rounding would shift the slots
  // that follow.
  int i = 0;
  for (const auto& [size, state] : layout) {
    cache.allocate(wave("w" + std::to_string(i++)), size, none, 1, true)->state = state;
  }
}

// A call that doesn't throw gives a text that matches no expected message. Other exception types
// pass through and fail the test.
std::string message(const std::function<void()>& f) {
  try {
    f();
  } catch (const CacheException& e) {
    return e.what();
  }
  return "no exception";
}

// With an alignment of 64, a request for 1000 bytes takes 16 * 64 = 1024, so 131072 - 1024 =
// 130048 stay free and the second slot starts at 1024, not at 1000.
TEST(Cache, WholeSlotsFollowTheLastSlot) {
  Cache cache(131072, 64, false);
  auto a = cache.allocate(wave("a"), 1000, none, 1, true);
  EXPECT_EQ(slots(cache), "0 - 1023 -> ready");
  EXPECT_EQ(a->waveform->name, "a");
  EXPECT_EQ(a->halfCount, 1u);
  EXPECT_EQ(a->mask, 0u);
  EXPECT_EQ(static_cast<std::uint32_t>(cache.getFreeMemory()), 130048u);
  cache.allocate(wave("b"), 1000, none, 1, true);
  EXPECT_EQ(slots(cache), "0 - 1023 -> ready, 1024 - 2047 -> ready");
}

TEST(Cache, GapSearchWhenNothingFitsAfterTheLastSlot) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, S>> layout;
    std::uint32_t request;
    std::uint32_t address;
  };
  // Each layout adds up to 131072, which leaves no room at the end. In the second case the gaps
  // are 3072 bytes at 1024 and 2048 bytes at 1024 + 3072 + 1024 = 5120, and the smaller one wins
  // although it lies higher.
  const Case cases[] = {
      {"a free slot counts as room: exact fit", {{1024, S::ready}, {1024, S::free}, {129024, S::ready}}, 1024, 1024},
      {"the smaller of two gaps",
       {{1024, S::ready}, {3072, S::free}, {1024, S::ready}, {2048, S::free}, {123904, S::ready}}, 1024, 5120},
      {"the lower of two equal gaps",
       {{1024, S::ready}, {2048, S::free}, {1024, S::ready}, {2048, S::free}, {124928, S::ready}}, 1024, 1024},
      {"slots in play count as needed",
       {{1024, S::lastPlayed}, {1024, S::free}, {1024, S::playing}, {128000, S::ready}}, 512, 1024},
  };
  for (const auto& c : cases) {
    Cache cache(131072, 64, false);
    fill(cache, c.layout);
    auto slot = cache.allocate(wave("new"), c.request, none, 1, true);
    EXPECT_EQ(static_cast<std::uint32_t>(slot->address), c.address) << c.name;
    // the free slot it was written over is gone
    for (const auto& p : cache.slots()) {
      if (p == slot) continue;
      // Two ranges overlap when each starts before the other ends. Slots that merely touch pass.
      EXPECT_FALSE(p->address < slot->address + slot->size && slot->address < p->address + p->size) << c.name;
    }
  }
}

TEST(Cache, LockedWaveformsMayBeOverwritten) {
  Cache cache(131072, 64, false);
  fill(cache, {{1024, S::ready}, {1024, S::ready}, {129024, S::ready}});
  // Only an entry set to true releases its waveform: w1 may go, while w0 is listed but stays.
  const Cache::Overwritable locked{{"w1", true}, {"w0", false}};
  auto slot = cache.allocate(wave("new"), 1024, locked, 1, true);
  EXPECT_EQ(static_cast<std::uint32_t>(slot->address), 1024u);
  EXPECT_EQ(slots(cache), "0 - 1023 -> ready, 1024 - 2047 -> ready, 2048 - 131071 -> ready");
  // The slot list reads the same before and after the replacement, so only the name shows that w1
  // made way.
  EXPECT_EQ(cache.slots()[1]->waveform->name, "new");
}

TEST(Cache, FullCacheIsReportedAndLeftAsItWas) {
  Cache cache(131072, 64, false);
  fill(cache, {{65536, S::ready}, {65536, S::ready}});
  // Taken before the failing call, to show that a refused request evicts nothing and changes no
  // state.
  const std::string before = slots(cache);
  EXPECT_EQ(message([&] { cache.allocate(wave("x"), 64, none, 1, true); }), "cache memory full");
  EXPECT_EQ(slots(cache), before);
}

// The share of the free memory or half a streamed slot can be 0; both are a full cache, not a
// division by zero.
TEST(Cache, NoRoomToStreamIsAFullCache) {
  struct Case {
    const char* name;
    std::uint32_t size;
    std::uint32_t filled;  // by a whole slot first
    std::uint32_t request;
    int parts;
  };
  // The alignment of 1 lets the filler leave an exact number of bytes. 4096 - 4093 = 3 free bytes
  // shared by 4 branches is 0 in integer division, and half of a one-byte slot is 0 as well.
  const Case cases[] = {
      {"no free memory", 4096, 4096, 100, 1},
      {"less free memory than parallel branches", 4096, 4093, 100, 4},
      {"no free memory, parts 0", 4096, 4096, 100, 0},
      {"a one-byte request streamed through one free byte", 4096, 4095, 1, 1},
      {"a cache of one byte", 1, 0, 1, 1},
  };
  for (const auto& c : cases) {
    Cache cache(c.size, 1, false);
    if (c.filled) cache.allocate(wave("full"), c.filled, none, 1, true);
    const std::string before = slots(cache);
    EXPECT_EQ(message([&] { cache.allocate(wave("x"), c.request, none, c.parts, false); }), "cache memory full")
        << c.name;
    EXPECT_EQ(slots(cache), before) << c.name;
  }
}

TEST(Cache, LargeWaveformsAreStreamed) {
  // share 131072, n = max(200000 / 131072 + 1, 200000 / 65536) = 3, request 66666
  Cache cache(131072, 32, false);
  auto slot = cache.allocate(wave("big"), 200000, none, 1, false);
  // 66666 is rounded up to a multiple of 64, so that each half is itself a multiple of the
  // alignment of 32: 1042 * 64 = 66688.
  EXPECT_EQ(static_cast<std::uint32_t>(slot->size), 66688u);  // two halves of 33344
  // 200000 / 33344 is 5 in integer division, plus 1 for the remainder.
  EXPECT_EQ(slot->halfCount, 6u);
  // The mask clears exactly the bits in which the start addresses of the two halves differ.
  EXPECT_EQ(slot->mask, ~((0u + 33344u) ^ 0u));
  EXPECT_EQ(slot->state, S::ready);

  // Below its share a waveform gets a whole slot; two parallel branches halve the share.
  Cache halves(131072, 32, false);
  EXPECT_EQ(halves.allocate(wave("a"), 60000, none, 1, false)->halfCount, 1u);
  // The share is 71072 / 2 = 35536, less than the 40000 requested, so this waveform is streamed
  // although it would fit whole into the free memory.
  auto split = halves.allocate(wave("b"), 40000, none, 2, false);  // share (131072 - 60000) / 2
  EXPECT_EQ(static_cast<std::uint32_t>(split->address), 60000u);
  EXPECT_EQ(static_cast<std::uint32_t>(split->size), 20032u);  // 40000 / 2, to 64 bytes
  EXPECT_EQ(split->halfCount, 40000u / 10016u + 1u);
  EXPECT_EQ(split->mask, ~((60000u + 10016u) ^ 60000u));
  // all loads at the front: whole, however large
  Cache front(131072, 32, false);
  EXPECT_EQ(static_cast<std::uint32_t>(front.allocate(wave("a"), 100000, none, 4, true)->size), 100000u);
}

// The second waveform replaces the first instead of following it, and 500 bytes round up to 512.
TEST(Cache, DirectModeStartsEverySlotAtZero) {
  Cache cache(131072, 64, true);
  cache.allocate(wave("a"), 1000, none, 1, true);
  auto b = cache.allocate(wave("b"), 500, none, 1, true);
  EXPECT_EQ(static_cast<std::uint32_t>(b->address), 0u);
  EXPECT_EQ(slots(cache), "0 - 511 -> ready");
  EXPECT_EQ(cache.slots()[0]->waveform->name, "b");
}

// The second argument of play() is the state the slot takes once another one is played. With free
// it reads "last played" and then becomes free; with ready it reads "playing" and then returns to
// ready. Free memory counts a's released slot, so only b and c are subtracted. resetPlay() ends
// the last play without a successor, which frees c.
TEST(Cache, PlayStates) {
  Cache cache(131072, 64, false);
  auto a = cache.allocate(wave("a"), 1024, none, 1, true);
  auto b = cache.allocate(wave("b"), 1024, none, 1, true);
  auto c = cache.allocate(wave("c"), 1024, none, 1, true);
  cache.play(a, S::free);
  EXPECT_EQ(slots(cache), "0 - 1023 -> last played, 1024 - 2047 -> ready, 2048 - 3071 -> ready");
  cache.play(b, S::ready);
  EXPECT_EQ(slots(cache), "0 - 1023 -> free, 1024 - 2047 -> playing, 2048 - 3071 -> ready");
  cache.play(c, S::free);
  EXPECT_EQ(slots(cache), "0 - 1023 -> free, 1024 - 2047 -> ready, 2048 - 3071 -> last played");
  EXPECT_EQ(static_cast<std::uint32_t>(cache.getFreeMemory()), 131072u - 2048u);
  cache.resetPlay();
  EXPECT_EQ(c->state, S::free);
  EXPECT_EQ(message([&] { cache.play(nullptr, S::free); }), "tried to play a NULL pointer");
}

// A scope has its own list but the same slot objects: a state changed through the scope shows in
// the cache, while a slot allocated in the scope stays out of the cache's list.
TEST(Cache, ScopesShareTheirSlots) {
  Cache cache(131072, 64, false);
  auto a = cache.allocate(wave("a"), 1024, none, 1, true);
  auto scope = cache.getScope();
  scope->play(a, S::free);
  scope->allocate(wave("b"), 1024, none, 1, true);
  EXPECT_EQ(slots(cache), "0 - 1023 -> last played");
  EXPECT_EQ(slots(*scope), "0 - 1023 -> last played, 1024 - 2047 -> ready");
}

TEST(Cache, RecognisingAndFreeingSlots) {
  Cache cache(131072, 64, false);
  auto a = cache.allocate(wave("a"), 1024, none, 1, true);
  a->state = S::free;
  EXPECT_TRUE(cache.stillInMemory(a));
  cache.reuse(a);
  EXPECT_EQ(a->state, S::ready);
  // A copy with the same address and size but another waveform must not be recognised, so the
  // place alone is not enough.
  auto other = std::make_shared<Cache::Pointer>(*a);
  other->waveform = wave("b");
  EXPECT_FALSE(cache.stillInMemory(other));
  EXPECT_FALSE(cache.stillInMemory(nullptr));
  cache.allocate(wave("c"), 64, none, 1, true);
  auto evicting = cache.getBestPosition(64, none, false);
  // Moved by hand onto a, which is ready again after reuse(). Writing bytes 0 to 63 removes a's
  // slot entirely, not just the overwritten part, so 64 to 1023 belong to no slot afterwards.
  evicting->address = 0;
  cache.memoryWrite(evicting);  // overwrites a's start
  EXPECT_FALSE(cache.stillInMemory(a));
  EXPECT_EQ(slots(cache), "0 - 63 -> free, 1024 - 1087 -> ready");

  EXPECT_EQ(message([&] { cache.free(nullptr); }), "tried to free a NULL pointer");
  // The pointer a is still valid, but its slot has left the list, so freeing it is refused. The
  // slot that took its place can be freed.
  EXPECT_EQ(message([&] { cache.free(a); }), "tried to free a modified memory pointer");
  cache.free(evicting);
  EXPECT_EQ(slots(cache), "1024 - 1087 -> ready");
}

TEST(Cache, ExceptionWithoutText) { EXPECT_STREQ(CacheException("").what(), "Cache Exception"); }

}  // namespace
}  // namespace kavr
