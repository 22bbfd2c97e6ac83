// The wave-index, rate, precompensation, lock and table-entry built-ins called through the
// registry: what assignWaveIndex writes into the waveform table and when it takes a name, the
// nodes and entries of the others, their refusals, and the helpers for trailing names and
// wait-cycle counts.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builtins/BuiltinSupport.hpp"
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

// Lets a refusal that should not depend on the device be tried on each of these types.
constexpr Dev kAllTypes[] = {Dev::dravona,     Dev::pontra,    Dev::morvent,  Dev::taldrumQa, Dev::taldrumSg,
                             Dev::taldrumQcSg, Dev::taldrumLi, Dev::bekovist, Dev::lumeta};

std::string model(Dev type) { return AWGCompilerConfig::getAwgDeviceTypeString(type); }

// Includes the "call: " prefix that refusal() puts before errors not tied to an argument, so the
// string can be compared whole.
std::string unsupported(const char* name, Dev type) {
  return "call: function '" + std::string(name) + "' not supported on " + model(type) + " devices";
}

// One shape of row serves both helpers below: expectEntries compares the whole vector,
// expectRefusals wants exactly one string in it.
struct Case {
  Dev type;
  const char* name;
  Args args;
  std::vector<std::string> expected;  // entries, or the one refusal line
};

// Every case on a registry holding one 64-sample waveform "w".
void expectEntries(const std::vector<Case>& cases) {
  // A new registry per case keeps register numbers starting at r1 and stops a name or index taken
  // by one case from affecting the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + model(c.type));
    Registry r(c.type);
    addWave(r, "w", 64);
    EXPECT_EQ(entries(*r.call(c.name, c.args)), c.expected);
  }
}

void expectRefusals(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + model(c.type));
    Registry r(c.type);
    addWave(r, "w", 64);
    // Guards the access to element 0 below. A row with no string or several is an error in the
    // table itself, and the assertion leaves the helper at once.
    ASSERT_EQ(c.expected.size(), 1u);
    EXPECT_EQ(refusal(r, c.name, c.args), c.expected[0]);
  }
}

// Gives a null pointer for an unknown name, which the rename test relies on to show that the old
// name is gone.
std::shared_ptr<WaveformFront> find(Registry& r, const std::string& name) {
  return r.wavetable->getWaveformByName(name);
}

const char* const kNameInUse = "waveform name %1% is already in use, please make sure to use unique waveform names.";

// Works on a copy because replace changes the string in place. The 3 is the length of "%1%", so
// exactly the marker gives way to the name.
std::string nameInUse(const std::string& name) {
  std::string text = kNameInUse;
  return "call: " + text.replace(text.find("%1%"), 3, name);
}

const std::string kInvalidName =
    "call: invalid waveform name encountered. Please make sure that the waveform name supplied contains only "
    "alphanumeric characters or underscores and does not start with a digit.";

}  // namespace

// One call has to leave three things consistent: the load entry, the index on the waveform, and
// the play settings stored with it. The load flag is set too, although no play call has used the
// waveform.
TEST(AssignWaveIndex, OneWaveformGetsTheIndexItsPlayConfigurationAndALoad) {
  Registry r(Dev::pontra);
  addWave(r, "w", 64);
  const auto result = r.call("assignWaveIndex", {wave("w"), k(3)});
  EXPECT_EQ(shape(*result), "void");
  EXPECT_EQ(entries(*result), std::vector<std::string>{"load [w] dev=0"});
  const auto w = find(r, "w");
  EXPECT_EQ(w->waveIndex, 3);
  EXPECT_TRUE(w->load);
  // The minimum depends on the device: 32 samples here on pontra, 16 on dravona in the next test.
  // The length warnings are measured against it.
  EXPECT_EQ(w->minLengthSamples, 32);
  // channel mask 1, suppress 0x3ffe from bit 6, the default-rate bit 22
  EXPECT_EQ(w->playConfig, 0x1 | 0x3ffe << 6 | 1 << 22);
  EXPECT_TRUE(r.warnings.empty());
}

// The sources differ in length, 64 and 32 samples, and the merged waveform takes the longer. It
// has two channels, hence channel mask 0x3 and a suppress mask of 0x3fff with bits 0 and 8
// cleared, which is 0x3efe.
TEST(AssignWaveIndex, SeveralWaveformsMergeIntoTheIndexedOne) {
  Registry r(Dev::dravona);
  addWave(r, "w1", 64);
  addWave(r, "w2", 32);
  const auto result = r.call("assignWaveIndex", {wave("w1"), wave("w2"), k(5)});
  ASSERT_TRUE(result->node);
  // The merged waveform has a generated name, so the test finds it through the node instead of
  // spelling the name out.
  const auto merged = find(r, result->node->wavesPerDev.at(0).value_or(""));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->genFunc, "playWave");
  EXPECT_EQ(merged->signal.channels, 2);
  EXPECT_EQ(merged->signal.length, 64u);
  EXPECT_EQ(merged->waveIndex, 5);
  EXPECT_EQ(merged->minLengthSamples, 16);
  // both channels, bits 0 and 8 of the suppress mask cleared
  EXPECT_EQ(merged->playConfig, 0x3 | 0x3efe << 6 | 1 << 22);
  // Only the merged waveform receives index 5. The source stays at -1, which means no index, and
  // so is not claimed by this assignment.
  EXPECT_EQ(find(r, "w1")->waveIndex, -1);
}

// Each waveform draws one warning. 20 is below the minimum of 32 and is extended to 32; though
// also unaligned, it gets no second message. 40 is long enough but leaves a remainder of 8 against
// 16, so it goes up to 48.
TEST(AssignWaveIndex, ShortAndUnalignedWaveformsWarnAgainstTheIndexedMinimum) {
  Registry r(Dev::pontra);
  addWave(r, "w20", 20);
  addWave(r, "w40", 40);
  r.call("assignWaveIndex", {wave("w20"), k(1)});
  r.call("assignWaveIndex", {wave("w40"), k(2)});
  EXPECT_EQ(r.warnings,
            (std::vector<std::string>{
                "waveform 'w20' size 20 is below the minimal waveform length and will be zero-extended to 32 samples",
                "waveform 'w40' size 40 is not aligned to 16 samples and will be zero-extended to 48 samples"}));
}

// The rename replaces the table's name rather than adding an alias: after it "carrier" is found
// with index 3 and "w" is not found at all.
TEST(AssignWaveIndex, ANameRenamesTheIndexedWaveformOncePerCompilation) {
  Registry r(Dev::pontra);
  addWave(r, "w", 64);
  addWave(r, "w2", 64);
  const auto result = r.call("assignWaveIndex", {wave("w"), k(3), text("carrier")});
  EXPECT_EQ(entries(*result), std::vector<std::string>{"load [carrier] dev=0"});
  ASSERT_TRUE(find(r, "carrier"));
  EXPECT_EQ(find(r, "carrier")->waveIndex, 3);
  EXPECT_FALSE(find(r, "w"));
  // Both w2 and index 4 are still free, so the repeated name is the only possible ground for this
  // refusal.
  EXPECT_EQ(refusal(r, "assignWaveIndex", {wave("w2"), k(4), text("carrier")}), nameInUse("carrier"));
}

TEST(AssignWaveIndex, NamesMustBeIdentifiers) {
  const std::vector<std::pair<std::string, bool>> names = {
      {"_x9", true}, {"carrier", true}, {"C2", true}, {"2nd", false}, {"a-b", false}, {"", false}, {"a b", false},
  };
  for (const auto& [name, valid] : names) {
    SCOPED_TRACE(name);
    Registry r(Dev::pontra);
    addWave(r, "w", 64);
    // refusal() returns "none" when the call goes through, so valid and invalid names share one
    // comparison.
    EXPECT_EQ(refusal(r, "assignWaveIndex", {wave("w"), k(3), text(name)}), valid ? "none" : kInvalidName);
  }
}

// Positions in these messages follow the arguments as passed. With a leading channel number the
// index moves to the third place, so cvar(-7) is refused as argument 2 counted from zero and
// "argument 3" in the text. An index too large for the table is refused by the wavetable, hence
// the other prefix.
TEST(AssignWaveIndex, Refusals) {
  expectRefusals({
      {Dev::pontra, "assignWaveIndex", {},
       {"call: function 'assignWaveIndex' expects at least 2 argument(s), 0 arguments given"}},
      {Dev::pontra, "assignWaveIndex", {wave("w")}, {"call: assignWaveIndex: only const waveform index allowed"}},
      {Dev::pontra, "assignWaveIndex", {wave("w"), var()},
       {"call: assignWaveIndex: only const waveform index allowed"}},
      {Dev::pontra, "assignWaveIndex", {wave("w"), k(3), k(4)}, {"call: assignWaveIndex: unexpected arguments"}},
      {Dev::pontra, "assignWaveIndex", {text("w")},
       {"call: assignWaveIndex expects the name of the waveform as a string or wave"}},
      {Dev::taldrumQa, "assignWaveIndex", {wave("w"), k(3)}, {unsupported("assignWaveIndex", Dev::taldrumQa)}},
      {Dev::pontra, "assignWaveIndex", {wave("w"), k(16000)}, {"wavetable: waveform index exceeds wavetable size"}},
      // a negative index would read as none: the call seemed to succeed and assigned nothing
      {Dev::pontra, "assignWaveIndex", {wave("w"), k(-1)},
       {"argument 1: invalid value for argument 2 of function assignWaveIndex"}},
      {Dev::pontra, "assignWaveIndex", {k(1), wave("w"), cvar(-7), text("n")},
       {"argument 2: invalid value for argument 3 of function assignWaveIndex"}},
  });
  // These calls share one registry because the rules concern earlier assignments. Repeating the
  // same waveform with the same index is accepted, but a second index for one waveform, or a
  // second waveform for one index, is refused.
  Registry r(Dev::pontra);
  addWave(r, "w", 64);
  addWave(r, "w2", 64);
  r.call("assignWaveIndex", {wave("w"), k(3)});
  EXPECT_EQ(refusal(r, "assignWaveIndex", {wave("w"), k(3)}), "none");
  EXPECT_EQ(refusal(r, "assignWaveIndex", {wave("w"), k(4)}), "wavetable: waveform w has already assigned index");
  EXPECT_EQ(refusal(r, "assignWaveIndex", {wave("w2"), k(3)}), "wavetable: waveform index already used");
}

// A name is taken only with the index: not by the stand-in lowering of a user function's body
// at its definition, nor by a call that assigns nothing or fails, so the real call still can.
TEST(AssignWaveIndex, ANameIsTakenOnlyWhenItsIndexIsAssigned) {
  {
    // The index is a placeholder, so the definition must emit nothing and leave the waveform at
    // -1. The accepted call below then shows that "carrier" is still free.
    Registry r(Dev::pontra);
    addWave(r, "w", 64);
    const auto definition = r.call("assignWaveIndex", {wave("w"), placeholder(), text("carrier")});
    EXPECT_TRUE(entries(*definition).empty());
    EXPECT_EQ(find(r, "w")->waveIndex, -1);
    EXPECT_EQ(refusal(r, "assignWaveIndex", {wave("w"), k(3), text("carrier")}), "none");
    EXPECT_EQ(find(r, "carrier")->waveIndex, 3);
  }
  {
    // a string parameter's stand-in is an empty text: no name to refuse, nothing to assign
    Registry r(Dev::pontra);
    addWave(r, "w", 64);
    EXPECT_EQ(refusal(r, "assignWaveIndex", {wave("w"), k(3), placeholder(VarType::eSTRING)}), "none");
    EXPECT_EQ(find(r, "w")->waveIndex, -1);
    EXPECT_FALSE(find(r, "w")->load);
  }
  {
    Registry r(Dev::pontra);
    addWave(r, "w1", 64);
    addWave(r, "w2", 64);
    r.call("assignWaveIndex", {wave("w1"), k(3)});
    // Index 3 already belongs to w1, so the call fails after a valid name was supplied. Had the
    // name been recorded before the index was accepted, the retry with index 4 would be refused as
    // a duplicate.
    EXPECT_EQ(refusal(r, "assignWaveIndex", {wave("w2"), k(3), text("carrier")}),
              "wavetable: waveform index already used");
    EXPECT_EQ(refusal(r, "assignWaveIndex", {wave("w2"), k(4), text("carrier")}), "none");
  }
  {
    // the waveform is the second device's: this device assigns nothing
    Registry r(Dev::pontra, 2);
    addWave(r, "w", 64);
    // The leading 3 is the channel. With two devices it lies outside the current one, so the load
    // names no waveform and carries dev=-1. The same call with channel 1 then has to find both the
    // name and index 5 unused.
    const auto other = r.call("assignWaveIndex", {k(3), wave("w"), k(5), text("carrier")});
    EXPECT_EQ(entries(*other), std::vector<std::string>{"load [-,-] dev=-1"});
    EXPECT_EQ(refusal(r, "assignWaveIndex", {k(1), wave("w"), k(5), text("carrier")}), "none");
    EXPECT_EQ(find(r, "carrier")->waveIndex, 5);
  }
}

// setPrecompClear reduces its argument to a flag, so 5 gives flags=1 and 0 gives flags=0, whereas
// setRate passes its number on as it is. A placeholder wave must yield no entry; looking it up by
// name would end in the "does not exist" refusal and reject the function definition.
TEST(ScheduleNodes, RatePrecompensationAndLocks) {
  expectEntries({
      {Dev::dravona, "setRate", {k(3)}, {"rate [-] rate=3"}},
      {Dev::morvent, "setRate", {cvar(12)}, {"rate [-] rate=12"}},
      {Dev::pontra, "setPrecompClear", {k(5)}, {"setprecomp [-] flags=1"}},
      {Dev::pontra, "setPrecompClear", {cvar(0)}, {"setprecomp [-] flags=0"}},
      {Dev::dravona, "lock", {wave("w")}, {"lock [w] dev=0"}},
      {Dev::morvent, "unlock", {wave("w")}, {"unlock [w] dev=0"}},
      // a wave parameter's stand-in names no waveform yet
      {Dev::dravona, "lock", {placeholder(VarType::eWAVE)}, {}},
      {Dev::dravona, "unlock", {placeholder(VarType::eWAVE)}, {}},
  });
  Registry r(Dev::dravona, 2);
  addWave(r, "w", 64);
  // Set after construction and before the call, so lock must read the current device index when it
  // runs. The name then lands in slot 1 and slot 0 stays empty: [-,w] dev=1.
  r.config.deviceIndex = 1;
  EXPECT_EQ(entries(*r.call("lock", {wave("w")})), std::vector<std::string>{"lock [-,w] dev=1"});
  Registry velkoli(Dev::dravona);
  addWave(velkoli, "w", 64);
  EXPECT_EQ(shape(*velkoli.call("setRate", {k(1)})), "empty");
  EXPECT_EQ(shape(*velkoli.call("lock", {wave("w")})), "empty");
  EXPECT_EQ(shape(*velkoli.call("unlock", {wave("w")})), "empty");
  Registry castra(Dev::pontra);
  EXPECT_EQ(shape(*castra.call("setPrecompClear", {k(1)})), "empty");
}

// Refusals about the count and the kind of argument belong to the call, while an unknown waveform
// is tied to argument 0. A text holding the name of an existing waveform is still not a wave, so
// lock refuses text("w").
TEST(ScheduleNodes, Refusals) {
  std::vector<Case> cases = {
      {Dev::dravona, "setRate", {var()}, {"call: setRate expects a const argument"}},
      {Dev::dravona, "setRate", {k(1), k(2)}, {"call: setRate expects just one const argument"}},
      {Dev::dravona, "setRate", {}, {"call: setRate expects just one const argument"}},
      {Dev::pontra, "setRate", {k(1)}, {unsupported("setRate", Dev::pontra)}},
      {Dev::pontra, "setPrecompClear", {var()}, {"call: setPrecompClear expects a const argument"}},
      {Dev::pontra, "setPrecompClear", {}, {"call: setPrecompClear expects just one const argument"}},
      {Dev::taldrumSg, "setPrecompClear", {k(1)}, {unsupported("setPrecompClear", Dev::taldrumSg)}},
      {Dev::dravona, "lock", {wave("nosuch")}, {"argument 0: waveform 'nosuch' does not exist"}},
      {Dev::dravona, "lock", {k(3)}, {"call: it's just possible to lock variables of type wave"}},
      {Dev::dravona, "lock", {text("w")}, {"call: it's just possible to lock variables of type wave"}},
      {Dev::dravona, "lock", {}, {"call: lock expects exactly one argument"}},
      {Dev::morvent, "unlock", {wave("nosuch")}, {"argument 0: waveform 'nosuch' does not exist"}},
      {Dev::morvent, "unlock", {k(3)}, {"call: it's just possible to unlock variables of type wave"}},
      {Dev::morvent, "unlock", {wave("w"), wave("w")}, {"call: unlock expects exactly one argument"}},
      {Dev::taldrumLi, "lock", {wave("w")}, {unsupported("lock", Dev::taldrumLi)}},
  };
  // The same sentence is expected on each device type, not the usual "not supported on" text with
  // a model name.
  for (const Dev type : kAllTypes)
    cases.push_back({type, "setWaveDIO", {k(1)},
     {"call: setWaveDIO is unsupported. Please use the command table instead."}});
  // With no arguments the answer is unchanged, which shows that the refusal does not wait for an
  // argument check.
  cases.push_back({Dev::pontra, "setWaveDIO", {},
   {"call: setWaveDIO is unsupported. Please use the command table instead."}});
  expectRefusals(cases);
}

// A table index is used as the operand directly. Other sources put a selector above the index
// bits, with shift 10 on pontra and 12 on the taldrumSg, taldrumQcSg and lumeta rows: a run-time
// index gives 2 << 10 = 2048 or 2 << 12 = 8192, K + 1 gives 9 << 10 = 9216 or 9 << 12 = 36864, and
// on taldrumQcSg K + 4 gives 16 << 12 = 65536. The largest plain indices tried are 1023 and 4095.
TEST(ExecuteTableEntry, ConstantIndicesRegistersAndDataSources) {
  expectEntries({
      // CASTRA: shift 10, so K = 1024 is VORLINK_DATA_RAW, 1025 and 1026 the processed kinds
      {Dev::pontra, "executeTableEntry", {k(5)}, {"wvfet R0, 5"}},
      {Dev::pontra, "executeTableEntry", {k(1023)}, {"wvfet R0, 1023"}},
      {Dev::pontra, "executeTableEntry", {cvar(0)}, {"wvfet R0, 0"}},
      {Dev::pontra, "executeTableEntry", {k(1024)}, {"wvfet R0, 1024"}},
      {Dev::pontra, "executeTableEntry", {k(1025)}, {"wvfet R0, 9216"}},
      {Dev::pontra, "executeTableEntry", {k(1026)}, {"wvfet R0, 13312"}},
      {Dev::taldrumSg, "executeTableEntry", {k(4096 + 1)}, {"wvfet R0, 36864"}},
      {Dev::taldrumQcSg, "executeTableEntry", {k(4096 + 4)}, {"wvfet R0, 65536"}},
      {Dev::taldrumSg, "executeTableEntry", {var()}, {"wvfet x, 8192"}},
      {Dev::pontra, "executeTableEntry", {var()}, {"wvfet x, 2048"}},
      // the LI types have no data-source constants: every const is a table index
      {Dev::taldrumLi, "executeTableEntry", {k(5)}, {"wvfet R0, 5"}},
      {Dev::bekovist, "executeTableEntry", {k(4095)}, {"wvfet R0, 4095"}},
      {Dev::lumeta, "executeTableEntry", {var()}, {"wvfet x, 8192"}},
      // the wait-cycle count goes to its user register first
      {Dev::pontra, "executeTableEntry", {k(5), k(100)}, {"addi r1, R0, 100", "st r1, 111", "wvfet R0, 5"}},
      {Dev::pontra, "executeTableEntry", {k(5), cvar(7)}, {"addi r1, R0, 7", "st r1, 111", "wvfet R0, 5"}},
      {Dev::pontra, "executeTableEntry", {k(5), var()}, {"st x, 111", "wvfet R0, 5"}},
  });
  Registry r(Dev::pontra);
  EXPECT_EQ(shape(*r.call("executeTableEntry", {k(5)})), "void");
}

// The rows sit just outside the accepted values: 1027 follows the last data source on pontra, and
// 4096 is one past the largest index on taldrumLi. The value 4096 + 3 gets the general message on
// taldrumSg but one of its own on taldrumQcSg, so the check has to know the device.
TEST(ExecuteTableEntry, Refusals) {
  const std::string invalidIndex = "call: Invalid table index used for executeTableEntry";
  expectRefusals({
      {Dev::pontra, "executeTableEntry", {k(1027)}, {invalidIndex}},
      {Dev::pontra, "executeTableEntry", {k(-1)}, {invalidIndex}},
      // only a const names a data source: a cvar of the same value is a table index
      {Dev::pontra, "executeTableEntry", {cvar(1024)}, {invalidIndex}},
      {Dev::taldrumSg, "executeTableEntry", {k(4096 + 3)}, {invalidIndex}},
      {Dev::taldrumLi, "executeTableEntry", {k(4096)}, {invalidIndex}},
      {Dev::taldrumQcSg, "executeTableEntry", {k(4096 + 3)},
       {"call: executeTableEntry can't play an entry selected by QA_DATA_RAW, please use QA_DATA_PROCESSED"}},
      {Dev::pontra, "executeTableEntry", {text("x")},
       {"call: executeTableEntry expects a single const or var argument"}},
      {Dev::pontra, "executeTableEntry", {wave("w")},
       {"call: executeTableEntry expects a single const or var argument"}},
      {Dev::pontra, "executeTableEntry", {},
       {"call: function 'executeTableEntry' expects at least 1 argument(s), 0 arguments given"}},
      // a third argument used to be dropped without a word
      {Dev::pontra, "executeTableEntry", {k(5), k(100), k(7)},
       {"call: function 'executeTableEntry' expects 1 or 2 arguments, 3 argument(s) given"}},
      {Dev::pontra, "executeTableEntry", {k(5), wave("w")},
       {"argument 1: invalid argument type wave in function 'executeTableEntry'; expects argument '2' to be const, "
        "cvar or var"}},
      {Dev::dravona, "executeTableEntry", {k(5)}, {unsupported("executeTableEntry", Dev::dravona)}},
      {Dev::taldrumQa, "executeTableEntry", {k(5)}, {unsupported("executeTableEntry", Dev::taldrumQa)}},
  });
}

// The store to 111 needs both a device that has it and exactly two arguments. One argument or
// three leave the result empty, and so do morvent and dravona even with two; these cases are
// passed over without an error.
TEST(WaitCycles, StoredOnlyOnThePontraGenerationAndOnlyForASecondArgument) {
  struct WaitCase {
    Dev type;
    Args args;
    std::vector<std::string> expected;
  };
  const std::vector<WaitCase> cases = {
      {Dev::taldrumSg, {k(1), k(100)}, {"addi r1, R0, 100", "st r1, 111"}},
      {Dev::taldrumSg, {k(1)}, {}},
      {Dev::taldrumSg, {k(1), k(2), k(3)}, {}},
      {Dev::morvent, {k(1), k(100)}, {}},
      {Dev::dravona, {k(1), var()}, {}},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(model(c.type) + " " + std::to_string(c.args.size()));
    Registry r(c.type);
    auto given = std::make_shared<EvalResults>();
    const auto result = r.functions.setWaitCyclesReg(c.args, given, r.scope);
    // The helper must return the object it received, also when it adds nothing, so a caller can go
    // on appending to it.
    EXPECT_EQ(result, given);
    EXPECT_EQ(entries(*result), c.expected);
  }
}

// A name that is found is also removed from the argument list. Later checks on the number and
// kinds of arguments therefore see the call as if no name had been given.
TEST(ParseOptionalString, TakesOnlyATrailingString) {
  Args named{wave("w"), k(3), text("carrier")};
  EXPECT_EQ(parseOptionalString(named), std::optional<std::string>("carrier"));
  EXPECT_EQ(named.size(), 2u);
  // The string comes first here, so it is not taken and both arguments stay in place.
  Args unnamed{text("w"), k(3)};
  EXPECT_EQ(parseOptionalString(unnamed), std::nullopt);
  EXPECT_EQ(unnamed.size(), 2u);
  // A wave value is also written with a name, but its type is not string. Taking it would strip
  // the waveform from the call.
  Args waveLast{k(1), wave("w")};
  EXPECT_EQ(parseOptionalString(waveLast), std::nullopt);
  // An empty list must be tested before its last element is read, since back() on an empty vector
  // is undefined.
  Args none;
  EXPECT_EQ(parseOptionalString(none), std::nullopt);
}
