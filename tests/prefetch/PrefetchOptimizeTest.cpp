// The placement optimisation and the cache allocation on hand-built trees, for the cases that a
// program cannot set up exactly: a play whose slot stays for the next load, a load exchanged
// with the play after the root, index-register loads taking the placeholder of their setvar,
// loads of empty waveforms moving through loop bodies, branch bodies sharing an address, a
// copied load sharing a streamed slot and a lock that lets a later load overwrite a slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prefetch/PrefetchFixture.hpp"
#include "support/Exception.hpp"

namespace kavr {
namespace {

using test::NodePtr;
using test::Pass;
using test::shape;
using T = Node::NodeType;

// A load of `wave` serving `play`, as the tree preparation links them.
NodePtr loadOf(Pass& p, const std::string& wave, const NodePtr& play) {
  auto load = p.indexLoad(wave);
  load->indexOffsetReg = play->indexOffsetReg;
  play->load = load;
  load->play.push_back(play);
  return load;
}

// Every node the walk can reach gets its state, as the tree preparation gives it.
void giveStates(Prefetch& pass, const NodePtr& top) {
  std::vector<NodePtr> stack{top};
  while (!stack.empty()) {
    auto n = stack.back();
    stack.pop_back();
    if (!n) continue;
    pass.state(n);
    stack.push_back(n->next);
    for (const auto& b : n->branches) stack.push_back(b);
    stack.push_back(n->loop);
  }
}

TEST(OptimizeLoads, ALoadRightAfterAPlayOfItsWaveformKeepsTheSlot) {
  for (const int segments : {1, 2}) {
    SCOPED_TRACE(segments);
    Pass p(AwgDeviceType::dravona);
    p.wave("w", 512);
    auto first = p.play("w");
    auto second = p.play("w");
    auto l1 = loadOf(p, "w", first);
    auto l2 = loadOf(p, "w", second);
    p.program({l1, first, l2, second});
    auto pass = p.make();
    giveStates(pass, p.root);
    for (const auto& n : {first, l2}) pass.state(n).segments = segments;
    pass.optimize(p.root);
    if (segments == 1) {
      EXPECT_EQ(shape(p.root), "load load(w) play(w) play(w)");
      EXPECT_EQ(pass.state(first).playState, Cache::PointerState::ready);
      EXPECT_EQ(second->load.lock(), l1);
      ASSERT_EQ(l1->play.size(), 2u);
      EXPECT_EQ(l1->play[1].lock(), second);
      // The slot stays: the second play needs no load of its own.
      pass.allocate(p.root, *pass.cache);
      EXPECT_EQ(pass.state(l1).slot->str(), "0 - 1023 -> last played");
    } else {
      // A segmented play streams its slot away: the second load stays.
      EXPECT_EQ(shape(p.root), "load load(w) play(w) load(w) play(w)");
      EXPECT_EQ(pass.state(first).playState, Cache::PointerState::free);
      EXPECT_EQ(second->load.lock(), l2);
    }
  }
}

TEST(OptimizeLoads, ALoadGoesInFrontOfThePlayAfterTheRootOnly) {
  {
    Pass p(AwgDeviceType::dravona);
    p.wave("a", 64);
    p.wave("b", 65536);  // the whole cache of the device
    auto pa = p.play("a");
    auto pb = p.play("b");
    auto la = loadOf(p, "a", pa);
    auto lb = loadOf(p, "b", pb);
    p.program({la, pa, lb, pb});
    // The preparation put a's load first; take it away so that the play follows the root.
    p.root->next = pa;
    pa->parent = p.root;
    auto pass = p.make();
    giveStates(pass, p.root);
    pass.optimize(p.root);
    // Exchanged with the play; the walk that follows gives it the root's placeholder.
    EXPECT_EQ(shape(p.root), "load load(b) play(a) play(b)");
    EXPECT_EQ(lb->asmId, p.root->asmId);
  }
  {
    Pass p(AwgDeviceType::dravona);
    p.wave("a", 64);
    p.wave("b", 64);
    auto pa = p.play("a");
    auto pb = p.play("b");
    auto la = loadOf(p, "a", pa);
    auto lb = loadOf(p, "b", pb);
    p.program({la, pa, lb, pb});
    auto pass = p.make();
    giveStates(pass, p.root);
    const auto id = lb->asmId;
    pass.optimize(p.root);
    // Further down only the root's budget would allow it, and the play's parent has none.
    EXPECT_EQ(shape(p.root), "load load(a) play(a) load(b) play(b)");
    EXPECT_EQ(lb->asmId, id);
  }
}

TEST(OptimizeLoads, ALoadStaysBehindANodeWithoutBudget) {
  struct Case {
    const char* name;
    std::function<NodePtr(Pass&)> parent;
  };
  const Case cases[] = {
      {"loop", [](Pass& p) { return p.loop(); }},
      {"branch", [](Pass& p) { return p.branch(); }},
      {"rate", [](Pass& p) { return p.rate(2); }},
      {"lock", [](Pass& p) { return p.lock("w"); }},
      {"setvar of another register", [](Pass& p) { return p.setvar(9); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pass p(AwgDeviceType::dravona);
    p.wave("w", 64);
    auto play = p.play("w");
    auto load = loadOf(p, "w", play);
    auto before = c.parent(p);
    // The load is the parent's next node, also for a loop or a branch without bodies.
    p.program({before, load, play});
    auto pass = p.make();
    giveStates(pass, p.root);
    const std::string was = shape(p.root);
    const auto id = load->asmId;
    pass.optimize(p.root);
    EXPECT_EQ(shape(p.root), was);
    EXPECT_EQ(load->asmId, id);
  }
}

TEST(OptimizeLoads, AnIndexLoadTakesThePlaceholderOfItsSetvar) {
  for (const bool inLoop : {false, true}) {
    SCOPED_TRACE(inLoop);
    Pass p(AwgDeviceType::dravona);
    p.wave("w", 64);
    test::PlayArgs part;
    part.offset = AsmRegister(5);
    part.length = 32;
    auto play = p.play("w", part);
    auto load = loadOf(p, "w", play);
    auto set = p.setvar(5);
    if (inLoop) {
      auto loop = p.loop();
      p.program({loop});
      Pass::body(loop, {set, load, play});
    } else {
      p.program({set, load, play});
    }
    auto pass = p.make();
    giveStates(pass, p.root);
    const auto id = load->asmId;
    pass.optimize(p.root);
    // The first node of a loop body keeps its own place: the load's instructions stay in the body.
    EXPECT_EQ(load->asmId, inLoop ? id : set->asmId);
    EXPECT_EQ(shape(p.root), inLoop ? "load loop{setvar load(w) play(w)}" : "load setvar load(w) play(w)");
  }
}

TEST(OptimizeLoads, ARunOfLoadsSharesThePlaceholderOfItsFirst) {
  Pass p(AwgDeviceType::dravona);
  p.wave("a", 64);
  p.wave("b", 64);
  auto pa = p.play("a");
  auto pb = p.play("b");
  auto set = p.setvar(9);
  auto la = loadOf(p, "a", pa);
  auto lb = loadOf(p, "b", pb);
  p.program({set, la, lb, pa, pb});
  auto pass = p.make();
  giveStates(pass, p.root);
  pass.optimize(p.root);
  // A different register leaves the setvar's placeholder alone; b's load joins a's.
  EXPECT_EQ(shape(p.root), "load setvar load(a) load(b) play(a) play(b)");
  EXPECT_NE(la->asmId, set->asmId);
  EXPECT_EQ(lb->asmId, la->asmId);
}

// A waveform of no bytes fits any budget, so its load is the one that moves through loops.
TEST(OptimizeLoads, ALoadOfAnEmptyWaveformMovesThroughALoop) {
  {
    // The head of a loop body leaves the loop; a copy at the end of the body loads it for the
    // next pass, and that copy then directly follows the play and is merged into its load.
    Pass p(AwgDeviceType::dravona);
    p.wave("e", 0);
    auto play = p.play("e");
    auto load = loadOf(p, "e", play);
    auto loop = p.loop();
    p.program({loop});
    Pass::body(loop, {load, play});
    auto pass = p.make();
    giveStates(pass, p.root);
    pass.optimize(p.root);
    EXPECT_EQ(shape(p.root), "load load(e) loop{play(e)}");
    EXPECT_EQ(play->load.lock(), load);
    EXPECT_EQ(pass.state(play).playState, Cache::PointerState::ready);
    EXPECT_EQ(load->asmId, p.root->asmId);
  }
  {
    // A load after a loop goes to the end of the loop body and counts the move; from there it
    // rises in front of the play and joins the run of loads that opens the body.
    Pass p(AwgDeviceType::dravona);
    p.wave("e", 0);
    p.wave("w", 64);
    auto pw = p.play("w");
    auto lw = loadOf(p, "w", pw);
    auto pe = p.play("e");
    auto le = loadOf(p, "e", pe);
    auto loop = p.loop();
    p.program({loop, le, pe});
    Pass::body(loop, {lw, pw});
    auto pass = p.make();
    giveStates(pass, p.root);
    pass.optimize(p.root);
    EXPECT_EQ(shape(p.root), "load loop{load(w) load(e) play(w)} play(e)");
    EXPECT_EQ(pass.state(le).loopMoves, 1);
    EXPECT_EQ(le->asmId, lw->asmId);
    EXPECT_EQ(pe->load.lock(), le);
  }
}

// Three waveforms of 512, 1024 and 64 samples, each with its play and a load of it for that play.
struct ThreeLoads {
  Pass p{AwgDeviceType::dravona};
  NodePtr pa, pb, pc, la, lb, lc;
  ThreeLoads() {
    p.wave("a", 512);
    p.wave("b", 1024);
    p.wave("c", 64);
    pa = p.play("a");
    pb = p.play("b");
    pc = p.play("c");
    la = loadOf(p, "a", pa);
    lb = loadOf(p, "b", pb);
    lc = loadOf(p, "c", pc);
  }
};

// The allocation pass with loads at their plays, as when the waveforms do not all fit.
TEST(AllocateCache, BranchBodiesStartFromTheSameCache) {
  ThreeLoads t;
  auto& [p, pa, pb, pc, la, lb, lc] = t;
  auto branch = p.branch();
  Pass::bodies(branch, {{la, pa}, {lb, pb}});
  p.program({branch, lc, pc});
  auto pass = p.make();
  pass.allocate(p.root, *pass.cache);
  EXPECT_EQ(pass.state(la).slot->str(), "0 - 1023 -> last played");
  EXPECT_EQ(pass.state(lb).slot->str(), "0 - 2047 -> last played");
  // What the bodies allocated is gone after the branch.
  EXPECT_EQ(pass.state(lc).slot->str(), "0 - 127 -> last played");
}

TEST(AllocateCache, ABodyWithoutALoadPlaysFromTheCacheItEntered) {
  // The first body only plays a, loaded before the branch; the second loads b after a. Neither
  // leaves a slot behind: c goes right after a.
  ThreeLoads t;
  auto& [p, pa, pb, pc, la, lb, lc] = t;
  auto branch = p.branch();
  Pass::bodies(branch, {{pa}, {lb, pb}});
  p.program({la, branch, lc, pc});
  auto pass = p.make();
  pass.allocate(p.root, *pass.cache);
  EXPECT_EQ(pass.state(la).slot->str(), "0 - 1023 -> free");
  EXPECT_EQ(pass.state(lb).slot->str(), "1024 - 3071 -> last played");
  EXPECT_EQ(pass.state(lc).slot->str(), "1024 - 1151 -> last played");
  EXPECT_EQ(pass.cache->slots().size(), 2u);
}

TEST(AllocateCache, TheCopyOfALoadInALoopBody) {
  // The shape the optimisation leaves when it moves a load out of a loop body: the load in
  // front of the loop, its copy at the end of the body for the next pass.
  for (const std::size_t samples : {100000u, 512u}) {
    SCOPED_TRACE(samples);
    Pass p(AwgDeviceType::dravona);
    p.wave("w", samples);  // 200000 bytes are more than the memory: streamed
    auto play = p.play("w");
    auto load = loadOf(p, "w", play);
    auto copy = p.indexLoad("w");
    copy->load = load;
    copy->play.push_back(play);
    auto loop = p.loop();
    p.program({load, loop});
    Pass::body(loop, {play, copy});
    auto pass = p.make();
    pass.allocate(p.root, *pass.cache);
    const auto slot = pass.state(load).slot;
    ASSERT_TRUE(slot);
    if (samples == 100000u) {
      // The streamed slot is shared: the copy fetches its first half again.
      EXPECT_GE(slot->halfCount, 2u);
      EXPECT_EQ(pass.state(copy).slot, slot);
      EXPECT_EQ(shape(p.root), "load load(w) loop{play(w) load(w)}");
    } else {
      // The whole waveform is still there: the copy goes and the slot is ready again.
      EXPECT_EQ(slot->halfCount, 1u);
      EXPECT_EQ(shape(p.root), "load load(w) loop{play(w)}");
      EXPECT_EQ(slot->str(), "0 - 1023 -> ready");
      EXPECT_EQ(play->load.lock(), load);
    }
  }
}

TEST(AllocateCache, ALockedWaveformsSlotCountsAsFreeSpace) {
  // a stays (its play keeps it ready), d is played out, c fills the cache up to 32 bytes:
  // b finds no room after the last slot and searches the gaps.
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    Pass p(AwgDeviceType::dravona);
    p.wave("a", 512);     // 1024 bytes
    p.wave("d", 1024);    // 2048 bytes
    p.wave("c", 63984);   // 127968 bytes
    p.wave("b", 512);     // 1024 bytes
    std::vector<NodePtr> nodes;
    NodePtr pa;
    NodePtr lb;
    for (const char* w : {"a", "d", "c"}) {
      auto play = p.play(w);
      nodes.push_back(loadOf(p, w, play));
      nodes.push_back(play);
      if (std::string(w) == "a") pa = play;
    }
    if (locked) nodes.push_back(p.lock("a"));
    auto pb = p.play("b");
    lb = loadOf(p, "b", pb);
    nodes.push_back(lb);
    nodes.push_back(pb);
    p.program(nodes);
    auto pass = p.make();
    pass.state(pa).playState = Cache::PointerState::ready;
    pass.allocate(p.root, *pass.cache);
    EXPECT_EQ(pass.overwritableWaves["a"], locked);
    // Without the lock the gap behind a is taken; with it a's slot is free space from 0.
    EXPECT_EQ(pass.state(lb).slot->str(), locked ? "0 - 1023 -> last played" : "1024 - 2047 -> last played");
  }
}

}  // namespace
}  // namespace kavr
