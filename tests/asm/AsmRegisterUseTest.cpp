#include "asm/AsmRegisterUse.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "AsmText.hpp"

using namespace kavr;
using namespace kavr::reguse;
using asmtext::list;
using Lines = std::vector<std::string>;

namespace {

// A list of `count` instructions that each write the next register of `step` apart, and read
// the one before: numbers rise steadily past any table sized up front.
Lines rising(int count, int step) {
  Lines l;
  for (int i = 1; i <= count; ++i)
    l.push_back("addi R" + std::to_string(i * step) + ", R" + std::to_string((i - 1) * step) + ", 1");
  return l;
}

}  // namespace

// The index the slots fill in their own walk is the one a second walk over them builds.
TEST(RegisterUse, SlotsFillTheSameIndexAsASecondWalk) {
  Lines sparse = {"ld R2147483647, 1", "ld R5, 2", "st R5, 2", "st R2147483647, 1", "L:", "-",
                  "addr R7, R5",       "brnz R7, L"};
  Lines beyond = rising(40, 3);
  beyond.push_back("addi R100000, R3, 0");  // past the bound a short list gives the direct table
  beyond.push_back("st R100000, 1");
  const struct {
    const char* name;
    Lines in;
  } cases[] = {
      {"empty list", {}},
      {"only labels and empty entries", {"L:", "-", "K:"}},
      {"huge and small numbers, R0, a main slot", sparse},
      {"numbers rising past the first table", rising(200, 7)},
      {"a number past the bound", beyond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AsmList l = list(c.in);
    RegisterIds filled;
    const RegisterSlots slots(l, filled);
    const RegisterSlots apart(l, false);
    const RegisterIds walked(apart, true);
    ASSERT_EQ(slots.size(), apart.size());
    EXPECT_EQ(slots.highestAtStart(), apart.highestAtStart());
    ASSERT_EQ(filled.count(), walked.count());
    for (int id = 0; id < walked.count(); ++id) {
      EXPECT_EQ(filled.number(id), walked.number(id));
      EXPECT_EQ(filled.mentions(id), walked.mentions(id));
      EXPECT_EQ(filled.id(walked.number(id)), id);
    }
    for (int reg : {-1, 0, 1, 4, 6, 1000, 99999, 100001, INT_MAX}) EXPECT_EQ(filled.id(reg), walked.id(reg)) << reg;
    const int highest = slots.highestAtStart();
    EXPECT_EQ(filled.ascendingUpTo(highest), walked.ascendingUpTo(highest));
    const Occurrences fromFilled(slots, filled), fromWalked(apart, walked);
    for (int id = 0; id < walked.count(); ++id) {
      const auto a = fromFilled.of(id), b = fromWalked.of(id);
      EXPECT_EQ(std::vector<int>(a.begin(), a.end()), std::vector<int>(b.begin(), b.end()));
    }
  }
}
