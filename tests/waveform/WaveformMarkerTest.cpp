// Marker-only, random, literal and placeholder waveforms: samples, marker bytes, marker bits and
// warnings per call; the random sequences from their seeds; cancellation; argument refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/CancelCallback.hpp"
#include "values/Resources.hpp"
#include "waveform/GeneratorFixture.hpp"

namespace kavr {
namespace {

using namespace testing_waves;

// Cycles through 0, 0.25, 0.5, 0.75 and 1.0, so index 6 gives 0.25 and no value exceeds full
// scale.
std::vector<Value> numbers(std::size_t count) {
  std::vector<Value> args;
  for (std::size_t i = 0; i < count; ++i) args.emplace_back(0.25 * static_cast<double>(i % 5));
  return args;
}

// The samples expected from the arguments above. Both loops must keep the same formula, or the
// long vect rows compare unrelated data.
std::vector<double> numberSamples(std::size_t count) {
  std::vector<double> samples;
  for (std::size_t i = 0; i < count; ++i) samples.push_back(0.25 * static_cast<double>(i % 5));
  return samples;
}

// The first two draws of "rand" with mean 0 and deviation 1. Other rows derive from them as (draw
// * deviation + mean) * amplitude: with deviation 0, mean 0.1 and amplitude 0.5, each sample is
// 0.05 whatever is drawn.
constexpr double kRand0 = -1.2397359036589184;
constexpr double kRand1 = -0.4074717867378767;

// Too large a marker value keeps only its two low bits, so 5 becomes 1, 4 becomes 0 and 6 becomes
// 2, even though the warning speaks of a cap. The placeholder's marker arguments are flags: a
// nonzero first one sets bit 1 and a nonzero second one sets bit 2, so 5 and -3 count the same as
// 1. At length zero, marker still reports the bits of its value, while lfsrGaloisMarker reports
// none.
TEST(WaveformMarker, Results) {
  // The shift-register rows can be followed by hand: emit the marker value when the lowest bit of
  // the state is set, shift right, and xor with the polynomial if that bit was 1. From 1 with 184
  // the states are 1, 184, 92, 46, 23, 179, 225, 200, whose low bits are 1, 0, 0, 0, 1, 1, 1, 0.
  // Starting from 2 gives 2, 1, 184 and so 0, 1, 0.
  checkResults(
      {
          {"marker", {8, 2}, wave(V(8, 0.0), M(8, 2), {2}), {}},
          {"marker", {4, 5}, wave(V(4, 0.0), M(4, 1), {1}),
           {"marker value 5 is larger than the maximum possible value 3, will be capped to 1"}},
          {"marker", {4, 4}, wave(V(4, 0.0), M(4, 0), {0}),
           {"marker value 4 is larger than the maximum possible value 3, will be capped to 0"}},
          {"marker", {0, 1}, wave({}, {}, {1}), {}},
          {"marker", {2.9, 3.0}, wave(V(2, 0.0), M(2, 3), {3}), {}},
          {"mask", {3, 6}, wave(V(3, 0.0), M(3, 2), {2}),
           {"mask value 6 is larger than the maximum possible value 3, will be capped to 2"}},

          {"lfsrGaloisMarker", {8, 1, 184, 1}, wave(V(8, 0.0), {1, 0, 0, 0, 1, 1, 1, 0}, {1}), {}},
          {"lfsrGaloisMarker", {8, 2, 184, 1}, wave(V(8, 0.0), {2, 0, 0, 0, 2, 2, 2, 0}, {2}), {}},
          {"lfsrGaloisMarker", {3, 1, 184, 2}, wave(V(3, 0.0), {0, 1, 0}, {1}), {}},
          {"lfsrGaloisMarker", {0, 1, 184, 1}, wave({}, {}, {0}), {}},

          {"vect", {0.5, -0.5, 1.5}, wave({0.5, -0.5, 1.5}), {}},
          {"vect", {1, 2}, wave({1.0, 2.0}), {}},
          {"vect", {}, wave({}), {}},
          {"vect", numbers(101), wave(numberSamples(101)),
           {"using vect with more that 100 arguments is discouraged, use CSV files to define your waveforms "
            "instead"}},
          {"vect", numbers(100), wave(numberSamples(100)), {}},

          {"placeholder", {64}, reserved(64, {0}), {}},
          {"placeholder", {64, 1}, reserved(64, {1}), {}},
          {"placeholder", {64, 1, 1}, reserved(64, {3}), {}},
          {"placeholder", {64, 0, 5}, reserved(64, {2}), {}},
          {"placeholder", {0, -3}, reserved(0, {1}), {}},

          // A fresh engine per call: equal arguments give equal samples every time.
          {"rand", {1, 0.0, 1.0}, wave({kRand0}), {}},
          {"rand", {2, 0.0, 1.0}, wave({kRand0, kRand1}), {}},
          {"rand", {2, 0.5, 0.0, 1.0}, wave({kRand0 * 0.5, kRand1 * 0.5}), {}},
          {"rand", {2, 0.0, 2.0}, wave({kRand0 * 2.0, kRand1 * 2.0}), {}},
          {"rand", {3, 0.5, 0.1, 0.0}, wave({0.05, 0.05, 0.05}), {}},
          {"rand", {1, -1.5, 0.0, 1.0}, wave({kRand0 * -1.5}), {"rand" + kAmplitudeWarning}},
          {"rand", {0, 0.0, 1.0}, wave({}), {}},
      },
      noWaves);
}

// A wrong argument count or type gives an exception without a position, while a negative or
// overflowing number gives one that points at the argument. The exact wording is part of the
// check, including messages that lack the function's name, such as the one for the marker bit.
TEST(WaveformMarker, Failures) {
  // The trailing 0 only fills the field; this kind of failure has no position.
  const auto plain = [](std::string text) { return Failure{Failure::Plain, std::move(text), 0}; };
  const auto at = [](std::string text, std::size_t position) {
    return Failure{Failure::Positioned, std::move(text), position};
  };
  // Rows with two bad arguments fix the order of reading: marker with -1 and a string complains
  // about argument 1. For rand the count decides the roles: with three arguments the second is the
  // mean, with four it is the amplitude and the mean moves to third place. The count message names
  // 3 even though four arguments are accepted as well.
  checkFailures(
      {
          {"marker", {1, 2, 3}, plain("function 'marker' expects 2 argument(s), 3 argument(s) given")},
          {"marker", {1}, plain("function 'marker' expects 2 argument(s), 1 argument(s) given")},
          {"mask", {}, plain("function 'mask' expects 2 argument(s), 0 argument(s) given")},
          {"marker", {std::string("x"), 1}, plain("argument 1 (samples) of marker must be a const")},
          {"marker", {4, -1}, at("argument 2 (markerValue) of marker must be positive", 2)},
          {"marker", {-1, std::string("x")}, at("argument 1 (samples) of marker must be positive", 1)},
          {"mask", {-1, 1}, at("argument 1 (length) of mask must be positive", 1)},
          {"mask", {1, std::string("x")}, plain("argument 2 (mask) of mask must be a const")},
          {"marker", {5e9, 1}, at("argument 1 (samples) of marker out of range, positive overflow", 1)},

          {"rand", {1, 2}, plain("function 'rand' expects 3 argument(s), 2 argument(s) given")},
          {"rand", {1, 2, 3, 4, 5}, plain("function 'rand' expects 3 argument(s), 5 argument(s) given")},
          {"rand", {-1, 0.0, 1.0}, at("argument 1 (length) of rand must be positive", 1)},
          {"rand", {1, 0.0, std::string("s")}, plain("argument 3 (standard deviation) of rand must be a const")},
          {"rand", {1, std::string("m"), 1.0}, plain("argument 2 (mean) of rand must be a const")},
          {"rand", {1, std::string("a"), 0.0, 1.0}, plain("argument 2 (amplitude) of rand must be a const")},
          {"rand", {1, 0.5, std::string("m"), 1.0}, plain("argument 3 (mean) of rand must be a const")},
          {"rand", {1, 0.5, 0.0, std::string("s")}, plain("argument 4 (standard deviation) of rand must be a const")},
          {"randomGauss", {1}, plain("function 'randomGauss' expects 3 argument(s), 1 argument(s) given")},
          {"randomGauss", {1, 0.5, std::string("m"), 1.0}, plain("argument 3 (mean) of randomGauss must be a const")},
          {"randomUniform", {}, plain("function 'randomUniform' expects 1 argument(s), 0 argument(s) given")},
          {"randomUniform", {1, 2, 3}, plain("function 'randomUniform' expects 1 argument(s), 3 argument(s) given")},
          {"randomUniform", {1, std::string("a")}, plain("argument 2 (amplitude) of randomUniform must be a const")},
          {"randomUniform", {-4}, at("argument 1 (length) of randomUniform must be positive", 1)},

          {"lfsrGaloisMarker", {8, 1, 184},
           plain("function 'lfsrGaloisMarker' expects 4 argument(s), 3 argument(s) given")},
          {"lfsrGaloisMarker", {8, 3, 184, 1}, plain("2 (markerBit) value 3 must be 1 or 2")},
          {"lfsrGaloisMarker", {8, 0, 184, 1}, plain("2 (markerBit) value 0 must be 1 or 2")},
          // The marker bit is checked before the later arguments are read.
          {"lfsrGaloisMarker", {8, 3, std::string("p"), 0}, plain("2 (markerBit) value 3 must be 1 or 2")},
          {"lfsrGaloisMarker", {8, 1, 184, 0}, plain("argument 4 (initial), LFSR initial value, can't be 0")},
          {"lfsrGaloisMarker", {8, 1, -184, 1}, at("argument 3 (polynomial) of lfsrGaloisMarker must be positive", 3)},
          {"lfsrGaloisMarker", {8, 1, 184, std::string("i")},
           plain("argument 4 (initial) of lfsrGaloisMarker must be a const")},

          {"vect", {0.1, 0.2, std::string("x")}, plain("argument 3 (amplitude) of vect must be a const")},
          // Past one digit the position is still joined to its role whole.
          {"vect", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::string("x")},
           plain("argument 12 (amplitude) of vect must be a const")},

          {"placeholder", {}, plain("function 'placeholder' expects 1 to 3 argument(s), 0 argument(s) given")},
          {"placeholder", {1, 2, 3, 4}, plain("function 'placeholder' expects 1 to 3 argument(s), 4 argument(s) given")},
          {"placeholder", {-1}, at("argument 1 (samples) of placeholder must be positive", 1)},
          {"placeholder", {4, std::string("a")}, plain("argument 2 (marker0) of placeholder must be a const")},
          {"placeholder", {4, 0, std::string("b")}, plain("argument 3 (marker1) of placeholder must be a const")},
      },
      noWaves);
}

// The start state 1 lies on the one cycle of 255 nonzero states; zero is not on it, since shifting
// zero would stay at zero.
TEST(WaveformMarker, LfsrPatternOfTheEightBitPolynomialRepeatsEvery255Samples) {
  Generator g;
  // 600 samples hold two whole periods and part of a third.
  const Signal s = g.run("lfsrGaloisMarker", {600, 1, 184, 1});
  ASSERT_EQ(s.marker.size(), 600u);
  // Compares samples 0 to 344 with 255 to 599, where 345 is 600 - 255, so the second range ends
  // exactly at the last sample. This alone would also hold for a shorter period such as 51 or 85.
  // The count of ones below rules that out, because a pattern repeated 3, 5 or more times within
  // 255 samples would need a count divisible by that number, and 128 is not.
  EXPECT_TRUE(std::equal(s.marker.begin(), s.marker.begin() + 345, s.marker.begin() + 255));
  // A maximal-length sequence of 8 bits: 128 ones in each period.
  EXPECT_EQ(std::count(s.marker.begin(), s.marker.begin() + 255, 1), 128);
}

// The per-thread engine restarts at 5489 with each compilation; these are its first draws.
TEST(WaveformMarker, PerThreadEngineGivesTheFirstDrawsAfterTheSeed) {
  Generator g;
  // The engine is shared by the thread and moves on with every draw, so it is seeded again before
  // each call. Without that, the result would depend on the calls or tests that ran earlier.
  GlobalResources::random.seed(5489u);
  EXPECT_EQ(g.run("randomUniform", {1}), wave({0.573641909735604}));
  GlobalResources::random.seed(5489u);
  EXPECT_EQ(g.run("randomGauss", {1, 0.0, 1.0}), wave({0.7898459491169938}));
  GlobalResources::random.seed(5489u);
  // The deviation is applied first, then the mean, then the amplitude: 0.78985 * 2 + 0.25 is
  // 1.82969, and half of that is 0.91485. Scaling by the amplitude before adding the mean would
  // give 1.03985.
  EXPECT_EQ(g.run("randomGauss", {1, 0.5, 0.25, 2.0}), wave({(0.7898459491169938 * 2.0 + 0.25) * 0.5}));
  EXPECT_TRUE(g.warnings.empty());
}

// Unlike rand, which repeats its samples for equal arguments, randomGauss draws from the thread's
// engine, so two equal calls must differ.
TEST(WaveformMarker, RandomCallsContinueThePerThreadSequence) {
  Generator g;
  GlobalResources::random.seed(5489u);
  const Signal first = g.run("randomGauss", {1, 0.0, 1.0});
  const Signal second = g.run("randomGauss", {1, 0.0, 1.0});
  EXPECT_NE(first.data, second.data);

  // The value cached by the last sample of a call is dropped: the second call starts a new pair.
  GlobalResources::random.seed(5489u);
  // Normal values are produced in pairs. Here samples 0 and 1 come from the first pair and sample
  // 2 opens the second. The two single-sample calls must therefore match samples 0 and 2: the
  // unused half of the first pair is lost between calls, and sample 1 appears in neither.
  const Signal three = g.run("randomGauss", {3, 0.0, 1.0});
  ASSERT_EQ(three.data.size(), 3u);
  EXPECT_EQ(first, wave({three.data[0]}));
  EXPECT_EQ(second, wave({three.data[2]}));

  // A new compilation (the seed again) repeats the samples.
  GlobalResources::random.seed(5489u);
  EXPECT_EQ(g.run("randomGauss", {1, 0.0, 1.0}), first);
}

TEST(WaveformMarker, RandomUniformStaysWithinTheAmplitude) {
  Generator g;
  GlobalResources::random.seed(5489u);
  // A thousand draws make it practically certain that both outer parts of the range are reached,
  // and the fixed seed makes the outcome repeatable.
  const Signal s = g.run("randomUniform", {1000, 1.5});
  EXPECT_EQ(g.warnings, std::vector<std::string>{"randomUniform" + kAmplitudeWarning});
  ASSERT_EQ(s.length, 1000u);
  const auto [low, high] = std::minmax_element(s.data.begin(), s.data.end());
  EXPECT_GE(*low, -1.5);
  EXPECT_LE(*high, 1.5);
  EXPECT_LT(*low, -1.0);  // the whole span is used, not only [-1, 1]
  EXPECT_GT(*high, 1.0);
  // Random waveforms declare no marker bits, and the marker bytes that are present have to agree
  // with that.
  EXPECT_EQ(s.markerBits, MarkerBitsPerChannel{0});
  EXPECT_TRUE(std::all_of(s.marker.begin(), s.marker.end(), [](auto m) { return m == 0; }));

  // A negative amplitude mirrors the range: the same draws, negated.
  GlobalResources::random.seed(5489u);
  const Signal mirrored = g.run("randomUniform", {1000, -1.5});
  // Compared within a few units in the last place, not bit for bit, since scaling by -1.5 may
  // round differently from negating the result for 1.5.
  for (std::size_t i = 0; i < 1000; ++i) EXPECT_DOUBLE_EQ(mirrored.data[i], -s.data[i]);
}

// Answers true from the `cancelAt`-th query on.
struct CountingCancel : CancelCallback {
  explicit CountingCancel(int cancelAt) : cancelAt(cancelAt) {}
  // Counts before comparing, so a cancelAt of 1 answers true to the very first query. Once
  // reached, the answer stays true.
  bool isCancelled() const override { return ++queries >= cancelAt; }
  int cancelAt;
  // Mutable because the interface makes the query const.
  mutable int queries = 0;
};

// The callback is asked before samples 0, 65536, 131072 and so on. Cancelling at query n thus
// leaves (n - 1) * 65536 samples: query 3 ends at 131072. A full run of 200000 samples asks four
// times, so a cancelAt of 5 never takes effect. At exactly 65536 samples the loop is done before a
// second query is due.
TEST(WaveformMarker, CancellationEndsRandomWaveformsAtAMultipleOf65536) {
  // The length is what remains after cancelling, and queries is how often the callback must have
  // been asked, which also shows that asking stops after the first true.
  struct Case {
    std::string function;
    std::vector<Value> args;
    int cancelAt;
    std::size_t length;
    int queries;
  };
  const Case cases[] = {
      {"randomGauss", {200000, 0.0, 1.0}, 3, 131072, 3},
      {"randomGauss", {200000, 0.0, 1.0}, 2, 65536, 2},
      {"randomGauss", {200000, 0.0, 1.0}, 1, 0, 1},
      {"randomGauss", {200000, 0.0, 1.0}, 5, 200000, 4},
      {"randomUniform", {200000}, 4, 196608, 4},
      {"randomUniform", {65536}, 2, 65536, 1},
      {"rand", {1000, 0.0, 1.0}, 1, 1000, 0},  // its own engine, never cancelled
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.function, c.args) + " cancelled at query " + std::to_string(c.cancelAt));
    Generator g;
    // The test keeps its own pointer so that the count can be read after the run.
    auto cancel = std::make_shared<CountingCancel>(c.cancelAt);
    g.generator.cancelCallback = cancel;
    const Signal s = g.run(c.function, c.args);
    EXPECT_EQ(s.length, c.length);
    // A cancelled signal is cut short, not padded with zeros: the stored samples must agree with
    // the reported length.
    EXPECT_EQ(s.data.size(), c.length);
    EXPECT_EQ(cancel->queries, c.queries);
  }
}

}  // namespace
}  // namespace kavr
