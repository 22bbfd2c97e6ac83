// Tree preparation on trees shaped like small programs: the tree after preparePlays, the load
// that serves each play, the used waveforms per device and the branch counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prefetch/PrefetchFixture.hpp"

namespace kavr {
namespace {

using test::NodePtr;
using test::Pass;
using test::shape;
using test::T;

// Names come in the order the pass recorded them, so comparing the vectors checks the order and
// the absence of repeats too, not just which waveforms are there.
std::vector<std::string> usedNames(const Prefetch& pass, std::size_t device) {
  std::vector<std::string> names;
  for (const auto& w : pass.getUsedWavesForDevice(device)) names.push_back(w->name);
  return names;
}

// The load directly in front of a play serves it, and the two share one address register.
void expectServedByLoadBefore(Prefetch& pass, const NodePtr& play) {
  // A failed ASSERT leaves this helper, not the test that called it; the helper returns void
  // because ASSERT needs that. The later checks dereference the load, hence ASSERT here and EXPECT
  // further down.
  const auto load = play->load.lock();
  ASSERT_TRUE(load) << play->toString();
  EXPECT_EQ(play->parent.lock(), load);
  EXPECT_EQ(load->next, play);
  // Exactly one play: a load that took over others in a merge would fail here. The size is
  // asserted before the first element is read.
  ASSERT_EQ(load->play.size(), 1u);
  EXPECT_EQ(load->play[0].lock(), play);
  EXPECT_EQ(load->asmId, play->asmId);
  EXPECT_TRUE(pass.state(load).cacheAddressReg.isValid());
  EXPECT_EQ(pass.state(play).cacheAddressReg, pass.state(load).cacheAddressReg);
}

// In the expected strings the leading "load" is the root, which names no waveform. A loop shows
// its body in braces, and a branch shows its bodies in square brackets with a bar between them.
TEST(PrefetchPrepare, ShapesOfSmallPrograms) {
  struct Case {
    const char* name;
    // Runs on a fixture whose table already holds a and b, so a builder makes nodes and links
    // them, nothing more.
    std::function<void(Pass&)> build;
    const char* shape;
  };
  const Case cases[] = {
      {"a play", [](Pass& p) { p.program({p.play("a")}); }, "load load(a) play(a)"},
      {"two plays of one waveform each get a load",
       [](Pass& p) { p.program({p.play("a"), p.play("a")}); }, "load load(a) play(a) load(a) play(a)"},
      {"a play without waveform gets none", [](Pass& p) { p.program({p.zero(), p.play("b")}); },
       "load play load(b) play(b)"},
      {"lock, play, unlock: the load goes before the lock; a play after the unlock has its own",
       [](Pass& p) { p.program({p.lock("a"), p.play("a"), p.unlock("a"), p.play("a")}); },
       "load load(a) lock(a) play(a) unlock(a) load(a) play(a)"},
      {"a lock shares its load with the first locked play only",
       [](Pass& p) { p.program({p.lock("a"), p.play("a"), p.play("a"), p.unlock("a")}); },
       "load load(a) lock(a) play(a) load(a) play(a) unlock(a)"},
      {"a locked play inside a loop",
       [](Pass& p) {
         // The lock on a covers the loop as well: the play of a in the body uses the load in front
         // of the lock and gets none inside the loop. The play of b is not locked and is loaded
         // right before it.
         auto l = p.loop();
         Pass::body(l, {p.play("b"), p.play("a")});
         p.program({p.lock("a"), l, p.unlock("a")});
       },
       "load load(a) lock(a) loop{load(b) play(b) play(a)} unlock(a)"},
      {"a setvar in a loop is repeated at the start of the body",
       [](Pass& p) {
         // The copy goes before the load that preparation puts in front of the play, so the setvar
         // is the very first node of the body.
         auto l = p.loop();
         Pass::body(l, {p.play("a"), p.setvar(7)});
         p.program({l});
       },
       "load loop{setvar load(a) play(a) setvar}"},
      {"a setvar that starts the body gets its copy in front of it",
       [](Pass& p) {
         // A body that already begins with a setvar is no exception: one setvar becomes two in a
         // row.
         auto l = p.loop();
         Pass::body(l, {p.setvar(7)});
         p.program({l});
       },
       "load loop{setvar setvar}"},
      {"two nested loops, one copy each; a setvar after a loop gets none",
       [](Pass& p) {
         // Register 7 ends up in the tree three times: at the head of the outer body, at the head
         // of the inner body and in its own place. The setvar of 8 has no loop around it and stays
         // single.
         auto outer = p.loop(), inner = p.loop();
         Pass::body(inner, {p.play("a"), p.setvar(7)});
         Pass::body(outer, {p.play("b"), inner});
         p.program({outer, p.setvar(8)});
       },
       "load loop{setvar load(b) play(b) loop{setvar load(a) play(a) setvar}} setvar"},
      {"a setvar in a branch inside a loop",
       [](Pass& p) {
         // The copy goes to the head of the loop body, not of the branch body, although just one
         // of the two bodies sets the variable.
         auto l = p.loop(), b = p.branch();
         Pass::bodies(b, {{p.setvar(7)}, {p.play("a")}});
         Pass::body(l, {b});
         p.program({l});
       },
       "load loop{setvar branch[setvar|load(a) play(a)]}"},
      {"an if without else loses its empty body",
       [](Pass& p) {
         // The branch stays in the tree with one body left. Its play of a keeps its load inside
         // that body.
         auto b = p.branch();
         Pass::bodies(b, {{p.play("a")}, {}});
         p.program({b, p.play("b")});
       },
       "load branch[load(a) play(a)] load(b) play(b)"},
      {"a branch whose bodies are all empty leaves the tree",
       [](Pass& p) {
         // With the branch gone, the play of a must be linked straight to what followed the
         // branch, here the new load of b.
         auto b = p.branch();
         Pass::bodies(b, {{}, {}});
         p.program({p.play("a"), b, p.play("b")});
       },
       "load load(a) play(a) load(b) play(b)"},
      {"the bodies of an if-else",
       [](Pass& p) {
         // Loads are not shared between bodies: a is loaded in the first body and again in the
         // second.
         auto b = p.branch();
         Pass::bodies(b, {{p.play("a")}, {p.play("b"), p.play("a")}});
         p.program({b});
       },
       "load branch[load(a) play(a)|load(b) play(b) load(a) play(a)]"},
  };
  // A fresh fixture per case keeps nodes and registers of one tree out of the next.
  for (const auto& c : cases) {
    Pass p;
    p.wave("a", 64);
    p.wave("b", 128);
    c.build(p);
    auto pass = p.make();
    // Preparation runs alone here. Waveforms this small would be loaded at the front by
    // placeLoads, which would hide where preparation itself puts the loads.
    pass.preparePlays();
    EXPECT_EQ(shape(p.root), c.shape) << c.name;
  }
}

TEST(PrefetchPrepare, EveryPlayOfAWaveformGetsItsLoad) {
  Pass p;
  p.wave("a", 64);
  auto first = p.play("a"), dummy = p.zero(), second = p.play("a");
  p.program({first, dummy, second});
  auto pass = p.make();
  pass.preparePlays();
  expectServedByLoadBefore(pass, first);
  expectServedByLoadBefore(pass, second);
  // The waveform is the same, yet the two load and play pairs do not share an address register.
  EXPECT_NE(pass.state(first).cacheAddressReg, pass.state(second).cacheAddressReg);
  EXPECT_FALSE(dummy->load.lock());
  // Without direct cache the direct register stays unset;
  // DirectCacheIgnoresLocksAndUsesDirectRegisters shows the opposite case.
  EXPECT_FALSE(pass.state(first).directAddressReg.isValid());
}

TEST(PrefetchPrepare, LockedPlaySharesTheLoadInFrontOfTheLock) {
  Pass p;
  p.wave("a", 64);
  auto lock = p.lock("a"), locked = p.play("a"), unlock = p.unlock("a"), after = p.play("a");
  p.program({lock, locked, unlock, after});
  auto pass = p.make();
  pass.preparePlays();
  // expectServedByLoadBefore does not fit the locked play, since the lock stands between it and
  // its load.
  const auto shared = locked->load.lock();
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->next, lock);
  EXPECT_EQ(shared->asmId, lock->asmId);  // placed at the lock's entry
  EXPECT_EQ(pass.state(locked).cacheAddressReg, pass.state(shared).cacheAddressReg);
  // The unlock ends the sharing: this play gets a load of its own with itself as the one listed
  // play.
  expectServedByLoadBefore(pass, after);
}

TEST(PrefetchPrepare, MergedLoadHandsItsPlaysOverAndLeaves) {
  Pass p;
  p.wave("a", 64);
  auto x = p.play("a"), y = p.play("a");
  p.program({x, y});
  auto pass = p.make();
  pass.preparePlays();
  // Plays refer to their loads weakly, so these two shared pointers keep both loads alive. That
  // matters for the load that leaves the tree, because it is passed to mergeLoads once more below.
  const auto keep = x->load.lock(), gone = y->load.lock();
  pass.mergeLoads(gone, keep);
  EXPECT_EQ(shape(p.root), "load load(a) play(a) play(a)");
  EXPECT_EQ(y->load.lock(), keep);
  // Preparation had given y the register of its own load. It has to change to the register of the
  // remaining load, or the play would read an address that no load in the tree sets.
  EXPECT_EQ(pass.state(y).cacheAddressReg, pass.state(keep).cacheAddressReg);
  ASSERT_EQ(keep->play.size(), 2u);
  EXPECT_EQ(keep->play[1].lock(), y);
  pass.mergeLoads(gone, keep);  // a play already listed is not listed twice
  EXPECT_EQ(keep->play.size(), 2u);
}

TEST(PrefetchPrepare, DirectCacheIgnoresLocksAndUsesDirectRegisters) {
  Pass p(AwgDeviceType::taldrumSg, 1, true);
  p.wave("a", 64);
  auto play = p.play("a");
  p.program({p.lock("a"), play, p.unlock("a")});
  auto pass = p.make();
  pass.preparePlays();
  // The load sits between lock and play. Without direct cache it would stand in front of the lock.
  EXPECT_EQ(shape(p.root), "load lock(a) load(a) play(a) unlock(a)");
  const auto load = play->load.lock();
  ASSERT_TRUE(load);
  EXPECT_TRUE(pass.state(load).directAddressReg.isValid());
  EXPECT_EQ(pass.state(play).directAddressReg, pass.state(load).directAddressReg);
  EXPECT_FALSE(pass.state(play).cacheAddressReg.isValid());
}

TEST(PrefetchPrepare, SetvarCopiesCarryTheRegisterAndTheEntry) {
  Pass p;
  auto outer = p.loop(), inner = p.loop(), s = p.setvar(42);
  Pass::body(inner, {s});
  Pass::body(outer, {inner});
  p.program({outer});
  auto pass = p.make();
  pass.preparePlays();
  // The loop field of a loop node is the first node of its body, so after preparation these are
  // the two copies, no longer the nodes linked above.
  for (const auto& copy : {inner->loop, outer->loop}) {
    ASSERT_NE(copy, s);
    EXPECT_EQ(copy->type, T::setvar);
    // A copy has the same asmId as its original, so after preparation an id can belong to several
    // nodes and does not single one out.
    EXPECT_EQ(copy->asmId, s->asmId);
    EXPECT_EQ(copy->indexOffsetReg, AsmRegister(42));
  }
  // Copies are inserted in front of the old head of the body. The original s stays where it was,
  // behind the inner copy.
  EXPECT_EQ(outer->loop->next, inner);
  EXPECT_EQ(inner->loop->next, s);
}

TEST(PrefetchPrepare, UsedWaveformsInOrderOfFirstUse) {
  Pass p;
  for (const char* n : {"a", "b", "c", "d", "e", "f", "g"}) p.wave(n, 64);
  auto b = p.branch();
  Pass::bodies(b, {{p.play("e")}, {p.play("c")}});
  // the root names nothing, and a lock without plays of its waveform records nothing
  p.program({p.play("b"), p.indexLoad("d"), p.play("a"), p.play("b"), p.prefetch("f"), p.lock("g"), b});
  // Expected order: b, d and a from the chain, the second play of b adding nothing, then f, then
  // the branch with c before e.
  auto pass = p.make();
  pass.preparePlays();
  // branch bodies go last first
  EXPECT_EQ(usedNames(pass, 0), (std::vector<std::string>{"b", "d", "a", "f", "c", "e"}));
  // c and e are reached through plays inside the branch, d through its index load.
  for (const char* n : {"a", "b", "c", "d", "e"}) EXPECT_TRUE(p.table->getWaveformByName(n)->hasLoad) << n;
  // an explicit prefetch is recorded but makes no load of its own
  for (const char* n : {"f", "g"}) EXPECT_FALSE(p.table->getWaveformByName(n)->hasLoad) << n;
}

TEST(PrefetchPrepare, GroupedDevicesRecordTheirOwnNames) {
  Pass p(AwgDeviceType::pontra, 2);
  // The pass works for the second device of two, so the second name decides whether a play has a
  // waveform.
  p.config.deviceIndex = 1;
  for (const char* n : {"a", "b", "c"}) p.wave(n, 64);
  auto both = p.play({"a", "b"}, 1), second = p.play({"c", ""}, 1);
  p.program({both, second});
  auto pass = p.make();
  pass.preparePlays();
  const auto load = both->load.lock();
  ASSERT_TRUE(load);
  // The load takes over the names for both devices, not just the one for device 1.
  EXPECT_EQ(load->wavesPerDev, (std::vector<Node::WaveName>{std::string("a"), std::string("b")}));
  EXPECT_EQ(load->deviceIndex, 1);
  EXPECT_FALSE(second->load.lock());  // nothing for device 1: a play without waveform
  // c is missing although the second play names it for device 0: a play without a waveform for the
  // current device is not recorded for the other one either.
  EXPECT_EQ(usedNames(pass, 0), (std::vector<std::string>{"a"}));
  EXPECT_EQ(usedNames(pass, 1), (std::vector<std::string>{"b"}));
}

TEST(PrefetchPrepare, BranchCountsOfThePreparedTree) {
  Pass p;
  p.wave("a", 64);
  auto ifElse = p.branch(), sw = p.branch(), after = p.play("a");
  std::vector<std::vector<NodePtr>> cases;
  for (int i = 0; i < 3; ++i) cases.push_back({p.play("a")});
  Pass::bodies(sw, cases);
  Pass::bodies(ifElse, {{p.play("a")}, {sw}});
  p.program({ifElse, after});
  auto pass = p.make();
  pass.preparePlays();
  EXPECT_EQ(pass.maxBranches, 4);  // 2 + 3 - 1
  // The bodies are read back through the branch because preparation put loads in front of the
  // plays, so the plays are no longer the first nodes.
  EXPECT_EQ(pass.state(ifElse->branches[0]).parallelBranches, 2);  // the load of the first body
  // The switch takes the place of one of the two outer paths, which leaves the other one plus its
  // own three.
  for (const auto& c : sw->branches) EXPECT_EQ(pass.state(c).parallelBranches, 4);
  // Behind the branch the count drops back to 1.
  EXPECT_EQ(pass.state(after->load.lock()).parallelBranches, 1);
}

// Chains and nesting as deep as unrolled or generated programs make them.
TEST(PrefetchPrepare, DeepTreesAreWalkedWithoutRecursion) {
  // One stack frame per level or per node would be likely to exhaust the stack at this size, so
  // the walks need their own worklist.
  constexpr int depth = 100000;
  Pass p;
  p.wave("a", 64);
  NodePtr outer = p.loop(), cur = outer;
  for (int i = 1; i < depth; ++i) {
    auto inner = p.loop();
    Pass::body(cur, {inner});
    cur = inner;
  }
  auto play = p.play("a"), s = p.setvar(3);
  Pass::body(cur, {play, s});
  std::vector<NodePtr> tail;
  for (int i = 0; i < depth; ++i) tail.push_back(p.play("a"));
  p.program({outer});
  // Hangs as many plays behind the outermost loop as there are nested loops, so both directions of
  // the tree, next and loop, are deep.
  Pass::chain(outer, tail);
  auto pass = p.make();
  pass.preparePlays();
  // The setvar sits in the innermost body, and its copies must reach from there out to the
  // outermost loop.
  EXPECT_EQ(cur->loop->type, T::setvar);
  EXPECT_EQ(outer->loop->type, T::setvar);
  EXPECT_EQ(play->load.lock()->next, play);
  EXPECT_TRUE(tail.back()->load.lock());
  // The two configuration walks are called directly here, so the test gives the root its starting
  // configuration itself.
  pass.root->currentCwvf = pass.root->config;
  pass.optimizeCwvf(pass.root);
  pass.computeIncomingCwvf(pass.root, pass.root->config);
  EXPECT_TRUE(pass.hasGlobalConfig);
}

}  // namespace
}  // namespace kavr
