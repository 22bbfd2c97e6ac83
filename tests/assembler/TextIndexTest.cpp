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

// Texts of every length class the lookup compares differently (none, short, 8 to 16 bytes,
// longer), differing only in their last byte, and an empty view without data.
TEST(TextIndex, TellsApartTextsThatDifferInTheLastByte) {
  const std::vector<std::string> texts = {"a",        "b",        "label1",   "label2",           "label_12",
                                          "label_13", "label_0123456789", "label_0123456788", "start_label_000001",
                                          "start_label_000002"};
  TextIndex index;
  EXPECT_TRUE(index.insertIfAbsent(std::string_view(), 100));
  for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_TRUE(index.insertIfAbsent(texts[i], static_cast<int>(i)));
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(*index.find(texts[i]), static_cast<int>(i)) << texts[i];
  EXPECT_EQ(*index.find(""), 100);
  EXPECT_EQ(index.find("label3"), nullptr);
  EXPECT_EQ(index.find("label_0123456787"), nullptr);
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
