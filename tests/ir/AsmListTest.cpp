// Instruction list entries and the per-thread entry id counter.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ir/AsmList.hpp"

using kavr::AsmList;
using kavr::Assembler;
using kavr::Immediate;
using Cmd = Assembler::Command;

// These tests pin how entry ids are counted and how an AsmList finds its highest register, joins
// another list and copies itself. Ids come from a counter per thread that createUniqueID(true)
// sets back, so a test that relies on certain ids resets it first. The reset returns 0 without
// using it up: the next plain call gives 0 again.
TEST(EntryIds, ResetThenCountUp) {
  EXPECT_EQ(AsmList::Asm::createUniqueID(true), 0);
  EXPECT_EQ(AsmList::Asm::createUniqueID(), 0);
  EXPECT_EQ(AsmList::Asm::createUniqueID(), 1);
  EXPECT_EQ(AsmList::Asm::createUniqueID(), 2);
  EXPECT_EQ(AsmList::Asm::createUniqueID(true), 0);
  EXPECT_EQ(AsmList::Asm::createUniqueID(true), 0);
  EXPECT_EQ(AsmList::Asm::createUniqueID(), 0);
}

TEST(EntryIds, EachThreadCountsOnItsOwn) {
  // The loop below draws 0 to 4 on this thread, which the last check of the test relies on.
  AsmList::Asm::createUniqueID(true);
  for (int i = 0; i < 5; ++i) AsmList::Asm::createUniqueID();

  // A new thread starts at 0 without a reset; the two never see each other's ids.
  std::vector<int> first, second;
  auto draw = [](std::vector<int>& out, bool reset) {
    if (reset) AsmList::Asm::createUniqueID(true);
    for (int i = 0; i < 1000; ++i) out.push_back(AsmList::Asm::createUniqueID());
  };
  // std::thread copies its arguments, so std::ref is needed for the lambda to fill these vectors.
  // Each thread writes only its own, and they are read after both joins.
  std::thread a(draw, std::ref(first), false);
  std::thread b(draw, std::ref(second), true);
  a.join();
  b.join();
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(first[i], i);
    ASSERT_EQ(second[i], i);
  }
  // Still 5, although the two threads drew 2000 ids in between.
  EXPECT_EQ(AsmList::Asm::createUniqueID(), 5);
}

TEST(AsmListTest, MaxRegister) {
  AsmList list;
  EXPECT_EQ(list.maxRegister(), 0);
  Assembler label(Cmd::label);
  label.label = "l";
  Assembler msg(Cmd::msg);
  msg.immediates = {"hi"};
  // Entries without registers, such as a label or a message, leave the maximum at 0.
  list.append({0, label, 0, nullptr, false});
  list.append({1, msg, 0, nullptr, true});
  EXPECT_EQ(list.maxRegister(), 0);

  Assembler addi(Cmd::addi);
  addi.destReg = AsmRegister(12);
  addi.sourceReg = AsmRegister(0);
  Assembler addr(Cmd::addr);
  addr.destReg = AsmRegister(3);
  addr.mainReg = AsmRegister(40);
  addr.sourceReg = AsmRegister(2);
  list.append({2, addi, 4, nullptr, false});
  list.append({3, addr, 5, nullptr, false});
  // The highest number sits in mainReg; a scan of destReg alone would give 12.
  EXPECT_EQ(list.maxRegister(), 40);
}

// Joining moves the shorter list, in front of the longer one when that is the argument; the
// order stays this list's entries, then the argument's, and the argument is left empty.
TEST(AsmListTest, AppendOfAListGivenUpKeepsOrder) {
  struct Case {
    int front, back;
  };
  // Covers an empty list on either side, both lengths in either order, and equal lengths.
  for (const Case& c : {Case{0, 0}, Case{0, 3}, Case{3, 0}, Case{2, 5}, Case{5, 2}, Case{4, 4}, Case{1, 300}}) {
    AsmList first, second;
    // Ids run on across both lists: for {2, 5} the first holds 0 and 1, the second 2 to 6, so
    // after the join id and index must agree.
    for (int i = 0; i < c.front; ++i) first.append(AsmList::Asm{i, Assembler(Cmd::nop), i, nullptr, false});
    for (int i = 0; i < c.back; ++i)
      second.append(AsmList::Asm{c.front + i, Assembler(Cmd::nop), c.front + i, nullptr, false});
    first.append(std::move(second));
    EXPECT_TRUE(second.entries.empty());
    ASSERT_EQ(first.entries.size(), static_cast<std::size_t>(c.front + c.back));
    for (int i = 0; i < c.front + c.back; ++i) EXPECT_EQ(first.entries[i].id, i) << c.front << "+" << c.back;
  }
}

// A join moves whole entries on both paths: texts and immediates arrive with them, once.
TEST(AsmListTest, AppendMovesTextsAndImmediatesWithTheirEntries) {
  for (const int longer : {0, 1}) {
    AsmList first, second;
    auto entry = [](int id) {
      Assembler a(Cmd::addi);
      a.label = "L" + std::to_string(id);
      a.immediates = {id, Immediate("t" + std::to_string(id))};
      return AsmList::Asm{id, a, id, nullptr, false};
    };
    // With 0 the lists hold 3 and 1 entries, with 1 they hold 1 and 3, so either side is once the
    // shorter.
    const int firstCount = longer == 0 ? 3 : 1;
    const int total = 4;
    for (int i = 0; i < firstCount; ++i) first.append(entry(i));
    for (int i = firstCount; i < total; ++i) second.append(entry(i));
    first.append(std::move(second));
    ASSERT_EQ(first.entries.size(), static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) {
      const Assembler& a = first.entries[i].instruction;
      EXPECT_EQ(a.label.str(), "L" + std::to_string(i));
      // Exactly two: an immediate moved twice would show here.
      ASSERT_EQ(a.immediates.size(), 2u);
      EXPECT_EQ(static_cast<int>(a.immediates[0]), i);
      EXPECT_EQ(a.immediates[1].text(), "t" + std::to_string(i));
    }
  }
}

TEST(AsmListTest, MillionEntriesBuildCopyAndDestroy) {
  constexpr int count = 1000000;
  // Earlier tests on this thread may have advanced the counter; without the reset the last id
  // would not be count - 1.
  AsmList::Asm::createUniqueID(true);
  AsmList list;
  list.entries.reserve(count);
  for (int i = 0; i < count; ++i) {
    AsmList::Asm entry;
    entry.id = AsmList::Asm::createUniqueID();
    entry.instruction = Assembler(Cmd::addi);
    // Runs through 1 to 15 and starts over: 14 gives 15, 15 gives 1. Hence the maximum of 15
    // below.
    entry.instruction.destReg = AsmRegister(i % 15 + 1);
    entry.instruction.sourceReg = AsmRegister(0);
    entry.instruction.immediates = {i};
    entry.line = i;
    list.append(entry);
  }
  AsmList copy = list;
  // Drops the original's entries before the copy is read, so the copy must hold its own.
  list = AsmList();
  ASSERT_EQ(copy.entries.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(copy.entries.front().id, 0);
  EXPECT_EQ(copy.entries.back().id, count - 1);
  EXPECT_EQ(static_cast<int>(copy.entries.back().instruction.immediates.at(0)), count - 1);
  EXPECT_EQ(copy.maxRegister(), 15);
}
