// Play sizing: the length every played waveform is padded to and the segments of plays too
// large for their share of the cache, with the device constants of the dravona type (waveform
// memory 131072 bytes, granularity 8, minimum length 16, 16-bit samples).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prefetch/PrefetchFixture.hpp"
#include "support/Exception.hpp"

namespace kavr {
namespace {

using test::NodePtr;
using test::Pass;
using test::PlayArgs;

TEST(PlaySizing, SegmentsAndPaddedLengths) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    std::size_t samples;
    int playLength;      // 0: the whole waveform
    bool besideAnother;  // in one body of an if-else: two parallel branches
    int segments;
    std::size_t length;  // of the waveform afterwards
  };
  const Case cases[] = {
      {"160000 bytes over a share of 131072", 2, 40000, 0, false, 3, 40000},
      {"the same with two parallel branches", 2, 40000, 0, true, 5, 40000},
      {"an explicit length is judged by samples, not bytes", 1, 100000, 70000, false, 1, 100000},
      {"an explicit length over the share", 1, 150000, 140000, false, 3, 150000},
      {"an explicit length counts every channel", 2, 80000, 70000, false, 3, 80000},
      {"a waveform that fits", 1, 65536, 0, false, 1, 65536},
      {"an empty waveform", 1, 0, 0, false, 1, 0},
      {"padded to the granularity", 1, 100, 0, false, 1, 104},
      {"padded to the minimum length", 1, 10, 0, false, 1, 16},
      {"already playable", 2, 64, 0, false, 1, 64},
  };
  for (const auto& c : cases) {
    Pass p(AwgDeviceType::dravona);
    p.wave("w", c.samples, c.channels);
    PlayArgs args;
    args.length = c.playLength;
    auto play = p.play("w", args);
    if (c.besideAnother) {
      auto b = p.branch();
      Pass::bodies(b, {{play}, {p.zero()}});
      p.program({b});
    } else {
      p.program({play});
    }
    auto pass = p.make();
    pass.preparePlays();
    const auto& playState = pass.state(play);
    EXPECT_EQ(playState.segments, c.segments) << c.name;
    EXPECT_EQ(playState.directAddressReg.isValid(), c.segments > 1) << c.name;
    ASSERT_TRUE(play->load.lock()) << c.name;
    EXPECT_EQ(pass.state(play->load.lock()).segments, c.segments) << c.name;
    EXPECT_EQ(p.table->getWaveformByName("w")->signal.length, c.length) << c.name;
    EXPECT_EQ(p.table->getWaveformByName("w")->signal.samples().size(), c.length * c.channels) << c.name;
  }
}

TEST(PlaySizing, RecordMinimumAboveTheDevicesAndSharedWaveforms) {
  Pass p(AwgDeviceType::dravona);
  p.wave("w", 20);
  p.wave("v", 10);
  auto first = p.play("v"), second = p.play("v"), dummy = p.zero();
  p.program({p.play("w"), first, dummy, second});
  auto pass = p.make();
  p.table->getWaveformByName("w")->minLengthSamples = 100;  // as a waveform given a wave index has
  pass.preparePlays();
  EXPECT_EQ(p.table->getWaveformByName("w")->signal.length, 100u);  // not a multiple of 8
  EXPECT_EQ(p.table->getWaveformByName("v")->signal.length, 16u);   // once, by the first play
  EXPECT_EQ(pass.state(dummy).segments, 1);
}

// A play whose waveform the table does not hold stops the preparation with a message instead
// of reading a missing record.
TEST(PlaySizing, PlayOfAnUnknownWaveform) {
  Pass p(AwgDeviceType::dravona);
  p.wave("w", 64);
  auto play = p.play("w");
  play->wavesPerDev[0] = "gone";
  p.program({play});
  auto pass = p.make();
  try {
    pass.preparePlays();
    FAIL();
  } catch (const QZAWGCompilerException& e) {
    EXPECT_STREQ(e.what(), "prefetch Error: no waveform with the name 'gone' found");
  }
}

}  // namespace
}  // namespace kavr
