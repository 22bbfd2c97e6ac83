// Constant and periodic waveform functions through the generator's registry: exact samples,
// warnings, and the texts and positions of refused calls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "waveform/GeneratorFixture.hpp"

namespace kavr {
namespace {

using namespace testing_waves;

TEST(WaveformPeriodic, RegistersTheLanguageNames) {
  Generator g;
  for (const char* name : {"zeros", "ones", "sine", "cosine", "sinc", "ramp", "sawtooth", "triangle"}) {
    EXPECT_EQ(g.generator.functions.count(name), 1u) << name;
  }
  // Only these two differ from their members; the member names are no language names.
  EXPECT_FALSE(g.generator.functionExists("sin"));
  EXPECT_FALSE(g.generator.functionExists("cos"));
  EXPECT_FALSE(g.generator.functionExists("Sine"));
}

TEST(WaveformPeriodic, ConstantsAndRamps) {
  expectSamples({
      {"zeros", {0}, {}, {}},
      {"zeros", {2.9}, {0.0, 0.0}, {}},  // cut toward zero
      {"ones", {3}, {1.0, 1.0, 1.0}, {}},
      {"ones", {boolValue(true)}, {1.0}, {}},
      {"ones", {0.0}, {}, {}},
      {"ramp", {5, -1, 1}, {-1.0, -0.5, 0.0, 0.5, 1.0}, {}},
      {"ramp", {3, 0.1, 0.7}, {0.1, 0.4, 0.7}, {}},
      // The last sample is the end level to the last bit.
      {"ramp",
       {7, 0.3, -0.9},
       {0.3, 0.1, -0.09999999999999998, -0.3, -0.49999999999999994, -0.7, -0.8999999999999999},
       {}},
      {"ramp", {1, 0.2, 0.7}, {0.7}, {}},  // one sample: the end level
      {"ramp", {0, 0.2, 0.7}, {}, {}},
      {"ramp", {-3, 0.2, 0.7}, {}, {}},
      {"ramp", {-2147483647 - 1, 0.2, 0.7}, {}, {}},
      {"ramp", {4, -1.0, -1.0}, {-1.0, -1.0, -1.0, -1.0}, {}},
      // (i * d) / (n - 1) + s: other orders differ in the last bit here.
      {"ramp",
       {8, -0.85, -0.26},
       {-0.85, -0.7657142857142857, -0.6814285714285714, -0.5971428571428572, -0.5128571428571429,
        -0.4285714285714286, -0.3442857142857143, -0.26},
       {}},
  });
}

TEST(WaveformPeriodic, SineAndCosine) {
  expectSamples({
      // One period over 16 samples: no sample at the end of the period.
      {"sine",
       {16, 1.0, 0, 1},
       {0.0, 0.3826834323650898, 0.7071067811865475, 0.9238795325112867, 1.0, 0.9238795325112867,
        0.7071067811865476, 0.3826834323650899, 1.2246467991473532e-16, -0.38268343236508967, -0.7071067811865475,
        -0.9238795325112865, -1.0, -0.9238795325112866, -0.7071067811865477, -0.3826834323650904},
       {}},
      {"sine",
       {5, 0.3, 1.5},
       {0.29552020666133955, 0.8172582271978914, -0.8006135686551199, -0.32245182991467997, 0.9998997592769922},
       {}},
      {"sine", {4, 1.5, 0, 1}, {0.0, 1.5, 1.8369701987210297e-16, -1.5}, {"sine" + kAmplitudeWarning}},
      {"sine", {3, 1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {}},  // exactly 1.0 does not warn
      {"cosine", {8, 0, 0}, std::vector<double>(8, 1.0), {}},
      {"cosine",
       {5, 0.5, 1.0, 2.5},
       {0.2701511529340699, -0.2701511529340699, 0.27015115293406994, -0.27015115293407, 0.27015115293407005},
       {}},
      {"cosine", {2, -1.5, 0, 0}, {-1.5, -1.5}, {"cosine" + kAmplitudeWarning}},
      {"sine", {0, 0, 1}, {}, {}},
      // ((double)i * w) / n: i * (w / n) differs in the last bit here.
      {"sine",
       {7, 0.21, 0.17, 1.67},
       {0.03552829330406917, 0.2089884344665006, -0.005540067702508859, -0.2097833913766036, -0.024562228073434732,
        0.20625890142756192, 0.05415878677358213},
       {}},
  });
}

// Long enough for the four-a-step loops and their tails: every sample equals its formula
// computed one at a time, bit for bit.
TEST(WaveformPeriodic, LongWaveformsTakeTheFormulaBitForBit) {
  struct Case {
    const char* function;
    std::vector<Value> args;
    double (*sampleAt)(int i, int n);
  };
  const Case cases[] = {
      {"sine", {1027, 0.75, 0.3, 13.0},
       [](int i, int n) { return std::sin((static_cast<double>(i) * (26.0 * 3.141592653589793)) / n + 0.3) * 0.75; }},
      {"cosine", {13, 0.0, 2.5},
       [](int i, int n) { return std::cos((static_cast<double>(i) * (5.0 * 3.141592653589793)) / n + 0.0); }},
      {"ramp", {1001, -0.9, 0.7},
       [](int i, int n) { return (static_cast<double>(i) * (0.7 - -0.9)) / static_cast<double>(n - 1) + -0.9; }},
  };
  for (const Case& c : cases) {
    Generator g;
    const Signal s = g.run(c.function, c.args);
    const int n = c.args[0].toInt();
    ASSERT_EQ(s.data.size(), static_cast<std::size_t>(n)) << c.function;
    for (int i = 0; i < n; ++i) ASSERT_EQ(s.data[i], c.sampleAt(i, n)) << c.function << " sample " << i;
  }
}

TEST(WaveformPeriodic, Sinc) {
  expectSamples({
      {"sinc",
       {9, 4, 1},
       {0.12247694200637713, 0.4134966715663441, 0.7053165984920188, 0.9207254289585293, 1.0, 0.9207254289585293,
        0.7053165984920188, 0.4134966715663441, 0.12247694200637713},
       {}},
      {"sinc", {4, 0.5, 2, 2}, {-1.9490859162596877e-17, 1.9490859162596877e-17, 0.5, 1.9490859162596877e-17}, {}},
      // A centre past the end warns and still gives the waveform; at the end it does not warn.
      {"sinc", {2, 3, 1}, {3.8981718325193755e-17, -3.8981718325193755e-17},
       {"argument 2 (position) of sinc is larger than the waveform length"}},
      {"sinc", {2, 1.0, 3, 1}, {3.8981718325193755e-17, -3.8981718325193755e-17},
       {"argument 3 (position) of sinc is larger than the waveform length"}},
      {"sinc", {2, 2, 0.5}, {3.8981718325193755e-17, 0.6366197723675814}, {}},
      {"sinc",
       {7, 0.35, 5, 2.11},
       {-0.0016582109788715958, 0.04442315220760515, -0.03485278538549231, -0.05564472954283481,
        0.17523630948637225, 0.35, 0.17523630948637225},
       {}},
  });
}

TEST(WaveformPeriodic, TriangleAndSawtooth) {
  expectSamples({
      {"triangle", {8, 0, 1}, {0.0, 0.5, 1.0, 0.5, 0.0, -0.5, -1.0, -0.5}, {}},
      // The jump sits in the middle of the period.
      {"sawtooth", {8, 0, 1}, {0.0, 0.25, 0.5, 0.75, -1.0, -0.75, -0.5, -0.25}, {}},
      // A negative phase wraps into the period.
      {"triangle", {8, -kPi, 1}, {0.0, -0.5, -1.0, -0.5, 0.0, 0.5, 1.0, 0.5}, {}},
      {"triangle", {8, kPi, 1}, {0.0, -0.5, -1.0, -0.5, 0.0, 0.5, 1.0, 0.5}, {}},
      {"triangle", {8, -kPi / 2, 1}, {-1.0, -0.5, 0.0, 0.5, 1.0, 0.5, 0.0, -0.5}, {}},
      {"triangle",
       {10, 0.8, 1.0, 1.5},
       {0.5092958178940651, 0.6107041821059347, 0.13070418210593482, -0.34929581789406505, -0.7707041821059349,
        -0.29070418210593496, 0.18929581789406513, 0.6692958178940647, 0.45070418210593544, -0.029295817894064546},
       {}},
      {"sawtooth",
       {10, 0.8, -2.0, 2.5},
       {-0.5092958178940652, -0.10929581789406517, 0.2907041821059349, 0.690704182105935, -0.5092958178940652,
        -0.10929581789406517, 0.2907041821059348, 0.6907041821059349, -0.5092958178940652, -0.10929581789406517},
       {}},
      {"triangle", {4, 2.0, 0, 1}, {0.0, 2.0, 0.0, -2.0}, {"triangle" + kAmplitudeWarning}},
      // No period: every sample holds the shape's value at the phase offset, as a sine does.
      {"triangle", {4, kPi / 2, 0}, {1.0, 1.0, 1.0, 1.0}, {}},
      {"sawtooth", {3, kPi / 2, 0}, {0.5, 0.5, 0.5}, {}},
      {"sawtooth", {2, 0.5, 0.0, -0.0}, {0.0, 0.0}, {}},
      {"triangle", {0, 0, 1}, {}, {}},
      // Samples where a different grouping of the offset or of the three segments shows.
      {"triangle",
       {5, 0.54, 3.05, 2.55},
       {0.031487234910593576, -0.009887234910593512, -0.01171276508940633, 0.03331276508940632,
        -0.054912765089406235},
       {}},
      {"triangle",
       {10, 0.58, -1.54, 2.22},
       {-0.5686287806787236, -0.053588780678723524, 0.4614512193212765, 0.18350878067872345, -0.3315312193212765,
        -0.3134287806787232, 0.2016112193212767, 0.4433487806787232, -0.07169121932127698, -0.5732687806787229},
       {}},
      {"sawtooth", {3, 0.81, 3.86, 1.93}, {-0.6247723098577601, 0.41742769014223996, -0.16037230985775996}, {}},
  });
}

TEST(WaveformPeriodic, SawtoothAndTriangleNeverExceedTheAmplitude) {
  Generator g;
  for (const char* name : {"sawtooth", "triangle"}) {
    for (double phase = -20.0; phase <= 20.0; phase += 0.37) {
      for (const double periods : {0.0, 1.0, 3.3, 7.0}) {
        const auto o = g.outcome(name, {97, 0.75, phase, periods});
        ASSERT_TRUE(o.signal.has_value()) << o.failure.message;
        for (const double x : o.signal->data) {
          ASSERT_LE(std::fabs(x), 0.75) << name << " phase " << phase << " periods " << periods;
        }
      }
    }
  }
}

TEST(WaveformPeriodic, RefusedCalls) {
  expectRefusals({
      // The count named is the first accepted one.
      {"zeros", {}, Failure::Plain, "function 'zeros' expects 1 argument(s), 0 argument(s) given", 0},
      {"ones", {1, 2}, Failure::Plain, "function 'ones' expects 1 argument(s), 2 argument(s) given", 0},
      {"sine", {1, 2, 3, 4, 5}, Failure::Plain, "function 'sine' expects 3 argument(s), 5 argument(s) given", 0},
      {"cosine", {1, 2}, Failure::Plain, "function 'cosine' expects 3 argument(s), 2 argument(s) given", 0},
      {"sinc", {9, 4}, Failure::Plain, "function 'sinc' expects 3 argument(s), 2 argument(s) given", 0},
      {"ramp", {5, 0, 1, 1}, Failure::Plain, "function 'ramp' expects 3 argument(s), 4 argument(s) given", 0},
      {"sawtooth", {8}, Failure::Plain, "function 'sawtooth' expects 3 argument(s), 1 argument(s) given", 0},
      {"triangle", {}, Failure::Plain, "function 'triangle' expects 3 argument(s), 0 argument(s) given", 0},
      // Texts where numbers belong, named by position and role.
      {"zeros", {text("8")}, Failure::Plain, "argument 1 (length) of zeros must be a const", 0},
      {"sine", {8, text("x"), 1}, Failure::Plain, "argument 2 (phase offset) of sine must be a const", 0},
      {"sine", {8, 1.0, 0, text("p")}, Failure::Plain, "argument 4 (number of periods) of sine must be a const", 0},
      {"cosine", {8, text("a"), 0, 1}, Failure::Plain, "argument 2 (amplitude) of cosine must be a const", 0},
      {"sinc", {9, text("c"), 1}, Failure::Plain, "argument 2 (position) of sinc must be a const", 0},
      {"ramp", {5, 0, text("e")}, Failure::Plain, "argument 3 (end level) of ramp must be a const", 0},
      // The first bad argument is the one reported.
      {"sine", {-1, text("x"), -1}, Failure::Positioned, "argument 1 (length) of sine must be positive", 1},
      {"triangle", {-8, 0, 1}, Failure::Positioned, "argument 1 (length) of triangle must be positive", 1},
      {"zeros", {-3e9}, Failure::Positioned, "argument 1 (length) of zeros out of range, negative overflow", 1},
      // Negative periods; 0 passes.
      {"sine", {8, 0, -0.5}, Failure::Positioned, "argument 3 (number of periods) of sine must be positive", 3},
      {"cosine", {8, 1.0, 0, -1}, Failure::Positioned, "argument 4 (number of periods) of cosine must be positive", 4},
      {"sawtooth", {8, 0, -1}, Failure::Positioned, "argument 3 (number of periods) of sawtooth must be positive", 3},
      {"triangle", {8, 0.5, 0, -2}, Failure::Positioned,
       "argument 4 (number of periods) of triangle must be positive", 4},
      {"sinc", {9, -4, 1}, Failure::Positioned, "argument 2 (position) of sinc must be positive", 2},
      {"sinc", {9, 0.5, -4, 1}, Failure::Positioned, "argument 3 (position) of sinc must be positive", 3},
      {"sinc", {9, 4, 0}, Failure::Positioned, "argument 3 (beta) of sinc is not allowed to be 0", 3},
      {"sinc", {9, 1.0, 4, -0.0}, Failure::Positioned, "argument 4 (beta) of sinc is not allowed to be 0", 4},
      // Levels name the bare position; the start level is tested first.
      {"ramp", {5, 1.5, 0}, Failure::Positioned, "argument 2 of ramp is out of the allowed range of -1.0 to 1.0", 2},
      {"ramp", {5, 0, -1.1}, Failure::Positioned, "argument 3 of ramp is out of the allowed range of -1.0 to 1.0", 3},
      {"ramp", {5, 1.1, 2}, Failure::Positioned, "argument 2 of ramp is out of the allowed range of -1.0 to 1.0", 2},
  });
}

TEST(WaveformPeriodic, SincWarnsBeforeRefusingAZeroBeta) {
  Generator g;
  const auto o = g.outcome("sinc", {4, 6, 0});
  EXPECT_EQ(o.failure.message, "argument 3 (beta) of sinc is not allowed to be 0");
  EXPECT_EQ(g.warnings, std::vector<std::string>{"argument 2 (position) of sinc is larger than the waveform length"});
}

// A negative length used to be taken as an unsigned count of about 4e9 samples: a request for
// tens of GiB that could kill the user's process.
TEST(WaveformPeriodic, NegativeLengthsAreRefusedNotAllocated) {
  expectRefusals({
      {"zeros", {-1}, Failure::Positioned, "argument 1 (length) of zeros must be positive", 1},
      {"zeros", {-2147483647 - 1}, Failure::Positioned, "argument 1 (length) of zeros must be positive", 1},
      {"ones", {-1.5}, Failure::Positioned, "argument 1 (length) of ones must be positive", 1},
  });
}

}  // namespace
}  // namespace kavr
