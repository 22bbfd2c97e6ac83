// The user-register and pseudo-random-generator handlers called directly: what only shows here
// (grouped devices, the exception kind and argument index, placeholders of a user function's
// definition) and the shared operations they rely on.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "builtins/CustomFunctions.hpp"
#include "builtins/HandlerText.hpp"
#include "builtins/RegistryFixture.hpp"
#include "ir/Node.hpp"
#include "values/Resources.hpp"

namespace kavr {
namespace {

using Arguments = CustomFunctions::Arguments;

using namespace test;

// Mnemonics and operands, one entry a line; a placeholder as "placeholder".
std::string listing(const AsmList& list) {
  // Each line ends with a newline, the last one too, and an empty list gives an empty string;
  // firstLine and lastLine below rely on both.
  std::string out;
  for (const std::string& line : lines(list, asPlaceholder)) out += line + "\n";
  return out;
}

std::string firstLine(const AsmList& list) {
  const std::string all = listing(list);
  return all.substr(0, all.find('\n'));
}

std::string lastLine(const AsmList& list) {
  std::string all = listing(list);
  // Without this step rfind would stop at the final newline and an empty line would be returned. A
  // single line has no newline left, so rfind gives npos, npos + 1 wraps to 0 and the whole text
  // is returned. pop_back on an empty string is undefined, hence the test.
  if (!all.empty()) all.pop_back();
  return all.substr(all.rfind('\n') + 1);
}

// --- grouped devices ------------------------------------------------------------------------

struct SyncCase {
  const char* name;
  Arguments args;
};

// A write of a constant, a write from a register and a read: the three tests that follow run each
// of them with two units and with one.
const std::vector<SyncCase> kSyncedCalls = {
    {"setUserReg", {constant(3), constant(7)}},
    {"setUserReg", {constant(3), var(40)}},
    {"getUserReg", {constant(5)}},
};

TEST(BuiltinRegisters, GroupedCastraEndsWithTheSyncStore) {
  for (const SyncCase& c : kSyncedCalls) {
    SCOPED_TRACE(c.name);
    Registry grouped(AwgDeviceType::pontra, 2);
    // The sync store has to be the last line, and it depends on the grouping: the same call for
    // one unit ends differently.
    EXPECT_EQ(lastLine(grouped.call(c.name, c.args)->asmList), "st R0, 110");
    Registry single(AwgDeviceType::pontra, 1);
    EXPECT_NE(lastLine(single.call(c.name, c.args)->asmList), "st R0, 110");
  }
}

TEST(BuiltinRegisters, GroupedVelkoliEndsWithTheSyncPlaceholderAndPassesItsNode) {
  for (const SyncCase& c : kSyncedCalls) {
    SCOPED_TRACE(c.name);
    Registry grouped(AwgDeviceType::dravona, 2);
    auto result = grouped.call(c.name, c.args);
    ASSERT_FALSE(result->asmList.entries.empty());
    // The reference points into the current result, which is replaced further down, so last must
    // not be used after that.
    const AsmList::Asm& last = result->asmList.entries.back();
    ASSERT_TRUE(last.node);
    EXPECT_EQ(last.node->type, Node::NodeType::sync_dravona);
    // The node is handed on in the result as well as in the entry, and both must be the same
    // object. For a single unit neither exists.
    EXPECT_EQ(result->node, last.node);

    Registry single(AwgDeviceType::dravona, 1);
    result = single.call(c.name, c.args);
    EXPECT_FALSE(result->node);
    for (const AsmList::Asm& e : result->asmList.entries) EXPECT_FALSE(e.node);
  }
}

TEST(BuiltinRegisters, GroupedOtherTypesGetNoSync) {
  for (const SyncCase& c : kSyncedCalls) {
    SCOPED_TRACE(c.name);
    Registry grouped(AwgDeviceType::taldrumSg, 2);
    Registry single(AwgDeviceType::taldrumSg, 1);
    auto result = grouped.call(c.name, c.args);
    // Equal entry counts rule out an extra entry of either form, the store or the placeholder.
    EXPECT_EQ(result->asmList.entries.size(), single.call(c.name, c.args)->asmList.entries.size());
    EXPECT_EQ(listing(result->asmList).find("st R0, 110"), std::string::npos);
    EXPECT_FALSE(result->node);
  }
}

// --- result shapes ----------------------------------------------------------------------------

TEST(BuiltinRegisters, ReadsYieldOneVarInTheRegisterTheyLoad) {
  struct Case {
    AwgDeviceType type;
    const char* name;
    Arguments args;
    // The end of the expected load line. The register in front of it is left open and taken from
    // the returned value.
    const char* load;
  };
  const std::vector<Case> cases = {
      {AwgDeviceType::taldrumSg, "getUserReg", {constant(5)}, ", 5"},
      {AwgDeviceType::dravona, "getSweeperLength", {constant(1)}, ", 35"},
      {AwgDeviceType::pontra, "getPRNGValue", {}, ", 119"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Registry registry(c.type);
    auto result = registry.call(c.name, c.args);
    ASSERT_EQ(result->values.size(), 1u);
    const EvalResultValue& value = result->values.front();
    EXPECT_EQ(value.type, VarType::eVAR);
    ASSERT_TRUE(value.reg.isValid());
    // R0 serves as the zero operand, as in addi R1, R0, 12, so a value read must land in a higher
    // register.
    EXPECT_GT(value.reg.number, 0);
    // The load comes first and its target must be the very register the result names;
    // getUserReg(5) with R1 gives ld R1, 5.
    EXPECT_EQ(firstLine(result->asmList), "ld R" + std::to_string(value.reg.number) + c.load);
  }
}

TEST(BuiltinRegisters, WritesYieldOneVoidValue) {
  Registry registry(AwgDeviceType::pontra);
  for (auto [name, args] : std::vector<std::pair<const char*, Arguments>>{
           {"setUserReg", {constant(1), constant(2)}},
           {"setPRNGSeed", {constant(2)}},
           {"setPRNGRange", {constant(1), constant(2)}}}) {
    SCOPED_TRACE(name);
    auto result = registry.call(name, args);
    ASSERT_EQ(result->values.size(), 1u);
    EXPECT_EQ(result->values.front().type, VarType::eVOID);
  }
}

// --- refusals: whole call or one argument -----------------------------------------------------

struct Refusal {
  AwgDeviceType type;
  const char* name;
  Arguments args;
  // Chooses which of the two handlers below must catch the exception, since the text alone does
  // not always tell them apart.
  bool valueError;  // CustomFunctionsValueException, argument index 0
  const char* text;
};

// Two setPRNGRange rows with constants carry the same text: 5, 4 in the wrong order refuses the
// whole call, while 0, 65535 is a value error. Seed 0.5 counts as zero but 65535.5 as over the
// maximum, so the fraction is not simply dropped before both tests. With 99 and a text, the range
// of the first argument is reported ahead of the type of the second.
const std::vector<Refusal> kRefusals = {
    {AwgDeviceType::taldrumSg, "setUserReg", {constant(1)}, false, "setUserReg expects exactly two arguments"},
    {AwgDeviceType::taldrumSg, "setUserReg", {var(3), constant(1)}, false, "setUserReg expects a const as first argument"},
    {AwgDeviceType::taldrumSg, "setUserReg", {constant(16), constant(1)}, true, "setUserReg register must be in the range of 0 to 15"},
    {AwgDeviceType::taldrumSg, "setUserReg", {constant(-1), var(3)}, true, "setUserReg register must be in the range of 0 to 15"},
    {AwgDeviceType::taldrumSg, "setUserReg", {constant(1), text("a")}, false, "setUserReg expects a var or const as second argument"},
    // a count error comes before a type error, a type error before a range error
    {AwgDeviceType::taldrumSg, "setUserReg", {var(3)}, false, "setUserReg expects exactly two arguments"},
    {AwgDeviceType::taldrumSg, "setUserReg", {constant(99), text("a")}, true, "setUserReg register must be in the range of 0 to 15"},
    {AwgDeviceType::taldrumSg, "getUserReg", {}, false, "getUserReg expects exactly one const argument"},
    {AwgDeviceType::taldrumSg, "getUserReg", {var(3)}, false, "function 'getUserReg' expects (const) as argument"},
    {AwgDeviceType::taldrumSg, "getUserReg", {constant(16)}, true, "getUserReg register arguments must be in the range of 0 to 15"},
    {AwgDeviceType::dravona, "getSweeperLength", {}, false, "getSweeperLength expects zero arguments or a single const argument"},
    {AwgDeviceType::dravona, "getSweeperLength", {text("1")}, false, "function 'getSweeperLength' expects (const) as argument"},
    {AwgDeviceType::morvent, "getSweeperLength", {constant(0)}, true, "getSweeperLength argument must be 1"},
    {AwgDeviceType::taldrumSg, "getSweeperLength", {constant(1)}, false, "function 'getSweeperLength' not supported on OMBRELSG devices"},
    {AwgDeviceType::taldrumSg, "setPRNGSeed", {}, false, "function 'setPRNGSeed' expects a single const, cvar or var argument"},
    {AwgDeviceType::taldrumSg, "setPRNGSeed", {text("a")}, false, "function 'setPRNGSeed' expects a single const, cvar or var argument"},
    {AwgDeviceType::taldrumSg, "setPRNGSeed", {constant(-1)}, true, "PRNG seed expected to be positve"},
    {AwgDeviceType::taldrumSg, "setPRNGSeed", {constant(0)}, true, "PRNG seed equal to zero is not valid"},
    {AwgDeviceType::taldrumSg, "setPRNGSeed", {constant(0.5)}, true, "PRNG seed equal to zero is not valid"},
    {AwgDeviceType::taldrumSg, "setPRNGSeed", {constant(65535.5)}, true, "PRNG seed exceeded maximum of 65535 (0xFFFF)"},
    {AwgDeviceType::taldrumSg, "setPRNGRange", {constant(5), constant(4)}, false,
     "setPRNGRange expects two const arguments (lower, upper) in range 0...65534, lower < upper"},
    {AwgDeviceType::taldrumSg, "setPRNGRange", {constant(0), constant(65535)}, true,
     "setPRNGRange expects two const arguments (lower, upper) in range 0...65534, lower < upper"},
    {AwgDeviceType::taldrumSg, "setPRNGRange", {constant(1), var(3)}, false,
     "setPRNGRange expects two const arguments (lower, upper) in range 0...65534, lower < upper"},
    {AwgDeviceType::taldrumSg, "getPRNGValue", {constant(1)}, false, "function 'getPRNGValue' expects no arguments"},
    {AwgDeviceType::taldrumQa, "getPRNGValue", {}, false, "function 'getPRNGValue' not supported on OMBRELQA devices"},
};

TEST(BuiltinRegisters, RefusalsNameTheWholeCallOrTheFirstArgument) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(std::string(r.name) + ": " + r.text);
    Registry registry(r.type);
    try {
      // A refusal leaves the try block here, so the next line runs only when the call was
      // accepted.
      registry.call(r.name, r.args);
      ADD_FAILURE() << "accepted";
    } catch (const CustomFunctionsValueException& e) {
      EXPECT_TRUE(r.valueError);
      // The index counts from 0 and stays 0 even for setPRNGRange with 0 and 65535, where the
      // upper bound is the one out of range.
      EXPECT_EQ(e.argumentIndex, 0u);
      EXPECT_STREQ(e.what(), r.text);
    } catch (const CustomFunctionsException& e) {
      EXPECT_FALSE(r.valueError);
      EXPECT_STREQ(e.what(), r.text);
    }
  }
}

// --- placeholders of a user function's definition ---------------------------------------------

TEST(BuiltinRegisters, PlaceholdersSkipValueChecksAndEmitNothing) {
  struct Case {
    AwgDeviceType type;
    const char* name;
    Arguments args;
    VarType shape;
  };
  // Each value would be refused, or written, were it not a placeholder.
  const std::vector<Case> cases = {
      {AwgDeviceType::pontra, "setUserReg", {constant(99, kArg), constant(1)}, VarType::eVOID},
      {AwgDeviceType::pontra, "setUserReg", {constant(2), constant(0, kArg)}, VarType::eVOID},
      {AwgDeviceType::pontra, "setUserReg", {constant(2), var(7, kArg)}, VarType::eVOID},
      {AwgDeviceType::dravona, "setUserReg", {constant(99, kArg), constant(1)}, VarType::eVOID},
      {AwgDeviceType::dravona, "getUserReg", {constant(99, kArg)}, VarType::eVAR},
      {AwgDeviceType::pontra, "getUserReg", {constant(99, kArg)}, VarType::eVAR},
      {AwgDeviceType::dravona, "getSweeperLength", {constant(0, kArg)}, VarType::eVAR},
      {AwgDeviceType::pontra, "setPRNGSeed", {constant(0, kArg)}, VarType::eVOID},
      {AwgDeviceType::pontra, "setPRNGSeed", {var(7, kArg)}, VarType::eVOID},
      {AwgDeviceType::pontra, "setPRNGRange", {constant(9, kArg), constant(3)}, VarType::eVOID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With real values two units would end in the sync store on pontra and in the sync node on
    // dravona, so the empty listing covers those too.
    Registry grouped(c.type, 2);  // not even the sync entry
    auto result = grouped.call(c.name, c.args);
    EXPECT_EQ(listing(result->asmList), "");
    EXPECT_FALSE(result->node);
    ASSERT_EQ(result->values.size(), 1u);
    EXPECT_EQ(result->values.front().type, c.shape);
    // A read still returns a valid register although nothing loads it, so that the rest of the
    // function body can name its result.
    if (c.shape == VarType::eVAR) {
      EXPECT_TRUE(result->values.front().reg.isValid());
    }
  }
}

TEST(BuiltinRegisters, PlaceholdersStillHaveTheirTypesChecked) {
  Registry registry(AwgDeviceType::pontra);
  // kArg lifts the value tests only. A text as register or value, a var as lower bound and a
  // second argument to getUserReg are refused at the definition already.
  EXPECT_THROW(registry.call("setUserReg", {text("", kArg), constant(1)}), CustomFunctionsException);
  EXPECT_THROW(registry.call("setUserReg", {constant(1, kArg), text("", kArg)}), CustomFunctionsException);
  EXPECT_THROW(registry.call("setPRNGRange", {var(3, kArg), constant(1)}), CustomFunctionsException);
  EXPECT_THROW(registry.call("getUserReg", {constant(1, kArg), constant(1)}), CustomFunctionsException);
}

// --- shared operations ------------------------------------------------------------------------

TEST(BuiltinShared, SupportCheckNamesTheModel) {
  Registry registry(AwgDeviceType::taldrumQcSg);
  // The second argument is a mask of device types. taldrumQcSg is 0x020, and 0x1df is the nine low
  // bits without it, so this call passes and the one below must not.
  EXPECT_NO_THROW(registry.functions.checkFunctionSupported("x", static_cast<AwgDeviceType>(0x020)));
  try {
    registry.functions.checkFunctionSupported("x", static_cast<AwgDeviceType>(0x1df));
    ADD_FAILURE() << "accepted";
  } catch (const CustomFunctionsException& e) {
    EXPECT_STREQ(e.what(), "function 'x' not supported on OMBRELQC (SG) devices");
  }
}

TEST(BuiltinShared, OptionAvailableRecordsOnlyAHit) {
  // MF is available but never asked for, so it must not turn up in usedOptions at the end.
  Registry registry(AwgDeviceType::taldrumSg, 1, {"MF", "RONDA"});
  // The name has to match in case, and PC is not in the list. Both misses leave usedOptions empty.
  EXPECT_FALSE(registry.functions.optionAvailable("ronda"));
  EXPECT_FALSE(registry.functions.optionAvailable("PC"));
  EXPECT_TRUE(registry.functions.usedOptions.empty());
  EXPECT_TRUE(registry.functions.optionAvailable("RONDA"));
  // Asking again is answered the same and adds no second record, since usedOptions is a set.
  EXPECT_TRUE(registry.functions.optionAvailable("RONDA"));
  EXPECT_EQ(registry.functions.usedOptions, std::set<std::string>{"RONDA"});
}

}  // namespace
}  // namespace kavr
