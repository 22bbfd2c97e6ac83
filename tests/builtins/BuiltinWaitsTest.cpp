// The wait, trigger-wait and trigger-signal handlers called through the registry: their entries
// before any optimiser pass, their result shapes, placeholder parameters, which refusals name an
// argument, and the shared support, option and synchronisation operations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "builtins/CustomFunctions.hpp"
#include "builtins/HandlerText.hpp"
#include "builtins/RegistryFixture.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "ir/Node.hpp"
#include "values/Resources.hpp"

using namespace kavr;

namespace {

using Args = CustomFunctions::Arguments;
using Dev = AwgDeviceType;

using namespace kavr::test;

// One call and the listing it must produce. The strings in expected stand in the order of
// emission, so a load and a store that changed places fail the comparison even though both are
// present.
struct EntriesCase {
  Dev type;
  const char* name;
  Args args;
  std::vector<std::string> expected;
};

// Each case gets a fresh registry because register numbers and label suffixes are part of the
// expected text. After an earlier call on the same registry, the first register might no longer be
// r1, nor the first label atzero0.
void expectEntries(const std::vector<EntriesCase>& cases) {
  for (const EntriesCase& c : cases) {
    Registry registry(c.type);
    auto result = registry.call(c.name, c.args);
    EXPECT_EQ(entries(*result, asPlaceholderOfKind), c.expected)
        << c.name << " on " << AWGCompilerConfig::getAwgDeviceTypeString(c.type);
  }
}

}  // namespace

// The table pins arithmetic as well as order. On dravona and morvent six cycles come off a
// constant count: 7 stores 1 and 1000 stores 994, while 6.0 becomes six nops and 0.5 becomes
// nothing. A run-time count is stored from x unchanged. Wide masks take two entries, the addiu
// operand being the mask shifted right by 12: 131072 is 0x20000000 >> 12 and 524288 is 0x80000000
// >> 12.
TEST(WaitHandlers, EntriesInProgramOrder) {
  expectEntries({
      {Dev::taldrumSg, "wait", {k(1000)}, {"addi r1, R0, 1000", "st r1, 105"}},
      {Dev::pontra, "wait", {var()}, {"st x, 105"}},
      // the wait trigger 0x20000000 needs two entries; the overhead comes off the count
      {Dev::morvent, "wait", {k(7)}, {"addi r1, R0, 0", "addiu r1, r1, 131072", "addi r2, R0, 1", "st r2, 26",
                                      "wtrig r1, r1"}},
      {Dev::dravona, "wait", {cvar(1000)}, {"addi r1, R0, 0", "addiu r1, r1, 131072", "addi r2, R0, 994",
                                            "st r2, 26", "wtrig r1, r1"}},
      {Dev::dravona, "wait", {var()}, {"addi r1, R0, 0", "addiu r1, r1, 131072", "st x, 26", "wtrig r1, r1"}},
      {Dev::dravona, "wait", {constant(6.0)}, std::vector<std::string>(6, "nop")},
      {Dev::dravona, "wait", {constant(0.5)}, {}},
      {Dev::dravona, "at", {k(100)}, {"addi r1, R0, 100", "st r1, 29", "addi r2, R0, 0", "addiu r2, r2, 524288",
                                      "wtrig r2, r2"}},
      {Dev::morvent, "at", {var()}, {"st x, 29", "addi r1, R0, 0", "addiu r1, r1, 524288", "wtrig r1, r1"}},
      {Dev::dravona, "now", {}, {"st R0, 28"}},
      {Dev::pontra, "waitTimestamp", {k(5), var()}, {"st R0, 27"}},
      {Dev::taldrumLi, "waitOnGrid", {}, {"st R0, 96"}},
      {Dev::lumeta, "waitOnSync", {}, {"st R0, 146"}},
      {Dev::pontra, "getCnt", {k(1)}, {"ld r1, 101"}},
  });
}

// Equal operands share a register: waitTrigger with 3 and 3 names r1 twice, while 3 and 1 need r1
// and r2. A zero second argument is loaded by waitAnaTrigger but replaced by R0 in waitDigTrigger,
// where index 2 gives mask 8 on dravona. getTrigger leaves the masked bits in r1. getAnaTrigger
// and getDigTrigger reduce them to 0 or 1: brz skips the load of 1 when the masked value is
// already zero.
TEST(TriggerHandlers, EntriesInProgramOrder) {
  expectEntries({
      {Dev::dravona, "waitTrigger", {k(3), k(3)}, {"addi r1, R0, 3", "wtrig r1, r1"}},
      {Dev::dravona, "waitTrigger", {k(3), cvar(1)}, {"addi r1, R0, 3", "addi r2, R0, 1", "wtrig r1, r2"}},
      {Dev::morvent, "waitAnaTrigger", {k(2), k(0)}, {"addi r1, R0, 2", "addi r2, R0, 0", "wtrig r1, r2"}},
      {Dev::dravona, "waitDigTrigger", {k(2), k(0)}, {"addi r1, R0, 8", "wtrig r1, R0"}},
      {Dev::bekovist, "waitDigTrigger", {k(1)}, {"st R0, 66"}},
      {Dev::morvent, "waitDIOTrigger", {}, {"addi r1, R0, 0", "addiu r1, r1, 65536", "wtrig r1, r1"}},
      {Dev::morvent, "waitVorlinkTrigger", {}, {"addi r1, R0, 0", "addiu r1, r1, 65536", "wtrig r1, r1"}},
      {Dev::taldrumQcSg, "waitVorlinkTrigger", {}, {"st R0, 89"}},
      {Dev::pontra, "waitCntTrigger", {k(0)}, {"st R0, 90"}},
      {Dev::dravona, "waitDemodOscPhase", {k(8), k(1)}, {"addi r1, R0, 2048", "wtrig r1, r1"}},
      {Dev::dravona, "waitDemodSample", {k(8)}, {"addi r1, R0, 0", "addiu r1, r1, 256", "addi r2, R0, 0",
                                                 "addiu r2, r2, 256", "addi r3, R0, 0", "wtrig r1, r2",
                                                 "wtrig r1, r3"}},
      {Dev::pontra, "waitSineOscPhase", {k(2)}, {"st R0, 69"}},
      {Dev::pontra, "setTrigger", {var()}, {"st x, 34"}},
      {Dev::lumeta, "setInternalTrigger", {k(5)}, {"addi r1, R0, 5", "st r1, 35"}},
      // the read register is taken before the mask register
      {Dev::dravona, "getTrigger", {k(3)}, {"addi r2, R0, 3", "ld r1, 34", "andr r1, r2"}},
      {Dev::dravona, "getAnaTrigger", {k(2)}, {"addi r2, R0, 2", "ld r1, 34", "andr r1, r2", "brz r1, atzero0",
                                               "addi r1, R0, 1", "atzero0:"}},
      {Dev::taldrumSg, "getDigTrigger", {k(2)}, {"addi r2, R0, 8", "ld r1, 34", "andr r1, r2", "brz r1, dtzero0",
                                                 "addi r1, R0, 1", "dtzero0:"}},
  });
}

// The shape is checked apart from the entries, since a handler can emit the right listing and
// still return the wrong kind of result. The getters give "var"; now, at and waitTimestamp give
// "empty" where the other waits give "void".
TEST(WaitHandlers, ResultShapes) {
  struct Case {
    Dev type;
    const char* name;
    Args args;
    const char* shape;
  } cases[] = {
      {Dev::pontra, "wait", {k(3)}, "void"},
      {Dev::pontra, "waitWave", {}, "void"},
      {Dev::pontra, "waitPlayQueueEmpty", {}, "void"},
      {Dev::taldrumLi, "waitOnGrid", {}, "void"},
      {Dev::taldrumLi, "waitOnSync", {}, "void"},
      {Dev::taldrumSg, "sync", {}, "void"},
      {Dev::pontra, "waitTimestamp", {}, "empty"},
      {Dev::dravona, "now", {}, "empty"},
      {Dev::dravona, "at", {k(3)}, "empty"},
      {Dev::pontra, "getCnt", {k(0)}, "var"},
      {Dev::dravona, "waitTrigger", {k(1), k(1)}, "void"},
      {Dev::pontra, "waitDIOTrigger", {}, "void"},
      {Dev::dravona, "waitDemodSample", {k(1)}, "void"},
      {Dev::pontra, "setTrigger", {k(1)}, "void"},
      {Dev::taldrumLi, "setInternalTrigger", {k(1)}, "void"},
      {Dev::pontra, "getTrigger", {k(1)}, "var"},
      {Dev::morvent, "getAnaTrigger", {k(1)}, "var"},
      {Dev::pontra, "getDigTrigger", {k(7)}, "var"},
  };
  for (const Case& c : cases) {
    Registry registry(c.type);
    EXPECT_EQ(shape(*registry.call(c.name, c.args)), c.shape) << c.name;
  }
}

// A user function's body is lowered once at its definition with placeholder parameters: the
// value checks are skipped and the waits emit nothing; the reads still give a run-time value.
TEST(WaitHandlers, PlaceholderParametersAreNeitherCheckedNorWaitedOn) {
  // This parameter carries a register number like an ordinary run-time variable, yet wait must
  // emit nothing for it. The eARG subtype is what marks it; a handler that looked only at eVAR
  // would store a count that no call has supplied.
  const EvalResultValue varParameter{VarType::eVAR, VarSubType::eARG, Value(), AsmRegister(kVarRegister)};
  // One placeholder is enough to silence a wait, even beside a real argument as in waitAnaTrigger.
  // The reads take it as zero: getCnt reads 100 here but 101 for counter 1, and the trigger reads
  // load mask 0. Zero lies outside the range of several of these indices, so checking it would
  // refuse a valid definition.
  expectEntries({
      {Dev::pontra, "wait", {placeholder()}, {}},
      {Dev::dravona, "wait", {varParameter}, {}},
      {Dev::dravona, "waitAnaTrigger", {placeholder(), k(1)}, {}},
      {Dev::pontra, "waitDigTrigger", {placeholder()}, {}},
      {Dev::taldrumSg, "waitDigTrigger", {placeholder()}, {}},
      {Dev::morvent, "waitDigTrigger", {placeholder(), k(1)}, {}},
      {Dev::pontra, "waitCntTrigger", {placeholder()}, {}},
      {Dev::dravona, "waitDemodOscPhase", {placeholder()}, {}},
      {Dev::pontra, "waitSineOscPhase", {placeholder()}, {}},
      {Dev::dravona, "waitDemodSample", {placeholder()}, {}},
      {Dev::pontra, "getCnt", {placeholder()}, {"ld r1, 100"}},
      {Dev::dravona, "getAnaTrigger", {placeholder()}, {"addi r2, R0, 0", "ld r1, 34", "andr r1, r2",
                                                        "brz r1, atzero0", "addi r1, R0, 1", "atzero0:"}},
      {Dev::taldrumQa, "getDigTrigger", {placeholder()}, {"addi r2, R0, 0", "ld r1, 34", "andr r1, r2",
                                                          "brz r1, dtzero0", "addi r1, R0, 1", "dtzero0:"}},
  });
  // One registry can serve both calls because only shapes are compared, not register numbers. A
  // wait that emitted nothing must still come back as a void result.
  Registry registry(Dev::taldrumSg);
  EXPECT_EQ(shape(*registry.call("getDigTrigger", {placeholder()})), "var");
  EXPECT_EQ(shape(*registry.call("waitDigTrigger", {placeholder()})), "void");
}

// A refusal starting with "argument 0:" points at one argument, counted from zero, and one
// starting with "call:" concerns the whole call. The NaN row matters because NaN < 0 is false, so
// a plain sign test would let it through; -0.5 would become zero if it were truncated before the
// test. Ranges depend on the device: getDigTrigger goes up to 8 on pontra but only to 2 on
// taldrumSg.
TEST(WaitHandlers, RangeRefusalsNameTheArgumentOrTheCall) {
  struct Case {
    Dev type;
    const char* name;
    Args args;
    const char* refused;
  } cases[] = {
      {Dev::pontra, "wait", {constant(-0.5)}, "argument 0: wait expects a positive argument"},
      {Dev::dravona, "wait", {constant(std::nan(""))}, "argument 0: wait expects a positive argument"},
      {Dev::pontra, "getCnt", {k(2)}, "argument 0: getCnt counter argument must be either 0 or 1"},
      {Dev::dravona, "waitDemodOscPhase", {k(9), k(0)}, "argument 0: 'waitDemodOscPhase' index must be between 1 and 8"},
      {Dev::dravona, "waitDemodSample", {k(0)}, "argument 0: 'waitDemodSample' index must be between 1 and 8"},
      {Dev::pontra, "waitSineOscPhase", {k(3)}, "argument 0: 'waitSineOscPhase' index must be 1 or 2"},
      {Dev::dravona, "waitAnaTrigger", {k(3), k(1)}, "call: 'waitAnaTrigger' index must be 1 or 2"},
      {Dev::pontra, "waitDigTrigger", {k(0)}, "call: 'waitDigTrigger' index must be either 1 or 2"},
      {Dev::dravona, "waitDigTrigger", {k(3), k(1)}, "call: 'waitDigTrigger' index must be 1 or 2"},
      {Dev::pontra, "waitCntTrigger", {k(-1)}, "call: 'waitCntTrigger' index must be either 0 or 1"},
      {Dev::pontra, "getDigTrigger", {k(9)}, "call: 'getDigTrigger' index must be between 1 and 8"},
      {Dev::taldrumSg, "getDigTrigger", {k(3)}, "call: 'getDigTrigger' index must be 1 or 2"},
      // a placeholder of another kind than const is still refused by kind
      {Dev::pontra, "waitDigTrigger", {{VarType::eVAR, VarSubType::eARG, Value(), AsmRegister(kVarRegister)}},
       "call: function 'waitDigTrigger' expects (const) as argument"},
  };
  for (const Case& c : cases) {
    Registry registry(c.type);
    EXPECT_EQ(refusal(registry, c.name, c.args), c.refused) << c.name;
  }
}

// Index 1 is within range, so only the grouping, set by the second constructor argument, can cause
// these refusals. With the default grouping pontra accepts the call.
TEST(WaitHandlers, SineOscillatorPhaseOnlyWithoutChannelGrouping) {
  Registry twoByFour(Dev::pontra, 2);
  EXPECT_EQ(refusal(twoByFour, "waitSineOscPhase", {k(1)}),
            "call: waitSineOscPhase is not supported in 2x4 channel grouping mode");
  Registry oneByEight(Dev::pontra, 4);
  EXPECT_EQ(refusal(oneByEight, "waitSineOscPhase", {k(1)}),
            "call: waitSineOscPhase is not supported in 1x8 channel grouping mode");
  // the device test comes first
  Registry qa(Dev::taldrumQa, 2);
  // This call also lacks its index and runs on a grouped registry, so more than one test could
  // refuse it. Only the device message proves the order.
  EXPECT_EQ(refusal(qa, "waitSineOscPhase", {}), "call: function 'waitSineOscPhase' not supported on OMBRELQA devices");
}

TEST(WaitHandlers, WarningsGoToTheCallback) {
  Registry registry(Dev::dravona);
  // The eBOOL subtype draws the warning. The value is still used as the count, so 1 gives one nop.
  const EvalResultValue logical{VarType::eCONST, VarSubType::eBOOL, Value(1), AsmRegister(-1)};
  EXPECT_EQ(entries(*registry.call("wait", {logical}), asPlaceholderOfKind), std::vector<std::string>{"nop"});
  registry.call("waitDemodOscPhase", {k(1), k(1)});
  // The whole vector is compared, so an additional warning or a changed order fails as well.
  EXPECT_EQ(registry.warnings, (std::vector<std::string>{
                                   "function 'wait' called with logical value instead of cycle count",
                                   "second argument to waitDemodOscPhase is deprecated and will be ignored"}));
}

// The second parameter is a set of device bits cast to the enum. The bit for this registry's
// device is 0x020, so a mask passes when it contains that bit, alone or among others.
TEST(SharedOperations, SupportTestNamesTheModel) {
  Registry registry(Dev::taldrumQcSg);
  EXPECT_NO_THROW(registry.functions.checkFunctionSupported("x", static_cast<Dev>(0x1ff)));
  EXPECT_NO_THROW(registry.functions.checkFunctionSupported("x", static_cast<Dev>(0x020)));
  try {
    // 0x1df is 0x1ff with 0x020 cleared: the other eight bits are set, and the call must still be
    // refused.
    registry.functions.checkFunctionSupported("waitOnGrid", static_cast<Dev>(0x1df));
    // Reached only when nothing was thrown; without it a missing refusal would pass unnoticed.
    FAIL() << "not refused";
  } catch (const CustomFunctionsException& e) {
    EXPECT_STREQ(e.what(), "function 'waitOnGrid' not supported on OMBRELQC (SG) devices");
  }
}

// Asking has a side effect: a successful query adds the option to usedOptions. Names are matched
// with their case, so "ronda" is not found.
TEST(SharedOperations, OptionTestRecordsOnlyInstalledOptions) {
  Registry registry(Dev::taldrumSg, 1, {"VQ", "RONDA"});
  EXPECT_TRUE(registry.functions.optionAvailable("RONDA"));
  EXPECT_FALSE(registry.functions.optionAvailable("ronda"));
  EXPECT_FALSE(registry.functions.optionAvailable("MF"));
  EXPECT_TRUE(registry.functions.optionAvailable("RONDA"));
  // VQ is installed but was not asked for, and MF was asked for but is not installed, so neither
  // may appear. The repeated query for RONDA leaves a single element.
  EXPECT_EQ(registry.functions.usedOptions, std::set<std::string>{"RONDA"});
}

TEST(SharedOperations, SyncEntryPerDeviceType) {
  struct Case {
    Dev type;
    std::vector<std::string> expected;
    // Whether the result must carry a node; an empty listing goes with no node, but so does the
    // plain store on pontra.
    bool node;
  } cases[] = {
      {Dev::pontra, {"st R0, 110"}, false},
      {Dev::dravona, {"placeholder sync_dravona"}, true},
      {Dev::morvent, {}, false},
      {Dev::taldrumSg, {}, false},
  };
  for (const Case& c : cases) {
    Registry registry(c.type);
    auto given = std::make_shared<EvalResults>(VarType::eVOID);
    auto result = registry.functions.addSyncCommand(given, registry.scope);
    // The pointers are compared: the helper adds to the result it was given and hands the same
    // object back, so entries the caller already holds there are kept together with the new ones.
    EXPECT_EQ(result, given);
    EXPECT_EQ(entries(*result, asPlaceholderOfKind), c.expected);
    ASSERT_EQ(result->node != nullptr, c.node);
    if (c.node) {
      // The result and its placeholder entry must share one node object, so that a change made
      // through either is seen through the other.
      EXPECT_EQ(result->node, result->asmList.entries.front().node);
    }
    // The built-in runs on the registry the helper has just used and must give the same listing,
    // so the first sync may not alter the second. Devices with nothing to emit still accept the
    // call.
    auto synced = registry.call("sync", {});
    EXPECT_EQ(entries(*synced, asPlaceholderOfKind), c.expected);
    EXPECT_EQ(shape(*synced), "void");
  }
}
