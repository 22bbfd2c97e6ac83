// The prefetch frame of programs without plays: parallel-branch counts, the used waveforms per
// device, the first play-configuration word and the fill-in of waveform-free nodes.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "prefetch/PrefetchFixture.hpp"
#include "support/Exception.hpp"

namespace kavr {
namespace {

using test::Pass;
using test::T;

// The whole memory belongs to the root alone. The setvar is made after the pass and linked
// nowhere, and its budget reads 0.
TEST(Prefetch, RootBudgetIsTheWholeMemory) {
  Pass p;
  auto pass = p.make();
  EXPECT_EQ(pass.state(p.root).budget, p.constants.waveMemorySize);
  EXPECT_EQ(pass.state(p.node(T::setvar)).budget, 0u);
}

TEST(Prefetch, CountBranches) {
  // The links are set by hand and countBranches is called directly, so no loads are inserted and
  // the bodies start with the nodes made here.
  Pass p;
  // root -> if/else (two bodies, the second holding a four-way switch) -> after
  auto ifElse = p.node(T::branch);
  auto first = p.node(T::setvar), second = p.node(T::setvar), after = p.node(T::setvar);
  auto sw = p.node(T::branch);
  std::vector<std::shared_ptr<Node>> cases;
  for (int i = 0; i < 4; ++i) cases.push_back(p.node(T::setvar));
  p.root->next = ifElse;
  ifElse->branches = {first, second};
  ifElse->next = after;
  second->next = sw;
  sw->branches = cases;
  // a one-body branch at top level does not visit its body
  auto single = p.node(T::branch), inner = p.node(T::branch), innerBody = p.node(T::setvar);
  after->next = single;
  single->branches = {inner};
  // The null pointer stands for an empty body. This branch hangs inside the one-body branch, so
  // the walk does not get to it.
  inner->branches = {innerBody, nullptr};

  auto pass = p.make();
  pass.countBranches(p.root);
  // The four-way switch replaces one of the two outer paths: 2 + 4 - 1 = 5.
  EXPECT_EQ(pass.maxBranches, 5);
  EXPECT_EQ(pass.state(first).parallelBranches, 2);
  // The count belongs to a node's own place: second stays at 2 although the switch behind it in
  // the same body raises its bodies to 5.
  EXPECT_EQ(pass.state(second).parallelBranches, 2);
  EXPECT_EQ(pass.state(after).parallelBranches, 1);
  for (const auto& c : cases) EXPECT_EQ(pass.state(c).parallelBranches, 5);
  // 1 is what a node reads that the walk has not reached.
  EXPECT_EQ(pass.state(innerBody).parallelBranches, 1);

  // Without a branch there is still one path, so the maximum is 1 and not 0.
  Pass plain;
  plain.root->next = plain.node(T::setvar);
  auto none = plain.make();
  none.countBranches(plain.root);
  EXPECT_EQ(none.maxBranches, 1);
}

TEST(Prefetch, UsedWavesPerDeviceInOrderOfFirstUse) {
  Pass p(AwgDeviceType::pontra, 2);
  for (const char* name : {"a", "b"}) {
    p.front->newWaveformFromFile(name, Signal(std::vector<double>(32, 0.0), 1), std::string(name) + ".bin",
                                 Waveform::File::Type::Raw);
  }
  // The nodes are not linked into the tree, since collectUsedWaves is called on them directly and
  // goes by their names per device. The table has no waveform "gone".
  auto x = p.node(T::lock), y = p.node(T::unlock), z = p.node(T::lock);
  x->wavesPerDev = {std::string("b"), std::string("a")};
  y->wavesPerDev = {std::string("gone"), std::nullopt};
  z->wavesPerDev = {std::string("a"), std::nullopt};
  auto pass = p.make();
  // x is passed twice to show that a repeated use adds nothing.
  for (const auto& n : {x, y, z, x}) pass.collectUsedWaves(n);
  std::vector<std::string> names;
  for (const auto& w : pass.getUsedWavesForDevice(0)) names.push_back(w->name);
  // Device 0 sees b from x, then "gone" from y, which is skipped, then a from z.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));
  // For device 1 just x has a name, a; the other two nodes hold no name there.
  EXPECT_EQ(pass.getUsedWavesForDevice(1).size(), 1u);
  // Two devices have the indices 0 and 1, so 2 is the first one out of range.
  EXPECT_THROW(pass.getUsedWavesForDevice(2), std::out_of_range);
}

// Preparation handles them; load placement, the step after it, refuses them.
TEST(Prefetch, EveryWaveformNodeIsPlaced) {
  // Each entry builds the single node of a program. It runs after w has been put in the table,
  // which the last one relies on when it looks w up by name.
  const std::vector<std::function<std::shared_ptr<Node>(Pass&)>> nodes = {
      [](Pass& p) { return p.play("w"); },
      [](Pass& p) { return p.prefetch("w"); },
      [](Pass& p) {
        p.named("w")->load = true;  // as the wave-index built-in marks it
        return p.indexLoad("w");
      },
  };
  for (const auto& make : nodes) {
    Pass p;
    p.wave("w", 64);
    p.program({make(p)});
    auto pass = p.make();
    // The table has to be prepared before placeLoads, in the same order as the driver's steps.
    test::prepareTable(p, pass);
    EXPECT_NO_THROW(pass.placeLoads()) << test::shape(p.root);
  }
}

TEST(Prefetch, FirstConfigWordGoesAfterLeadingComments) {
  Pass p;
  auto loop = p.node(T::loop);
  auto body = p.node(T::awg_ready);
  loop->loop = body;
  p.root->next = loop;
  AsmList list;
  Assembler comment(Assembler::Command::comment);
  comment.comment = "head";
  AsmList::Asm c;
  c.instruction = comment;
  // The list now reads comment, label, root entry and then the placeholders of the nodes, which
  // makes three entries before those of the fixture.
  list.append(c);
  list.append(p.commands->asmLabel("start0"));
  list.append(p.rootEntry);
  for (const auto& e : p.list.entries) list.append(e);

  auto pass = p.make();
  pass.preparePlays();
  const AsmList out = pass.fillInPlaceholders(list);
  // Two entries are added: the configuration word and the store of the awg-ready node. The loop
  // node itself adds none.
  ASSERT_EQ(out.entries.size(), list.entries.size() + 2);
  EXPECT_EQ(out.entries[0].instruction.command, Assembler::Command::comment);
  // The word lands at index 1, behind the comment but still in front of the label that came second
  // in the input.
  EXPECT_EQ(out.entries[1].instruction.str(), "\tcwvf 5242816");  // 0x4FFFC0
  EXPECT_EQ(out.entries[2].instruction.command, Assembler::Command::label);
  // the awg-ready node of the loop body stores R0 to 146 right before its placeholder
  const auto it = std::find_if(out.entries.begin(), out.entries.end(),
                               [&](const AsmList::Asm& e) { return e.id == body->asmId; });
  ASSERT_NE(it, out.entries.begin());
  EXPECT_EQ(std::prev(it)->instruction.str(), "\tst R0, 146");
  EXPECT_EQ(list.entries.size(), 3 + p.list.entries.size());  // the input stays as it was
  // Nothing is played, so no channel is counted as used.
  EXPECT_EQ(pass.getUsedChannels(), 0u);
  EXPECT_FALSE(pass.getUsedFourChannelMode());
}

// With one device in the group there is nothing to synchronise: both kinds of sync node are walked
// and their placeholders stay, but no instruction is added for them.
TEST(Prefetch, SyncNodesOfASingleDeviceGiveNothing) {
  Pass p(AwgDeviceType::pontra, 1);
  auto a = p.node(T::sync_pontra), b = p.node(T::sync_dravona);
  p.root->next = a;
  a->next = b;
  AsmList list;
  list.append(p.rootEntry);
  for (const auto& e : p.list.entries) list.append(e);
  auto pass = p.make();
  EXPECT_EQ(pass.fillInPlaceholders(list).entries.size(), list.entries.size() + 1);  // only the first word
}

TEST(Prefetch, NodeWithoutPlaceholderFails) {
  Pass p;
  // Made without the fixture's node(), so no entry of the list carries this id and the fill-in has
  // no position for the node.
  p.root->next = std::make_shared<Node>(T::setvar, 123456, 1);
  AsmList list;
  list.append(p.rootEntry);
  auto pass = p.make();
  try {
    pass.fillInPlaceholders(list);
    FAIL();
  } catch (const QZAWGCompilerException& e) {
    EXPECT_STREQ(e.what(), "invalid identifier while placing the fetch and play commands");
  }
}

// The fill-in that takes its list gives what the copying one gives, whether the list has room
// in front for the placed entries (merged in place) or not, and one that fails leaves the list
// it was handed as it was.
TEST(Prefetch, FillInTakingItsListMatchesTheCopyAndKeepsItOnFailure) {
  // The same tree gains two entries in FirstConfigWordGoesAfterLeadingComments, so 0 leaves no
  // room in front, 1 too little and 64 more than enough.
  for (const std::size_t roomInFront : {0, 1, 64}) {
    SCOPED_TRACE(roomInFront);
    Pass p;
    auto loop = p.node(T::loop);
    loop->loop = p.node(T::awg_ready);
    p.root->next = loop;
    AsmList list;
    list.append(p.commands->asmLabel("start0"));
    list.append(p.rootEntry);
    for (const auto& e : p.list.entries) list.append(e);
    auto copying = p.make();
    const AsmList copied = copying.fillInPlaceholders(list);
    // A second pass over the same tree, so that nothing the copying pass has recorded can
    // influence this result.
    auto taking = p.make();
    AsmList handed;
    // Reserves capacity without creating elements: the list starts empty, with roomInFront free
    // places before its first entry.
    handed.entries = AsmList::Entries(roomInFront, list.entries.size(), boost::container::reserve_only_tag_t());
    // The entries are appended one by one because assigning the whole container would not be sure
    // to keep the room reserved in front.
    for (const auto& e : list.entries) handed.entries.Base::push_back(e);
    const AsmList taken = taking.fillInPlaceholders(std::move(handed));
    // Makes sure that something was placed at all; otherwise two unchanged lists would match and
    // prove nothing.
    ASSERT_GT(copied.entries.size(), list.entries.size());
    ASSERT_EQ(taken.entries.size(), copied.entries.size());
    // Placed instructions draw fresh ids in each pass; the entries handed in keep theirs.
    std::set<std::int32_t> handedIds;
    for (const auto& e : list.entries) handedIds.insert(e.id);
    for (std::size_t i = 0; i < copied.entries.size(); ++i) {
      // Ids are compared just for entries that came from the input; for placed ones the text and
      // the node have to agree.
      if (handedIds.contains(copied.entries[i].id)) {
        EXPECT_EQ(taken.entries[i].id, copied.entries[i].id);
      }
      EXPECT_EQ(taken.entries[i].instruction.str(), copied.entries[i].instruction.str());
      EXPECT_EQ(taken.entries[i].node, copied.entries[i].node);
    }
  }
  for (const std::size_t roomInFront : {0, 64}) {
    SCOPED_TRACE(roomInFront);
    Pass p;
    p.root->next = std::make_shared<Node>(T::setvar, 123456, 1);
    AsmList list;
    list.entries = AsmList::Entries(roomInFront, 2, boost::container::reserve_only_tag_t());
    list.append(p.rootEntry);
    list.append(p.commands->asmLabel("kept"));
    auto pass = p.make();
    // The list is read after std::move on purpose. The move merely offers it, and a fill-in that
    // throws must not have taken or changed its entries, so both are still there with id, node and
    // text.
    EXPECT_THROW(pass.fillInPlaceholders(std::move(list)), QZAWGCompilerException);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].id, p.rootEntry.id);
    EXPECT_EQ(list.entries[0].node, p.rootEntry.node);
    EXPECT_EQ(list.entries[1].instruction.str(), "kept:");
  }
}

TEST(Prefetch, UsedChannelsOfEmittedConfigurations) {
  Pass p;
  auto pass = p.make();
  PlayConfig a;
  // A set bit in suppress switches a channel off, so 0 means that all 32 are in use.
  a.suppress = 0;
  PlayConfig b;
  // Bit 0 alone is clear, so this configuration uses just the first channel.
  b.suppress = 0xFFFFFFFEu;
  b.is4Channel = true;
  // The list is filled by hand, so the two getters are tested without a fill-in.
  pass.emittedConfigs = {b};
  EXPECT_EQ(pass.getUsedChannels(), 1u);
  EXPECT_TRUE(pass.getUsedFourChannelMode());
  // The channels of all configurations are combined: 0xFFFFFFFF from a together with 1 from b
  // gives 0xFFFFFFFF.
  pass.emittedConfigs = {a, b};
  EXPECT_EQ(pass.getUsedChannels(), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kavr
