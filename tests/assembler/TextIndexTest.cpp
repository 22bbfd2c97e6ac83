// The label index: a first insertion wins, a set overwrites, and growth keeps every text.
#include "assembler/TextIndex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kavr::TextIndex;

TEST(TextIndex, InsertIfAbsentKeepsTheFirstValueAndSetOverwrites) {
  TextIndex index;
  EXPECT_TRUE(index.insertIfAbsent("loop", 3));
  EXPECT_FALSE(index.insertIfAbsent("loop", 7));
  ASSERT_NE(index.find("loop"), nullptr);
  EXPECT_EQ(*index.find("loop"), 3);
  index.set("loop", 9);
  EXPECT_EQ(*index.find("loop"), 9);
  EXPECT_EQ(index.find("other"), nullptr);
}

// Past the first array's room: every text inserted is still found with its value, and none twice.
TEST(TextIndex, GrowthKeepsEveryText) {
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) texts.push_back("label_" + std::to_string(i));
  TextIndex index(4);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(index.insertIfAbsent(texts[i], i));
  for (int i = 0; i < 200; ++i) {
    EXPECT_FALSE(index.insertIfAbsent(texts[i], -1));
    ASSERT_NE(index.find(texts[i]), nullptr);
    EXPECT_EQ(*index.find(texts[i]), i);
  }
}
