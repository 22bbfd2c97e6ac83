// The play argument grammar and the play core called directly: the assignments each argument
// form makes per grouped device, the merged waveform and the play node of each form, the
// indexed stretch checks, and the length checks' warnings.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "builtins/CustomFunctions.hpp"
#include "builtins/HandlerText.hpp"
#include "builtins/PlayArgs.hpp"
#include "builtins/RegistryFixture.hpp"
#include "ir/Node.hpp"
#include "ir/Signal.hpp"
#include "waveform/Wavetable.hpp"

using namespace kavr;

namespace {

using Args = CustomFunctions::Arguments;
using Dev = AwgDeviceType;
using Sub = CustomFunctions::SubFunc;
using namespace kavr::test;

// Assignments of one device as "name[1,2] -[2]" (a filler shows as "-").
std::string shape(const PlayArgs::AssignmentList& list) {
  std::string out;
  for (const auto& a : list) {
    // An assignment writes at least its brackets, so an empty `out` marks the first one and later
    // ones get a space before them. An empty waveform name leaves only the brackets: {wave(""),
    // wave("a")} reads "[1] a[2]".
    if (!out.empty()) out += ' ';
    out += PlayArgs::isFiller(a) ? "-" : a.value.value.toString();
    out += '[';
    for (std::size_t i = 0; i < a.channels.size(); ++i) out += (i ? "," : "") + std::to_string(a.channels[i]);
    out += ']';
  }
  return out;
}

// One row of the argument table. A row with `refused` set leaves `perDevice` and `end` unread,
// since the loop moves on once the refusal has been compared.
struct ArgsCase {
  const char* title;
  int devices;
  Args args;
  std::vector<std::string> perDevice;  // expected shapes, when accepted
  // How many arguments the parse took. {wave("a"), k(1)} ends at 1, which leaves the trailing
  // constant for the rate.
  std::size_t end;
  // The index is the zero-based position of the argument at fault, kept as text: "2" for a third
  // waveform on a two-channel device, "-" when there is no argument to point at.
  std::optional<Refusal> refused;
};

// Channel numbers run across the group, two to a device here. With two devices, channel 3 lands on
// device (3-1)/2 = 1 as its channel (3-1)%2+1 = 1, hence the shapes {"", "a[1]"}; with one device
// the same number is refused. Channel 0 is refused too, because the numbering starts at 1.
TEST(PlayArgs, ArgumentFormsMakeTheirAssignmentsOrTheirMessage) {
  const std::vector<ArgsCase> cases = {
      {"two-channel waveform fills channel 2 with a filler", 1, {wave("w2ch")}, {"w2ch[1] -[2]"}, 1, {}},
      {"third waveform on two channels", 1, {wave("a"), wave("b"), wave("c")}, {}, 0,
       Refusal{"can't play channel 3, valid values for channel are from 1 to 2", "2"}},
      {"a trailing const is the rate", 1, {wave("a"), k(1)}, {"a[1]"}, 1, {}},
      {"explicit single channel", 1, {k(1), wave("a")}, {"a[1]"}, 2, {}},
      {"explicit two channels", 1, {k(1), k(2), wave("a")}, {"a[1,2]"}, 3, {}},
      {"explicit groups keep their order", 1, {k(2), wave("a"), k(1), wave("b")}, {"a[2] b[1]"}, 4, {}},
      {"channel twice in a group", 1, {k(1), k(1), wave("a")}, {}, 0,
       Refusal{"Channel 1 has been defined multiple times", "1"}},
      {"channel twice on the second device", 2, {k(3), k(3), wave("a")}, {}, 0,
       Refusal{"Channel 3 has been defined multiple times", "1"}},
      {"one channel in two groups", 1, {k(1), wave("a"), k(1), wave("b")}, {"a[1] b[1]"}, 4, {}},
      {"channel 3 belongs to the second device", 2, {k(3), wave("a")}, {"", "a[1]"}, 2, {}},
      {"explicit form refuses a two-channel waveform", 1, {k(1), wave("w2ch")}, {}, 0,
       Refusal{"wave 'w2ch' expected to have 1 channel(s) but has 2", "1"}},
      {"channel numbers without a waveform", 1, {k(1), k(2)}, {}, 0,
       Refusal{"no waveform found in function playWave", "0"}},
      {"a group starting with a waveform", 1, {k(1), wave("a"), wave("b")}, {}, 0,
       Refusal{"mixing of numbered and unnumbered channels [ playWave(1,w1,w2) ] is not allowed", "2"}},
      {"a number inside the implicit form", 1, {wave("a"), k(1), wave("b")}, {}, 0,
       Refusal{"mixing of numbered and unnumbered channels [ playWave(1,w1,w2) ] is not allowed", "1"}},
      {"unknown waveform", 1, {wave("nosuchwave")}, {}, 0, Refusal{"waveform 'nosuchwave' does not exist", "0"}},
      {"channel beyond the group", 1, {k(3), wave("a")}, {}, 0,
       Refusal{"can't play channel 3, valid values for channel are from 1 to 2", "0"}},
      {"channel 0", 1, {k(0), wave("a")}, {}, 0,
       Refusal{"can't play channel 0, valid values for channel are from 1 to 2", "0"}},
      {"empty name takes one channel", 1, {wave(""), wave("a")}, {"[1] a[2]"}, 2, {}},
      {"no argument", 1, {}, {}, 0, Refusal{"playWave expects the name of the waveform as a string or wave", "-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // A registry per row keeps the waveforms of one parse out of the next, and the size of the
    // group changes from row to row.
    Registry r(Dev::pontra, c.devices);
    for (const char* n : {"a", "b", "c"}) addWave(r, n, 64);
    addWave(r, "w2ch", 64, 2);
    PlayArgs p(r.config, r.wavetable, [](const std::string&) {}, "playWave", false);
    std::size_t end = 0;
    // `end` is set only when the parse returns, so after a refusal it still holds 0 and is not
    // compared.
    const auto refused = thrown([&] { end = p.parse(c.args); });
    if (c.refused) {
      // A failing ASSERT leaves the whole test function, so the rows after a broken one are not
      // run.
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->text, c.refused->text);
      EXPECT_EQ(refused->index, c.refused->index);
      continue;
    }
    // The streamed text is evaluated only when the assertion fails, that is when `refused` holds
    // something, so an empty result is not read.
    ASSERT_FALSE(refused) << refused->text;
    EXPECT_EQ(end, c.end);
    // Only the devices a row lists are compared. A device that must stay without assignments needs
    // its own "" entry, as in the row where channel 3 belongs to the second device.
    for (std::size_t d = 0; d < c.perDevice.size(); ++d) EXPECT_EQ(shape(p.assignments[d]), c.perDevice[d]);
  }
}

// The parse warns through the callback it is given: one passed as a temporary lives as long as
// the parse, one the caller holds is the caller's own.
TEST(PlayArgs, WarnsThroughACallbackGivenAsATemporaryOrHeldByTheCaller) {
  Registry r(Dev::pontra);
  addWave(r, "a", 64);
  // The flag is what makes a parse of "a" warn; without it neither callback would be heard.
  r.wavetable->getWaveformByName("a")->notUnique = true;
  std::vector<std::string> heard;
  // The function object made from this lambda dies at the end of the declaration, while the parse
  // runs several lines later. A PlayArgs that kept only a reference would then call a dead object.
  PlayArgs given(
      r.config, r.wavetable, [&heard](const std::string& text) { heard.push_back("temporary: " + text); }, "playWave",
      false);
  // Declared before `held`, so it is destroyed after it and outlasts the parse that calls it.
  const PlayArgs::WarningCallback callback = [&heard](const std::string& text) { heard.push_back("held: " + text); };
  PlayArgs held(r.config, r.wavetable, callback, "playWave", false);
  given.parse({wave("a")});
  held.parse({wave("a")});
  // The order is that of the parse calls, not of construction, and each prefix shows which
  // callback was used.
  const std::vector<std::string> expected{"temporary: wave a is not unique,  used", "held: wave a is not unique,  used"};
  EXPECT_EQ(heard, expected);
}

// The third parameter is the position where a rate may stand. Position 3 holds the constant 6 and
// the auxiliary form turns it into 4; position 4 is past the end and gives the default, 5 for the
// auxiliary form and -1 for the plain one. The parse takes 6 without complaint; it is playIndexed
// that refuses that rate for PlayAux, as RefusedStretches shows.
TEST(PlayArgs, RatesAndTheSurplusArgument) {
  Registry r(Dev::dravona);
  addWave(r, "a", 64);
  const Args args{wave("a"), k(0), k(100), k(6)};
  EXPECT_EQ(parseOptionalRate(args.begin(), args.end(), 3, "playAuxWaveIndexed", true), 4);
  EXPECT_EQ(parseOptionalRate(args.begin(), args.end(), 4, "playAuxWaveIndexed", true), 5);
  EXPECT_EQ(parseOptionalRate(args.begin(), args.end(), 4, "playWave", false), -1);
  // A rate read at position 1 leaves the constants 100 and 6 over, and a rate has to be the last
  // argument.
  const auto surplus = thrown([&] { parseOptionalRate(args.begin(), args.end(), 1, "playWave", false); });
  ASSERT_TRUE(surplus);
  EXPECT_EQ(surplus->index, "1");
  const auto varRate = thrown([&] { getPlayRate(var(), "playWave", false); });
  ASSERT_TRUE(varRate);
  EXPECT_EQ(varRate->text, "playWave sample rate can only be described with a const, not with a var");
}

TEST(PlayArgs, LongestWaveformOfTheGroupAndUninitializedOnes) {
  Registry r(Dev::pontra, 2);
  addWave(r, "a", 64);
  addWave(r, "b", 160);
  PlayArgs p(r.config, r.wavetable, [](const std::string&) {}, "playWave", false);
  // Channel 3 puts "b" on the second device, so the maximum of 160 can only come from looking at
  // every device of the group, not just the first with its 64 samples.
  p.parse({k(1), wave("a"), k(3), wave("b")});
  EXPECT_EQ(p.getMaxSampleLength(), 160);

  r.wavetable->newEmptyWaveform("empty");
  // The name is read back from the last record of the table instead of assuming that the table
  // keeps "empty" as given.
  const std::string emptyName = (*(r.wavetable->end() - 1))->name;
  PlayArgs q(r.config, r.wavetable, [](const std::string&) {}, "playWave", false);
  // The assignment is put in by hand, past the parse, so the refusal has to come from
  // getMaxSampleLength itself.
  q.assignments[0].push_back({wave(emptyName), {1}});
  const auto refused = thrown([&] { q.getMaxSampleLength(); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->text, "tried to access uninitialized waveform");
}

std::string waveName(const std::shared_ptr<Node>& node, std::size_t device) {
  return node->wavesPerDev.at(device).value_or("<none>");
}

// A lone waveform that fits needs no merging, so the node names "w" itself. The suppress mask
// starts from 0x3fff, and playing on channel 1 clears bit 0, which gives 0x3ffe. Without a rate
// argument the node carries -1.
TEST(PlayCore, SingleWaveformPlaysItselfWithItsChannelsUnsuppressed) {
  Registry r(Dev::pontra);
  addWave(r, "w", 64);
  const auto result = r.functions.play({wave("w")}, r.scope, Sub::Play);
  ASSERT_TRUE(result->node);
  EXPECT_EQ(result->node->type, Node::NodeType::play);
  EXPECT_EQ(waveName(result->node, 0), "w");
  EXPECT_EQ(result->node->config.suppress, 0x3ffeu);
  EXPECT_EQ(result->node->length, 64);
  EXPECT_EQ(result->node->config.rate, -1);
  EXPECT_EQ(result->asmList.entries.size(), 1u);
  EXPECT_TRUE(r.warnings.empty());
}

// Names need not be unique: the first record under a name is the one a play configures from
// and marks for loading, whole or indexed; the later one stays unplayed.
TEST(PlayCore, NameTwoRecordsShareIsPlayedFromTheFirst) {
  Registry r(Dev::dravona);
  // The two records differ in length and channel count, so the node's length of 64 and its mask of
  // 1 tell which of them was used.
  addWave(r, "w", 64);
  addWave(r, "w", 256, 2);
  const auto first = *r.wavetable->begin();
  const auto later = *(r.wavetable->begin() + 1);
  const auto whole = r.functions.play({wave("w")}, r.scope, Sub::Play);
  ASSERT_TRUE(whole->node);
  EXPECT_EQ(whole->node->length, 64);
  EXPECT_EQ(whole->node->config.channelMask, 1u);
  // The length of an indexed play is the requested stretch of 32, which says nothing about the
  // record. The mask and the load flags have to show it.
  const auto indexed = r.functions.playIndexed({wave("w"), var(901), k(32)}, r.scope, Sub::Play);
  ASSERT_TRUE(indexed->node);
  EXPECT_EQ(indexed->node->config.channelMask, 1u);
  EXPECT_TRUE(first->load);
  EXPECT_FALSE(later->load);
}

TEST(PlayCore, TwoWaveformsMergeUnderThePlayDescriptor) {
  Registry r(Dev::pontra);
  addWave(r, "w1", 32);
  addWave(r, "w2", 64);
  // The trailing 3 is a rate: it ends up in the node's config and not among the arguments of the
  // merged waveform, whose third one is 0.
  const auto result = r.functions.play({wave("w1"), wave("w2"), k(3)}, r.scope, Sub::Play);
  const auto merged = r.wavetable->getWaveformByName(result->node->wavesPerDev[0]);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->genFunc, "playWave");
  ASSERT_EQ(merged->arguments.size(), 3u);
  EXPECT_EQ(merged->arguments[0].toString(), "w1");
  EXPECT_EQ(merged->arguments[1].toString(), "w2");
  EXPECT_EQ(merged->arguments[2].toInt(), 0);
  EXPECT_EQ(merged->signal.channels, 2);
  // Channel 1 clears bit 0 and channel 2 clears bit 8 of 0x3fff, which leaves 0x3efe.
  EXPECT_EQ(result->node->config.suppress, 0x3ffeu & ~(1u << 8));
  EXPECT_EQ(result->node->config.rate, 3);
  // An equal call finds the same merged waveform.
  const auto again = r.functions.play({wave("w1"), wave("w2")}, r.scope, Sub::Play);
  // The first call had rate 3 and this one has none, so the rate must not be part of what tells
  // merged waveforms apart.
  EXPECT_EQ(again->node->wavesPerDev[0], result->node->wavesPerDev[0]);
}

// The plays of a group share the longest length. "w1" has 32 samples and "w2" on the second device
// has 64, so "w1" is extended to 64, and that length is the second argument of the merged
// waveform. "w2" is long enough already and goes into the node under its own name.
TEST(PlayCore, OtherDevicesMergeOutsideTheSharedTable) {
  Registry r(Dev::pontra, 2);
  addWave(r, "w1", 32);
  addWave(r, "w2", 64);
  // Counted before the play, so the last check can tell how many records the play added.
  const std::size_t before = static_cast<std::size_t>(r.wavetable->end() - r.wavetable->begin());
  const auto result = r.functions.play({k(1), wave("w1"), k(3), wave("w2")}, r.scope, Sub::Play);
  const auto own = r.wavetable->getWaveformByName(result->node->wavesPerDev[0]);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->genFunc, "playWave");
  EXPECT_EQ(own->signal.length, 64u);
  ASSERT_EQ(own->arguments.size(), 2u);
  EXPECT_EQ(own->arguments[1].toInt(), 64);
  EXPECT_EQ(waveName(result->node, 1), "w2");
  // Only this device's extension joined the shared table.
  EXPECT_EQ(static_cast<std::size_t>(r.wavetable->end() - r.wavetable->begin()), before + 1);
}

// The empty name takes channel 1 without playing anything there. Only bit 8 is cleared, 0x3fff -
// 0x100 = 0x3eff, and the mask is 2 for the second channel alone. One real waveform remains, so no
// merged one is made.
TEST(PlayCore, EmptyFirstNamePlaysOnTheSecondChannel) {
  Registry r(Dev::pontra);
  addWave(r, "w", 64);
  const auto result = r.functions.play({wave(""), wave("w")}, r.scope, Sub::Play);
  EXPECT_EQ(waveName(result->node, 0), "w");
  EXPECT_EQ(result->node->config.suppress, 0x3effu);
  EXPECT_EQ(result->node->config.channelMask, 2u);
}

// The waveform goes to device 0 while the compilation is for device 1. Normally that yields
// neither a node nor an instruction; with the direct cache a node marked as dummy still tells what
// the other device plays.
TEST(PlayCore, DeviceWithoutWaveform) {
  Registry r(Dev::pontra, 2);
  addWave(r, "w", 64);
  r.config.deviceIndex = 1;
  const auto nothing = r.functions.play({k(1), wave("w")}, r.scope, Sub::Play);
  EXPECT_FALSE(nothing->node);
  EXPECT_TRUE(nothing->asmList.entries.empty());

  r.config.directCache = true;
  const auto dummy = r.functions.play({k(1), wave("w")}, r.scope, Sub::Play);
  ASSERT_TRUE(dummy->node);
  EXPECT_EQ(waveName(dummy->node, 0), "w");
  EXPECT_EQ(waveName(dummy->node, 1), "<none>");
  EXPECT_TRUE(dummy->node->config.dummy);
}

// The calls change one setting at a time on the same registry, so their order matters: the refusal
// needs directCache still off, and the last call needs deviceIndex back at 0.
TEST(PlayCore, PrefetchNeedsDirectCacheAndAWaveform) {
  Registry r(Dev::pontra, 2);
  addWave(r, "w", 64);
  const auto refused = thrown([&] { r.functions.play({wave("w")}, r.scope, Sub::Prefetch); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->text, "explicit prefetch is not supported on this HW type");

  r.config.deviceIndex = 1;
  // directCache is still off, yet nothing is thrown: a device without a waveform gets its empty
  // result before the hardware type is checked.
  EXPECT_FALSE(r.functions.play({k(1), wave("w")}, r.scope, Sub::Prefetch)->node);

  r.config.deviceIndex = 0;
  r.config.directCache = true;
  const auto result = r.functions.play({wave("w")}, r.scope, Sub::Prefetch);
  ASSERT_TRUE(result->node);
  EXPECT_EQ(result->node->type, Node::NodeType::plainload);
  // One slot for each device of the group, although only device 0 plays.
  ASSERT_EQ(result->node->wavesPerDev.size(), 2u);
  EXPECT_EQ(waveName(result->node, 0), "w");
  EXPECT_EQ(waveName(result->node, 1), "<none>");
  EXPECT_EQ(result->node->length, 64);
}

// In this form the first constant is the trigger index and not a channel number. That is why 3 is
// refused with a message about the index, and why 2 ends up in config.trigger.
TEST(PlayCore, DigitalTriggerIndexAndMinimumLength) {
  Registry r(Dev::pontra);
  addWave(r, "w", 256);
  addWave(r, "tiny", 1);
  const std::vector<std::pair<Args, std::string>> refusals = {
      {{k(3), wave("w")}, "'playWaveDigTrigger' index must be 1 or 2"},
      {{var(), wave("w")}, "function 'playWaveDigTrigger' expects (const) as argument"},
      {{k(1), wave("tiny")}, "minimal waveform length for playWaveDigTrigger() command is " +
                                 std::to_string(r.constants.minDigTriggerWaveformLength) + " samples"},
  };
  for (const auto& [args, text] : refusals) {
    // C++17 lambdas can't capture a structured binding by name, so `args` is bound again through
    // an init-capture.
    const auto refused = thrown([&, &args = args] { r.functions.play(args, r.scope, Sub::PlayDigTrigger); });
    ASSERT_TRUE(refused) << text;
    EXPECT_EQ(refused->text, text);
  }
  const auto result = r.functions.play({k(2), wave("w")}, r.scope, Sub::PlayDigTrigger);
  EXPECT_EQ(result->node->config.trigger, 2u);
}

// A placeholder stands for a parameter whose value is not known yet, here as the rate of a whole
// play and as the offset of an indexed one. The call returns a result without a node, and it must
// not warn about values it can't judge.
TEST(PlayCore, CallsInADefinitionEmitNothing) {
  Registry r(Dev::dravona);
  addWave(r, "w", 64);
  for (const Sub s : {Sub::Play, Sub::PlayNow}) {
    EXPECT_FALSE(r.functions.play({wave("w"), placeholder()}, r.scope, s)->node);
    EXPECT_FALSE(r.functions.playIndexed({wave("w"), placeholder(), k(32)}, r.scope, s)->node);
  }
  // A parameter standing for the rate is checked when a call binds it.
  EXPECT_FALSE(r.functions.playIndexed({wave("w"), k(0), k(32), placeholder()}, r.scope, Sub::PlayAux)->node);
  EXPECT_TRUE(r.warnings.empty());
}

// The record a play's parse finds is the one later steps check: a declared waveform that was
// never given samples is refused in every form, implicit or explicit, whole or indexed.
TEST(PlayCore, DeclaredButUninitializedWaveformIsRefusedInEveryForm) {
  Registry r(Dev::dravona);
  addWave(r, "w", 64);
  r.wavetable->newEmptyWaveform("empty");
  // As above, the record's name is taken from the table so that each call looks up exactly this
  // record.
  const std::string empty = (*(r.wavetable->end() - 1))->name;
  struct Case {
    const char* title;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"implicit", [&] { r.functions.play({wave(empty)}, r.scope, Sub::Play); }},
      {"implicit beside a good one", [&] { r.functions.play({wave("w"), wave(empty)}, r.scope, Sub::Play); }},
      {"explicit", [&] { r.functions.play({k(2), wave(empty)}, r.scope, Sub::Play); }},
      {"indexed", [&] { r.functions.playIndexed({wave(empty), k(0), k(32)}, r.scope, Sub::Play); }},
      {"indexed explicit", [&] { r.functions.playIndexed({k(1), wave(empty), k(0), k(32)}, r.scope, Sub::Play); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Stays empty when a call doesn't throw, so a form that accepts the waveform fails the
    // comparison below.
    std::string text;
    try {
      c.call();
    } catch (const std::exception& e) {
      text = e.what();
    }
    EXPECT_EQ(text, "tried to access uninitialized waveform");
  }
}

// A constant offset has no register yet, so a setvar node comes first and the play follows as its
// `next`. Both must name the same register, or the play would read an offset nobody loaded.
TEST(PlayIndexed, ConstantOffsetLoadsItsRegisterBeforeThePlay) {
  Registry r(Dev::dravona);
  addWave(r, "w", 256);
  const auto result = r.functions.playIndexed({wave("w"), k(16), k(64)}, r.scope, Sub::Play);
  ASSERT_TRUE(result->node);
  EXPECT_EQ(result->node->type, Node::NodeType::setvar);
  ASSERT_TRUE(result->node->next);
  const auto& play = result->node->next;
  EXPECT_EQ(play->type, Node::NodeType::play);
  // The requested stretch, not the 256 samples of the waveform.
  EXPECT_EQ(play->length, 64);
  EXPECT_EQ(play->indexOffsetReg, result->node->indexOffsetReg);
  ASSERT_GE(result->asmList.entries.size(), 3u);
  // The play is the last instruction, after those that load its offset.
  EXPECT_EQ(result->asmList.entries.back().node, play);
}

// A variable already lives in a register, 901 here, so the play uses it directly: no setvar node
// and a single instruction.
TEST(PlayIndexed, VarOffsetIsTheOffsetRegister) {
  Registry r(Dev::dravona);
  addWave(r, "w", 256);
  const auto result = r.functions.playIndexed({wave("w"), var(901), k(64)}, r.scope, Sub::PlayNow);
  ASSERT_TRUE(result->node);
  EXPECT_EQ(result->node->type, Node::NodeType::play);
  EXPECT_EQ(result->node->indexOffsetReg, AsmRegister(901));
  EXPECT_TRUE(result->node->config.now);
  EXPECT_EQ(result->asmList.entries.size(), 1u);
}

// With 256 samples, offset 10 and length 250 reach 260 and the length is blamed, at index "2".
// Offset 257 is blamed on its own at index "1", so the offset is checked before the sum. The
// messages count arguments from 1 and the index from 0, hence "argument 2" beside "1".
TEST(PlayIndexed, RefusedStretches) {
  Registry r(Dev::dravona);
  addWave(r, "w", 256);
  const std::vector<std::pair<Args, Refusal>> cases = {
      {{wave("w"), k(0)}, {"function 'playWaveIndexed' expects at least 3 argument(s), 2 arguments given", "-"}},
      {{wave("w"), wave("w"), k(1)}, {"playWaveIndexed expects an offset and a length, just one parameter given", "-"}},
      {{wave("w"), k(10), var()}, {"playWaveIndexed expects the number of samples to play as a const argument", "-"}},
      {{wave("w"), k(10), k(250), k(2)}, {"playWaveIndexed length is too long for the given offset", "2"}},
      {{wave("w"), k(257), k(1)}, {"playWaveIndexed offset is higher than the waveform length itself", "1"}},
      {{wave("w"), k(0), k(300)}, {"playWaveIndexed length is too long for the given offset", "2"}},
      // A negative offset or length would play memory before the waveform.
      {{wave("w"), k(-16), k(32)}, {"invalid value for argument 2 of function playWaveIndexed", "1"}},
      {{wave("w"), k(0), k(-32)}, {"invalid value for argument 3 of function playWaveIndexed", "2"}},
      {{wave("w"), k(0), cvar(-32)}, {"invalid value for argument 3 of function playWaveIndexed", "2"}},
  };
  for (const auto& [args, expected] : cases) {
    SCOPED_TRACE(expected.text);
    const auto refused = thrown([&, &args = args] { r.functions.playIndexed(args, r.scope, Sub::Play); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, expected.text);
    EXPECT_EQ(refused->index, expected.index);
  }
  // The stretch is valid here, so only the rate of 6 can cause the refusal; 7 is accepted in the
  // auxiliary test below.
  const auto aux = thrown([&] { r.functions.playIndexed({wave("w"), k(0), k(64), k(6)}, r.scope, Sub::PlayAux); });
  ASSERT_TRUE(aux);
  EXPECT_EQ(aux->text, "playAuxWaveIndexed sample rate can not be greater than 14.0 MHz");
}

// Zero is let through with one warning and an empty result, unlike a negative length, which is
// refused.
TEST(PlayIndexed, ZeroLengthWarnsAndPlaysNothing) {
  Registry r(Dev::dravona);
  addWave(r, "w", 256);
  const auto result = r.functions.playIndexed({wave("w"), k(0), k(0)}, r.scope, Sub::Play);
  EXPECT_FALSE(result->node);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0], "playWaveIndexed length is 0, no wave will be played");
}

// The four slots clear bits 2 to 5 of the suppress mask: 0x3fff - 0x3c = 0x3fc3. The rate argument
// 7 becomes 5. The merged waveform is a single channel of 4 * 256 = 1024 samples, built from the
// whole waveform and not from the stretch of 64.
TEST(PlayIndexed, AuxiliaryFormFillsTheFourSlotsWithZeros) {
  Registry r(Dev::dravona);
  addWave(r, "w", 256);
  const auto result = r.functions.playIndexed({wave("w"), k(0), k(64), k(7)}, r.scope, Sub::PlayAux);
  ASSERT_TRUE(result->node);
  // The offset is a constant, so the first node is the setvar and the play comes after it.
  const auto& play = result->node->next;
  ASSERT_TRUE(play);
  EXPECT_TRUE(play->config.is4Channel);
  EXPECT_EQ(play->config.suppress, 0x3fc3u);
  EXPECT_EQ(play->config.rate, 5);
  const auto merged = r.wavetable->getWaveformByName(play->wavesPerDev[0]);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->genFunc, "playWaveI");
  EXPECT_EQ(merged->signal.channels, 1);
  EXPECT_EQ(merged->signal.length, 4u * 256u);
}

TEST(LengthChecks, WarningsAndReturnedLengths) {
  Registry r(Dev::pontra);
  // The numbers below hold only for these two constants, so the test stops here if the device has
  // others.
  ASSERT_EQ(r.constants.minWaveformLength, 32);
  ASSERT_EQ(r.constants.waveformGranularity, 16);
  EXPECT_EQ(r.functions.checkPlayMinLength(20), 32);
  // Rounding up to a multiple of 16 takes 40 to 48. The aligned 48 comes back unchanged and adds
  // no warning.
  EXPECT_EQ(r.functions.checkPlayAlignment(40), 48);
  EXPECT_EQ(r.functions.checkPlayAlignment(48), 48);
  addWave(r, "w40", 40);
  addWave(r, "w20", 20);
  auto w40 = r.wavetable->getWaveformByName(std::string("w40"));
  w40->minLengthSamples = 32;
  r.functions.checkOffspecWaveLength(w40, 32);
  r.functions.checkOffspecWaveLength(r.wavetable->getWaveformByName(std::string("w20")), 32);
  // A null waveform is passed over in silence, which is why six calls and this one leave only four
  // warnings.
  r.functions.checkOffspecWaveLength(nullptr, 32);
  const std::vector<std::string> expected = {
      "play length 20 is below minimum of 32 samples, will be extended",
      "play length 40 is not aligned to 16 samples and will be extended to 48 samples",
      "waveform 'w40' size 40 is not aligned to 16 samples and will be zero-extended to 48 samples",
      "waveform 'w20' size 20 is below the minimal waveform length and will be zero-extended to 32 samples",
  };
  EXPECT_EQ(r.warnings, expected);
}

TEST(LengthChecks, AlignmentNearTheLimitDoesNotOverflow) {
  Registry r(Dev::pontra);
  // The largest multiple of 16 that fits is 2147483632. Fifteen less, 2147483617, still rounds up
  // to it, while INT32_MAX would round up to 2147483648, one more than 32 bits can hold, and has
  // to be refused instead of wrapping to a negative length.
  const std::int32_t aligned = INT32_MAX / 16 * 16;
  EXPECT_EQ(r.functions.checkPlayAlignment(aligned), aligned);
  EXPECT_EQ(r.functions.checkPlayAlignment(aligned - 15), aligned);
  const auto refused = thrown([&] { r.functions.checkPlayAlignment(INT32_MAX); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->text, "value 2147483648 is out of range for 32 bits");
}

}  // namespace
