// Cache-line allocation for FIFO play: fixed waveforms first on lines of their own, small
// waveforms sharing a line already held, reloading waveforms avoiding the fixed lines, and the
// allocation errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/DeviceConstants.hpp"
#include "waveform/MemoryAllocator.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {
namespace {

constexpr std::uint32_t B = 0x80000000u;  // the start address of the FIFO device type
constexpr std::uint32_t kLine = 4096;

// One-channel waveforms of 16-bit samples on the FIFO device type: `bytes` is the allocation size.
struct Fifo {
  Fifo() : constants(getDeviceConstants(AwgDeviceType::pontra)), front(constants, B, 0, {}) {}

  void add(const std::string& name, std::size_t bytes, bool fixed = false) {
    auto w = front.newWaveformFromFile(name, Signal(std::vector<double>(bytes / 2, 0.0), 1), name + ".bin",
                                       Waveform::File::Type::Raw);
    w->load = true;
    names.push_back(name);
    fixedNames.push_back(fixed);
  }

  // The table as the driver hands it to the layout: sizes assigned, fixed marks set.
  std::shared_ptr<WavetableIR> build() {
    auto ir = std::make_shared<WavetableIR>(front, constants, B, 0, boost::filesystem::path(),
                                            std::weak_ptr<CancelCallback>());
    std::vector<std::shared_ptr<WaveformIR>> used;
    for (const auto& n : names) used.push_back(ir->getWaveformByName(n));
    ir->setUsedWaveforms(used);
    ir->alignWaveformSizes();
    ir->assignWaveformAllocationSizes();
    for (std::size_t i = 0; i < used.size(); ++i) used[i]->fixedAllocation = fixedNames[i];
    return ir;
  }

  // Fixed waveforms holding lines 0 to 253 and, with `smallFixed`, line 254 too; a small
  // waveform claims line 254 otherwise. Only line 255 stays free: no waveform of more than one
  // line can claim lines any more.
  void fillAllButLastLine(bool smallFixed) {
    for (int i = 0; i < 127; ++i) add("f" + std::to_string(i), 2 * kLine, true);
    add("s", 64, smallFixed);
  }

  DeviceConstants constants;
  WavetableFront front;
  std::vector<std::string> names;
  std::vector<bool> fixedNames;
};

struct Placed {
  const char* name;
  std::uint32_t address;
  bool cached;
};

void expectPlaced(const WavetableIR& ir, const std::vector<Placed>& expected) {
  for (const auto& e : expected) {
    const auto w = ir.getWaveformByName(std::string(e.name));
    ASSERT_TRUE(w) << e.name;
    EXPECT_EQ(static_cast<std::uint32_t>(w->globalAddress), e.address) << e.name;
    EXPECT_EQ(w->fullyCached, e.cached) << e.name;
  }
}

TEST(FifoAllocation, FixedFirstThenClaimingAndSharingLines) {
  // The fixed waveform comes last in the used list and is still placed first.
  Fifo t;
  t.add("w2", 256);
  t.add("w3", 128);
  t.add("w4", 12288);
  t.add("w1", 16384, true);
  auto ir = t.build();
  ir->updateWaveforms(true, true);
  expectPlaced(*ir, {{"w1", B, true},             // two lines claimed: 0 and 1
                     {"w2", B + 16384, true},     // line 4 claimed
                     {"w3", B + 16640, false},    // shares line 4, which holds B + 16384
                     {"w4", B + 24576, true}});   // on a two-line boundary: lines 6 and 7
  EXPECT_EQ(ir->getNextSegmentAddress(), B + 36864);
  EXPECT_EQ(ir->getFirstWaveformOffset(), B);
}

TEST(FifoAllocation, NothingToPlace) {
  Fifo none;
  auto ir = none.build();
  ir->updateWaveforms(true, true);
  EXPECT_EQ(ir->getNextSegmentAddress(), B);

  Fifo empty;
  empty.add("e", 0);
  ir = empty.build();
  ir->getWaveformByName(std::string("e"))->globalAddress = 7;
  ir->updateWaveforms(true, true);
  EXPECT_EQ(ir->getWaveformByName(std::string("e"))->globalAddress, 7u);  // no block for it
  EXPECT_EQ(ir->getNextSegmentAddress(), B);
}

TEST(FifoAllocation, SmallWaveformsShareOrClaimALine) {
  Fifo t;
  t.add("a", 64);
  t.add("b", 4032);  // fills line 0 up to its end
  t.add("c", 64);    // line 0 is full: claims line 1
  t.add("d", 4096);  // one whole line: claims, never shares
  t.add("e", 4160);  // above a line: on a two-line boundary
  auto ir = t.build();
  ir->updateWaveforms(true, true);
  expectPlaced(*ir, {{"a", B, true},
                     {"b", B + 64, false},
                     {"c", B + kLine, true},
                     {"d", B + 2 * kLine, true},
                     {"e", B + 4 * kLine, true}});
  EXPECT_EQ(ir->getNextSegmentAddress(), B + 4 * kLine + 4160);
}

TEST(FifoAllocation, ALargeWaveformStartsOnATwoLineBoundary) {
  Fifo t;
  t.add("a", 64);
  t.add("big", 16384);
  t.add("b", 64);
  auto ir = t.build();
  // "a" takes line 0; "big" skips line 1 to the next two-line boundary; "b" shares line 0 in
  // the gap between them.
  ir->updateWaveforms(true, true);
  expectPlaced(*ir, {{"a", B, true}, {"big", B + 2 * kLine, true}, {"b", B + 64, false}});
  EXPECT_EQ(ir->getNextSegmentAddress(), B + 6 * kLine);
}

TEST(FifoAllocation, OnceEveryLineIsHeldWaveformsGoWhereTheyFit) {
  Fifo t;
  for (int i = 0; i < 128; ++i) t.add("g" + std::to_string(i), 2 * kLine);  // lines 0 to 255
  t.add("late", 2 * kLine);
  t.add("small", 64);
  auto ir = t.build();
  ir->updateWaveforms(true, true);
  expectPlaced(*ir, {{"g127", B + 254 * kLine, true},
                     {"late", B + 256 * kLine, false},
                     // line 0 holds B, not this turn round the memory: nothing to share
                     {"small", B + 258 * kLine, false}});
  EXPECT_EQ(ir->getNextSegmentAddress(), B + 258 * kLine + 64);
}

TEST(MemoryAllocator, AfterACollisionTheClaimMovesOnByOneLine) {
  MemoryAllocator m(getDeviceConstants(AwgDeviceType::pontra), B);
  ASSERT_TRUE(m.lineMap.claimLines(B, 64));  // line 0
  const MemoryBlock b = m.claimingFit(2 * kLine, B, 0xFFFFFFFFu);
  EXPECT_TRUE(b.valid);
  EXPECT_TRUE(b.cached);
  EXPECT_EQ(b.start, B + kLine);  // lines 1 and 2, off the two-line boundary
  EXPECT_EQ(b.end, B + 3 * kLine);
  EXPECT_EQ(m.lineMap.lines[2], B + 2 * kLine);
  // too little room before the gap's end
  EXPECT_FALSE(m.claimingFit(2 * kLine, B + 8 * kLine, B + 9 * kLine).valid);
}

TEST(FifoAllocation, AWaveformWithoutLinesOfItsOwnReloadsOutsideTheFixedLines) {
  Fifo t;
  t.fillAllButLastLine(false);  // fixed lines 0 to 253; "s" claims line 254
  t.add("x", 2 * kLine);
  auto ir = t.build();
  ir->updateWaveforms(true, true);
  // Line 255 alone cannot hold the two leading lines. The first line-aligned place whose first
  // two lines are no fixed ones is line 254 of the next turn round the memory.
  const std::uint32_t reload = B + 256 * kLine + 254 * kLine;
  expectPlaced(*ir, {{"s", B + 254 * kLine, true}, {"x", reload, false}});
  EXPECT_EQ(ir->getNextSegmentAddress(), reload + 2 * kLine);
}

TEST(FifoAllocation, Errors) {
  {
    Fifo t;
    t.fillAllButLastLine(true);
    t.add("x", 2 * kLine, true);
    auto ir = t.build();
    try {
      ir->updateWaveforms(true, true);
      FAIL() << "allocated";
    } catch (const WavetableException& e) {
      EXPECT_STREQ(e.what(), "Waveform allocation error: Waveforms requiring fixed allocation exceed cache memory size");
    }
    EXPECT_EQ(ir->getNextSegmentAddress(), B);  // not moved by a failed run
  }
  {
    Fifo t;
    t.fillAllButLastLine(true);  // every line but 255 is fixed: no place avoids them
    t.add("x", 2 * kLine);
    auto ir = t.build();
    try {
      ir->updateWaveforms(true, true);
      FAIL() << "allocated";
    } catch (const WavetableException& e) {
      EXPECT_STREQ(e.what(), "Waveform allocation error: Out of memory");
    }
    EXPECT_EQ(ir->getWaveformByName(std::string("s"))->globalAddress, B + 254 * kLine);
  }
}

TEST(MemoryAllocator, GapsAreTriedInAddressOrderAfterTheFirstBlock) {
  const DeviceConstants c = getDeviceConstants(AwgDeviceType::pontra);
  MemoryAllocator a(c, B + 100);
  const MemoryBlock first = a.allocateCLAligned(64);
  EXPECT_TRUE(first.valid);
  EXPECT_EQ(first.start, B + kLine);  // the base rounded up to a line
  a.blocks.push_back({B + 3 * kLine, B + 3 * kLine + 64, true, false});
  // The gap between the two blocks comes first; the space below the first block is never tried.
  const MemoryBlock second = a.allocateCLAligned(64);
  EXPECT_EQ(second.start, B + kLine + 64);
  EXPECT_EQ(a.blocks.size(), 3u);
  EXPECT_EQ(a.blocks[1].start, second.start);

  // A block that would run past the end of the address space is no candidate.
  MemoryAllocator top(c, 0xFFFFF000u);
  EXPECT_FALSE(top.allocateCLAligned(8192).valid);
  EXPECT_TRUE(top.blocks.empty());
  const MemoryBlock reload = top.allocateReloadingCL(64, {255});
  EXPECT_FALSE(reload.valid);  // the only place lies in fixed line 255
  EXPECT_TRUE(top.allocateReloadingCL(64, {}).valid);
}

TEST(FifoAllocation, AllocatorErrorsKeepTheirText) {
  EXPECT_STREQ(AllocatorException("").what(), "Allocator Exception");
  EXPECT_STREQ(AllocatorException("no gap").what(), "no gap");
}

}  // namespace
}  // namespace kavr
