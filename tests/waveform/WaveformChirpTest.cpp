// Chirp and root-raised-cosine pulse through the generator's registry, and the linear transition
// that join inserts, called as a member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "waveform/GeneratorFixture.hpp"

namespace kavr {
namespace {

using namespace testing_waves;

// `samples` followed by zeros up to the next multiple of 16.
std::vector<double> padded(std::vector<double> samples) {
  while (samples.size() % 16 != 0) samples.push_back(0.0);
  // A size that is already a multiple of 16 is left alone: 16 samples stay 16 and an empty vector
  // stays empty, while 3 samples come back as 16.
  return samples;
}

// The short form is length, start frequency, stop frequency and an optional initial phase. The
// samples follow amplitude * sin(2 pi (f0 k + (f1 - f0) k^2 / (2 n)) + phase), where n is the
// requested length, not the padded one. For {8, 0, 0.5} the angle is pi k^2 / 16: k = 1 gives
// sin(pi / 16) = 0.195, k = 2 gives sin(pi / 4) = 0.707, and k = 4 gives sin(pi), which comes out
// as 1.2e-16 instead of 0.
TEST(WaveformChirp, Chirp) {
  // The samples are compared as plain vectors of doubles, so a difference in the last bit fails.
  // The expected length is the size of the vector, which makes the padding zeros part of the
  // check. An amplitude of 1.5 stays in the samples and adds a warning; nothing is clipped at this
  // stage.
  expectSamples({
      {"chirp", {16, 0, 0}, std::vector<double>(16, 0.0), {}},
      {"chirp", {17, 0, 0}, std::vector<double>(32, 0.0), {}},
      {"chirp", {1, 0.1, 0.2}, padded({0.0}), {}},
      {"chirp", {0, 0.1, 0.2}, {}, {}},
      {"chirp", {3, 0.25, 0.25}, padded({0.0, 1.0, 1.2246467991473532e-16}), {}},
      {"chirp",
       {8, 0, 0.5},
       padded({0.0, 0.19509032201612825, 0.7071067811865475, 0.9807852804032304, 1.2246467991473532e-16,
               -0.9807852804032304, 0.7071067811865474, -0.19509032201612725}),
       {}},
      {"chirp", {4, 0, 0, kPi / 2}, padded({1.0, 1.0, 1.0, 1.0}), {}},
      // Five arguments: the amplitude comes second.
      {"chirp", {4, 0.5, 0, 0, kPi / 2}, padded({0.5, 0.5, 0.5, 0.5}), {}},
      {"chirp", {2, 1.5, 0, 0, kPi / 2}, padded({1.5, 1.5}),
       {"chirp has a higher amplitude than 1.0, waveform amplitude will be limited to 1.0"}},
      // Samples where another grouping of the phase terms differs in the last bit.
      {"chirp",
       {7, 0.85, 0.36, 0.13, 2.51},
       padded({0.501866280396826, -0.8491897718861925, 0.28171088180184534, 0.74064943379815, -0.3935890933576181,
               -0.8249116736883828, -0.16949006206382378}),
       {}},
      {"chirp",
       {7, 0.1, 0.45, 0.02, 0.73},
       padded({0.06668696350036979, -0.02210170489798067, -0.062118405900401234, 0.09292076257322687,
               0.04553641491116438, -0.05792434371460865, -0.09693115236445048}),
       {}},
      {"chirp",
       {6, 0.46, 0.38, 0.15, 1.88},
       padded({0.43818504936493385, -0.3884599424613779, -0.05034957807017191, 0.45746657159781173,
               -0.03621976698292721, -0.4518762863845923}),
       {}},
  });
}

// The arguments are length, position and beta, or length, amplitude, position, beta and an
// optional width that counts as 1 when absent. Sample k lies at t = (k - position) * width: width
// 0.5 in the second row puts sample 0 at t = -1, so it equals sample 1 of the first row.
TEST(WaveformChirp, RootRaisedCosine) {
  // Lengths 5, 6 and 7 come back unpadded, unlike those of chirp. Position 2.5 in six samples puts
  // the peak between samples 2 and 3, so that row reads the same in both directions.
  expectSamples({
      // The peak 1 - beta + 4 beta / pi is above 1.0 and stays so.
      {"rrc",
       {5, 2, 0.5},
       {0.04244131815783876, -0.10610329539459686, 1.1366197723675815, -0.10610329539459686, 0.04244131815783876},
       {}},
      // t = +-1 / (4 beta) at samples 1 and 3: the limit value.
      {"rrc",
       {5, 1.0, 2, 0.5, 0.5},
       {-0.10610329539459686, 0.5786324696325503, 1.1366197723675815, 0.5786324696325503, -0.10610329539459686},
       {}},
      // Beta 0 is sin(pi t) / (pi t).
      {"rrc",
       {5, 2, 0},
       {-3.8981718325193755e-17, 3.8981718325193755e-17, 1.0, 3.8981718325193755e-17, -3.8981718325193755e-17},
       {}},
      {"rrc",
       {6, 0.8, 2.5, 0.25, 1.5},
       {0.00794244480626846, 0.07528248822252195, 0.19028946345197073, 0.19028946345197073, 0.07528248822252195,
        0.00794244480626846},
       {}},
      {"rrc",
       {7, 0.69, -0.2, 0.18, 1.08},
       {0.6631831030625187, -0.14426141145619523, 0.07471505660215184, -0.03564835615510016, 0.011177810561925398,
        0.0015884443963052608, -0.005296229639462481},
       {}},
      {"rrc", {0, 0, 0.5}, {}, {}},
  });
}

// A position equal to the length passes quietly, 5.5 in a length of 5 does not, and a negative one
// gives no warning. The argument number in the text moves from 2 to 3 once an amplitude precedes
// the position.
TEST(WaveformChirp, RootRaisedCosineWarnsOfAPositionPastTheEnd) {
  struct Case {
    std::vector<Value> args;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {{5, 6, 0.5}, {"argument 2 (position) of rrc is larger than the waveform length"}},
      {{5, 1.0, 6, 0.5}, {"argument 3 (position) of rrc is larger than the waveform length"}},
      {{5, 1.0, 5.5, 0.5, 2.0}, {"argument 3 (position) of rrc is larger than the waveform length"}},
      {{5, 1.0, 5, 0.5}, {}},
      {{5, -3, 0.5}, {}},
  };
  for (const auto& c : cases) {
    // Warnings pile up in a generator and the whole list is compared, so rows can't share one.
    Generator g;
    const auto o = g.outcome("rrc", c.args);
    // A failed ASSERT leaves the whole test, which keeps the next line from dereferencing an empty
    // optional.
    ASSERT_TRUE(o.signal.has_value()) << o.failure.message;
    EXPECT_EQ(o.signal->data.size(), 5u);
    EXPECT_EQ(g.warnings, c.warnings) << describe("rrc", c.args);
  }
}

// A wrong count or a text in place of a number is a Plain failure with position 0; a negative
// length is Positioned and names argument 1.
TEST(WaveformChirp, RefusedCalls) {
  // The last three entries of a row initialise the nested Failure through brace elision, so their
  // order must stay kind, message, position.
  expectRefusals({
      {"chirp", {8, 0}, Failure::Plain, "function 'chirp' expects 3 or 4 arguments, 2 argument(s) given", 0},
      {"chirp", {8, 1, 0, 0, 0, 0}, Failure::Plain, "function 'chirp' expects 3 or 4 arguments, 6 argument(s) given",
       0},
      {"rrc", {5, 2}, Failure::Plain, "function 'rrc' expects 3 argument(s), 2 argument(s) given", 0},
      {"rrc", {5, 1, 2, 0.5, 1, 1}, Failure::Plain, "function 'rrc' expects 3 argument(s), 6 argument(s) given", 0},
      {"chirp", {-8, 0, 0.5}, Failure::Positioned, "argument 1 (length) of chirp must be positive", 1},
      {"chirp", {8, text("f"), 0.5}, Failure::Plain, "argument 2 (start frequency) of chirp must be a const", 0},
      {"chirp", {8, 0, 0.5, text("p")}, Failure::Plain, "argument 4 (initial phase) of chirp must be a const", 0},
      {"chirp", {8, 1.0, 0, text("f"), 0}, Failure::Plain, "argument 4 (stop frequency) of chirp must be a const", 0},
      {"chirp", {8, 1.0, 0, 0.5, text("p")}, Failure::Plain, "argument 5 (initial phase) of chirp must be a const", 0},
      {"rrc", {-5, 2, 0.5}, Failure::Positioned, "argument 1 (length) of rrc must be positive", 1},
      {"rrc", {5, text("c"), 0.5}, Failure::Plain, "argument 2 (position) of rrc must be a const", 0},
      {"rrc", {5, 1.0, 2, text("b")}, Failure::Plain, "argument 4 (beta) of rrc must be a const", 0},
      {"rrc", {5, 1.0, 2, 0.5, text("w")}, Failure::Plain, "argument 5 (width) of rrc must be a const", 0},
  });
}

// The call takes the number of frames, the start and end frame, then the marker bytes of both.
TEST(WaveformChirp, InterpolateLinear) {
  Generator g;
  const Signal one = g.generator.interpolateLinear(4, {0.0}, {1.0}, {0}, {1});
  EXPECT_EQ(one.channels, 1);
  EXPECT_EQ(one.length, 4u);
  EXPECT_EQ(one.data, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));  // no start point, the end exactly
  EXPECT_EQ(one.marker, (std::vector<std::uint8_t>{1, 1, 1, 1}));
  // In parentheses this is a count and a value, one channel with bits 1; the braces further down
  // list one entry per channel.
  EXPECT_EQ(one.markerBits, MarkerBitsPerChannel(1, 1));

  // ((end - start) * k) / n + start; the last step may miss the end value by a unit in the last place.
  EXPECT_EQ(g.generator.interpolateLinear(7, {0.83}, {-0.05}, {0}, {0}).data,
            (std::vector<double>{0.7042857142857142, 0.5785714285714285, 0.4528571428571428, 0.32714285714285707,
                                 0.2014285714285713, 0.07571428571428562, -0.050000000000000044}));

  // Two channels, interleaved; each sample carries both ends' marker bits of its channel.
  const Signal two = g.generator.interpolateLinear(3, {0.1, 1.0}, {0.7, -1.0}, {1, 0}, {0, 2});
  EXPECT_EQ(two.channels, 2);
  // The length counts frames, so two channels of length 3 hold 6 samples.
  EXPECT_EQ(two.length, 3u);
  EXPECT_EQ(two.data, (std::vector<double>{0.3, 0.33333333333333337, 0.5, -0.33333333333333326, 0.7,
                                           -1.0}));
  EXPECT_EQ(two.marker, (std::vector<std::uint8_t>{1, 2, 1, 2, 1, 2}));
  EXPECT_EQ(two.markerBits, (MarkerBitsPerChannel{1, 2}));

  // Without steps the channel count still comes from the end frames.
  const Signal none = g.generator.interpolateLinear(0, {0.0, 0.0}, {1.0, 1.0}, {3, 3}, {3, 3});
  EXPECT_TRUE(none.data.empty());
  EXPECT_EQ(none.length, 0u);
  EXPECT_EQ(none.channels, 2);
  EXPECT_EQ(none.markerBits, MarkerBitsPerChannel(2, 0));  // nothing appended, nothing or-ed in
}

}  // namespace
}  // namespace kavr
