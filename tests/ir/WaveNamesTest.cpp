// A node's waveform names read and compare as a vector of them, whether the list holds a block
// of its own or reads the shared empty names: writes through any access reach only this list.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ir/WaveNames.hpp"

namespace kavr::test {
namespace {

using Name = WaveNames::value_type;
using Names = std::vector<Name>;

// Copying through begin and end tests the iterators apart from the list's own comparison operator.
Names asVector(const WaveNames& names) { return Names(names.begin(), names.end()); }

TEST(WaveNames, EmptyListsOfEverySizeReadAndCompareAsEmptyNames) {
  for (std::size_t n : {0u, 1u, 4u, 16u, 17u, 40u}) {
    SCOPED_TRACE(n);
    // The list is const, so the loop below goes through read access and cannot cause a write.
    const WaveNames names(n);
    EXPECT_EQ(names.size(), n);
    EXPECT_EQ(asVector(names), Names(n));
    EXPECT_EQ(names, Names(n));
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(names[i], std::nullopt);
    // Index n is one past the end; for n = 0 this shows that an empty list has no valid index.
    EXPECT_THROW(names.at(n), std::out_of_range);
  }
}

TEST(WaveNames, WritesReachOnlyTheListWritten) {
  struct Case {
    const char* what;
    std::size_t size;
    void (*write)(WaveNames&);
    Names expected;
  };
  const std::vector<Case> cases = {
      {"by index", 3, [](WaveNames& w) { w[1] = "w1"; }, {std::nullopt, "w1", std::nullopt}},
      {"by at", 2, [](WaveNames& w) { w.at(0) = "a"; }, {"a", std::nullopt}},
      {"through an iterator", 2, [](WaveNames& w) { *(w.begin() + 1) = "b"; }, {std::nullopt, "b"}},
      {"past the shared names", 20,
       [](WaveNames& w) { w[19] = "last"; },
       [] {
         // The expected list is built in a lambda called on the spot, since writing out 19 empty
         // names would hide the one that matters.
         Names n(20);
         n[19] = "last";
         return n;
       }()},
      {"cleared and refilled", 3,
       [](WaveNames& w) {
         // Clearing and then pushing six names takes the list past its initial size of 3, with
         // names at the odd positions.
         w.clear();
         for (int i = 0; i < 6; ++i) w.push_back(i % 2 ? Name("w" + std::to_string(i)) : std::nullopt);
       },
       {std::nullopt, "w1", std::nullopt, "w3", std::nullopt, "w5"}},
      {"assigned a list", 1, [](WaveNames& w) { w = {std::string("x"), std::nullopt}; }, {"x", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaveNames names(c.size);
    // One list is copied before the write and another is built separately with the same size.
    // Either would show a write that landed in storage shared between lists.
    const WaveNames before(names);
    WaveNames untouched(c.size);
    c.write(names);
    EXPECT_EQ(names, c.expected);
    EXPECT_EQ(static_cast<Names>(names), c.expected);
    EXPECT_EQ(before, Names(c.size));
    EXPECT_EQ(untouched, Names(c.size));

    WaveNames copy(names);
    EXPECT_EQ(copy, names);
    // The guard keeps the index valid should a row leave the list empty. Changing the copy must
    // not show in the list it came from.
    if (!copy.empty()) copy[0] = "changed";
    EXPECT_EQ(names, c.expected);

    WaveNames moved(std::move(copy));
    // Just the size is compared here, because the first name was overwritten in the copy before
    // the move. The assignment that follows restores the full content.
    EXPECT_EQ(moved.size(), c.expected.size());
    moved = names;
    EXPECT_EQ(moved, c.expected);
  }
}

TEST(WaveNames, ListsOfDifferentSizesOrNamesDiffer) {
  WaveNames named(2);
  named[0] = "a";
  // The cases differ in size alone, in a name alone, and then in a name against a plain vector.
  EXPECT_FALSE(WaveNames(2) == WaveNames(3));
  EXPECT_FALSE(named == WaveNames(2));
  EXPECT_FALSE(WaveNames(2) == (Names{std::nullopt, "a"}));
  EXPECT_EQ(WaveNames(Names{"a", std::nullopt}), named);
  EXPECT_EQ(WaveNames(2, Name("n")), (Names{"n", "n"}));
}

}  // namespace
}  // namespace kavr::test
