// The name index against a plain map of the same names, through growth, erasure and renames.
#include "support/NameIndex.hpp"

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kavr {
namespace {

struct Records {
  std::vector<std::string> names;
  NameIndex index;

  auto nameAt() const {
    return [this](std::size_t p) -> const std::string& { return names[p]; };
  }
  bool add(const std::string& name) {
    names.push_back(name);
    return index.emplace(names.back(), names.size() - 1, nameAt());
  }
  std::size_t find(const std::string& name) const { return index.find(name, nameAt()); }
};

TEST(NameIndex, FirstRecordOfANameIsFound) {
  Records r;
  struct Step {
    const char* name;
    bool added;
  };
  const Step steps[] = {{"a", true}, {"b", true}, {"a", false}, {"", true}, {"b", false}, {"", false}};
  for (const auto& s : steps) EXPECT_EQ(r.add(s.name), s.added) << s.name;
  EXPECT_EQ(r.index.size(), 3u);
  const struct {
    const char* name;
    std::size_t position;
  } finds[] = {{"a", 0}, {"b", 1}, {"", 3}, {"c", NameIndex::npos}, {"ab", NameIndex::npos}};
  for (const auto& f : finds) EXPECT_EQ(r.find(f.name), f.position) << f.name;

  // Pointed at the later record of the name; erased, the name is gone whatever records hold it.
  r.index.insertOrAssign("a", 2, r.nameAt());
  EXPECT_EQ(r.find("a"), 2u);
  EXPECT_TRUE(r.index.erase("a", r.nameAt()));
  EXPECT_FALSE(r.index.erase("a", r.nameAt()));
  EXPECT_EQ(r.find("a"), NameIndex::npos);
  EXPECT_EQ(r.index.size(), 2u);
  EXPECT_EQ(NameIndex().find("a", r.nameAt()), NameIndex::npos);
}

TEST(NameIndex, AgreesWithAMapThroughGrowthAndErasure) {
  // Names that share prefixes and lengths, as generated waveform names do; erasing and adding
  // again leaves erased slots that the probes must pass and the growth must drop.
  Records r;
  std::map<std::string, std::size_t> expected;
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) {
    const std::string name = "__w_" + std::to_string(random() % 50000) + "_" + std::to_string(i % 7);
    switch (random() % 4) {
      case 0:
        if (r.index.erase(name, r.nameAt()) != (expected.erase(name) == 1)) FAIL() << "erase " << name;
        break;
      default: {
        const bool added = r.add(name);
        EXPECT_EQ(added, expected.emplace(name, r.names.size() - 1).second) << name;
      }
    }
  }
  EXPECT_EQ(r.index.size(), expected.size());
  for (const auto& [name, position] : expected) ASSERT_EQ(r.find(name), position) << name;
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(r.find("__x_" + std::to_string(i)), NameIndex::npos);
}

TEST(NameIndex, ARecordRenamedBehindItIsFoundUnderNeitherName) {
  Records r;
  for (const char* name : {"x", "y", "z"}) r.add(name);
  r.names[1] = "w";
  EXPECT_EQ(r.find("y"), NameIndex::npos);
  EXPECT_EQ(r.find("w"), NameIndex::npos);
  EXPECT_EQ(r.find("z"), 2u);
}

TEST(NameIndex, EqualWhenHoldingTheSamePairs) {
  Records a, b;
  for (const char* name : {"p", "q", "r", "s"}) a.add(name);
  // The same names added in another order, by way of an erased one.
  b.names = a.names;
  b.names.push_back("extra");
  b.index.emplace("extra", 4, b.nameAt());
  for (std::size_t p : {3u, 1u, 0u, 2u}) b.index.emplace(b.names[p], p, b.nameAt());
  EXPECT_FALSE(a.index == b.index);
  b.index.erase("extra", b.nameAt());
  EXPECT_TRUE(a.index == b.index);
  EXPECT_TRUE(b.index == a.index);
  b.index.insertOrAssign("q", 3, b.nameAt());
  EXPECT_FALSE(a.index == b.index);
  EXPECT_TRUE(NameIndex() == NameIndex());
}

TEST(NameIndex, ReservedRoomAndClear) {
  Records r;
  r.index.reserve(1000);
  for (int i = 0; i < 1000; ++i) r.add("n" + std::to_string(i));
  EXPECT_EQ(r.find("n999"), 999u);
  r.index.clear();
  EXPECT_EQ(r.index.size(), 0u);
  EXPECT_EQ(r.find("n1"), NameIndex::npos);
  EXPECT_TRUE(r.index.emplace("n1", 1, r.nameAt()));
  EXPECT_EQ(r.find("n1"), 1u);
  EXPECT_THROW(r.index.emplace("n2", std::size_t{0xFFFFFFFE}, r.nameAt()), std::length_error);
}

}  // namespace
}  // namespace kavr
