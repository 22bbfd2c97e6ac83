// Which waveforms keep a fixed place in FIFO play: small ones and the first one played always,
// larger ones when their play sits in a loop or a branch or follows the play of a waveform that
// reloads, unless a long play lies in between.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "prefetch/PrefetchFixture.hpp"

namespace kavr {
namespace {

using test::NodePtr;
using test::Pass;
using test::PlayArgs;

constexpr std::size_t kBig = 4096;    // samples: 8192 bytes, the two FIFO lines exactly
constexpr std::size_t kSmall = 4064;  // 8128 bytes, just below them

struct Case {
  const char* name;
  // Builds the program on the pass's root; waveforms "a" to "e" exist, "s" is small.
  std::function<void(Pass&)> program;
  std::string fixed;  // the waveforms marked, in name order
};

std::string marked(const Pass& p) {
  std::string out;
  for (const char* n : {"a", "b", "c", "d", "e", "s"}) {
    const auto w = p.table->getWaveformByName(std::string(n));
    if (w && w->fixedAllocation) out += n;
  }
  return out;
}

TEST(DetermineFixedWaves, MarksByPlacePlayAndSize) {
  const std::vector<Case> cases = {
      {"first play only", [](Pass& p) { p.program({p.play("a"), p.play("b")}); }, "a"},
      {"small wherever it is played",
       [](Pass& p) { p.program({p.play("a"), p.play("b"), p.play("s"), p.play("c")}); }, "acs"},
      {"after a play of a reloading waveform",
       [](Pass& p) { p.program({p.play("a"), p.play("b"), p.play("c")}); }, "ac"},
      {"a marked waveform's play does not decide: the walk goes on to the root",
       [](Pass& p) { p.program({p.play("a"), p.play("s"), p.play("b")}); }, "as"},
      {"inside a loop",
       [](Pass& p) {
         auto l = p.loop();
         p.program({l});
         Pass::body(l, {p.play("a"), p.play("b")});
       },
       "ab"},
      {"inside the bodies of a branch and after it",
       [](Pass& p) {
         auto br = p.branch();
         p.program({br, p.play("c")});
         Pass::bodies(br, {{p.play("a")}, {p.play("b")}});
       },
       "abc"},
      {"a long play in between leaves time to stream",
       [](Pass& p) {
         PlayArgs longPlay;
         longPlay.length = 40000;  // 80000 bytes: more than 16 lines
         p.program({p.play("a"), p.play("b"), p.play("c", longPlay), p.play("d")});
       },
       "ac"},
      {"a play within the limit does not",
       [](Pass& p) {
         PlayArgs shorter;
         shorter.length = 32768;  // 65536 bytes: 16 lines exactly
         p.program({p.play("a"), p.play("b"), p.play("c", shorter), p.play("d")});
       },
       "acd"},
      {"the long play stops the walk before a loop too",
       [](Pass& p) {
         PlayArgs longPlay;
         longPlay.length = 40000;
         auto l = p.loop();
         p.program({p.play("a"), l});
         Pass::body(l, {p.play("b", longPlay), p.play("c")});
       },
       "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pass p(AwgDeviceType::pontra, 1, true);
    p.config.fifoPlayMode = true;
    for (const char* n : {"a", "b", "c", "d", "e"}) p.wave(n, kBig);
    p.wave("s", kSmall);
    c.program(p);
    auto pass = p.make();
    test::prepareTable(p, pass, false);
    const auto small = p.table->getWaveformByName(std::string("s"));
    if (small->allocationSize != 0u) {  // when played
      ASSERT_EQ(small->allocationSize, 8128u);
    }
    ASSERT_EQ(p.table->getWaveformByName(std::string("a"))->allocationSize, 8192u);
    pass.determineFixedWaves();
    EXPECT_EQ(marked(p), c.fixed);
  }
}

}  // namespace
}  // namespace kavr
