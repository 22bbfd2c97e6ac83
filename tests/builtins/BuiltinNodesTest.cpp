// The node write and the access records, called directly: every encoding on a direct and a soft
// write (a small node map of the test's own has every kind, which no device's map has), the
// records of written nodes, the sequencer and device tests of grouped devices, the sample clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "builtins/CustomFunctions.hpp"
#include "builtins/HandlerText.hpp"
#include "builtins/RegistryFixture.hpp"
#include "device/DeviceConstants.hpp"
#include "device/NodeMap.hpp"
#include "values/Resources.hpp"

namespace kavr {
namespace {

using Arguments = CustomFunctions::Arguments;
using T = AwgDeviceType;
using namespace test;

// Joins instruction lists, so that an expected program can be put together from named pieces. The
// left side is taken by value, which leaves shared constants such as kAuxiliaryOne unchanged when
// they stand first in a sum.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every encoding with and without a fast address; "virt" is a symbolic register, named on the
// device by its place in the list of written nodes.
std::unique_ptr<NodeMap> testMap() {
  NodeMap::Entries e;
  // Adds a node with a fixed register address. A fast address selects the direct write and nullopt
  // the soft write through the trap. try_emplace keeps the first entry of a repeated key, so a
  // second node under the same key would be dropped silently.
  const auto direct = [&](const char* key, std::uint32_t address, NodeMapType type, std::optional<std::uint32_t> fast) {
    e.try_emplace(key, std::make_unique<DirectAddrNodeMapData>(address), type, fast);
  };
  // The soft nodes. Their addresses are what a soft write puts into its node word, so they have to
  // agree with the second argument of send() in the expected lists, such as 0x104 for int64.
  direct("int32", 0x100, NodeMapType::Int32, std::nullopt);
  direct("int64", 0x104, NodeMapType::Int64, std::nullopt);
  direct("float32", 0x108, NodeMapType::Float32, std::nullopt);
  direct("float64", 0x10C, NodeMapType::Float64, std::nullopt);
  direct("freq", 0x110, NodeMapType::Frequency, std::nullopt);
  direct("phase", 0x114, NodeMapType::Phase, std::nullopt);
  direct("fast/int32", 0x200, NodeMapType::Int32, 0x1000);
  direct("fast/int64", 0x204, NodeMapType::Int64, 0x2000);
  direct("fast/float32", 0x208, NodeMapType::Float32, 0x3000);
  direct("fast/float64", 0x20C, NodeMapType::Float64, 0x4000);
  direct("fast/freq", 0x210, NodeMapType::Frequency, 0);  // present, and 0
  direct("fast/phase", 0x214, NodeMapType::Phase, 0x5000);
  // The cast makes a kind outside the encodings that the write handles, once without and once with
  // a fast address, to pin down what each kind of write leaves behind for it.
  direct("odd", 0x300, static_cast<NodeMapType>(9), std::nullopt);
  direct("fast/odd", 0x304, static_cast<NodeMapType>(9), 0x6000);
  // Both symbolic nodes share the register name and differ only in their index, so they count as
  // two nodes only if the index is part of a node's identity.
  e.try_emplace("virt/a", std::make_unique<VirtAddrNodeMapData>("VA", std::vector<std::int32_t>{0}), NodeMapType::Int32);
  e.try_emplace("virt/b", std::make_unique<VirtAddrNodeMapData>("VA", std::vector<std::int32_t>{1}), NodeMapType::Int32);
  return std::make_unique<NodeMap>(std::move(e));
}

// VELKOLI with one device: no read-back before the trap, no synchronisation after it.
struct TestMapRegistry : Registry {
  // The map is put in place before the first call, so lookups find these nodes and not those of
  // the device type.
  TestMapRegistry() : Registry(T::dravona) { functions.nodeMap = testMap(); }
};

// The words of the soft block and the trap, t = R1.
Lines send(int code, int node) {
  // Word 16 takes the code of the encoding and word 17 the node. The node is loaded with a single
  // addi, which is enough for the small node numbers used here; a larger constant needs the addi
  // and addiu pair seen in the constants below.
  return {"addi R1, R0, " + std::to_string(code), "st R1, 16", "addi R1, R0, " + std::to_string(node), "st R1, 17"};
}
const Lines kAuxiliaryOne = {"addi R1, R0, 0", "addiu R1, R1, 260096", "st R1, 20"};  // 1.0f
const Lines kTrap = {"trap"};
// 0.5f, and the two halves of the double 0.1 (0x3FB99999'9999999A).
const Lines kHalfFloat = {"addi R1, R0, 0", "addiu R1, R1, 258048"};
// 0x9999999A splits into 0x99A = 2458 and 0x99999 = 629145; the high half 0x3FB99999 splits into
// 0x999 = 2457 and 0x3FB99 = 261017.
const Lines kTenthLow = {"addi R1, R0, 2458", "addiu R1, R1, 629145"};
const Lines kTenthHigh = {"addi R1, R0, 2457", "addiu R1, R1, 261017"};
// 90 degrees: the phase word 0x200000.
const Lines kQuarterTurn = {"addi R1, R0, 0", "addiu R1, R1, 512"};
// Has a low word of 0 and a high word of 2^8 = 256, so a write that lost the high word or swapped
// the two would show.
const double kTwoPow40 = 1099511627776.0;

// One call of setDouble and its outcome. An empty refusal means that the call must succeed, and an
// empty warning that it must not warn at all.
struct EncodingCase {
  const char* path;
  EvalResultValue value;
  Lines expected;   // empty with a refusal
  const char* refusal;
  const char* warning;
};

// Runs setDouble on the test map once per row and compares the whole instruction list, so the
// order of the words is checked as well as their values. Constants and run-time variables have
// separate rows because they can differ in code, as float32 does with 3 and 12, or a variable can
// be refused outright.
TEST(NodeWrite, EncodingsOfTheSoftAndTheDirectWrite) {
  // The word is frequency / clock * 2^48, so clock / 2^20 gives exactly 2^28. Taking the clock
  // from a registry keeps the expected words independent of its actual rate.
  const double clock = TestMapRegistry().constants.sampleClock;
  // The word of this frequency is 2^28, and of its negative -2^28: 0xF0000000, 0xFFFFFFFF.
  const double f = clock / 1048576.0;
  // 2^28 is 0x10000000: low 12 bits 0, upper 20 bits 0x10000 = 65536. The negative has the low
  // word 0xF0000000, whose upper part is 0xF0000 = 983040, and a high word of all ones, written as
  // -1.
  const Lines low28 = {"addi R1, R0, 0", "addiu R1, R1, 65536"};
  // In the direct rows a 32-bit value goes to word 23 and its address to 22; a 64-bit value goes
  // to 23 and 25 and its address to 24. The address comes last, after the value words. A run-time
  // integer sent as 64 bits takes its high word from R0, the zero register, so it is not
  // sign-extended.
  const std::vector<EncodingCase> cases = {
      // soft: code, node word, value words, auxiliary word, trap
      {"int32", constant(7), send(1, 0x100) + Lines{"addi R1, R0, 7", "st R1, 18"} + kAuxiliaryOne + kTrap, "", ""},
      {"int32", constant(2.5), send(1, 0x100) + Lines{"addi R1, R0, 2", "st R1, 18"} + kAuxiliaryOne + kTrap, "",
       "node 'int32' requires an integer value, therefore the double precision is lost"},
      {"int32", var(40), send(1, 0x100) + Lines{"st R40, 18"} + kAuxiliaryOne + kTrap, "", ""},
      {"int64", constant(kTwoPow40),
       send(2, 0x104) + Lines{"addi R1, R0, 0", "st R1, 18", "addi R1, R0, 256", "st R1, 19"} + kAuxiliaryOne + kTrap, "",
       ""},
      {"int64", constant(-5),
       send(2, 0x104) + Lines{"addi R1, R0, -5", "st R1, 18", "addi R1, R0, -1", "st R1, 19"} + kAuxiliaryOne + kTrap, "",
       ""},
      {"int64", constant(2.5),
       send(2, 0x104) + Lines{"addi R1, R0, 2", "st R1, 18", "addi R1, R0, 0", "st R1, 19"} + kAuxiliaryOne + kTrap, "",
       "node 'int64' requires an long value, therefore the double precision is lost"},
      // beyond 64 bits the precision is lost too, and the nearest end is written
      {"int64", constant(1e19),
       send(2, 0x104) + Lines{"addi R1, R0, -1", "st R1, 18", "addi R1, R0, 4095", "addiu R1, R1, 524287", "st R1, 19"} +
           kAuxiliaryOne + kTrap,
       "", "node 'int64' requires an long value, therefore the double precision is lost"},
      {"int64", var(40), send(2, 0x104) + Lines{"st R40, 18", "st R0, 19"} + kAuxiliaryOne + kTrap, "", ""},
      {"float32", constant(0.5), send(3, 0x108) + kHalfFloat + Lines{"st R1, 18"} + kAuxiliaryOne + kTrap, "", ""},
      {"float32", var(40), send(12, 0x108) + Lines{"st R40, 18"} + kAuxiliaryOne + kTrap, "", ""},
      {"float64", constant(0.1),
       send(4, 0x10C) + kTenthLow + Lines{"st R1, 18"} + kTenthHigh + Lines{"st R1, 19"} + kAuxiliaryOne + kTrap, "", ""},
      // a run-time integer is one word, without a high word
      {"float64", var(40), send(13, 0x10C) + Lines{"st R40, 18"} + kAuxiliaryOne + kTrap, "", ""},
      // frequency and phase words carry no auxiliary word
      {"freq", constant(f), send(2, 0x110) + low28 + Lines{"st R1, 18", "addi R1, R0, 0", "st R1, 19"} + kTrap, "", ""},
      {"freq", constant(-f),
       send(2, 0x110) + Lines{"addi R1, R0, 0", "addiu R1, R1, 983040", "st R1, 18", "addi R1, R0, -1", "st R1, 19"} +
           kTrap,
       "", ""},
      {"freq", var(40), {}, "node 'freq' can only be written using setDouble", ""},
      {"phase", constant(90), send(3, 0x114) + kQuarterTurn + Lines{"st R1, 18"} + kTrap, "", ""},
      {"phase", var(40), {}, "phase node 'phase' can only be set using a const or cvar", ""},
      // direct: value words, then the fast address to the address word of the value's width
      {"fast/int32", constant(7), {"addi R1, R0, 7", "st R1, 23", "addi R1, R0, 4096", "st R1, 22"}, "", ""},
      {"fast/int32", var(40), {"st R40, 23", "addi R1, R0, 4096", "st R1, 22"}, "", ""},
      {"fast/int64", constant(kTwoPow40),
       {"addi R1, R0, 0", "st R1, 23", "addi R1, R0, 256", "st R1, 25", "addi R1, R0, 8192", "st R1, 24"}, "", ""},
      {"fast/int64", var(40), {"st R40, 23", "st R0, 25", "addi R1, R0, 8192", "st R1, 24"}, "", ""},
      {"fast/float32", constant(0.5), kHalfFloat + Lines{"st R1, 23", "addi R1, R0, 12288", "st R1, 22"}, "", ""},
      {"fast/float32", var(40), {}, "node 'fast/float32' can only be written using setDouble", ""},
      {"fast/float64", constant(0.1),
       kTenthLow + Lines{"st R1, 23"} + kTenthHigh + Lines{"st R1, 25", "addi R1, R0, 16384", "st R1, 24"}, "", ""},
      {"fast/float64", var(40), {}, "node 'fast/float64' can only be written using setDouble", ""},
      // a fast address 0 is still a fast address
      {"fast/freq", constant(f), low28 + Lines{"st R1, 23", "addi R1, R0, 0", "st R1, 25", "addi R1, R0, 0", "st R1, 24"},
       "", ""},
      {"fast/freq", var(40), {}, "frequency node 'fast/freq' can only be set using a const or cvar", ""},
      {"fast/phase", constant(90), kQuarterTurn + Lines{"st R1, 23", "addi R1, R0, 20480", "st R1, 22"}, "", ""},
      {"fast/phase", var(40), {}, "phase node 'fast/phase' can only be set using a const or cvar", ""},
      // an encoding the write does not know: a soft write keeps only its trap, a direct one nothing
      {"odd", constant(1), kTrap, "", ""},
      {"fast/odd", constant(1), {}, "", ""},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.path + std::string(c.value.type == VarType::eVAR ? " var" : " const"));
    // A fresh registry for each row, because register numbers, the list of written nodes and the
    // collected warnings carry over from call to call.
    TestMapRegistry r;
    const Arguments args = {text(c.path), c.value};
    std::shared_ptr<EvalResults> result;
    EXPECT_EQ(refusal([&] { result = r.call("setDouble", args); }), c.refusal);
    // A refused call throws before result is assigned, so the pointer is still null and the checks
    // below would dereference it.
    if (*c.refusal) continue;
    EXPECT_EQ(lines(result->asmList, asPlaceholder), c.expected);
    EXPECT_TRUE(result->values.empty());
    // Compares the complete list, so a second warning or an unexpected one fails the row too.
    EXPECT_EQ(r.warnings, *c.warning ? Lines{c.warning} : Lines{});
  }
}

// The optional third argument replaces the 1.0f that is sent without it. 2.5f is 0x40200000, hence
// 0 and 0x40200 = 262656. The written value 1 is whole, so the warning here is brought on by the
// 2.5.
TEST(NodeWrite, AuxiliaryWordIsTheFloatOfTheValueItself) {
  TestMapRegistry r;
  const auto result = r.call("setDouble", {text("int32"), constant(1), constant(2.5)});
  const Lines expected =
      send(1, 0x100) + Lines{"addi R1, R0, 1", "st R1, 18", "addi R1, R0, 0", "addiu R1, R1, 262656", "st R1, 20", "trap"};
  EXPECT_EQ(lines(result->asmList, asPlaceholder), expected);
  EXPECT_EQ(r.warnings, Lines{"node 'int32' requires an integer value, therefore the double precision is lost"});
}

// The first write gives int32 place 0, then virt/b gets 1 and virt/a gets 2. The last is the
// telling one: its index is 0, so a node word of 2 can come only from the order of first writes.
// Writing virt/b again reuses place 1.
TEST(NodeWrite, SoftWriteNamesASymbolicNodeByItsPlaceInTheList) {
  TestMapRegistry r;
  r.call("setInt", {text("int32"), constant(1)});
  const auto b = r.call("setInt", {text("virt/b"), constant(1)});
  const auto a = r.call("setInt", {text("virt/a"), constant(1)});
  const auto again = r.call("setInt", {text("virt/b"), constant(1)});
  EXPECT_EQ(lines(b->asmList, asPlaceholder)[2], "addi R2, R0, 1");
  EXPECT_EQ(lines(a->asmList, asPlaceholder)[2], "addi R3, R0, 2");
  EXPECT_EQ(lines(again->asmList, asPlaceholder)[2], "addi R4, R0, 1");
  // int32 takes up a place as well, although its own node word is its address.
  EXPECT_EQ(r.functions.nodeAccessList.size(), 3u);
}

// A write refused for its value has recorded the node already; the result is dropped.
TEST(NodeWrite, RefusedValueLeavesTheNodeRecorded) {
  TestMapRegistry r;
  EXPECT_NE(refusal([&] { r.call("setDouble", {text("phase"), var(3)}); }), "");
  // An assertion and not an expectation, since the next line reads element 0.
  ASSERT_EQ(r.functions.nodeAccessList.size(), 1u);
  EXPECT_EQ(r.functions.getAccessModes(r.functions.nodeAccessList[0]), std::set<AccessMode>{AccessMode::soft});
}

// ---- the access records ------------------------------------------------------------------

TEST(NodeRecords, EachNodeOnceInFirstWriteOrderWithEveryMode) {
  Registry r(T::pontra);
  const NodeMapItem a = r.functions.lookupNode("sines/0/enables/0");
  const NodeMapItem b = r.functions.lookupNode("sines/0/amplitudes/1");
  EXPECT_TRUE(r.functions.nodeAccessList.empty());  // a lookup records nothing
  // Two separate lookups compare equal, which is what lets a node serve as a key in the records
  // below.
  EXPECT_TRUE(r.functions.lookupNode("sines/0/enables/0") == a);

  r.functions.addNodeAccess(a, AccessMode::soft);
  r.functions.addNodeAccess(b, AccessMode::soft);
  // A known node gains a mode but no second entry, and repeating a mode changes nothing, as the
  // modes form a set.
  r.functions.addNodeAccess(a, AccessMode::custom);
  r.functions.addNodeAccess(a, AccessMode::soft);
  ASSERT_EQ(r.functions.nodeAccessList.size(), 2u);
  EXPECT_TRUE(r.functions.nodeAccessList[0] == a);
  EXPECT_TRUE(r.functions.nodeAccessList[1] == b);
  // nodeIndex has to agree with the positions in nodeAccessList, because getNodeAddress names a
  // symbolic node by that position: 1 for b.
  EXPECT_EQ(r.functions.nodeIndex.at(a), 0u);
  EXPECT_EQ(r.functions.nodeIndex.at(b), 1u);
  EXPECT_EQ(r.functions.getNodeAddress(b), 1u);
  EXPECT_EQ(r.functions.getAccessModes(a), (std::set<AccessMode>{AccessMode::soft, AccessMode::custom}));
  EXPECT_EQ(r.functions.getAccessModes(b), std::set<AccessMode>{AccessMode::soft});
}

TEST(NodeRecords, DirectRegisterNodesAreNamedByTheirAddress) {
  Registry r(T::dravona);
  const NodeMapItem on = r.functions.lookupNode("sigouts/0/on");
  // Writing another node first puts "on" at place 1, so that a result of 0x1E00 cannot be mistaken
  // for its place in the list.
  r.functions.addNodeAccess(r.functions.lookupNode("sigouts/0/range"), AccessMode::soft);
  r.functions.addNodeAccess(on, AccessMode::soft);
  EXPECT_EQ(r.functions.getNodeAddress(on), 0x1E00u);

  // A symbolic node has a name on the device only once it is written.
  Registry castra(T::pontra);
  // The node was looked up but not recorded, so it has no place to return, and the call throws
  // instead of giving a default such as 0, which would name the first written node.
  EXPECT_THROW((void)castra.functions.getNodeAddress(castra.functions.lookupNode("sines/0/enables/0")),
               std::out_of_range);
}

// lookupNode takes the path literally: case matters and a leading device number is not stripped.
// Handling absolute paths is left to the write built-ins, as AbsolutePathOfAnotherDeviceIsLeftToIt
// shows.
TEST(NodeRecords, LookupIsExactAndUsesTheTypesMap) {
  const struct {
    T type;
    const char* path;
    bool found;
  } cases[] = {
      {T::pontra, "sines/0/enables/0", true},      {T::pontra, "Sines/0/enables/0", false},
      {T::pontra, "/0/sines/0/enables/0", false},  {T::taldrumQcSg, "sgchannels/7/oscs/7/freq", true},
      {T::taldrumQa, "qachannels/3/oscs/5/freq", true}, {T::taldrumQa, "sgchannels/0/oscs/0/freq", false},
      {T::lumeta, "awg/gain", true},               {T::bekovist, "generators/7/phaseshift", true},
      {T::morvent, "_/dios/0/output", false},      {T::dravona, "_/dios/0/output", true},
  };
  for (const auto& c : cases) {
    Registry r(c.type);
    const std::string got = refusal([&] { r.functions.lookupNode(c.path); });
    EXPECT_EQ(got, c.found ? "" : "node '" + std::string(c.path) + "' doesn't exist [argument 0]") << c.path;
  }
}

TEST(NodeRecords, SampleClockIsThePredefinedRateWhereThereIsOne) {
  Registry r(T::taldrumSg);
  // Without static resources the clock falls back to the device constant, and the flag on the
  // separate predefined object must stay unset.
  r.functions.staticResources = nullptr;
  EXPECT_EQ(r.functions.getSampleClock(), r.constants.sampleClock);
  EXPECT_FALSE(r.predefined->deviceSampleRateUsed);

  Registry rate(T::pontra);
  // The rate has to be in the configuration before init, which is handed that configuration.
  // Reading the clock through the resources then also marks the device sample rate as used.
  rate.config.sampleRate = 1.5e9;
  rate.predefined = std::make_shared<StaticResources>([](const std::string&) {});
  rate.predefined->init(rate.config, rate.constants);
  rate.functions.staticResources = rate.predefined;
  EXPECT_EQ(rate.functions.getSampleClock(), 1.5e9);
  EXPECT_TRUE(rate.predefined->deviceSampleRateUsed);
}

// ---- who may write a node ----------------------------------------------------------------

TEST(NodeWrite, SequencerOfTheCoreOrSineGenerator) {
  // The rows fit a sequencer driving deviceCount consecutive cores from sequencer * deviceCount,
  // with two sine generators per core. With two devices, sequencer 1 has cores 2 and 3 and sines 4
  // to 7, so sines/3 is refused. The number in the message is sequencer * deviceCount + device: 1
  // * 2 + 0 = 2, and 0 * 2 + 1 = 1 for the second device.
  const struct {
    int deviceCount;
    int sequencer;
    int device;
    const char* path;
    const char* refusal;
  } cases[] = {
      {1, 1, 0, "awgs/1/outputs/0/gains/0", ""},
      {1, 1, 0, "awgs/0/outputs/0/gains/0", "sequencer '1' can't drive 'awgs/0/outputs/0/gains/0' [argument 0]"},
      {1, 1, 0, "sines/2/enables/0", ""},
      {1, 1, 0, "sines/3/enables/1", ""},
      {1, 0, 0, "sines/2/enables/0", "sequencer '0' can't drive 'sines/2/enables/0' [argument 0]"},
      {2, 1, 0, "awgs/2/outputs/1/gains/0", ""},
      {2, 1, 0, "awgs/3/outputs/1/gains/0", ""},
      {2, 1, 0, "awgs/0/outputs/1/gains/0", "sequencer '2' can't drive 'awgs/0/outputs/1/gains/0' [argument 0]"},
      {2, 1, 0, "sines/4/enables/0", ""},
      {2, 1, 0, "sines/7/enables/0", ""},
      {2, 1, 0, "sines/3/enables/0", "sequencer '2' can't drive 'sines/3/enables/0' [argument 0]"},
      {2, 0, 1, "awgs/2/outputs/0/gains/0", "sequencer '1' can't drive 'awgs/2/outputs/0/gains/0' [argument 0]"},
      {4, 0, 0, "awgs/3/outputs/0/gains/0", ""},
      {4, 0, 0, "sines/7/enables/0", ""},
      {4, 1, 0, "awgs/0/outputs/0/gains/0", "sequencer '4' can't drive 'awgs/0/outputs/0/gains/0' [argument 0]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " from sequencer " + std::to_string(c.sequencer) + " of " +
                 std::to_string(c.deviceCount));
    Registry r(T::pontra, c.deviceCount);
    r.config.sequencerIndex = c.sequencer;
    r.config.deviceIndex = c.device;
    EXPECT_EQ(refusal([&] { r.call("setInt", {text(c.path), constant(1)}); }), c.refusal);
    // This refusal comes before the node is recorded, unlike a refusal for the value, which leaves
    // the node in the list.
    EXPECT_EQ(r.functions.nodeAccessList.size(), *c.refusal ? 0u : 1u);
  }
}

TEST(NodeWrite, AbsolutePathOfAnotherDeviceIsLeftToIt) {
  Registry r(T::pontra, 2);
  r.config.deviceIndex = 1;
  // The node does not exist on purpose: if the write looked up the rest of the path before
  // comparing device numbers, the call would be refused instead of returning an empty result.
  const auto other = r.call("setInt", {text("/0/no/such/node"), var(3)});
  EXPECT_TRUE(other->asmList.entries.empty());
  EXPECT_TRUE(other->values.empty());
  EXPECT_TRUE(r.functions.nodeAccessList.empty());
  EXPECT_FALSE(r.functions.nodeMap);  // not even looked up

  // With its own device number in front, the path is reduced to the relative one, so the record
  // equals that of oscs/0/freq. The closing store to word 24 shows a direct 64-bit write.
  const auto own = r.call("setDouble", {text("/1/oscs/0/freq"), constant(1e6)});
  ASSERT_EQ(r.functions.nodeAccessList.size(), 1u);
  EXPECT_TRUE(r.functions.nodeAccessList[0] == r.functions.lookupNode("oscs/0/freq"));
  EXPECT_EQ(lines(own->asmList, asPlaceholder).back(), "st R1, 24");
}

TEST(NodeWrite, GroupedSoftWritesSynchroniseAndDirectWritesDoNot) {
  Registry r(T::pontra, 2);
  const Lines soft = lines(r.call("setInt", {text("sines/0/enables/0"), constant(1)})->asmList, asPlaceholder);
  // The last four lines are the read-back of word 0, the trap and the synchronising store to word
  // 110. The read-back comes before the trap and the store after it.
  EXPECT_EQ(Lines(soft.end() - 4, soft.end()), (Lines{"ld R2, 0", "st R2, 0", "trap", "st R0, 110"}));
  const Lines direct = lines(r.call("setDouble", {text("sines/0/phaseshift"), constant(90)})->asmList, asPlaceholder);
  // Ends on the address word of a 32-bit direct write, with no store to word 110 behind it.
  EXPECT_EQ(direct.back(), "st R3, 22");

  Registry velkoli(T::dravona, 2);
  const auto result = velkoli.call("setInt", {text("sigouts/0/on"), constant(1)});
  // On this type the grouped write ends in a placeholder entry where the previous one ends in a
  // store to word 110, and the result carries a node along with it.
  EXPECT_EQ(lines(result->asmList, asPlaceholder).back(), "placeholder");
  EXPECT_TRUE(result->node);
}

TEST(NodeWrite, OscillatorSelectionNeedsRonda) {
  Registry without(T::pontra);
  EXPECT_EQ(refusal([&] { without.call("setInt", {text("sines/1/oscselect"), constant(1)}); }),
            "node 'sines/1/oscselect' requires RONDA option installed [argument 0]");
  // The refusal must leave no trace: neither the option nor the node counts as used.
  EXPECT_TRUE(without.functions.usedOptions.empty());
  EXPECT_TRUE(without.functions.nodeAccessList.empty());

  Registry with(T::pontra, 1, {"VQ", "RONDA"});
  // Repeated writes record the option once, and VQ, though installed, is not listed because
  // nothing here needed it.
  for (int i = 0; i < 3; ++i) with.call("setInt", {text("sines/1/oscselect"), constant(1)});
  EXPECT_EQ(with.functions.usedOptions, std::set<std::string>{"RONDA"});
}

TEST(NodeWrite, ParameterStandInPathWritesNothing) {
  Registry r(T::pontra);
  const auto result = r.call("setInt", {text("", VarSubType::eARG), constant(1)});
  EXPECT_TRUE(result->asmList.entries.empty());
  EXPECT_TRUE(r.functions.nodeAccessList.empty());
}

// The conversion has no answer for a frequency whose word does not fit 64 bits.
TEST(NodeWrite, FrequencyBeyondTheWordIsRefused) {
  // Covers both signs, infinity and NaN, each through a soft write with setDouble and a direct
  // write with setInt. The message names the built-in that was called, so both texts are checked.
  for (const double frequency : {1e300, -1e300, HUGE_VAL, std::nan("")}) {
    SCOPED_TRACE(frequency);
    TestMapRegistry r;
    EXPECT_EQ(refusal([&] { r.call("setDouble", {text("freq"), constant(frequency)}); }),
              "invalid value for argument 1 of function setDouble [argument 1]");
    EXPECT_EQ(refusal([&] { r.call("setInt", {text("fast/freq"), constant(frequency)}); }),
              "invalid value for argument 1 of function setInt [argument 1]");
  }
  TestMapRegistry r;
  // Inverts the conversion to get a word of about 9.2e18, just under the signed 64-bit limit of
  // about 9.223e18, so the range check must still let it pass.
  const double largest = 9.2e18 / 281474976710656.0 * r.constants.sampleClock;
  EXPECT_EQ(refusal([&] { r.call("setDouble", {text("freq"), constant(largest)}); }), "");
}

}  // namespace
}  // namespace kavr
