// Packing of the play configuration word: the documented examples, field cuts and flag interplay.
#include <gtest/gtest.h>

#include <cstdint>

#include "ir/PlayConfig.hpp"

namespace kavr {
namespace {

// The default rate matters only when the record's own rate is negative; a default of -1 means that
// no rate is known.
struct EncodeCase {
  const char* what;
  PlayConfig config;
  std::int32_t defaultRate;
  std::uint32_t word;
};

PlayConfig make(std::uint32_t channelMask, std::int32_t rate) {
  PlayConfig c;
  c.channelMask = channelMask;
  c.rate = rate;
  return c;
}

// Edits a copy and returns it, so a case can change single fields inside the table's initializer.
template <typename F>
PlayConfig with(PlayConfig c, F f) {
  f(c);
  return c;
}

TEST(PlayConfigTest, EncodeCwvfGivesTheWordOfEachSetting) {
  // Mask 3 with rate -1 and default 3 gives 3 | (3 << 2) = 0xF. Rate 16 needs a fifth bit, so its
  // four-bit field becomes 0 instead of saturating at 15.
  const EncodeCase cases[] = {
      {"own rate 0", make(3, 0), 7, 0x3},
      {"default rate fills a negative rate", make(3, -1), 3, 0xF},
      {"no rate known sets the default-rate bit", make(3, -1), -1, 0x3 | 0x400000},
      {"hold plays one channel with sigouts only", with(make(3, -1), [](PlayConfig& c) { c.hold = true; }), -1,
       0x1 | (0x27c << 6) | 0x400000 | 0x800000},
      {"dummy without waveform", with(make(0, -1), [](PlayConfig& c) { c.dummy = true; }), -1,
       0x1 | 0x400000 | 0x800000},
      {"every field", with(make(1, 2),
                           [](PlayConfig& c) {
                             // The fields sit side by side. Mask 1 in four-channel mode also puts
                             // 1 in the two bits from 20, while the unfilled mask further down
                             // puts 3 there.
                             c.suppress = 5;
                             c.is4Channel = true;
                             c.markerBits = 0xA;
                             c.trigger = 1;
                             c.precompFlags = 2;
                           }),
       9, 0x1 | (2 << 2) | (5 << 6) | (1 << 20) | (0xAu << 24) | (1u << 28) | (2u << 30)},
      {"rate 16 is cut to 0, not 15", make(3, 16), -1, 0x3},
      {"rate -1 with default 0: no rate, no default bit", make(3, -1), 0, 0x3},
      {"hold ignores channel mask and suppress",
       with(make(3, 4),
            [](PlayConfig& c) {
              // Hold replaces both values: mask 3 becomes 1 and suppress 0x3fff becomes 0x27c. The
              // rate 4 still enters the word.
              c.hold = true;
              c.suppress = 0x3fff;
            }),
       -1, 0x1 | (4 << 2) | (0x27c << 6) | 0x800000},
      {"dummy keeps its suppress", with(make(3, 1),
                                        [](PlayConfig& c) {
                                          c.dummy = true;
                                          c.suppress = 0x11;
                                        }),
       -1, 0x1 | (1 << 2) | (0x11 << 6) | 0x800000},
      {"unfilled mask in four-channel mode", with(PlayConfig{}, [](PlayConfig& c) { c.is4Channel = true; }), 0,
       0x3 | 0x300000},
      {"markers and trigger cut to their widths",
       with(make(1, 0),
            [](PlayConfig& c) {
              // 0x1F loses its fifth bit and becomes 0xF; trigger 5, binary 101, keeps two bits
              // and becomes 1. Neither may spill into the neighbouring field.
              c.markerBits = 0x1F;
              c.trigger = 5;
            }),
       0, 0x1 | (0xFu << 24) | (1u << 28)},
      {"suppress wider than its field", with(make(2, 0), [](PlayConfig& c) { c.suppress = 0x7fff; }), 0,
       0x2 | (0x3fffu << 6)},
  };
  for (auto const& c : cases) {
    // Compared as unsigned because a precompensation value of 2 sets the top bit.
    EXPECT_EQ(static_cast<std::uint32_t>(c.config.encodeCwvf(c.defaultRate)), c.word) << c.what;
  }
}

TEST(PlayConfigTest, NowNeverEntersTheWord) {
  // With rate -1 these defaults reach three outcomes: the default-rate bit, a zero rate and a
  // filled rate.
  for (std::int32_t defaultRate : {-1, 0, 5}) {
    PlayConfig c = make(3, -1);
    c.suppress = 9;
    const auto before = c.encodeCwvf(defaultRate);
    c.now = true;
    EXPECT_EQ(c.encodeCwvf(defaultRate), before);
  }
}

TEST(PlayConfigTest, DefaultRecordIsUnfilled) {
  const PlayConfig c;
  EXPECT_EQ(c.channelMask, 0xFFFFFFFFu);
  // The rate starts at 0, not -1, so an untouched record counts as having its own rate and ignores
  // the default.
  EXPECT_EQ(c.rate, 0);
  EXPECT_EQ(c.suppress | c.markerBits | c.trigger | c.precompFlags, 0u);
  EXPECT_FALSE(c.is4Channel || c.now || c.hold || c.dummy);
}

TEST(PlayConfigTest, LayoutConstantsAreTheWordsFields) {
  struct FieldCase {
    std::int32_t shift;
    std::uint32_t mask;
    std::int32_t wantShift;
    std::uint32_t wantMask;
  };
  // Masks are given in place, already shifted: the rate's is 0xf << 2 = 0x3c. Together the nine
  // fields cover all 32 bits without overlap.
  const FieldCase fields[] = {
      {PlayConfig::channelsShift, PlayConfig::channelsMask, 0, 0x3},
      {PlayConfig::rateShift, PlayConfig::rateMask, 2, 0x3c},
      {PlayConfig::suppressShift, PlayConfig::suppressMask, 6, 0xfffc0},
      {PlayConfig::fourChannelShift, PlayConfig::fourChannelMask, 20, 0x300000},
      {PlayConfig::defaultRateShift, PlayConfig::defaultRateMask, 22, 0x400000},
      {PlayConfig::dummyShift, PlayConfig::dummyMask, 23, 0x800000},
      {PlayConfig::markerBitsShift, PlayConfig::markerBitsMask, 24, 0xf000000},
      {PlayConfig::triggerShift, PlayConfig::triggerMask, 28, 0x30000000},
      {PlayConfig::precompFlagShift, PlayConfig::precompFlagMask, 30, 0xc0000000},
  };
  for (auto const& f : fields) {
    EXPECT_EQ(f.shift, f.wantShift);
    EXPECT_EQ(f.mask, f.wantMask) << "shift " << f.wantShift;
  }
  // Unlike the masks this value is unshifted; encoding moves it up by 6.
  EXPECT_EQ(PlayConfig::holdSuppressExceptSigouts, 0x27cu);
}

}  // namespace
}  // namespace kavr
