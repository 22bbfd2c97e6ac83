// The immediates of an instruction record: one item in place, more on the heap, and moves that
// leave the source empty whichever the list held.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ir/ImmediateList.hpp"

using kavr::Immediate;
using kavr::ImmediateList;

namespace {

// The items as text, so a lost or doubled item shows in the message.
std::vector<std::string> texts(const ImmediateList& list) {
  std::vector<std::string> out;
  for (const Immediate& i : list) out.push_back(kavr::toString(i));
  return out;
}

ImmediateList listOf(int count) {
  ImmediateList list;
  for (int k = 0; k < count; ++k) {
    if (k % 2) list.emplace_back(std::string("text") + std::to_string(k));
    else list.emplace_back(k * 10);
  }
  return list;
}

std::vector<std::string> expectedOf(int count) {
  std::vector<std::string> out;
  for (int k = 0; k < count; ++k) out.push_back(k % 2 ? "text" + std::to_string(k) : std::to_string(k * 10));
  return out;
}

class ImmediateListSizes : public ::testing::TestWithParam<int> {};

// 0 and 1 stay in place; 2, 3 and 5 go to the heap and grow there.
INSTANTIATE_TEST_SUITE_P(InPlaceAndOnHeap, ImmediateListSizes, ::testing::Values(0, 1, 2, 3, 5));

TEST_P(ImmediateListSizes, HoldsItsItemsInOrder) {
  const ImmediateList list = listOf(GetParam());
  EXPECT_EQ(list.size(), static_cast<std::size_t>(GetParam()));
  EXPECT_EQ(list.empty(), GetParam() == 0);
  EXPECT_EQ(texts(list), expectedOf(GetParam()));
}

TEST_P(ImmediateListSizes, MoveLeavesTheSourceEmptyAndReusable) {
  ImmediateList source = listOf(GetParam());
  ImmediateList moved(std::move(source));
  EXPECT_EQ(texts(moved), expectedOf(GetParam()));
  EXPECT_TRUE(source.empty());
  EXPECT_EQ(source.begin(), source.end());

  ImmediateList assigned = listOf(3);
  assigned = std::move(moved);
  EXPECT_EQ(texts(assigned), expectedOf(GetParam()));
  EXPECT_TRUE(moved.empty());

  // A moved-from list takes items again like a fresh one.
  source.emplace_back(7);
  source.emplace_back("again");
  EXPECT_EQ(texts(source), (std::vector<std::string>{"7", "again"}));
}

TEST_P(ImmediateListSizes, CopyIsIndependent) {
  ImmediateList original = listOf(GetParam());
  ImmediateList copy(original);
  ImmediateList assigned;
  assigned = original;
  original.clear();
  EXPECT_TRUE(original.empty());
  EXPECT_EQ(texts(copy), expectedOf(GetParam()));
  EXPECT_EQ(texts(assigned), expectedOf(GetParam()));
}

TEST(ImmediateList, ClearKeepsTheHeapRoomForMore) {
  ImmediateList list = listOf(4);
  list.clear();
  EXPECT_TRUE(list.empty());
  for (int k = 0; k < 6; ++k) list.emplace_back(k);
  EXPECT_EQ(texts(list), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

TEST(ImmediateList, ItemsKeepTheirAlternative) {
  const ImmediateList list{Immediate(5u), Immediate(-5), Immediate("five")};
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list[0].holdsUnsigned());
  EXPECT_EQ(list[1].index(), 1u);
  EXPECT_EQ(static_cast<int>(list[1]), -5);
  EXPECT_EQ(list.at(2).text(), "five");
  EXPECT_THROW(list.at(3), std::out_of_range);
}

}  // namespace
