// The play built-ins called through the registry: which device types each accepts and which
// core variant it reaches, the auxiliary, DIO, table-entry, zero and hold plays with their
// nodes and entries, their refusals, the external triggering they record, and calls lowered at
// a user function's definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "builtins/CustomFunctions.hpp"
#include "builtins/HandlerText.hpp"
#include "builtins/RegistryFixture.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "ir/Node.hpp"
#include "waveform/Wavetable.hpp"

using namespace kavr;
using namespace kavr::test;

namespace {

using Args = CustomFunctions::Arguments;
using Dev = AwgDeviceType;

constexpr Dev kAllTypes[] = {Dev::dravona,     Dev::pontra,    Dev::morvent,  Dev::taldrumQa, Dev::taldrumSg,
                             Dev::taldrumQcSg, Dev::taldrumLi, Dev::bekovist, Dev::lumeta};

std::string model(Dev type) { return AWGCompilerConfig::getAwgDeviceTypeString(type); }

// Shared by the accepting and the refusing tables. expected holds one line per listed entry for
// the first and exactly one message for the second. devices comes last with a default, so rows for
// a single unit can leave it out.
struct Case {
  Dev type;
  const char* name;
  Args args;
  std::vector<std::string> expected;  // entries, or the one refusal line
  int devices = 1;
};

// Every case on a registry with one 64-sample waveform "w" and a 128-sample "w2".
void expectEntries(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + model(c.type));
    Registry r(c.type, c.devices);
    addWave(r, "w", 64);
    addWave(r, "w2", 128);
    EXPECT_EQ(entries(*r.call(c.name, c.args)), c.expected);
  }
}

void expectRefusals(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + model(c.type));
    Registry r(c.type, c.devices);
    addWave(r, "w", 64);
    ASSERT_EQ(c.expected.size(), 1u);
    // refusal gives "none" for an accepted call, so a row that is wrongly accepted fails here with
    // that word.
    EXPECT_EQ(refusal(r, c.name, c.args), c.expected[0]);
  }
}

std::string unsupported(const char* name, Dev type) {
  return "call: function '" + std::string(name) + "' not supported on " + model(type) + " devices";
}

}  // namespace

// In the listing, rate=-1 means that no rate was given. suppress=0x3ffe is the 14-bit field 0x3fff
// with bit 0 cleared for the one channel played. The indexed plays take len from their third
// argument, so 32 of the 64 samples are played, and the trigger number 2 turns up as trig=2.
TEST(PlayBuiltins, EachForwardsToItsVariantOfTheCore) {
  expectEntries({
      {Dev::pontra, "playWave", {wave("w")}, {"play [w] ch=1 rate=-1 suppress=0x3ffe len=64 lenReg=none"}},
      {Dev::lumeta, "playWave", {wave("w"), k(3)}, {"play [w] ch=1 rate=3 suppress=0x3ffe len=64 lenReg=none"}},
      {Dev::dravona, "playWaveNow", {wave("w")}, {"play [w] ch=1 rate=-1 suppress=0x3ffe now len=64 lenReg=none"}},
      {Dev::pontra, "playWaveDigTrigger", {k(2), wave("w2")},
       {"play [w2] ch=1 rate=-1 suppress=0x3ffe trig=2 len=128 lenReg=none"}},
      {Dev::morvent, "playWaveIndexed", {wave("w"), var(), k(32)},
       {"play [w] ch=1 rate=-1 suppress=0x3ffe len=32 lenReg=none"}},
      {Dev::dravona, "playWaveIndexedNow", {wave("w"), var(), k(32)},
       {"play [w] ch=1 rate=-1 suppress=0x3ffe now len=32 lenReg=none"}},
  });
  // The auxiliary stretch interleaves its four slots into one channel.
  Registry r(Dev::dravona);
  addWave(r, "w", 64);
  const auto aux = r.call("playAuxWaveIndexed", {wave("w"), var(), k(32)});
  ASSERT_TRUE(aux->node);
  EXPECT_TRUE(aux->node->config.is4Channel);
  EXPECT_EQ(r.wavetable->getWaveformByName(aux->node->wavesPerDev[0])->genFunc, "playWaveI");
}

TEST(PlayBuiltins, PrefetchLoadsWithoutPlaying) {
  Registry r(Dev::pontra);
  addWave(r, "w", 64);
  r.config.directCache = true;
  EXPECT_EQ(entries(*r.call("prefetch", {wave("w")})), std::vector<std::string>{"plainload [w] dev=0"});
}

TEST(PlayBuiltins, DeviceTypesOutsideTheMaskAreRefusedWithTheBuiltinsOwnName) {
  // playWaveVorlink gets 0, which is no valid kind, yet the message names the device type: that
  // check comes first. playWaveDigTrigger on pontra is accepted for one unit in the first test, so
  // it is devices = 2 that turns it down in the last row.
  std::vector<Case> cases = {
      {Dev::taldrumQa, "playWave", {wave("w")}, {unsupported("playWave", Dev::taldrumQa)}},
      {Dev::taldrumSg, "prefetch", {wave("w")}, {unsupported("prefetch", Dev::taldrumSg)}},
      {Dev::taldrumSg, "playWaveNow", {wave("w")}, {unsupported("playWaveNow", Dev::taldrumSg)}},
      {Dev::taldrumLi, "playWaveIndexed", {wave("w"), k(0), k(32)}, {unsupported("playWaveIndexed", Dev::taldrumLi)}},
      {Dev::bekovist, "playWaveIndexedNow", {wave("w"), k(0), k(32)},
       {unsupported("playWaveIndexedNow", Dev::bekovist)}},
      {Dev::taldrumSg, "playAuxWaveIndexed", {wave("w"), k(0), k(32)},
       {unsupported("playAuxWaveIndexed", Dev::taldrumSg)}},
      {Dev::dravona, "playWaveDigTrigger", {k(1), wave("w")}, {unsupported("playWaveDigTrigger", Dev::dravona)}},
      {Dev::taldrumSg, "playAuxWave", {wave("w")}, {unsupported("playAuxWave", Dev::taldrumSg)}},
      {Dev::taldrumSg, "playDIOWave", {wave("w"), k(2)}, {unsupported("playDIOWave", Dev::taldrumSg)}},
      {Dev::morvent, "playWaveDIO", {}, {unsupported("playWaveDIO", Dev::morvent)}},
      {Dev::taldrumQa, "playWaveVorlink", {k(0)}, {unsupported("playWaveVorlink", Dev::taldrumQa)}},
      {Dev::dravona, "playHold", {k(64)}, {unsupported("playHold", Dev::dravona)}},
      // on the FIFO type the registry refuses first
      {Dev::pontra, "playWaveNow", {wave("w")},
       {"call: function 'playWaveNow' is deprecated as not compatible with AWG FIFO architecture"}},
      {Dev::pontra, "playWaveDigTrigger", {k(1), wave("w")},
       {"call: function 'playWaveDigTrigger' is not supported in multi-core mode"}, 2},
  };
  const std::string fifo =
      "call: function 'prefetchIndexed' is deprecated as not compatible with AWG FIFO architecture";
  // No device type accepts prefetchIndexed. The nine rows differ only for pontra, where the FIFO
  // refusal comes ahead of the device check.
  for (const Dev type : kAllTypes) {
    cases.push_back({type, "prefetchIndexed", {wave("w"), k(0), k(32)},
                     {type == Dev::pontra ? fifo : unsupported("prefetchIndexed", type)}});
  }
  expectRefusals(cases);
}

TEST(PlayAuxWave, FillsTheSlotsItLeavesOutWithZerosAndInterleaves) {
  Registry r(Dev::dravona);
  addWave(r, "w", 64);
  // One waveform for four slots and no rate. The merged waveform has a generated name, so the
  // expected text is put together from the node. suppress=0x3fc3 is 0x3fff with bits 2 to 5
  // cleared, four bits for the four slots.
  const auto result = r.call("playAuxWave", {wave("w")});
  EXPECT_EQ(shape(*result), "void");
  ASSERT_TRUE(result->node);
  const auto merged = r.wavetable->getWaveformByName(result->node->wavesPerDev.at(0));
  ASSERT_TRUE(merged);
  EXPECT_EQ(entries(*result),
            std::vector<std::string>{"play [" + merged->name + "] ch=1 rate=5 suppress=0x3fc3 4ch len=0 lenReg=none"});
  EXPECT_EQ(merged->genFunc, "playWaveI");
  EXPECT_EQ(merged->signal.channels, 1);
  // The slots are interleaved into a single channel, so the length is four times that of w, 256
  // samples, and not 64 in four channels.
  EXPECT_EQ(merged->signal.length, 4u * 64u);
  // w, then three slots of one zeros waveform of w's length, then no target length
  ASSERT_EQ(merged->arguments.size(), 5u);
  EXPECT_EQ(merged->arguments[0].toString(), "w");
  // The three left-out slots must name the same waveform, so one zeros waveform serves them all.
  const auto zeros = r.wavetable->getWaveformByName(merged->arguments[1].toString());
  ASSERT_TRUE(zeros);
  EXPECT_EQ(zeros->genFunc, "zeros");
  EXPECT_EQ(zeros->signal.length, 64u);
  EXPECT_EQ(merged->arguments[2].toString(), zeros->name);
  EXPECT_EQ(merged->arguments[3].toString(), zeros->name);
  EXPECT_EQ(merged->arguments[4].toInt(), 0);
}

TEST(PlayAuxWave, FourWaveformsNeedNoZerosAndTheRateCountsTwoLower) {
  struct RateCase {
    Args args;
    std::string expected;  // the play's rate, or the refusal
    bool zeros = true;     // a zeros waveform fills the slots left out
  };
  // The number after the waveforms is the rate, and the play gets it less two: 7 becomes 5, which
  // is also the value without a rate, and 9 becomes 7. 6 is refused as too fast, so a larger
  // number means a slower rate. The numbers before the waveforms in the second row choose channels
  // and leave the rate alone.
  const std::vector<RateCase> cases = {
      {{wave("a"), wave("b"), wave("c"), wave("d")}, "5", false},
      {{k(1), wave("a"), k(2), wave("b"), k(3), wave("c"), k(4), wave("d")}, "5", false},
      {{wave("a"), k(7)}, "5"},
      {{wave("a"), k(9)}, "7"},
      {{wave("a"), k(6)}, "call: playAuxWave sample rate can not be greater than 14.0 MHz"},
      {{wave("a"), var()}, "call: playAuxWave sample rate can only be described with a const, not with a var"},
      {{}, "call: function 'playAuxWave' expects at least 1 argument(s), 0 arguments given"},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.expected);
    Registry r(Dev::morvent);
    for (const char* n : {"a", "b", "c", "d"}) addWave(r, n, 32);
    // refusal runs the call once itself, so an accepted row is lowered twice on this registry. The
    // checks below hold for that because they ask only whether a zeros waveform exists and do not
    // count waveforms.
    const std::string refused = refusal(r, "playAuxWave", c.args);
    if (refused != "none") {
      EXPECT_EQ(refused, c.expected);
      continue;
    }
    const auto result = r.call("playAuxWave", c.args);
    ASSERT_TRUE(result->node);
    EXPECT_EQ(std::to_string(result->node->config.rate), c.expected);
    const bool zerosMade = std::any_of(r.wavetable->begin(), r.wavetable->end(),
                                       [](const auto& w) { return w->genFunc == "zeros"; });
    EXPECT_EQ(zerosMade, c.zeros);
    EXPECT_EQ(r.wavetable->getWaveformByName(result->node->wavesPerDev[0])->signal.length, 4u * 32u);
  }
}

TEST(PlayDIOWave, NeedsARateOfTwoOrMoreAndSuppressesByDioChannel) {
  // A DIO play on the first channel clears bit 13 of 0x3fff, which gives 0x1fff. The second
  // channel's bit would be 14, past the 14-bit field, so 0x3fff stays whole. In the third row the
  // first 2 is the channel and the last 2 the rate.
  expectEntries({
      {Dev::morvent, "playDIOWave", {wave("w"), k(2)}, {"play [w] ch=1 rate=2 suppress=0x1fff len=64 lenReg=none"}},
      {Dev::dravona, "playDIOWave", {wave("w"), k(9)}, {"play [w] ch=1 rate=9 suppress=0x1fff len=64 lenReg=none"}},
      // channel 2's bit lies outside the suppress field
      {Dev::morvent, "playDIOWave", {k(2), wave("w"), k(2)},
       {"play [w] ch=1 rate=2 suppress=0x3fff len=64 lenReg=none"}},
      // an empty first name plays w on the second channel; the empty channel still clears its bit
      {Dev::morvent, "playDIOWave", {text(""), wave("w"), k(3)},
       {"play [w] ch=2 rate=3 suppress=0x1fff len=64 lenReg=none"}},
  });
  // Rate 2 passes above and rate 1 is refused, so 2 is the lower limit. Leaving the rate out gives
  // the same message as a rate of 1.
  expectRefusals({
      {Dev::morvent, "playDIOWave", {wave("w")}, {"call: playDIOWave sample rate can not be greater than 450 MHz"}},
      {Dev::morvent, "playDIOWave", {wave("w"), k(1)},
       {"call: playDIOWave sample rate can not be greater than 450 MHz"}},
      {Dev::morvent, "playDIOWave", {},
       {"call: function 'playDIOWave' expects at least 1 argument(s), 0 arguments given"}},
  });
}

TEST(PlayDIOWave, MergesToTheLongestWaveform) {
  Registry r(Dev::morvent);
  addWave(r, "a", 32);
  addWave(r, "b", 96);
  const auto result = r.call("playDIOWave", {wave("a"), wave("b"), k(4)});
  ASSERT_TRUE(result->node);
  EXPECT_EQ(result->node->length, 96);
  const auto merged = r.wavetable->getWaveformByName(result->node->wavesPerDev[0]);
  // Here the waveforms stay separate channels, so length counts samples per channel: 96 is the
  // longer of 32 and 96. Compare playAuxWave, where interleaving multiplies the length.
  EXPECT_EQ(merged->signal.channels, 2);
  EXPECT_EQ(merged->signal.length, 96u);
  // Channel 2 adds no cleared bit, so two waveforms give the same field as one.
  EXPECT_EQ(result->node->config.suppress, 0x1fffu);
}

TEST(TableEntryPlays, DioAndVorlinkDataSelectTheEntry) {
  // A raw kind K is passed on as it is: 1024 on pontra, as for playWaveDIO. On the 4096 types K +
  // 1 gives 36864 = 4096 + 32768 and K + 2 gives 53248 = 4096 + 49152. The optional second
  // argument is stored to 111 ahead of the fetch; a constant is loaded into a register first, a
  // var is stored straight from its own.
  expectEntries({
      {Dev::taldrumSg, "playWaveDIO", {}, {"wvfet R0, 4096"}},
      {Dev::pontra, "playWaveDIO", {}, {"wvfet R0, 1024"}},
      {Dev::lumeta, "playWaveDIO", {}, {"wvfet R0, 4096"}},
      // K = 1 << shift is the raw kind, K + 1 and K + 2 the processed ones
      {Dev::taldrumSg, "playWaveVorlink", {k(4096 + 2)}, {"wvfet R0, 53248"}},
      {Dev::taldrumSg, "playWaveVorlink", {k(4096 + 2), k(100)},
       {"addi r1, R0, 100", "st r1, 111", "wvfet R0, 53248"}},
      {Dev::pontra, "playWaveVorlink", {k(1024)}, {"wvfet R0, 1024"}},
      {Dev::taldrumQcSg, "playWaveVorlink", {k(4096 + 1), var()}, {"st x, 111", "wvfet R0, 36864"}},
  });
  // Two registries, because one registry refuses a Vorlink play after a DIO play. The results
  // differ as well: the DIO play returns a void value, the Vorlink play none.
  Registry dio(Dev::taldrumSg);
  EXPECT_EQ(shape(*dio.call("playWaveDIO", {})), "void");
  Registry vorlink(Dev::taldrumSg);
  EXPECT_EQ(shape(*vorlink.call("playWaveVorlink", {k(4096)})), "empty");
  EXPECT_EQ(vorlink.warnings,
            std::vector<std::string>{"function 'playWaveVorlink' is deprecated, please use 'executeTableEntry'"});
}

TEST(TableEntryPlays, Refusals) {
  // The cvar row holds the valid number 4096 and is refused for its kind alone. In the text row
  // the same argument appears as 1 in the prefix, counted from 0, and as '2' in the message,
  // counted from 1.
  expectRefusals({
      {Dev::taldrumSg, "playWaveDIO", {k(1)}, {"call: function 'playWaveDIO' expects no arguments"}},
      {Dev::taldrumSg, "playWaveVorlink", {},
       {"call: function 'playWaveVorlink' expects 1 or 2 arguments, 0 argument(s) given"}},
      {Dev::taldrumSg, "playWaveVorlink", {k(4096), k(1), k(2)},
       {"call: function 'playWaveVorlink' expects 1 or 2 arguments, 3 argument(s) given"}},
      {Dev::taldrumSg, "playWaveVorlink", {cvar(4096)},
       {"call: function 'playWaveVorlink' expects (const) as argument"}},
      // QA_DATA_PROCESSED (K + 4) is no Vorlink kind
      {Dev::taldrumQcSg, "playWaveVorlink", {k(4096 + 4)}, {"call: Invalid Vorlink data_type provided"}},
      {Dev::pontra, "playWaveVorlink", {k(5)}, {"call: Invalid Vorlink data_type provided"}},
      // the LI types define no Vorlink kind at all
      {Dev::taldrumLi, "playWaveVorlink", {k(5)}, {"call: Invalid Vorlink data_type provided"}},
      {Dev::pontra, "playWaveVorlink", {k(1024), text("x")},
       {"argument 1: invalid argument type string in function 'playWaveVorlink'; expects argument '2' to be const, "
        "cvar or var"}},
  });
}

TEST(SilentPlays, LengthsRatesAndHold) {
  // A constant or cvar length goes into len and leaves lenReg at R0; a var length gives len=0 and
  // its register in lenReg. No waveform is involved, hence ch=0 and nothing cleared in suppress.
  // 2000000 is a multiple of 16, so no extension changes it.
  expectEntries({
      {Dev::pontra, "playZero", {k(64)}, {"play [] ch=0 rate=-1 suppress=0x3fff dummy len=64 lenReg=R0"}},
      {Dev::pontra, "playZero", {cvar(96), k(4)}, {"play [] ch=0 rate=4 suppress=0x3fff dummy len=96 lenReg=R0"}},
      {Dev::morvent, "playZero", {var()}, {"play [] ch=0 rate=-1 suppress=0x3fff dummy len=0 lenReg=x"}},
      {Dev::taldrumSg, "playZero", {var()}, {"play [] ch=0 rate=-1 suppress=0x3fff dummy len=0 lenReg=x"}},
      {Dev::pontra, "playHold", {k(64), k(3)}, {"play [] ch=0 rate=3 suppress=0x3fff hold dummy len=64 lenReg=R0"}},
      {Dev::pontra, "playHold", {var()}, {"play [] ch=0 rate=-1 suppress=0x3fff hold dummy len=0 lenReg=x"}},
      // only the Dravona types bound a zero play by their waveform memory
      {Dev::pontra, "playZero", {k(2000000)}, {"play [] ch=0 rate=-1 suppress=0x3fff dummy len=2000000 lenReg=R0"}},
      {Dev::pontra, "playHold", {k(2000000)},
       {"play [] ch=0 rate=-1 suppress=0x3fff hold dummy len=2000000 lenReg=R0"}},
  });
  Registry r(Dev::pontra);
  EXPECT_EQ(shape(*r.call("playZero", {k(64)})), "void");
  EXPECT_EQ(shape(*r.call("playHold", {k(64)})), "void");
}

TEST(SilentPlays, ShortAndUnalignedLengthsAreExtendedWithAWarning) {
  struct LengthCase {
    Dev type;
    int length;
    int played;
    std::vector<std::string> warnings;
  };
  // A short length is raised to the minimum, otherwise a length is rounded up to the next
  // multiple: 40 becomes 3 * 16 = 48 on pontra and 100 becomes 3 * 48 = 144 on bekovist. A length
  // of 10 gets only the warning about the minimum; 48 passes without a warning.
  const std::vector<LengthCase> cases = {
      {Dev::pontra, 10, 32, {"play length 10 is below minimum of 32 samples, will be extended"}},
      {Dev::pontra, 40, 48, {"play length 40 is not aligned to 16 samples and will be extended to 48 samples"}},
      {Dev::pontra, 48, 48, {}},
      {Dev::dravona, 10, 16, {"play length 10 is below minimum of 16 samples, will be extended"}},
      {Dev::bekovist, 100, 144,
       {"play length 100 is not aligned to 48 samples and will be extended to 144 samples"}},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(model(c.type) + " " + std::to_string(c.length));
    Registry r(c.type);
    const auto result = r.call("playZero", {k(c.length)});
    ASSERT_TRUE(result->node);
    EXPECT_EQ(result->node->length, c.played);
    EXPECT_EQ(r.warnings, c.warnings);
  }
}

TEST(SilentPlays, Refusals) {
  // 131071 is below the limit as written, but rounding it up reaches 131072, which is no longer
  // less than the limit. A var length is refused on dravona, while morvent and taldrumSg accept it
  // in the first test of this group.
  expectRefusals({
      {Dev::pontra, "playZero", {}, {"call: function 'playZero' expects at least 1 argument(s), 0 arguments given"}},
      {Dev::pontra, "playHold", {k(1), k(2), k(3)},
       {"call: function 'playHold' expects 2 or fewer argument(s), 3 arguments given"}},
      {Dev::dravona, "playZero", {var()}, {"call: playZero can't be called with var arguments"}},
      {Dev::morvent, "playZero", {k(200000)}, {"call: function 'playZero' expects argument 1 to be less than 131072"}},
      // the limit holds for the length after its alignment
      {Dev::morvent, "playZero", {k(131071)}, {"call: function 'playZero' expects argument 1 to be less than 131072"}},
      {Dev::pontra, "playZero", {k(64), var()},
       {"call: playZero sample rate can only be described with a const, not with a var"}},
      {Dev::pontra, "playZero", {wave("w")},
       {"argument 0: invalid argument type wave in function 'playZero'; expects argument '1' to be const, cvar or "
        "var"}},
  });
}

TEST(ExternalTriggering, RecordedBeforeTheChecksThatFollowAndNeverMixed) {
  {
    // the DIO plays record before their device check, the Vorlink play after it
    Registry r(Dev::dravona);
    // Order matters here: the Vorlink call must come first, while the state is still None. The
    // refused DIO call then leaves Dio behind, and None could no longer be seen.
    EXPECT_EQ(refusal(r, "playWaveVorlink", {k(0)}), unsupported("playWaveVorlink", Dev::dravona));
    EXPECT_EQ(r.functions.externalTriggering, static_cast<std::int32_t>(ExternalTriggering::None));
    EXPECT_EQ(refusal(r, "playWaveDIO", {}), unsupported("playWaveDIO", Dev::dravona));
    EXPECT_EQ(r.functions.externalTriggering, static_cast<std::int32_t>(ExternalTriggering::Dio));
  }
  {
    Registry r(Dev::taldrumSg);
    // w is not in this wavetable; the device refusal comes first. Although refused, the call has
    // set Dio, and so the Vorlink play, which taldrumSg otherwise accepts, is turned down next.
    EXPECT_EQ(refusal(r, "playDIOWave", {wave("w"), k(2)}), unsupported("playDIOWave", Dev::taldrumSg));
    EXPECT_EQ(r.functions.externalTriggering, static_cast<std::int32_t>(ExternalTriggering::Dio));
    EXPECT_EQ(refusal(r, "playWaveVorlink", {k(4096)}),
              "call: DIO and Vorlink external triggering can't be mixed in the same program");
  }
  {
    Registry r(Dev::morvent);
    addWave(r, "w", 64);
    // A wait counts as Vorlink triggering just like a play. morvent accepts this playDIOWave call
    // in the tests above, so the refusal comes from the mixing alone.
    r.call("waitVorlinkTrigger", {});
    EXPECT_EQ(refusal(r, "playDIOWave", {wave("w"), k(2)}),
              "call: DIO and Vorlink external triggering can't be mixed in the same program");
  }
  {
    Registry r(Dev::pontra);
    // The other direction: an accepted Vorlink play shuts out playWaveDIO, which pontra supports.
    r.call("playWaveVorlink", {k(1024)});
    EXPECT_EQ(r.functions.externalTriggering, static_cast<std::int32_t>(ExternalTriggering::Vorlink));
    EXPECT_EQ(refusal(r, "playWaveDIO", {}),
              "call: DIO and Vorlink external triggering can't be mixed in the same program");
  }
}

// A user function's body is lowered once at its definition, its parameters standing in as 0 or
// an empty text: no value of theirs may be refused then, and nothing is emitted.
TEST(PlayBuiltins, ParameterStandInsAreNeitherRefusedNorPlayed) {
  // expected stays empty and is not read. As plain values several of these zeros would be refused:
  // a rate of 0 is under the limits of both playAuxWave and playDIOWave, and 0 is no Vorlink kind.
  const std::vector<Case> cases = {
      {Dev::dravona, "playAuxWave", {wave("w"), placeholder()}, {}},
      {Dev::dravona, "playAuxWave", {placeholder(VarType::eWAVE)}, {}},
      {Dev::morvent, "playDIOWave", {wave("w"), placeholder()}, {}},
      {Dev::morvent, "playDIOWave", {placeholder(VarType::eWAVE)}, {}},
      {Dev::pontra, "playZero", {placeholder()}, {}},
      {Dev::pontra, "playHold", {placeholder(VarType::eCVAR), k(3)}, {}},
      {Dev::pontra, "playWaveVorlink", {placeholder()}, {}},
      {Dev::pontra, "playWave", {placeholder(VarType::eWAVE)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + model(c.type));
    Registry r(c.type);
    addWave(r, "w", 64);
    EXPECT_EQ(refusal(r, c.name, c.args), "none");
    const auto result = r.call(c.name, c.args);
    EXPECT_TRUE(entries(*result).empty());
    EXPECT_FALSE(result->node);
  }
}
