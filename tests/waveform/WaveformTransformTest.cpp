// Transforms of one waveform (scale, cut, flip, circshift) and the recursive filter: frames,
// marker bytes and channels of the result, reserve-only and empty inputs, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "waveform/GeneratorFixture.hpp"

namespace kavr {
namespace {

using namespace testing_waves;

// Stores the named waveforms that the table rows refer to by text argument. checkResults and
// checkFailures take this function as a callback, while InputsStayAsTheyAre calls it directly.
// Changing one sample or marker here shifts the expected values of each row that names that
// waveform.
void inputs(Generator& g) {
  // Each sample is its index divided by ten and the odd indices are marked, so a cut shows which
  // frames it took and in what order: 2 to 4 gives 0.2, 0.3, 0.4 with markers 0, 1, 0.
  g.add("ten", wave({0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {1}));
  // The last list holds one entry per channel, the OR of that channel's marker bytes: here 1 | 0 |
  // 2 = 3.
  g.add("abc", wave({1.0, 2.0, 3.0}, {1, 0, 2}, {3}));
  g.add("abcd", wave({0.1, 0.2, 0.3, 0.4}, {1, 0, 0, 2}, {3}));
  // Samples and marker bytes are interleaved by channel: the first channel holds 0.1, 0.2, 0.3
  // with bytes 1, 0, 1, the second the negated samples with bytes 2, 0, 0. A flip must move whole
  // frames and so begin 0.3, -0.3; reversing single samples would begin -0.3, 0.3.
  g.add("st", wave({0.1, -0.1, 0.2, -0.2, 0.3, -0.3}, {1, 2, 0, 0, 1, 0}, {1, 2}));  // three frames
  g.add("sc", wave({0.5, -0.8}));
  g.add("half", wave({0.5}));
  // Reserve-only with six frames: scale, cut, flip and circshift must hand back a reservation, not
  // samples.
  g.add("ph6", reserved(6, {1}));
  g.add("empty", wave({}));
  // Differs from "empty", which still counts as one channel: the filter accepts "empty" as its
  // input but refuses this one.
  g.add("nochan", noChannels());
  g.add("one", wave({1.0}));
  // As a[0] this divides the output, so 0.1 becomes 0.05.
  g.add("two", wave({2.0}));
  g.add("avg", wave({0.5, 0.5}));
  // As a, the -0.5 feeds back half of the previous output: y[n] = x[n] + 0.5 * y[n-1], which turns
  // "pulse" into 1.0, 0.5, 0.25.
  g.add("fb", wave({1.0, -0.5}));
  g.add("pulse", wave({1.0, 0.0, 0.0}));
  g.add("za", wave({0.0, 1.0}));
  // Negative zero compares equal to zero, so it must be refused as a[0] just like the 0.0 of "za".
  g.add("nza", wave({-0.0}));
}

const std::string kOver = "scale" + kAmplitudeWarning;

// Each row gives the function, its arguments, the expected signal and the expected warnings. Cut
// bounds are inclusive and lose their fraction, so 3.7 to 5.2 takes frames 3 to 5, and a first
// bound above the second reverses the frames. Circshift rotates left by the count modulo the
// frames: 5 on four frames acts as 1, and so does 2147483647 on three.
TEST(WaveformTransform, Results) {
  checkResults(
      {
          {"scale", {text("sc"), 2.0}, wave({1.0, -1.6}), {kOver}},
          {"scale", {text("half"), 2.0}, wave({1.0}), {}},
          {"scale", {text("abcd"), -1}, wave({-0.1, -0.2, -0.3, -0.4}, {1, 0, 0, 2}, {3}), {}},
          {"scale", {text("st"), 0.5}, wave({0.05, -0.05, 0.1, -0.1, 0.15, -0.15}, {1, 2, 0, 0, 1, 0}, {1, 2}), {}},
          {"scale", {text("ph6"), 3.0}, reserved(6, {1}), {}},
          {"scale", {text("empty"), 3.0}, wave({}), {}},

          {"cut", {text("ten"), 2, 4}, wave({0.2, 0.3, 0.4}, {0, 1, 0}, {1}), {}},
          {"cut", {text("ten"), 4, 2}, wave({0.4, 0.3, 0.2}, {0, 1, 0}, {1}), {}},
          {"cut", {text("ten"), 0, 9}, wave({0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {1}), {}},
          {"cut", {text("ten"), 3.7, 5.2}, wave({0.3, 0.4, 0.5}, {1, 0, 1}, {1}), {}},
          // Equal bounds give the empty waveform without channels, not one frame.
          {"cut", {text("ten"), 3, 3}, noChannels(), {}},
          {"cut", {text("ph6"), 3, 3}, noChannels(true), {}},
          {"cut", {text("ph6"), 1, 4}, reserved(4, {1}), {}},
          {"cut", {text("ph6"), 4, 1}, reserved(4, {1}), {}},
          {"cut", {text("st"), 1, 2}, wave({0.2, -0.2, 0.3, -0.3}, {0, 0, 1, 0}, {1, 2}), {}},
          {"cut", {text("st"), 2, 0}, wave({0.3, -0.3, 0.2, -0.2, 0.1, -0.1}, {1, 0, 0, 0, 1, 2}, {1, 2}), {}},

          {"flip", {text("abc")}, wave({3.0, 2.0, 1.0}, {2, 0, 1}, {3}), {}},
          {"flip", {text("st")}, wave({0.3, -0.3, 0.2, -0.2, 0.1, -0.1}, {1, 0, 0, 0, 1, 2}, {1, 2}), {}},
          {"flip", {text("half")}, wave({0.5}), {}},
          {"flip", {text("ph6")}, reserved(6, {1}), {}},
          {"flip", {text("empty")}, wave({}), {}},
          {"flip", {text("nochan")}, noChannels(), {}},

          {"circshift", {text("abcd"), 1}, wave({0.2, 0.3, 0.4, 0.1}, {0, 0, 2, 1}, {3}), {}},
          {"circshift", {text("abcd"), 3}, wave({0.4, 0.1, 0.2, 0.3}, {2, 1, 0, 0}, {3}), {}},
          {"circshift", {text("abcd"), 0}, wave({0.1, 0.2, 0.3, 0.4}, {1, 0, 0, 2}, {3}), {}},
          {"circshift", {text("abcd"), 4}, wave({0.1, 0.2, 0.3, 0.4}, {1, 0, 0, 2}, {3}), {}},
          {"circshift", {text("abcd"), 5}, wave({0.2, 0.3, 0.4, 0.1}, {0, 0, 2, 1}, {3}), {}},
          {"circshift", {text("st"), 1}, wave({0.2, -0.2, 0.3, -0.3, 0.1, -0.1}, {0, 0, 1, 0, 1, 2}, {1, 2}), {}},
          // The largest count: its product with the channel count does not fit 32 bits.
          {"circshift", {text("st"), 2147483647}, wave({0.2, -0.2, 0.3, -0.3, 0.1, -0.1}, {0, 0, 1, 0, 1, 2}, {1, 2}),
           {}},
          {"circshift", {text("ph6"), 2}, reserved(6, {1}), {}},
          // Nothing to rotate.
          {"circshift", {text("empty"), 1}, wave({}), {}},
          {"circshift", {text("nochan"), 2}, noChannels(), {}},

          // Outputs carry no marker bytes, whatever the input's.
          {"filter", {text("one"), text("one"), text("abcd")}, wave({0.1, 0.2, 0.3, 0.4}), {}},
          {"filter", {text("avg"), text("one"), text("abcd")}, wave({0.05, 0.15, 0.25, 0.35}), {}},
          {"filter", {text("one"), text("fb"), text("pulse")}, wave({1.0, 0.5, 0.25}), {}},
          {"filter", {text("one"), text("two"), text("abcd")}, wave({0.05, 0.1, 0.15, 0.2}), {}},
          {"filter", {text("avg"), text("fb"), text("pulse")}, wave({0.5, 0.75, 0.375}), {}},
          // Coefficients are the stored samples whatever the channel count.
          {"filter", {text("st"), text("one"), text("pulse")}, wave({0.1, -0.1, 0.2}), {}},
          {"filter", {text("one"), text("one"), text("empty")}, wave({}), {}},
          {"filter", {text("one"), text("one"), text("ph6")}, wave(V(6, 0.0)), {}},
          {"filter", {text("one"), text("one"), text("half"), text("not read")}, wave({0.5}), {}},
      },
      inputs);
}

TEST(WaveformTransform, InputsStayAsTheyAre) {
  Generator g;
  inputs(g);
  // A copy taken before the calls, so a transform that wrote into the stored signal would show up
  // in the comparison below.
  const Signal before = g.stored("st");
  g.run("flip", {text("st")});
  g.run("cut", {text("st"), 2, 0});
  g.run("circshift", {text("st"), 1});
  g.run("scale", {text("st"), 2.0});
  EXPECT_EQ(g.stored("st"), before);

  // Except that the filter materialises a reserve-only input in place, keeping its mark.
  g.run("filter", {text("one"), text("one"), text("ph6")});
  // The mark stays although the signal now holds samples, so reserveOnly alone does not mean that
  // data is empty.
  EXPECT_TRUE(g.stored("ph6").reserveOnly);
  EXPECT_EQ(g.stored("ph6").data, V(6, 0.0));
  // The marker bytes are filled with zeros, even though the reservation was declared with marker
  // bit 1.
  EXPECT_EQ(g.stored("ph6").marker, M(6, 0));
}


// The marker bits of a scaled one-channel waveform come from its marker bytes, wherever the one
// marked sample lies: in the first eight bytes, past them, or in the tail after the last eight.
TEST(WaveformTransform, ScaleFindsAMarkerAnywhere) {
  struct Case {
    std::size_t length;
    std::size_t at;  // the marked sample; `length` for none
    // Also the expected marker bits of the result, since at most one sample is marked.
    std::uint8_t byte;
  };
  // 3 is all tail; 8 is one full block, marked at either end; 9 and 17 mark the single tail byte
  // after one and two blocks; 16 and 23 mark the first block's successor; the last case has no
  // marker.
  const Case cases[] = {
      {3, 2, 2}, {8, 0, 1}, {8, 7, 2}, {9, 8, 3}, {16, 9, 1}, {17, 16, 2}, {23, 15, 1}, {23, 23, 0},
  };
  for (const Case& c : cases) {
    Generator g;
    M markers(c.length, 0);
    // The unmarked case has at equal to length, which would index past the end.
    if (c.at < c.length) markers[c.at] = c.byte;
    g.add("w", wave(V(c.length, 0.25), markers, {0}));  // the recorded bits left out on purpose
    // Expects c.byte although 0 was recorded: a scale that copied the recorded bits would pass
    // only the unmarked case.
    EXPECT_EQ(g.run("scale", {text("w"), 2.0}), wave(V(c.length, 0.5), markers, {c.byte}))
        << "length " << c.length << ", marker at " << c.at;
  }
}
// The products are taken several samples a step with a scalar tail: one beyond full scale warns
// wherever it lies, and every product is the one a sample at a time gives.
TEST(WaveformTransform, ScaleChecksEveryProductWhereverItLies) {
  struct Case {
    const char* what;
    // The other samples are 0.25, so with these factors their products stay within 0.75 in
    // magnitude and only the chosen sample can cause a warning.
    double sample, factor, product;
    bool warns;
  };
  // The limit itself does not warn, and neither does a NaN, which compares false with any bound.
  // The rounded product is written 0.1 * 3.0 because in doubles that is not equal to 0.3.
  const Case cases[] = {
      {"over", 0.6, 2.0, 1.2, true},
      {"under", 0.6, -2.0, -1.2, true},
      {"exactly full scale", 0.5, -2.0, -1.0, false},
      {"rounded", 0.1, 3.0, 0.1 * 3.0, false},
      {"not a number", std::nan(""), 2.0, std::nan(""), false},
  };
  // Lengths on and just beside multiples of four and eight, with the odd sample at each index in
  // turn, put it in full steps as well as in the tail: 64 placements times five cases.
  for (const std::size_t length : {3u, 4u, 5u, 8u, 11u, 16u, 17u}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", length " + std::to_string(length) + ", at " + std::to_string(at));
        // A fresh generator per run, so the warnings compared below come from this one call.
        Generator g;
        V samples(length, 0.25);
        samples[at] = c.sample;
        g.add("w", wave(samples));
        const Signal scaled = g.run("scale", {text("w"), c.factor});
        // Stops here on a wrong size, since the loop below indexes up to length.
        ASSERT_EQ(scaled.data.size(), length);
        for (std::size_t k = 0; k < length; ++k) {
          // The neighbours are checked too, so a value that spills into another sample of the same
          // step is caught. NaN needs its own branch because it never equals itself.
          if (k != at)
            EXPECT_EQ(scaled.data[k], 0.25 * c.factor) << k;
          else if (std::isnan(c.product))
            EXPECT_TRUE(std::isnan(scaled.data[k]));
          else
            EXPECT_EQ(scaled.data[k], c.product);
        }
        // Exactly one warning when the product is beyond full scale, and an empty list otherwise.
        EXPECT_EQ(g.warnings, c.warns ? std::vector<std::string>{kOver} : std::vector<std::string>{});
      }
    }
  }
}

// Calls reverse directly, without the registry. Frames swap ends with their marker bytes, the
// order inside a frame stays, and the argument must be unchanged afterwards.
TEST(WaveformTransform, ReverseOfASignal) {
  Generator g;
  Signal three = wave({0.1, -0.1, 0.2, -0.2, 0.3, -0.3}, {1, 2, 0, 0, 1, 0}, {1, 2});
  const Signal copy = three;
  EXPECT_EQ(g.generator.reverse(three), wave({0.3, -0.3, 0.2, -0.2, 0.1, -0.1}, {1, 0, 0, 0, 1, 2}, {1, 2}));
  EXPECT_EQ(three, copy);
  // Without channels there is no frame size to step by; the result must again have no channels.
  Signal none = noChannels();
  EXPECT_EQ(g.generator.reverse(none), noChannels());
}

// The rows also fix the order of the checks: cut with 10 and 10 on ten frames blames argument 2,
// not 3. The last valid index is 9, and a waveform with no frames refuses even 0.
TEST(WaveformTransform, Failures) {
  const auto plain = [](std::string text) { return Failure{Failure::Plain, std::move(text), 0}; };
  // Kind and position are independent: an unknown waveform reports its argument number counted
  // from 1, while the filter's checks on sample content and channels are Positioned with position
  // 0.
  const auto at = [](std::string text, std::size_t position) {
    return Failure{Failure::Positioned, std::move(text), position};
  };
  checkFailures(
      {
          {"scale", {text("sc")}, plain("function 'scale' expects 2 argument(s), 1 argument(s) given")},
          {"scale", {text("sc"), 1, 2}, plain("function 'scale' expects 2 argument(s), 3 argument(s) given")},
          {"scale", {text("sc"), text("f")}, plain("argument 2 (factor) of scale must be a const")},
          {"scale", {1.0, 2.0}, plain("argument 1 (wave) of scale must be a string")},
          {"scale", {text("nosuch"), 1.0}, at("tried to 'scale' the unknown waveform 'nosuch'", 1)},

          {"cut", {text("ten"), 1}, plain("function 'cut' expects 3 argument(s), 2 argument(s) given")},
          {"cut", {text("ten"), 10, 2}, at("argument 2 (from) of cut is greater than the waveform length", 2)},
          {"cut", {text("ten"), 2, 10}, at("argument 3 (to) of cut is greater than the waveform length", 3)},
          {"cut", {text("ten"), 10, 10}, at("argument 2 (from) of cut is greater than the waveform length", 2)},
          {"cut", {text("ten"), -1, 2}, at("argument 2 (from) of cut must be positive", 2)},
          {"cut", {text("ten"), 2, text("t")}, plain("argument 3 (to) of cut must be a const")},
          {"cut", {text("ph6"), 6, 0}, at("argument 2 (from) of cut is greater than the waveform length", 2)},
          {"cut", {text("nochan"), 0, 0}, at("argument 2 (from) of cut is greater than the waveform length", 2)},
          {"cut", {2, 0, 0}, plain("argument 1 (wave) of cut must be a string")},

          {"flip", {}, plain("function 'flip' expects 1 argument(s), 0 argument(s) given")},
          {"flip", {text("abc"), text("abc")}, plain("function 'flip' expects 1 argument(s), 2 argument(s) given")},
          {"flip", {3.0}, plain("argument 1 (waveform) of flip must be a string")},
          {"flip", {text("nosuch")}, at("tried to 'flip' the unknown waveform 'nosuch'", 1)},

          {"circshift", {text("abcd")}, plain("function 'circshift' expects 2 argument(s), 1 argument(s) given")},
          {"circshift", {text("abcd"), -1}, at("argument 2 (n) of circshift must be positive", 2)},
          {"circshift", {text("abcd"), text("n")}, plain("argument 2 (n) of circshift must be a const")},

          {"filter", {text("one"), text("one")}, plain("function 'filter' expects 3 argument(s), 2 argument(s) given")},
          {"filter", {1.0, text("one"), text("abcd")}, plain("argument 1 (b) of filter must be a string")},
          {"filter", {text("one"), text("nosuch"), text("abcd")},
           at("tried to 'filter' the unknown waveform 'nosuch'", 2)},
          {"filter", {text("one"), text("one"), text("nosuch")},
           at("tried to 'filter' the unknown waveform 'nosuch'", 3)},
          {"filter", {text("one"), text("za"), text("abcd")}, at("first element of wave a can't be zero", 0)},
          {"filter", {text("one"), text("nza"), text("abcd")}, at("first element of wave a can't be zero", 0)},
          {"filter", {text("one"), text("empty"), text("abcd")}, at("wave a needs at least one sample", 0)},
          {"filter", {text("empty"), text("one"), text("abcd")}, at("wave b needs at least one sample", 0)},
          {"filter", {text("one"), text("one"), text("st")},
           at("the filter function just supports one channel waveforms", 0)},
          {"filter", {text("one"), text("one"), text("nochan")},
           at("the filter function just supports one channel waveforms", 0)},
          // The tests run in order: a's before b's before x's.
          {"filter", {text("empty"), text("empty"), text("st")}, at("wave a needs at least one sample", 0)},
          {"filter", {text("empty"), text("za"), text("st")}, at("first element of wave a can't be zero", 0)},
          {"filter", {text("empty"), text("one"), text("st")}, at("wave b needs at least one sample", 0)},
      },
      inputs);
}

}  // namespace
}  // namespace kavr
