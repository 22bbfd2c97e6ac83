// The constant record of each sequencer device type.
#include <gtest/gtest.h>

#include "device/DeviceConstants.hpp"
#include "support/Exception.hpp"

namespace kavr {
namespace {

using A = AwgDeviceType;

// The order matters: ValuesPerType pairs these entries with its rows by index, so a new type needs
// its row at the same position.
constexpr A allTypes[] = {A::dravona,   A::pontra,    A::morvent,  A::taldrumQa, A::taldrumSg,
                          A::taldrumQcSg, A::taldrumLi, A::bekovist, A::lumeta};

// Every field as a comparable tuple, the type itself excluded.
auto fields(const DeviceConstants& c) {
  // Gathers the fields so that two records can be compared in one step. The array is listed
  // element by element, and a new field has to be added here or the comparison of twin types will
  // not notice it.
  return std::make_tuple(c.fifoPlayMode, c.bitstreamVersion, c.waveMemorySize, c.cachePageSize,
                         c.cacheLineSize, c.cacheLineCount[0], c.cacheLineCount[1],
                         c.fixedWaveMaxLines, c.waveAlignment, c.registerCount,
                         c.userRegisterCount, c.waitOverheadCycles, c.minWaveformLength,
                         c.waveformGranularity, c.minDigTriggerWaveformLength,
                         c.minIndexedWaveformLength, c.bitsPerSample, c.counterCount,
                         c.maxInstructions, c.maxWaveforms, c.postUserRegReadValue,
                         c.sampleClock, c.vorlinkDataShift, c.postOscPhaseResetValue,
                         c.mappedWaveforms, c.oscillatorsPerChannel, c.cwvfElision);
}

TEST(DeviceConstants, ValuesPerType) {
  // Rows in the order of allTypes.
  const struct {
    // The members follow the order of the values in each row, and many neighbours have types that
    // convert silently, so a swapped column would still compile.
    bool fifo;
    std::uint32_t bitstream, waveMem;
    std::int32_t page;
    // Only the first cache line count has a column; the second is 2 for all types and is checked
    // with the common fields.
    std::uint32_t line, lines0;
    std::int32_t minLen, gran, minDig, minIdx, counters;
    std::uint64_t maxInstr;
    std::int32_t postUserReg;
    // Compared for exact equality, which works because the clock rates are whole numbers that a
    // double holds exactly.
    double clock;
    std::uint32_t vorlink;
    std::int32_t postOsc;
    bool mapped;
    std::int32_t osc;
    bool cwvf;
  } rows[] = {
      {false, 38322, 131072, 32, 4096, 4, 16, 8, 0, 16, 0, 1024, 0, 1.8e9, 0, 0, false, 0, false},
      {true, 70147, 1048576, 64, 4096, 4, 32, 16, 128, 32, 2, 16384, 1165, 2.4e9, 10, 5, true, 0, true},
      {false, 38322, 131072, 32, 4096, 4, 16, 8, 0, 16, 0, 1024, 0, 1.8e9, 0, 0, false, 0, false},
      {false, 69878, 1048576, 64, 4096, 4, 32, 16, 128, 32, 2, 16384, 1165, 2.0e9, 10, 0, true, 6, false},
      {false, 70146, 393216, 64, 4096, 104, 32, 16, 128, 16, 2, 32768, 1165, 2.0e9, 12, 3, true, 8, true},
      {false, 70146, 393216, 64, 4096, 104, 32, 16, 128, 16, 2, 32768, 1165, 2.0e9, 12, 3, true, 8, true},
      {false, 69878, 393216, 16, 16, 24576, 32, 16, 128, 16, 2, 32768, 1165, 2.0e9, 12, 3, true, 8, true},
      {false, 69878, 393216, 48, 48, 8192, 96, 48, 384, 96, 2, 32768, 1165, 1.2e10, 12, 3, true, 8, true},
      {false, 69878, 393216, 16, 16, 24576, 32, 16, 128, 16, 2, 32768, 1165, 2.0e9, 12, 3, true, 8, true},
  };
  // The bound comes from allTypes alone, so the table must have at least as many rows or the loop
  // reads past its end.
  for (std::size_t i = 0; i < std::size(allTypes); ++i) {
    const auto c = getDeviceConstants(allTypes[i]);
    const auto& r = rows[i];
    SCOPED_TRACE(static_cast<std::uint32_t>(allTypes[i]));
    // Checks that the record names the type it was requested for; the twin comparison leaves this
    // field out.
    EXPECT_EQ(c.deviceType, allTypes[i]);
    EXPECT_EQ(c.fifoPlayMode, r.fifo);
    EXPECT_EQ(c.bitstreamVersion, r.bitstream);
    EXPECT_EQ(c.waveMemorySize, r.waveMem);
    EXPECT_EQ(c.cachePageSize, r.page);
    EXPECT_EQ(c.cacheLineSize, r.line);
    EXPECT_EQ(c.cacheLineCount[0], r.lines0);
    EXPECT_EQ(c.minWaveformLength, r.minLen);
    EXPECT_EQ(c.waveformGranularity, r.gran);
    EXPECT_EQ(c.minDigTriggerWaveformLength, r.minDig);
    EXPECT_EQ(c.minIndexedWaveformLength, r.minIdx);
    EXPECT_EQ(c.counterCount, r.counters);
    EXPECT_EQ(c.maxInstructions, r.maxInstr);
    EXPECT_EQ(c.postUserRegReadValue, r.postUserReg);
    EXPECT_EQ(c.sampleClock, r.clock);
    EXPECT_EQ(c.vorlinkDataShift, r.vorlink);
    EXPECT_EQ(c.postOscPhaseResetValue, r.postOsc);
    EXPECT_EQ(c.mappedWaveforms, r.mapped);
    EXPECT_EQ(c.oscillatorsPerChannel, r.osc);
    EXPECT_EQ(c.cwvfElision, r.cwvf);
    // Fields equal on every type.
    EXPECT_EQ(c.cacheLineCount[1], 2u);
    EXPECT_EQ(c.fixedWaveMaxLines, 16);
    EXPECT_EQ(c.waveAlignment, 64u);
    EXPECT_EQ(c.registerCount, 16u);
    EXPECT_EQ(c.userRegisterCount, 1024u);
    EXPECT_EQ(c.waitOverheadCycles, 6);
    EXPECT_EQ(c.bitsPerSample, 16);
    EXPECT_EQ(c.maxWaveforms, 16000u);
  }
}

TEST(DeviceConstants, TwinTypesDifferOnlyInTheirType) {
  // Dravona and morvent share all their constants, as do taldrumSg and taldrumQcSg, so changing
  // one of a pair means changing the other.
  EXPECT_EQ(fields(getDeviceConstants(A::dravona)), fields(getDeviceConstants(A::morvent)));
  EXPECT_EQ(fields(getDeviceConstants(A::taldrumSg)), fields(getDeviceConstants(A::taldrumQcSg)));
  // A counterexample that shows the comparison can tell records apart: these two already differ in
  // wave memory, 393216 against 1048576.
  EXPECT_NE(fields(getDeviceConstants(A::taldrumSg)), fields(getDeviceConstants(A::taldrumQa)));
  // Counts over all types, so switching the mode on for a second type fails here; the table above
  // shows that the one type is pontra.
  int fifoTypes = 0;
  for (auto t : allTypes) fifoTypes += getDeviceConstants(t).fifoPlayMode ? 1 : 0;
  EXPECT_EQ(fifoTypes, 1);
}

TEST(DeviceConstants, LineCounts) {
  const auto li = getDeviceConstants(A::taldrumLi);
  // For this type the line count follows from the sizes: 393216 / 16 = 24576.
  EXPECT_EQ(li.waveMemorySize / li.cacheLineSize, li.cacheLineCount[0]);
  const auto sg = getDeviceConstants(A::taldrumSg);
  // Here the division gives 393216 / 4096 = 96, but the record holds 104, eight more. The count
  // must therefore be read from the record and not worked out from the sizes.
  EXPECT_EQ(sg.waveMemorySize / sg.cacheLineSize, 96u);
  EXPECT_EQ(sg.cacheLineCount[0], 104u);
}

TEST(DeviceConstants, UnsupportedTypesThrow) {
  // None of these is exactly one type: 0 has no bit set, 3 and 24 combine two types each (1 + 2
  // and 8 + 16), 512 is the bit after the last type, and the last value has all bits set.
  for (std::uint32_t t : {0u, 3u, 512u, 24u, 0xFFFFFFFFu}) {
    try {
      getDeviceConstants(static_cast<A>(t));
      // Reached only when a record was returned; the loop then goes on with the next value.
      ADD_FAILURE() << "no exception for " << t;
    } catch (const QZAWGCompilerException& e) {
      // The text is the same for each value and does not contain the rejected type, so the failure
      // above has to print it.
      EXPECT_STREQ(e.what(), "Instantiated compiler for unsupported device type");
    }
  }
}

}  // namespace
}  // namespace kavr
