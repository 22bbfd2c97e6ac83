// Pulse and window waveform functions through the generator's registry: exact samples,
// warnings, and the texts and positions of refused calls.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "waveform/GeneratorFixture.hpp"

namespace kavr {
namespace {

using namespace testing_waves;

TEST(WaveformPulse, RegistersTheLanguageNames) {
  Generator g;
  for (const char* name : {"gauss", "drag", "blackman", "hamming", "hann", "rect"}) {
    EXPECT_EQ(g.generator.functions.count(name), 1u) << name;
  }
}

TEST(WaveformPulse, GaussAndDrag) {
  expectSamples({
      {"gauss", {5, 2, 1}, {std::exp(-2.0), std::exp(-0.5), 1.0, std::exp(-0.5), std::exp(-2.0)}, {}},
      // A centre between two samples gives an equal middle pair.
      {"gauss", {4, 1.5, 1}, {0.32465246735834974, 0.8824969025845955, 0.8824969025845955, 0.32465246735834974}, {}},
      {"gauss",
       {8, 0.86, 1.38, 1.83},
       {0.6471643109662352, 0.8416574237202561, 0.8120325371913791, 0.5812042453134875, 0.3086038915160307,
        0.12156016821286182, 0.03552208590953489, 0.007700570511908794},
       {}},
      // Past the end: a warning, and the tail of the pulse.
      {"gauss",
       {4, 10, 2},
       {3.726653172078671e-06, 4.006529739295107e-05, 0.00033546262790251185, 0.002187491118182885},
       {"argument 2 (position) of gauss is larger than the waveform length"}},
      {"gauss", {2, 1.0, 3, 1}, {std::exp(-4.5), std::exp(-2.0)},
       {"argument 3 (position) of gauss is larger than the waveform length"}},
      {"gauss", {2, 2, 1}, {std::exp(-2.0), std::exp(-0.5)}, {}},    // at the end: no warning
      {"gauss", {2, -1, 1}, {std::exp(-0.5), std::exp(-2.0)}, {}},  // before the start: none either
      {"gauss", {3, 1.5, 1, 0.5}, {1.5 * std::exp(-2.0), 1.5, 1.5 * std::exp(-2.0)}, {"gauss" + kAmplitudeWarning}},
      // Extremes +-amplitude one sigma either side of the centre, 0 at the centre.
      {"drag", {5, 2, 1}, {0.4462603202968597, 1.0, 0.0, -1.0, -0.4462603202968597}, {}},
      {"drag", {5, 0.67, 2.57, 2.57}, {0.6700000000000002, 0.5599520292357371, 0.23904636266489068,
                                       -0.18225459064110378, -0.5264964135321971}, {}},
      // A negative sigma is taken: the pulse flips.
      {"drag", {5, 0.5, 2, -1.5}, {-0.45187305200363354, -0.44006426281137345, -0.0, 0.44006426281137345,
                                    0.45187305200363354}, {}},
      {"gauss", {0, 0, 1}, {}, {}},
      {"drag", {0, 0, 1}, {}, {}},
  });
}

// Each sample as its formula gives it, to the bit: the samples past a whole or half-whole centre
// are taken from their mirror images, which must match exactly, signed zeros and NaNs included.
// A sample's bits, with every not-a-number as one: the sign and payload a NaN comes out with
// depend on the order the compiler gives the operands, which differs between builds.
std::uint64_t bitsOf(double x) { return std::isnan(x) ? 0x7ff8000000000000u : std::bit_cast<std::uint64_t>(x); }

TEST(WaveformPulse, GaussAndDragAreTheirFormulaToTheBit) {
  struct Case {
    int length;
    double position;
    double sigma;
    double amplitude;
  };
  const double nan = std::nan("");
  const std::vector<Case> cases = {
      {512, 256, 64, 0.5},  {9, 4, 1.5, 1},     {8, 3.5, 2, -0.7},  {7, 5.5, 0.75, 1},    // centre inside
      {6, 0, 1, 1},         {6, 6, 2, 1},       {5, 4.5, 1, 0.25},  {1, 0, 1, 1},         // at the edges
      {10, 7.5, 3, 1},      {16, 12, 4, 1},     {4, 10, 2, 1},      {5, -1, 1, 1},        // off centre, outside
      {9, 4, -1.5, 1},      {9, 4, 0.05, 1},    {9, 4, 1, -0.0},    {9, 4, nan, 1},       // odd sigma, zeros, NaN
      {9, 4.25, 1, 1},      {9, 1.0 / 3, 1, 1}, {9, nan, 1, 1},     {9, 1e300, 1, 1},     // no mirror
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " samples about " << c.position << ", sigma " << c.sigma);
    Generator g;
    const std::vector<Value> args = {c.length, c.amplitude, c.position, c.sigma};
    const Signal gauss = g.run("gauss", args);
    const Signal drag = g.run("drag", args);
    ASSERT_EQ(gauss.data.size(), static_cast<std::size_t>(c.length));
    ASSERT_EQ(drag.data.size(), static_cast<std::size_t>(c.length));
    double q = c.sigma * c.sigma;
    q = q + q;
    const double sq = c.sigma * c.sigma;
    const double b = c.amplitude / (0.6065306597126334 / c.sigma);
    for (int i = 0; i < c.length; ++i) {
      const double dg = static_cast<double>(i) - c.position;
      const double dd = c.position - static_cast<double>(i);
      const double expectedGauss = std::exp(((-dg) * dg) / q) * c.amplitude;
      const double expectedDrag = std::exp(((-dd) * dd) / (sq + sq)) * ((dd / sq) * b);
      EXPECT_EQ(bitsOf(gauss.data[i]), bitsOf(expectedGauss))
          << "gauss sample " << i << ": " << gauss.data[i] << " for " << expectedGauss;
      EXPECT_EQ(bitsOf(drag.data[i]), bitsOf(expectedDrag))
          << "drag sample " << i << ": " << drag.data[i] << " for " << expectedDrag;
    }
  }
}

TEST(WaveformPulse, Windows) {
  expectSamples({
      {"blackman", {5, 0.16}, {-1.3877787807814457e-17, 0.3399999999999999, 0.9999999999999999, 0.3400000000000001,
                               -1.3877787807814457e-17}, {}},
      {"blackman", {6, 0.5, 0.3}, {-1.3877787807814457e-17, 0.03706947682814208, 0.40043052317185784,
                                   0.400430523171858, 0.03706947682814211, -1.3877787807814457e-17}, {}},
      {"blackman", {4, 0.71, 0.33}, {-1.9706458687096528e-17, 0.3567749999999998, 0.3567750000000002,
                                     -1.9706458687096528e-17}, {}},
      {"hamming", {5}, {0.08000000000000007, 0.54, 1.0, 0.5400000000000001, 0.08000000000000007}, {}},
      {"hamming", {5, 0.5}, {0.040000000000000036, 0.27, 0.5, 0.2700000000000001, 0.040000000000000036}, {}},
      // The factor is 0.54 - 1.0, one unit in the last place off -0.46.
      {"hamming",
       {8, 0.51},
       {0.04080000000000004, 0.12912929248394114, 0.3276034111061514, 0.48676729640990757, 0.48676729640990757,
        0.32760341110615143, 0.1291292924839412, 0.04080000000000004},
       {}},
      {"hann", {5}, {0.0, 0.49999999999999994, 1.0, 0.5000000000000001, 0.0}, {}},
      {"hann", {4, 2.0}, {0.0, 1.4999999999999998, 1.5000000000000004, 0.0}, {"hann" + kAmplitudeWarning}},
      {"blackman", {0, 0.16}, {}, {}},
      {"hamming", {0}, {}, {}},
      {"hann", {0, 0.5}, {}, {}},
      // One sample would be 0/0; it holds the window's peak instead.
      {"blackman", {1, 0.16}, {1.0}, {}},
      {"blackman", {1, 0.5, 0.16}, {0.5}, {}},
      {"hamming", {1, 0.25}, {0.25}, {}},
      {"hann", {1}, {1.0}, {}},
      {"hann", {1, -0.5}, {-0.5}, {}},
  });
}

TEST(WaveformPulse, Rect) {
  expectSamples({
      {"rect", {4, 0.5}, {0.5, 0.5, 0.5, 0.5}, {}},
      {"rect", {3, 1.2}, {1.2, 1.2, 1.2}, {"rect" + kAmplitudeWarning}},  // not clipped
      {"rect", {0, 0.3}, {}, {}},
      {"rect", {2.7, -1.0}, {-1.0, -1.0}, {}},
  });
}

TEST(WaveformPulse, RefusedCalls) {
  expectRefusals({
      {"gauss", {5, 2}, Failure::Plain, "function 'gauss' expects 3 argument(s), 2 argument(s) given", 0},
      {"drag", {5, 1, 2, 1, 0}, Failure::Plain, "function 'drag' expects 3 argument(s), 5 argument(s) given", 0},
      {"blackman", {5}, Failure::Plain, "function 'blackman' expects 2 argument(s), 1 argument(s) given", 0},
      {"blackman", {5, 1, 2, 3}, Failure::Plain, "function 'blackman' expects 2 argument(s), 4 argument(s) given", 0},
      {"hamming", {}, Failure::Plain, "function 'hamming' expects 1 argument(s), 0 argument(s) given", 0},
      {"hann", {5, 1, 2}, Failure::Plain, "function 'hann' expects 1 argument(s), 3 argument(s) given", 0},
      {"rect", {5}, Failure::Plain, "function 'rect' expects 2 argument(s), 1 argument(s) given", 0},
      {"gauss", {text("5"), 2, 1}, Failure::Plain, "argument 1 (length) of gauss must be a const", 0},
      {"drag", {5, 2, text("s")}, Failure::Plain, "argument 3 (sigma) of drag must be a const", 0},
      {"blackman", {5, 1.0, text("a")}, Failure::Plain, "argument 3 (alpha) of blackman must be a const", 0},
      {"hann", {5, text("a")}, Failure::Plain, "argument 2 (amplitude) of hann must be a const", 0},
      {"rect", {2, text("v")}, Failure::Plain, "argument 2 (value) of rect must be a const", 0},
      {"gauss", {-5, 2, 1}, Failure::Positioned, "argument 1 (length) of gauss must be positive", 1},
      {"hamming", {-2}, Failure::Positioned, "argument 1 (length) of hamming must be positive", 1},
      {"blackman", {-1.5, 0.16}, Failure::Positioned, "argument 1 (length) of blackman must be positive", 1},
      // A zero sigma carries no argument position, and names the function called.
      {"gauss", {5, 2, 0}, Failure::Plain, "argument 3 (sigma) of gauss is not allowed to be 0", 0},
      {"gauss", {5, 2, -0.0}, Failure::Plain, "argument 3 (sigma) of gauss is not allowed to be 0", 0},
      {"drag", {5, 1.0, 2, 0}, Failure::Plain, "argument 4 (sigma) of drag is not allowed to be 0", 0},
      // The length is refused as a count; unsigned it would ask for about 4e9 samples.
      {"rect", {-1, 0.5}, Failure::Positioned, "argument 1 (length) of rect must be positive", 1},
      {"rect", {-100000, 2.0}, Failure::Positioned, "argument 1 (length) of rect must be positive", 1},
  });
}

TEST(WaveformPulse, WarningsBeforeTheRefusal) {
  // The position warning comes before the sigma check.
  Generator g;
  EXPECT_EQ(g.outcome("drag", {4, 10, 0}).failure.message, "argument 3 (sigma) of drag is not allowed to be 0");
  EXPECT_EQ(g.warnings, std::vector<std::string>{"argument 2 (position) of drag is larger than the waveform length"});
  // A refused length stops the call before the value is read: no amplitude warning.
  Generator h;
  EXPECT_EQ(h.outcome("rect", {-1, 2.0}).failure.kind, Failure::Positioned);
  EXPECT_TRUE(h.warnings.empty());
}

}  // namespace
}  // namespace kavr
