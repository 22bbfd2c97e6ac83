// The oscillator built-ins called directly: the oscillator masks of a sequencer for every
// grouping of CASTRA's units (the module always compiles for one unit), the result shapes, the
// two shared helpers of the frequency built-ins and the parameter stand-ins of a definition.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "builtins/CustomFunctions.hpp"
#include "builtins/HandlerText.hpp"
#include "builtins/RegistryFixture.hpp"
#include "values/Resources.hpp"

namespace kavr {
namespace {

using Arguments = CustomFunctions::Arguments;
using T = AwgDeviceType;
using namespace test;

std::vector<std::string> ronda(bool on) { return on ? std::vector<std::string>{"RONDA"} : std::vector<std::string>{}; }

struct MaskCase {
  bool ronda;
  int deviceCount;
  int sequencer;
  unsigned int mask;
  bool owned;
};

// A sequencer owns n neighbouring bits starting at bit n * sequencer, where n is the number of
// units, times four with RONDA. Two units with RONDA give n = 8, so sequencer 1 owns bits 8 to 15,
// 0xff00. A mask passes when none of its bits lies outside that block; it need not fill it, as the
// empty mask shows.
TEST(OscillatorMasks, CastraSequencerOwnsTheOscillatorsOfItsUnits) {
  const MaskCase cases[] = {
      // one oscillator per unit without RONDA, four with it
      {false, 1, 0, 1, true},       {false, 1, 0, 2, false},      {false, 1, 1, 2, true},
      {false, 1, 1, 1, false},      {false, 1, 1, 0xd, false},    {false, 1, 2, 4, true},
      {false, 1, 3, 8, true},       {false, 1, 3, 7, false},      {false, 1, 3, 16, false},
      {true, 1, 0, 0xf, true},      {true, 1, 0, 0x10, false},    {true, 1, 1, 0xf0, true},
      {true, 1, 1, 0x0f, false},    {true, 1, 2, 0xf00, true},    {true, 1, 3, 0xf000, true},
      {true, 1, 3, 0x10000, false},
      {false, 2, 0, 3, true},       {false, 2, 0, 4, false},      {false, 2, 1, 0xc, true},
      {false, 2, 1, 0x30, false},   {false, 2, 1, 1, false},      {true, 2, 0, 0xff, true},
      {true, 2, 0, 0x100, false},   {true, 2, 1, 0xff00, true},   {true, 2, 1, 0xff, false},
      {false, 4, 0, 0xf, true},     {false, 4, 0, 0x10, false},   {true, 4, 0, 0xffff, true},
      {true, 4, 0, 0x10000, false},
      // the empty mask passes every grouping; other groupings and indices own nothing
      {false, 1, 3, 0, true},       {true, 2, 1, 0, true},        {false, 4, 0, 0, true},
      {false, 3, 0, 0, false},      {false, 1, 4, 0, false},      {true, 2, 2, 0, false},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.ronda ? "RONDA " : "") << c.deviceCount << " unit(s), sequencer "
                                    << c.sequencer << ", mask 0x" << std::hex << c.mask);
    // A new registry for each row, since usedOptions keeps what earlier calls recorded.
    Registry r(T::pontra, c.deviceCount, ronda(c.ronda));
    r.config.sequencerIndex = c.sequencer;
    EXPECT_EQ(r.functions.oscMaskCheckPontra(c.mask), c.owned);
    // recorded before the answer, also when the mask is refused
    EXPECT_EQ(r.functions.usedOptions, c.ronda ? std::set<std::string>{"RONDA"} : std::set<std::string>{});
  }
}

// The full mask is the block the check above tests against, but impossible settings give 0 here
// instead of a refusal. With one unit and RONDA, sequencer 8 would start at bit 4 * 8 = 32, just
// past a 32-bit word, and a group of three units has no block at all.
TEST(OscillatorMasks, AllOscillatorsOfACastraSequencer) {
  const struct {
    bool ronda;
    int deviceCount;
    int sequencer;
    unsigned int all;
  } cases[] = {
      {false, 1, 2, 0x4},   {true, 1, 2, 0xf00},   {false, 2, 1, 0xc},  {true, 2, 1, 0xff00},
      {false, 4, 0, 0xf},   {true, 4, 0, 0xffff},  {false, 3, 0, 0},    {true, 3, 0, 0},
      // beyond the word: no oscillator, and no undefined shift
      {false, 1, 40, 0},    {true, 1, 8, 0},       {true, 2, 4, 0},     {false, 2, 1000000, 0},
  };
  for (const auto& c : cases) {
    Registry r(T::pontra, c.deviceCount, ronda(c.ronda));
    r.config.sequencerIndex = c.sequencer;
    EXPECT_EQ(r.functions.oscMaskSetAllPontra(), c.all) << c.ronda << " " << c.deviceCount << " " << c.sequencer;
    EXPECT_EQ(r.functions.usedOptions.size(), c.ronda ? 1u : 0u);
  }
}

// Six oscillators on taldrumQa, eight on the other types listed. 0x40 and 0x100 are the first bits
// past the two blocks, so they pin the upper edge.
TEST(OscillatorMasks, TaldrumGenerationHasAFixedNumberPerSequencer) {
  Registry qa(T::taldrumQa);
  EXPECT_EQ(qa.functions.oscMaskSetAllTaldrum(), 0x3fu);
  EXPECT_TRUE(qa.functions.oscMaskCheckTaldrum(0x3f));
  EXPECT_FALSE(qa.functions.oscMaskCheckTaldrum(0x40));
  for (const T type : {T::taldrumSg, T::taldrumQcSg, T::taldrumLi, T::bekovist, T::lumeta}) {
    Registry r(type);
    EXPECT_EQ(r.functions.oscMaskSetAllTaldrum(), 0xffu);
    EXPECT_TRUE(r.functions.oscMaskCheckTaldrum(0xff));
    EXPECT_FALSE(r.functions.oscMaskCheckTaldrum(0x100));
    // This mask covers every owned bit and is still refused, because one bit outside the block is
    // enough.
    EXPECT_FALSE(r.functions.oscMaskCheckTaldrum(0xffffffffu));
  }
}

TEST(ResetOscPhase, GroupedCastraWritesItsOwnMask) {
  Registry r(T::pontra, 2);
  r.config.sequencerIndex = 1;
  // Two units without RONDA give sequencer 1 bits 2 and 3, 0xc; 0x30 would be the next block. The
  // refused call takes no register: the listing of the following call still starts at R1.
  EXPECT_EQ(refusal([&] { r.call("resetOscPhase", {constant(0x30)}); }), "invalid resetOscPhase argument");
  const auto result = r.call("resetOscPhase", {constant(0xc)});
  EXPECT_TRUE(result->values.empty());
  EXPECT_EQ(lines(result->asmList), (Lines{"addi R1, R0, 12", "st R1, 23", "addi R1, R0, 136", "st R1, 22",
                                           "addi R2, R0, 5", "st R2, 105"}));
  // Without an argument the mask is the whole block, 12 again. It lands in R3 because registers
  // are numbered on through one registry and the call before used R1 and R2.
  const auto all = r.call("resetOscPhase", {});
  EXPECT_EQ(lines(all->asmList)[0], "addi R3, R0, 12");
}

// While a function body is lowered at its definition, a mask or an index is a stand-in: no
// range test refuses it and no node is recorded for it.
TEST(OscillatorBuiltins, ParameterStandInsPassTheRangeTestsAndRecordNothing) {
  const struct {
    T type;
    const char* name;
    Arguments args;
  } cases[] = {
      {T::pontra, "resetOscPhase", {constant(0x100, kArg)}},
      {T::taldrumQa, "resetOscPhase", {constant(0x100, kArg)}},
      {T::pontra, "setSinePhase", {constant(5, kArg), constant(0)}},
      {T::taldrumLi, "incrementSinePhase", {constant(9, kArg), constant(0)}},
      {T::taldrumSg, "setSinePhase", {constant(10, kArg)}},
      {T::taldrumSg, "setOscFreq", {constant(9, kArg), constant(1e6)}},
      {T::taldrumSg, "setSweepStep", {constant(9, kArg), constant(-1, kArg)}},
      {T::taldrumLi, "configFreqSweep", {constant(9, kArg), constant(2e9, kArg), constant(-2e9, kArg)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Registry r(c.type);
    EXPECT_EQ(refusal([&] { r.call(c.name, c.args); }), "");
    // The node list is not looked at for resetOscPhase, so its two rows show only that the mask is
    // not refused.
    if (std::string(c.name) != "resetOscPhase") {
      EXPECT_TRUE(r.functions.nodeAccessList.empty());
    }
  }
}

// Two ways to return nothing are kept apart: these writers return one void value, while
// resetOscPhase returns an empty value list.
TEST(OscillatorBuiltins, ResultShapes) {
  Registry r(T::taldrumLi);
  for (const auto& [name, args] : std::vector<std::pair<const char*, Arguments>>{
           {"setSinePhase", {constant(1), constant(2)}},
           {"incrementSinePhase", {constant(1), constant(2)}},
           {"setWaveGain", {constant(0.5)}},
           {"incrementWaveGain", {constant(0.5)}},
           {"configFreqSweep", {constant(1), constant(2), constant(3)}},
           {"setOscFreq", {constant(1), constant(2)}}}) {
    const auto result = r.call(name, args);
    ASSERT_EQ(result->values.size(), 1u) << name;
    EXPECT_EQ(result->values[0].type, VarType::eVOID) << name;
  }
  EXPECT_TRUE(r.call("resetOscPhase", {})->values.empty());

  // setSweepStep is a var: the register that carries the oscillator index
  Registry fresh(T::taldrumSg);
  // The step comes from R40 without a copy and is stored before the index. The index 3 is loaded
  // into R1, and that register is the returned value. A second registry makes the numbering start
  // at R1.
  const auto step = fresh.call("setSweepStep", {constant(3), var(40)});
  ASSERT_EQ(step->values.size(), 1u);
  EXPECT_EQ(step->values[0].type, VarType::eVAR);
  EXPECT_EQ(step->values[0].reg.number, 1);
  EXPECT_EQ(lines(step->asmList),
            (Lines{"st R40, 141", "addi R1, R0, 3", "st R1, 140", "addi R2, R0, 10", "st R2, 105"}));
}

TEST(OscillatorBuiltins, SixtyFourBitWritesGoLowHalfFirst) {
  Registry r(T::taldrumSg);
  auto results = std::make_shared<EvalResults>();
  EXPECT_EQ(r.functions.writeLS64bit(0xFFFFFFDF3B645A1Dull, 142, 143, results, r.scope), results);
  EXPECT_EQ(r.functions.addWaitCycles(10, results, r.scope), results);
  // The low half 0x3B645A1D needs two steps: 2589 is its lower 12 bits, 0xA1D, and 243269 its
  // upper 20, 0x3B645. The high half 0xFFFFFFDF is -33 as a signed number and fits one addi. R1
  // serves for both halves.
  EXPECT_EQ(lines(results->asmList), (Lines{"addi R1, R0, 2589", "addiu R1, R1, 243269", "st R1, 142",
                                            "addi R1, R0, -33", "st R1, 143", "addi R2, R0, 10", "st R2, 105"}));
}

// A step that is no number writes no step; the oscillator is still started.
TEST(OscillatorBuiltins, SweepStepOfAnotherKindWritesNoStep) {
  Registry r(T::taldrumSg);
  const EvalResultValue text{VarType::eSTRING, VarSubType::eNONE, Value(std::string("a")), AsmRegister(-1)};
  // With a numeric step a store to 141 would come first, as in ResultShapes; here the index store
  // and the wait are all that is left.
  EXPECT_EQ(lines(r.call("setSweepStep", {constant(1), text})->asmList),
            (Lines{"addi R1, R0, 1", "st R1, 140", "addi R2, R0, 10", "st R2, 105"}));
}

}  // namespace
}  // namespace kavr
