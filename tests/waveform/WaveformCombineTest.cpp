// Combining named waveforms: join with and without interpolation, add, multiply, interleave and
// the play built-ins' merge and grow; reserve-only inputs; channel and argument refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "waveform/GeneratorFixture.hpp"

namespace kavr {
namespace {

using namespace testing_waves;

// The inputs that the result and failure tables refer to by name. Their lengths differ on purpose,
// since most rules under test concern what happens where one input ends before another.
void inputs(Generator& g) {
  g.add("a", wave({0.1, 0.2, 0.3}));
  g.add("b", wave({0.5, 0.6}));
  g.add("zero", wave({0.0}));
  g.add("rise", wave({1.0, 0.6}));
  // The marker bytes of this input and the next tell the operations apart: 1 and 2 give 3 when
  // or-ed and 2 when multiplied.
  g.add("mk1", wave({0.2, 0.4}, {1, 1}, {1}));
  g.add("mk2", wave({0.3, 0.5}, {2, 0}, {2}));
  g.add("one", wave({0.5}, {1}, {1}));
  g.add("half3", wave({0.5, 0.5, 0.5}));
  g.add("half", wave({0.5}));
  g.add("p06", wave({0.6, 0.6}));
  g.add("s06", wave({0.6}));
  g.add("s08", wave({0.8}));
  g.add("s05", wave({0.5}));
  g.add("n05", wave({-0.5}));
  g.add("four", wave({0.1, 0.2, 0.3, 0.4}, {1, 0, 1, 0}, {1}));
  g.add("st", wave({0.1, -0.1, 0.2, -0.2}, {1, 2, 1, 2}, {1, 2}));  // frames (l0, r0), (l1, r1)
  // A reserve-only input has a length and marker bits but no samples until an operation has to
  // fill them in with zeros.
  g.add("ph64", reserved(64));
  g.add("ph32", reserved(32));
  g.add("ph10", reserved(10, {1}));
  g.add("ph8", reserved(8));
  g.add("ph4", reserved(4));
  // Joining treats this input differently from the one below: it has the channel count of "a" and
  // can follow it, while zero channels after "a" are refused.
  g.add("empty", wave({}));   // one channel, no samples
  g.add("nochan", noChannels());  // what "cut" gives for equal bounds
}

// Unlike the amplitude warning, this text carries no function name, so interleave, merge and grow
// share it unchanged. Neither join, add nor multiply reports it in these tests, even for inputs of
// different length.
const std::string kShorter =
    "the given waveforms are not of same length, shorter waveforms will be filled with zeros to match the length "
    "of the longest waveform";

// A number after the waveforms is the count of frames inserted in each gap, and arguments behind
// it are not read, which is why "nosuch" does no harm there. With 2 frames between mk1 and mk2 the
// gap runs from 0.4 to 0.3 and yields 0.35 and 0.3; the next one runs from 0.5 to 0.2 and yields
// 0.35 and 0.2.
TEST(WaveformCombine, JoinResults) {
  // One input with samples is enough to make the result an ordinary signal. For "half", "ph4" and
  // 1 frame that is 0.5, one interpolated 0.0 on the way to the first filled-in zero, then the
  // four zeros of ph4: six samples.
  checkResults(
      {
          {"join", {text("a"), text("b")}, wave({0.1, 0.2, 0.3, 0.5, 0.6}), {}},
          // The last interpolated frame equals the next waveform's first, which follows it.
          {"join", {text("zero"), text("rise"), 4}, wave({0.0, 0.25, 0.5, 0.75, 1.0, 1.0, 0.6}), {}},
          {"join", {text("a"), text("b"), 1, text("nosuch")}, wave({0.1, 0.2, 0.3, 0.5, 0.5, 0.6}), {}},
          {"join", {text("a"), text("b"), 1.0}, wave({0.1, 0.2, 0.3, 0.5, 0.5, 0.6}), {}},
          {"join", {text("a"), text("b"), 0}, wave({0.1, 0.2, 0.3, 0.5, 0.6}), {}},
          // Two frames in each gap; interpolated marker bytes are the OR of their neighbours.
          {"join", {text("mk1"), text("mk2"), text("mk1"), 2},
           wave({0.2, 0.4, 0.35, 0.3, 0.3, 0.5, 0.35, 0.2, 0.2, 0.4}, {1, 1, 3, 3, 2, 0, 1, 1, 1, 1}, {3}), {}},
          {"join", {text("st"), text("st")},
           wave({0.1, -0.1, 0.2, -0.2, 0.1, -0.1, 0.2, -0.2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2}), {}},
          {"join", {text("st"), text("st"), 2},
           wave({0.1, -0.1, 0.2, -0.2, 0.15, -0.15, 0.1, -0.1, 0.1, -0.1, 0.2, -0.2},
                {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, {1, 2}),
           {}},

          // Only reserve-only inputs: a reserve-only result that counts the interpolation once.
          {"join", {text("ph64"), text("ph32")}, reserved(96), {}},
          {"join", {text("ph64"), text("ph32"), 10}, reserved(106), {}},
          {"join", {text("ph10"), text("ph10"), text("ph10"), 10}, reserved(40, {1}), {}},
          {"join", {text("ph4"), text("half")}, wave({0.0, 0.0, 0.0, 0.0, 0.5}), {}},
          {"join", {text("half"), text("ph4"), 1}, wave({0.5, 0.0, 0.0, 0.0, 0.0, 0.0}), {}},

          // Waveforms without samples add nothing; without channels the second sets the count.
          {"join", {text("a"), text("empty")}, wave({0.1, 0.2, 0.3}), {}},
          {"join", {text("nochan"), text("a")}, wave({0.1, 0.2, 0.3}), {}},
          {"join", {text("nochan"), text("nochan")}, noChannels(), {}},
          {"join", {text("nochan"), text("nochan"), 3}, noChannels(), {}},
      },
      inputs);
}

// Bit for bit the samples of the linear transition, where the comparison of signals allows for
// rounding: ((end - start) * k) / n + start misses the end value by a unit in the last place here.
TEST(WaveformCombine, JoinInterpolatesExactly) {
  // The expected values here are compared as sample vectors instead of whole signals, which keeps
  // the rounding allowance out of the check.
  Generator g;
  g.add("from", wave({0.83}));
  g.add("to", wave({-0.05}));
  g.add("stFrom", wave({0.1, 1.0}, {1, 0}, {1, 0}));
  g.add("stTo", wave({0.7, -1.0}, {0, 2}, {0, 2}));
  // One frame, 7 interpolated ones and one frame make 9 samples. The last two differ: the computed
  // end -0.050000000000000044 is followed by the stored -0.05.
  const Signal one = g.run("join", {text("from"), text("to"), 7});
  EXPECT_EQ(one.data, (V{0.83, 0.7042857142857142, 0.5785714285714285, 0.4528571428571428, 0.32714285714285707,
                         0.2014285714285713, 0.07571428571428562, -0.050000000000000044, -0.05}));
  const Signal two = g.run("join", {text("stFrom"), text("stTo"), 3});
  EXPECT_EQ(two.data, (V{0.1, 1.0, 0.3, 0.33333333333333337, 0.5, -0.33333333333333326, 0.7, -1.0, 0.7, -1.0}));
  // The three middle frames carry 1 | 0 in the first channel and 0 | 2 in the second, while the
  // outer frames keep their own bytes.
  EXPECT_EQ(two.marker, (M{1, 0, 1, 2, 1, 2, 1, 2, 0, 2}));
  EXPECT_EQ(two.markerBits, (MarkerBitsPerChannel{1, 2}));
}

TEST(WaveformCombine, JoinMaterialisesAReserveOnlyInputInPlace) {
  Generator g;
  inputs(g);
  // The result is dropped because the test is about the side effect on the table. "half" has to be
  // there: with reserve-only inputs alone the result would be reserve-only too.
  g.run("join", {text("ph4"), text("half")});
  const Signal& stored = g.stored("ph4");
  // The flag stays set after the samples are filled in, so it does not tell whether data is empty.
  EXPECT_TRUE(stored.reserveOnly);
  EXPECT_EQ(stored.data, V(4, 0.0));
  EXPECT_EQ(stored.marker, M(4, 0));
}

TEST(WaveformCombine, AddMultiplyInterleaveMergeGrowResults) {
  // A trailing number sets a minimum length for interleave and merge: 8 stretches "four" to 8
  // frames, whereas 2 leaves the three frames of "a" alone. Interleave gives one longer channel,
  // merge puts the channels side by side. For "st" with "a" both take two samples from the first
  // and one from the second per frame. Grow takes its number as the exact length, so 2 cuts and 6
  // fills up, and it warns even when 4 is the length already there.
  checkResults(
      {
          {"add", {text("p06"), text("s06")}, wave({1.2, 0.6}), {"add" + kAmplitudeWarning}},
          // An intermediate sum beyond full scale warns although the final one is within it.
          {"add", {text("s08"), text("s05"), text("n05")}, wave({0.8}), {"add" + kAmplitudeWarning}},
          {"add", {text("b"), text("a")}, wave({0.6, 0.8, 0.3}), {}},
          {"add", {text("mk1"), text("mk2")}, wave({0.5, 0.9}, {3, 1}, {3}), {}},
          {"add", {text("mk2"), text("mk2")}, wave({0.6, 1.0}, {2, 0}, {2}), {}},
          {"add", {text("st"), text("st")}, wave({0.2, -0.2, 0.4, -0.4}, {1, 2, 1, 2}, {1, 2}), {}},
          {"add", {text("ph8"), text("ph8")}, reserved(8), {}},
          {"add", {text("ph4"), text("one")}, wave({0.5, 0.0, 0.0, 0.0}, {1, 0, 0, 0}, {1}), {}},
          {"add", {text("nochan"), text("nochan")}, noChannels(), {}},

          // Marker bytes multiply as 8-bit numbers; a shorter input zeroes sample and marker.
          {"multiply", {text("mk1"), text("mk2")}, wave({0.06, 0.2}, {2, 0}, {3}), {}},
          {"multiply", {text("mk2"), text("mk2")}, wave({0.09, 0.25}, {4, 0}, {6}), {}},
          {"multiply", {text("half3"), text("half")}, wave({0.25, 0.0, 0.0}), {}},
          {"multiply", {text("mk1"), text("one")}, wave({0.1, 0.0}, {1, 0}, {1}), {}},
          {"multiply", {text("ph4"), text("ph8")}, reserved(8), {}},
          {"multiply", {text("rise"), text("rise"), text("rise")}, wave({1.0, 0.216}), {}},

          // Only the first waveform's marker bits survive the reading as one channel.
          {"interleave", {text("mk2"), text("mk1")}, wave({0.3, 0.2, 0.5, 0.4}, {2, 1, 0, 1}, {2}), {}},
          {"interleave", {text("a"), text("b")}, wave({0.1, 0.5, 0.2, 0.6, 0.3, 0.0}), {kShorter}},
          {"interleave", {text("st"), text("a")},
           wave({0.1, -0.1, 0.1, 0.2, -0.2, 0.2, 0.0, 0.0, 0.3}, {1, 2, 0, 1, 2, 0, 0, 0, 0}, {1}), {kShorter}},
          {"interleave", {text("ph8"), text("ph8")}, reserved(16), {}},
          {"interleave", {text("b"), text("b"), 3}, wave({0.5, 0.5, 0.6, 0.6, 0.0, 0.0}), {kShorter}},

          {"merge", {text("four"), text("four"), 8},
           wave({0.1, 0.1, 0.2, 0.2, 0.3, 0.3, 0.4, 0.4, 0, 0, 0, 0, 0, 0, 0, 0},
                {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1}),
           {kShorter}},
          {"merge", {text("st"), text("half3")},
           wave({0.1, -0.1, 0.5, 0.2, -0.2, 0.5, 0.0, 0.0, 0.5}, {1, 2, 0, 1, 2, 0, 0, 0, 0}, {1, 2, 0}), {kShorter}},
          {"merge", {text("a"), text("a")}, wave({0.1, 0.1, 0.2, 0.2, 0.3, 0.3}, M(6, 0), {0, 0}), {}},
          {"merge", {text("a"), text("a"), 2}, wave({0.1, 0.1, 0.2, 0.2, 0.3, 0.3}, M(6, 0), {0, 0}), {}},
          {"merge", {text("ph8"), text("ph4")}, reserved(8, {0, 0}), {kShorter}},
          // A waveform without channels adds none, and no length, but is shorter than the result.
          {"merge", {text("nochan"), text("a")}, wave({0.1, 0.2, 0.3}), {kShorter}},

          {"grow", {text("four"), 6}, wave({0.1, 0.2, 0.3, 0.4, 0.0, 0.0}, {1, 0, 1, 0, 0, 0}, {1}), {kShorter}},
          {"grow", {text("four"), 2}, wave({0.1, 0.2}, {1, 0}, {1}), {kShorter}},
          {"grow", {text("four"), 4, text("not read")}, wave({0.1, 0.2, 0.3, 0.4}, {1, 0, 1, 0}, {1}), {kShorter}},
          {"grow", {text("st"), 3}, wave({0.1, -0.1, 0.2, -0.2, 0.0, 0.0}, {1, 2, 1, 2, 0, 0}, {1, 2}), {kShorter}},
          {"grow", {text("ph4"), 10}, reserved(10), {kShorter}},
          {"grow", {text("four"), 0}, wave({}, {}, {1}), {kShorter}},
      },
      inputs);
}

// Every sum starts from +0, so negative zeros add up to +0 whether the first input covers the
// result or is shorter than it; a sum that began at the first input's -0 would stay -0.
TEST(WaveformCombine, AddTurnsNegativeZerosIntoPositiveOnes) {
  // The input names in call order, and the expected length, which is that of the longest input.
  struct Case {
    std::vector<std::string> names;
    std::size_t samples;
  };
  // The rows put the short input last, first and in the middle, and the final row has no longer
  // input at all.
  const std::vector<Case> cases = {
      {{"nz3", "nz3"}, 3}, {{"nz3", "nz1"}, 3}, {{"nz1", "nz3"}, 3}, {{"nz3", "nz1", "nz3"}, 3}, {{"nz1", "nz1"}, 1}};
  for (const Case& c : cases) {
    std::vector<Value> args;
    // The names are std::string here, while the text helper takes a C string, so the Value is
    // built directly.
    for (const std::string& name : c.names) args.push_back(Value(name));
    SCOPED_TRACE(describe("add", args));
    Generator g;
    g.add("nz3", wave({-0.0, -0.0, -0.0}));
    g.add("nz1", wave({-0.0}));
    const Signal sum = g.run("add", args);
    ASSERT_EQ(sum.data.size(), c.samples);
    // -0.0 == 0.0 holds, so an equality check would pass for either zero; the sign bit tells them
    // apart. In the default rounding mode +0 + -0 is +0, but -0 + -0 is -0.
    for (double x : sum.data) EXPECT_FALSE(std::signbit(x));
  }
}

// The sums are taken several samples a step with a scalar tail: a sum beyond full scale warns
// wherever it lies, an intermediate one (after the first input) as well, and every sum is the
// one a sample at a time gives, bit for bit.
TEST(WaveformCombine, AddChecksEverySumWhereverItLies) {
  // One sample per input is special in each row and the others are negative zeros, so a warning
  // can come from that one index alone.
  struct Case {
    const char* what;
    double a, b, c;  // the odd sample of the three inputs
    double sum;
    bool warns;
  };
  // The limit itself is allowed: 0.5 + 0.5 = 1.0 stays quiet. A NaN passes without a warning as
  // well, which fits a comparison with the limit being false for it. In the third-input row 0.75 +
  // 0.5 = 1.25 goes over before -0.5 gives 0.75.
  const Case cases[] = {
      {"final sum over", 0.7, 0.7, 0.0, 1.4, true},
      {"final sum under", -0.7, -0.7, 0.0, -1.4, true},
      {"first input over, sum inside", 1.5, -1.0, 0.0, 0.5, true},
      {"two inputs over, third brings it back", 0.75, 0.5, -0.5, 0.75, true},
      {"exactly full scale", 0.5, 0.5, 0.0, 1.0, false},
      {"not a number", std::nan(""), 0.0, 0.0, std::nan(""), false},
  };
  // The lengths lie on and beside multiples of 4 and 8, so that runs with and without left-over
  // samples occur.
  for (const std::size_t length : {3u, 4u, 7u, 8u, 9u, 13u}) {
    // Moving the special sample through every index covers the first, the last and any left-over
    // position of each length.
    for (std::size_t at = 0; at < length; ++at) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", length " + std::to_string(length) + ", at " + std::to_string(at));
        // Rows with a zero third input run with two and with three inputs and expect the same sum
        // and warning from both.
        for (const bool three : {false, true}) {
          // Without its third input this row would end at 1.25 instead of the expected 0.75.
          if (!three && c.c != 0.0) continue;
          Generator g;
          // Filling with -0.0 instead of 0.0 also checks at the untouched indices that sums start
          // from +0.
          V a(length, -0.0), b(length, -0.0), third(length, -0.0);
          a[at] = c.a;
          b[at] = c.b;
          third[at] = c.c;
          g.add("a", wave(a));
          g.add("b", wave(b));
          g.add("c", wave(third));
          std::vector<Value> args = {text("a"), text("b")};
          if (three) args.push_back(text("c"));
          const Signal sum = g.run("add", args);
          ASSERT_EQ(sum.data.size(), length);
          for (std::size_t k = 0; k < length; ++k) {
            if (k != at) {
              // Equality accepts a negative zero, hence the separate look at the sign below.
              EXPECT_EQ(sum.data[k], 0.0) << k;
              EXPECT_FALSE(std::signbit(sum.data[k])) << k;
            } else if (std::isnan(c.sum)) {
              // A NaN is unequal to itself, so it can't go through the equality check of the other
              // branch.
              EXPECT_TRUE(std::isnan(sum.data[k]));
            } else {
              EXPECT_EQ(sum.data[k], c.sum);
            }
          }
          // The whole list is compared, so a second warning would fail too. With three inputs 0.7
          // + 0.7 + 0.0 exceeds the limit in two running sums, yet one warning is expected.
          EXPECT_EQ(g.warnings, c.warns ? std::vector<std::string>{"add" + kAmplitudeWarning}
                                        : std::vector<std::string>{});
        }
      }
    }
  }
}

TEST(WaveformCombine, Failures) {
  // Plain failures carry no argument, and failureOf reports position 0 for them, so the expected
  // value must do the same.
  const auto plain = [](std::string text) { return Failure{Failure::Plain, std::move(text), 0}; };
  const auto at = [](std::string text, std::size_t position) {
    return Failure{Failure::Positioned, std::move(text), position};
  };
  // The expected count is the one fixed by earlier inputs; the position is that of the offending
  // argument, counted from 1.
  const auto channels = [&](const char* function, const char* wave, int has, int expected, std::size_t position) {
    return at(std::string("inconsistent number of channels in waveform ") + function + " command (waveform " + wave +
                  " has " + std::to_string(has) + ", expected " + std::to_string(expected) + ")",
              position);
  };
  // Counting arguments and counting waveforms are separate checks in join: "a" alone fails the
  // first, "a" with 5 passes it and fails the second. Interleave asks for a third argument when
  // the last is the integer 4, but rejects 2.0 as not being a waveform. Merge reports its failures
  // under the name 'interleave', so its rows expect that name. For "nochan", "nochan", "a" the
  // count is settled at 0 by the second input and "a" comes too late to change it.
  checkFailures(
      {
          {"join", {text("a")}, plain("function 'join' expects at least 2 argument(s), 1 arguments given")},
          {"join", {text("a"), 5}, plain("join expects at least 2 waveforms")},
          {"join", {5, text("a")}, plain("join expects at least 2 waveforms")},
          {"join", {text("a"), text("nosuch")}, at("tried to 'join' the unknown waveform 'nosuch'", 2)},
          {"join", {text("a"), text("b"), text("nosuch"), 2}, at("tried to 'join' the unknown waveform 'nosuch'", 3)},
          {"join", {text("st"), text("a")}, channels("join", "a", 1, 2, 2)},
          {"join", {text("a"), text("b"), text("st")}, channels("join", "st", 2, 1, 3)},
          {"join", {text("a"), text("b"), -1}, at("argument 3 (interpolation length) of join must be positive", 3)},
          {"join", {text("a"), text("b"), text("a"), -1},
           at("argument 4 (interpolation length) of join must be positive", 4)},
          {"join", {text("a"), text("nochan")}, channels("join", "nochan", 0, 1, 2)},
          // Samples can't go into a result without channels.
          {"join", {text("nochan"), text("nochan"), text("a")}, channels("join", "a", 1, 0, 3)},
          // Interpolation needs a frame on both sides of the gap.
          {"join", {text("empty"), text("a"), 2},
           at("join can't interpolate to or from the empty waveform 'empty'", 1)},
          {"join", {text("a"), text("empty"), 2},
           at("join can't interpolate to or from the empty waveform 'empty'", 2)},
          {"join", {text("a"), text("b"), text("empty"), 2},
           at("join can't interpolate to or from the empty waveform 'empty'", 3)},
          {"join", {text("nochan"), text("a"), 2},
           at("join can't interpolate to or from the empty waveform 'nochan'", 1)},

          {"add", {text("a")}, plain("function 'add' expects at least 2 argument(s), 1 arguments given")},
          {"multiply", {}, plain("function 'multiply' expects at least 2 argument(s), 0 arguments given")},
          {"add", {text("a"), 2.0}, plain("function 'add' expects just waveforms (string or wave) as arguments")},
          {"multiply", {text("a"), 2.0},
           plain("function 'multiply' expects just waveforms (string or wave) as arguments")},
          {"multiply", {3, text("a")},
           plain("function 'multiply' expects just waveforms (string or wave) as arguments")},
          {"add", {text("a"), text("nosuch")}, at("tried to 'add' the unknown waveform 'nosuch'", 2)},
          {"multiply", {text("nosuch"), text("a")}, at("tried to 'multiply' the unknown waveform 'nosuch'", 1)},
          {"add", {text("a"), text("st")}, channels("add", "st", 2, 1, 2)},
          {"multiply", {text("st"), text("st"), text("a")}, channels("multiply", "a", 1, 2, 3)},
          {"add", {text("a"), text("nochan")}, channels("add", "nochan", 0, 1, 2)},

          {"interleave", {text("a")}, plain("function 'interleave' expects at least 2 argument(s), 1 arguments given")},
          {"interleave", {text("a"), 4},
           plain("function 'interleave' expects at least 3 argument(s), 2 arguments given")},
          {"interleave", {text("a"), 2.0},
           plain("function 'interleave' expects just waveforms (string or wave) as arguments")},
          {"interleave", {text("a"), text("nosuch")}, at("tried to 'interleave' the unknown waveform 'nosuch'", 2)},
          {"merge", {text("a"), 8}, plain("function 'interleave' expects at least 3 argument(s), 2 arguments given")},
          {"merge", {text("a"), text("nosuch"), 8}, at("tried to 'interleave' the unknown waveform 'nosuch'", 2)},

          {"grow", {text("four")}, plain("function 'grow' expects at least 2 argument(s), 1 arguments given")},
          {"grow", {3, 4}, plain("function 'grow' expects a string or wave as first argument")},
          {"grow", {text("four"), 2.0}, plain("function 'grow' expects a const as second argument")},
          {"grow", {text("four"), text("b")}, plain("function 'grow' expects a const as second argument")},
          {"grow", {text("nosuch"), 2}, at("tried to 'grow' the unknown waveform 'nosuch'", 1)},
          // Not some 4e9 frames.
          {"grow", {text("four"), -1}, at("argument 2 (length) of grow must be positive", 2)},
          {"grow", {text("ph4"), -6}, at("argument 2 (length) of grow must be positive", 2)},
      },
      inputs);
}

// A signal counts its channels in 16 bits: a sum beyond that would wrap and mislabel every frame.
TEST(WaveformCombine, MergeRefusesMoreChannelsThanASignalHolds) {
  // The channel counts are picked around 65535, the largest 16-bit number. The reserve-only inputs
  // reach it without sample storage; w65535 does so with real samples in a single frame.
  const auto wide = [](Generator& g) {
    g.add("one", wave({0.5}, {1}, {1}));
    g.add("ph1", reserved(2));
    g.add("ph65534", reserved(2, MarkerBitsPerChannel(65534, 0)));
    g.add("ph40000", reserved(2, MarkerBitsPerChannel(40000, 0)));
    g.add("w65535", wave(V(65535, 0.25), M(65535, 0), MarkerBitsPerChannel(65535, 0)));  // one frame
  };
  // The text says interleave for merge as well, and the count in it is the full sum, not one cut
  // to 16 bits.
  const auto tooMany = [](const char* count) {
    return Failure{Failure::Plain, std::string("interleave: too many channels (") + count + "), at most 65535", 0};
  };
  // The rows cover reserve-only and ordinary inputs. A trailing length is not counted as a
  // channel: 40000 + 40000 with length 2 is reported as 80000.
  checkFailures(
      {
          {"merge", {text("ph65534"), text("ph1"), text("ph1")}, tooMany("65536")},
          {"merge", {text("ph40000"), text("ph40000"), 2}, tooMany("80000")},
          {"merge", {text("w65535"), text("one")}, tooMany("65536")},
          {"interleave", {text("one"), text("w65535")}, tooMany("65536")},
          {"interleave", {text("ph40000"), text("ph40000")}, tooMany("80000")},
      },
      wide);
  // The largest sum that is still accepted: 65534 + 1 = 65535. Merge keeps the length of 2 frames,
  // while interleave turns the same inputs into one channel of 2 * 65535 = 131070 samples. The
  // limit applies to interleave too, although its result has a single channel.
  checkResults({{"merge", {text("ph65534"), text("ph1")}, reserved(2, MarkerBitsPerChannel(65535, 0)), {}},
                {"interleave", {text("ph65534"), text("ph1")}, reserved(2 * 65535), {}}},
               wide);
}

// The play built-ins reach merge and grow directly; a program can't name them.
TEST(WaveformCombine, MergeAndGrowAreNoLanguageNames) {
  Generator g;
  // A name that does exist guards against a lookup that answers false to everything.
  EXPECT_TRUE(g.generator.functionExists("interleave"));
  EXPECT_FALSE(g.generator.functionExists("merge"));
  EXPECT_FALSE(g.generator.functionExists("grow"));
}

// Grow warns for accepted lengths, even an unchanged one, so an empty list here shows that the
// negative length is refused before the warning is reported.
TEST(WaveformCombine, RefusedCallsWarnNothing) {
  Generator g;
  inputs(g);
  // failureOf catches the exception, which lets the test go on to look at the warnings.
  EXPECT_EQ(failureOf([&] { g.run("grow", {text("four"), -1}); }).kind, Failure::Positioned);
  EXPECT_TRUE(g.warnings.empty());
}

}  // namespace
}  // namespace kavr
