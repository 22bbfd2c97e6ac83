// Load placement and cache allocation on hand-built trees: front loads and the start node when
// the waveforms fit, the warnings and the optimisation when they do not, loads moved in front of
// a synchronisation, the memory check, and the slots the loads get.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prefetch/PrefetchFixture.hpp"
#include "support/Exception.hpp"

namespace kavr {
namespace {

using test::Pass;
using test::shape;
using T = Node::NodeType;

// The driver's steps up to and with load placement.
void place(Pass& p, Prefetch& pass) {
  test::prepareTable(p, pass);
  pass.placeLoads();
}

std::string slots(Pass& p, Prefetch& pass) {
  std::string out;
  for (auto n = p.root; n; n = n->next) {
    if (n->type != T::load || !pass.state(n).slot) continue;
    if (!out.empty()) out += ", ";
    out += *n->waveAtCurrentDeviceIndex() + "@" + pass.state(n).slot->str();
  }
  return out;
}

TEST(PlaceLoads, WaveformsThatFitAreLoadedOnceAtTheStart) {
  struct Case {
    AwgDeviceType type;
    std::string expected;
  };
  const Case cases[] = {
      {AwgDeviceType::taldrumSg, "load load(a) load(b) awg_ready play(a) play(b) play(a)"},
      {AwgDeviceType::pontra, "load load(a) load(b) awg_ready play(a) play(b) play(a)"},
      {AwgDeviceType::taldrumLi, "load load(a) load(b) play(a) play(b) play(a)"},
      {AwgDeviceType::dravona, "load load(a) load(b) play(a) play(b) play(a)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(AWGCompilerConfig::getAwgDeviceTypeString(c.type));
    Pass p(c.type);
    p.wave("a", 64);
    p.wave("b", 128);
    p.program({p.play("a"), p.play("b"), p.play("a")});
    auto pass = p.make();
    place(p, pass);
    EXPECT_TRUE(pass.allLoadsAtFront);
    EXPECT_EQ(shape(p.root), c.expected);
    EXPECT_TRUE(p.warnings.empty());
    // Every play is served by the front load of its waveform.
    for (auto n = p.root; n; n = n->next) {
      if (n->type != T::play) continue;
      auto load = n->load.lock();
      ASSERT_TRUE(load);
      EXPECT_EQ(load->waveAtCurrentDeviceIndex(), n->waveAtCurrentDeviceIndex());
      EXPECT_EQ(load->parent.lock() == p.root || load->parent.lock()->type == T::load, true);
    }
    // Whole slots of the waveforms' byte sizes one after the other from 0, in the states the
    // plays left them.
    EXPECT_EQ(slots(p, pass), "a@0 - 127 -> last played, b@128 - 383 -> free");
  }
}

// Names alike in length and last character, as generated names often are, each find their
// own waveform however the plays of them alternate, also where a program's load of one walks
// the tree for its loads.
TEST(PlaceLoads, AlikeNamesKeepTheirOwnWaveforms) {
  struct Case {
    std::string a, b;
    bool indexLoad;
    std::string expected;
  };
  const Case cases[] = {
      {"pa", "qa", false, "pa@0 - 127 -> free, qa@128 - 383 -> last played"},
      {"__scale_8_5", "__scale_9_5", false, "__scale_8_5@0 - 127 -> free, __scale_9_5@128 - 383 -> last played"},
      {"pa", "qa", true, "pa@0 - 127 -> free, qa@128 - 383 -> last played"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " " + c.b + (c.indexLoad ? " with a program load" : ""));
    Pass p(AwgDeviceType::taldrumSg);
    p.wave(c.a, 64);
    p.wave(c.b, 128);
    std::vector<test::NodePtr> nodes;
    if (c.indexLoad) {
      p.named(c.a)->load = true;
      nodes.push_back(p.indexLoad(c.a));
    }
    for (const std::string* name : {&c.a, &c.b, &c.a, &c.b, &c.b, &c.a, &c.b}) nodes.push_back(p.play(*name));
    p.program(nodes);
    auto pass = p.make();
    place(p, pass);
    std::vector<std::string> used;
    for (const auto& w : pass.getUsedWavesForDevice(0)) used.push_back(w->name);
    EXPECT_EQ(used, (std::vector<std::string>{c.a, c.b}));
    for (auto n = p.root; n; n = n->next) {
      if (n->type != T::play) continue;
      auto load = n->load.lock();
      ASSERT_TRUE(load);
      EXPECT_EQ(load->waveAtCurrentDeviceIndex(), n->waveAtCurrentDeviceIndex());
    }
    EXPECT_EQ(slots(p, pass), c.expected);
  }
}

TEST(PlaceLoads, AWaveformWithoutALoadGetsNoFrontLoad) {
  Pass p(AwgDeviceType::taldrumSg);
  p.wave("a", 64);
  p.wave("b", 64);
  p.program({p.play("a"), p.prefetch("b")});
  auto pass = p.make();
  place(p, pass);
  EXPECT_EQ(shape(p.root), "load load(a) awg_ready play(a) plainload(b)");
}

TEST(PlaceLoads, WaveformsBeyondTheMemoryWarnAndStayAtTheirPlays) {
  Pass p(AwgDeviceType::pontra, 2);
  const std::size_t half = p.constants.waveMemorySize / 2;  // samples of 16 bits: each fills the memory
  p.wave("a", half);
  p.wave("b", half);
  p.program({p.play({"a", ""}, 0), p.play({"b", ""}, 0)});
  auto pass = p.make();
  try {
    place(p, pass);
  } catch (const QZAWGCompilerException& e) {
    // The cache may still refuse; the placement before it is what this case shows.
    EXPECT_STREQ(e.what(), "prefetch Error: cache memory full");
  }
  EXPECT_FALSE(pass.allLoadsAtFront);
  EXPECT_EQ(p.warnings, (std::vector<std::string>{"waveforms are not fitting into cache memory, load not aligned "
                                                  "across AWGs - every play will be prepended by sync"}));
  EXPECT_EQ(shape(p.root).rfind("load sync_pontra", 0), 0u) << shape(p.root);
}

TEST(PlaceLoads, DirectCacheLoadsEverythingAtTheFrontWithoutWarning) {
  Pass p(AwgDeviceType::taldrumQa, 1, true);
  const std::size_t samples = p.constants.waveMemorySize;  // twice the memory in bytes
  p.wave("a", samples);
  p.program({p.play("a")});
  auto pass = p.make();
  place(p, pass);
  EXPECT_TRUE(pass.allLoadsAtFront);
  EXPECT_EQ(shape(p.root), "load load(a) awg_ready play(a)");
  EXPECT_TRUE(p.warnings.empty());
}

TEST(PlaceLoads, LaidOutMemoryBeyondTheDeviceIsRefused) {
  Pass p(AwgDeviceType::taldrumSg);
  ASSERT_EQ(p.constants.waveMemorySize, 393216u);
  ASSERT_EQ(p.constants.bitsPerSample, 16);
  p.wave("a", (393216 + 20000) / 2);
  p.program({p.play("a")});
  auto pass = p.make();
  try {
    place(p, pass);
    ADD_FAILURE() << shape(p.root);
  } catch (const QZAWGCompilerException& e) {
    EXPECT_STREQ(e.what(), "waveforms are not fitting into wave memory (10.0 kSa over a maximum of 196.6 kSa)");
  }
}

TEST(PlaceLoads, LoadsMoveInFrontOfASynchronisation) {
  Pass p(AwgDeviceType::dravona);
  auto sync = p.node(T::sync_dravona);
  auto first = p.indexLoad("a");
  auto second = p.indexLoad("b");
  p.wave("a", 64);
  p.wave("b", 64);
  p.program({sync, first, second, p.play("a")});
  auto pass = p.make();
  pass.optimizeSync(p.root);
  EXPECT_EQ(shape(p.root), "load load(a) load(b) sync_dravona play(a)");
}

// The whole placement, not only its last step, reorders around a synchronisation of the tree:
// waveforms beyond the memory keep their loads at their plays, behind the synchronisation.
TEST(PlaceLoads, PlacementMovesLoadsInFrontOfASynchronisation) {
  Pass p(AwgDeviceType::dravona);
  const std::size_t whole = p.constants.waveMemorySize;
  p.wave("a", whole);
  p.wave("b", whole);
  p.program({p.node(T::sync_dravona), p.play("a"), p.play("b")});
  auto pass = p.make();
  try {
    place(p, pass);
  } catch (const QZAWGCompilerException&) {
    // The cache may refuse the slots; the order before it is what this case shows.
  }
  EXPECT_FALSE(pass.allLoadsAtFront);
  EXPECT_EQ(shape(p.root), "load load(a) sync_dravona play(a) load(b) play(b)");
}

TEST(PlaceLoads, ARepeatedLoadMergesIntoTheEarlierOne) {
  Pass p(AwgDeviceType::dravona);
  p.wave("w1", 64);
  p.wave("w2", 64);
  auto l1 = p.indexLoad("w1");
  auto l2 = p.indexLoad("w2");
  auto l3 = p.indexLoad("w1");
  auto play = p.play("w1");
  p.program({l1, l2, l3, play});
  play->load = l3;
  l3->play.push_back(play);
  auto pass = p.make();
  for (auto n = p.root; n; n = n->next) pass.state(n);
  pass.optimize(p.root);
  EXPECT_EQ(shape(p.root), "load load(w1) load(w2) play(w1)");
  EXPECT_EQ(play->load.lock(), l1);
}

TEST(PlaceLoads, UsedCacheOfALoadAndItsPlay) {
  Pass p(AwgDeviceType::dravona);
  p.wave("w", 512);  // 1024 bytes
  auto load = p.indexLoad("w");
  auto play = p.play("w");
  p.program({load, play});
  auto pass = p.make();
  pass.state(load);
  pass.state(play).playState = Cache::PointerState::free;
  EXPECT_EQ(pass.getUsedCache(load), 0);
  pass.state(play).playState = Cache::PointerState::ready;
  EXPECT_EQ(pass.getUsedCache(load), 1024);
}

TEST(AllocateCache, AnExplicitLengthRequestsItsBytesAndADummyPlayNeedsNoLoad) {
  Pass p(AwgDeviceType::dravona);
  p.wave("w", 4096, 2);
  auto load = p.indexLoad("w");
  test::PlayArgs part;
  part.offset = AsmRegister(7);
  part.length = 1000;
  auto play = p.play("w", part);
  auto dummy = p.zero();
  p.program({load, play, dummy});
  play->load = load;
  load->play.push_back(play);
  auto pass = p.make();
  pass.allocate(p.root, *pass.cache);
  ASSERT_TRUE(pass.state(load).slot);
  EXPECT_EQ(static_cast<std::uint32_t>(pass.state(load).slot->size) >= 4000u, true);
  EXPECT_LT(static_cast<std::uint32_t>(pass.state(load).slot->size), 4000u + static_cast<std::uint32_t>(p.constants.cachePageSize));
}

// A branch body that is only a load of a waveform still in memory: the load merges into the
// earlier one and its body leaves the branch while the walk is in the branch's bodies. The body
// after it must still get its slot.
TEST(AllocateCache, ABodyMergedAwayLeavesTheNextBodyItsSlot) {
  Pass p(AwgDeviceType::dravona);
  p.wave("w", 64);
  p.wave("v", 64);
  auto first = p.indexLoad("w");
  auto playW = p.play("w");
  playW->load = first;
  first->play.push_back(playW);
  auto again = p.indexLoad("w");
  again->load = first;
  auto loadV = p.indexLoad("v");
  auto playV = p.play("v");
  playV->load = loadV;
  loadV->play.push_back(playV);
  auto branch = p.branch();
  Pass::bodies(branch, {{again}, {loadV, playV}});
  p.program({first, playW, branch});
  auto pass = p.make();
  ASSERT_NO_THROW(pass.allocate(p.root, *pass.cache));
  ASSERT_EQ(branch->branches.size(), 1u);
  EXPECT_EQ(branch->branches[0], loadV);
  ASSERT_TRUE(pass.state(loadV).slot);
  EXPECT_EQ(pass.state(loadV).slot->waveform->name, "v");
}

TEST(AllocateCache, APlayWithoutLoadIsRefused) {
  Pass p(AwgDeviceType::dravona);
  p.wave("w", 64);
  auto play = p.play("w");
  p.program({play});
  auto pass = p.make();
  try {
    pass.allocate(p.root, *pass.cache);
    ADD_FAILURE();
  } catch (const QZAWGCompilerException& e) {
    EXPECT_STREQ(e.what(), "prefetch Error: play without load");
  }
}

}  // namespace
}  // namespace kavr
