// The child slots of a node: the first two in place, more in a heap block, the in-place count
// and the out-of-place mark sharing one byte. Every way a list of slots changes hands must keep the
// children, their order and their absent entries.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "frontend/ChildSlots.hpp"

namespace kavr::test {
namespace {

struct Leaf {
  int id;
};
using Slots = ChildSlots<Leaf>;

// Ids in slot order; an absent slot reads as -1.
std::vector<int> ids(const Slots& slots) {
  std::vector<int> out;
  for (const auto& slot : slots) out.push_back(slot ? slot->id : -1);
  return out;
}

// Children 0..n-1, every third one absent.
Slots filled(int n) {
  Slots slots;
  for (int i = 0; i < n; ++i) {
    if (i % 3 == 2) slots.emplace_back();
    else slots.push_back(std::make_unique<Leaf>(Leaf{i}));
  }
  return slots;
}

std::vector<int> expectedIds(int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(i % 3 == 2 ? -1 : i);
  return out;
}

TEST(ChildSlots, KeepChildrenInOrderThroughGrowthMovesAndSwaps) {
  // In place, full in place, just out of place, and several growths.
  for (int n : {0, 1, 2, 3, 4, 5, 17, 100}) {
    SCOPED_TRACE(n);
    Slots slots = filled(n);
    EXPECT_EQ(slots.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(slots.empty(), n == 0);
    EXPECT_EQ(ids(slots), expectedIds(n));

    Slots moved(std::move(slots));
    EXPECT_EQ(ids(moved), expectedIds(n));
    EXPECT_TRUE(slots.empty());

    // Assigned over slots of either kind, which are released.
    for (int over : {1, 3, 9}) {
      Slots target = filled(over);
      target = filled(n);
      EXPECT_EQ(ids(target), expectedIds(n));
    }

    Slots other = filled(4);
    moved.swap(other);
    EXPECT_EQ(ids(moved), expectedIds(4));
    EXPECT_EQ(ids(other), expectedIds(n));

    // Emptied slots take new children, in place or out.
    other.clear();
    EXPECT_TRUE(other.empty());
    other.push_back(std::make_unique<Leaf>(Leaf{7}));
    other.push_back(std::make_unique<Leaf>(Leaf{8}));
    other.push_back(std::make_unique<Leaf>(Leaf{9}));
    EXPECT_EQ(ids(other), (std::vector<int>{7, 8, 9}));
    other.pop_back();
    EXPECT_EQ(ids(other), (std::vector<int>{7, 8}));
    EXPECT_EQ(other.back()->id, 8);
  }
}

TEST(ChildSlots, ReserveAndAssignKeepWhatIsThere) {
  for (std::size_t wanted : {0u, 2u, 3u, 64u}) {
    SCOPED_TRACE(wanted);
    Slots slots = filled(2);
    slots.reserve(wanted);
    EXPECT_EQ(ids(slots), expectedIds(2));
    slots.push_back(std::make_unique<Leaf>(Leaf{2}));
    EXPECT_EQ(ids(slots), (std::vector<int>{0, 1, 2}));
  }
  std::vector<std::unique_ptr<Leaf>> source;
  for (int i = 0; i < 6; ++i) source.push_back(std::make_unique<Leaf>(Leaf{10 + i}));
  Slots assigned = filled(5);
  assigned.assign(std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
  EXPECT_EQ(ids(assigned), (std::vector<int>{10, 11, 12, 13, 14, 15}));
}

}  // namespace
}  // namespace kavr::test
