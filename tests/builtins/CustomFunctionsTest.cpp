// The registry's inner contracts: the device check against the masks of the built-in table, the
// option test and its record, the sync entry per device type, the external-triggering record,
// and the dispatch order seen through handlers installed by the test.
#include <gtest/gtest.h>

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "builtins/CustomFunctions.hpp"
#include "builtins/HandlerText.hpp"
#include "builtins/RegistryFixture.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "ir/Immediate.hpp"
#include "ir/Node.hpp"
#include "values/Resources.hpp"

using namespace kavr;

namespace {

using T = AwgDeviceType;
// Array order follows the bit order the masks below rely on. The 0x1ff row takes its end as
// kAllTypes + 9, so a type added here needs that 9 raised too, or the row would leave the new type
// out.
const T kAllTypes[] = {T::dravona,     T::pontra,    T::morvent,  T::taldrumQa, T::taldrumSg,
                       T::taldrumQcSg, T::taldrumLi, T::bekovist, T::lumeta};

using namespace kavr::test;

// Keeps message and argument index apart, where refusal() from HandlerText.hpp folds both into one
// string, so a test can compare the number by itself.
struct ValueRefusal {
  std::string text;
  // No table expects 99, so a run that throws nothing cannot pass for a refusal that names
  // argument 0.
  std::size_t argumentIndex = 99;
};

// Catches value exceptions alone. An exception of another type leaves the function and fails the
// test instead of being reported as text.
ValueRefusal valueRefusal(const std::function<void()>& run) {
  try {
    run();
  } catch (const CustomFunctionsValueException& e) {
    return {e.what(), e.argumentIndex};
  }
  // Only the text is set here, so argumentIndex keeps its 99.
  return {"<no value exception>"};
}

}  // namespace

// Masks of the built-in table, each with the device types the table lists for it.
TEST(CheckFunctionSupported, MasksOfTheBuiltinTable) {
  // Each mask is the OR of its devices' bits: 0x005 is 0x001 | 0x004, which gives dravona and
  // morvent. The 0x000 row has no bits, so every type must be refused.
  const struct {
    unsigned mask;
    std::vector<T> allowed;
  } cases[] = {
      {0x000, {}},
      {0x001, {T::dravona}},
      {0x002, {T::pontra}},
      {0x005, {T::dravona, T::morvent}},
      {0x00c, {T::morvent, T::taldrumQa}},
      {0x03f, {T::dravona, T::pontra, T::morvent, T::taldrumQa, T::taldrumSg, T::taldrumQcSg}},
      {0x1c0, {T::taldrumLi, T::bekovist, T::lumeta}},
      {0x1f2, {T::pontra, T::taldrumSg, T::taldrumQcSg, T::taldrumLi, T::bekovist, T::lumeta}},
      {0x1f6, {T::pontra, T::morvent, T::taldrumSg, T::taldrumQcSg, T::taldrumLi, T::bekovist, T::lumeta}},
      {0x1f7,
       {T::dravona, T::pontra, T::morvent, T::taldrumSg, T::taldrumQcSg, T::taldrumLi, T::bekovist, T::lumeta}},
      {0x1f8, {T::taldrumQa, T::taldrumSg, T::taldrumQcSg, T::taldrumLi, T::bekovist, T::lumeta}},
      {0x1fe,
       {T::pontra, T::morvent, T::taldrumQa, T::taldrumSg, T::taldrumQcSg, T::taldrumLi, T::bekovist, T::lumeta}},
      {0x1ff, {kAllTypes, kAllTypes + 9}},
  };
  for (const T type : kAllTypes) {
    // The device type is fixed when the Registry is built, so each type needs its own.
    Registry r(type);
    const std::string model = AWGCompilerConfig::getAwgDeviceTypeString(type);
    for (const auto& c : cases) {
      // refusal() gives "" when nothing is thrown, so one comparison checks both outcomes: the
      // allowed types and the exact text for the refused ones.
      const bool allowed = std::find(c.allowed.begin(), c.allowed.end(), type) != c.allowed.end();
      const std::string expected = allowed ? "" : "function 'someName' not supported on " + model + " devices";
      // A combined mask such as 0x03f names no single device type, but the parameter has the
      // enum's type, hence the cast.
      EXPECT_EQ(refusal([&] { r.functions.checkFunctionSupported("someName", static_cast<T>(c.mask)); }), expected)
          << "mask " << std::hex << c.mask << " on " << model;
    }
  }
}

// The mask test takes the model text from getAwgDeviceTypeString, so a wrong string there would
// match itself. Here the text is written out. Mask 0x007 covers dravona, pontra and morvent, so
// this device is refused.
TEST(CheckFunctionSupported, NamesTheModelTextOfTheCombinedInstrument) {
  Registry r(T::taldrumQcSg);
  EXPECT_EQ(refusal([&] { r.functions.checkFunctionSupported("setInt", static_cast<T>(0x007)); }),
            "function 'setInt' not supported on OMBRELQC (SG) devices");
}

// The queries include a different case, a prefix, a longer name and an empty one, which must all
// fail. RONDA is asked for twice, at the start and at the end.
TEST(OptionAvailable, WholeCaseSensitiveNamesAreRecordedOnce) {
  Registry r(T::taldrumSg, 1, {"VQ", "RONDA"});
  const struct {
    const char* option;
    bool available;
  } cases[] = {{"RONDA", true}, {"ronda", false}, {"RON", false}, {"RONDAX", false}, {"", false}, {"RONDA", true}};
  for (const auto& c : cases) EXPECT_EQ(r.functions.optionAvailable(c.option), c.available) << c.option;
  // The record holds what was asked for and found: VQ is installed but never queried, and the
  // failed queries leave no trace.
  EXPECT_EQ(r.functions.usedOptions, (std::set<std::string>{"RONDA"}));

  Registry none(T::taldrumSg);
  EXPECT_FALSE(none.functions.optionAvailable("RONDA"));
  EXPECT_TRUE(none.functions.usedOptions.empty());
}

TEST(AddSyncCommand, EntryPerDeviceType) {
  for (const T type : kAllTypes) {
    Registry r(type);
    auto results = std::make_shared<EvalResults>();
    // The nop makes the list non-empty, so the test sees that the sync entry is appended at index
    // 1 and that a size of 1 means nothing was added.
    results->addAssembler(r.asmCommands->nop());
    const auto returned = r.functions.addSyncCommand(results, r.scope);
    const std::string name = AWGCompilerConfig::getAwgDeviceTypeString(type);
    // The caller gets back the very object it passed in, extended in place, not a copy.
    EXPECT_EQ(returned, results) << name;
    const auto& entries = returned->asmList.entries;
    if (type == T::pontra) {
      // ASSERT rather than EXPECT, because entries[1] is read next and would be out of bounds if
      // nothing had been added.
      ASSERT_EQ(entries.size(), 2u);
      // On pontra the sync is a plain instruction, so no schedule node is attached to the results.
      EXPECT_EQ(entries[1].instruction.str(false), "\tst R0, 110");
      EXPECT_EQ(returned->node, nullptr);
    } else if (type == T::dravona) {
      ASSERT_EQ(entries.size(), 2u) << name;
      // On dravona the entry carries no command of its own; it holds the place of the sync node in
      // the list.
      EXPECT_EQ(entries[1].instruction.command, Assembler::Command::none);
      ASSERT_NE(entries[1].node, nullptr);
      EXPECT_EQ(entries[1].node->type, Node::NodeType::sync_dravona);
      // Both pointers must refer to one node, so that a change made through the results is also
      // seen through the entry.
      EXPECT_EQ(returned->node, entries[1].node);
    } else {
      // The remaining types need no entry: the nop stays alone and the node stays null.
      EXPECT_EQ(entries.size(), 1u) << name;
      EXPECT_EQ(returned->node, nullptr) << name;
    }
  }
}

// The record starts at 0 and becomes 1 for Dio or 2 for Vorlink. Repeating the recorded kind is
// accepted; the other kind is refused.
TEST(RecordExternalTriggering, OneKindPerProgram) {
  Registry r(T::morvent);
  const std::string mixed = "DIO and Vorlink external triggering can't be mixed in the same program";
  EXPECT_EQ(r.functions.externalTriggering, 0);
  EXPECT_EQ(refusal([&] { r.functions.recordExternalTriggering(ExternalTriggering::Dio); }), "");
  EXPECT_EQ(refusal([&] { r.functions.recordExternalTriggering(ExternalTriggering::Dio); }), "");
  EXPECT_EQ(refusal([&] { r.functions.recordExternalTriggering(ExternalTriggering::Vorlink); }), mixed);
  // The refused Vorlink call must not overwrite the earlier Dio record.
  EXPECT_EQ(r.functions.externalTriggering, 1);

  // The opposite order needs a fresh registry, since the first one is already bound to Dio.
  Registry v(T::morvent);
  v.functions.recordExternalTriggering(ExternalTriggering::Vorlink);
  EXPECT_EQ(refusal([&] { v.functions.recordExternalTriggering(ExternalTriggering::Dio); }), mixed);
  EXPECT_EQ(v.functions.externalTriggering, 2);
}

// Handlers installed by the test show what reaches them and in which order the steps run.
TEST(Dispatch, DeprecatedNamesWarnThenRunTheirHandler) {
  Registry r(T::taldrumSg);
  std::vector<std::string> ran;
  for (const char* name : {"setUser", "getTrigger"}) {
    // The pointer name is captured by value because the loop variable is gone when the handler
    // runs; ran and r outlive the calls and are captured by reference.
    r.functions.functions[name] = [&ran, name, &r](const CustomFunctions::Arguments& args, std::shared_ptr<Resources>) {
      // The warning count is read while the handler runs, which is how the test proves the order:
      // a warning issued after the handler would show as "after 0 warning(s)" for setUser.
      ran.push_back(std::string(name) + " after " + std::to_string(r.warnings.size()) + " warning(s), " +
                    std::to_string(args.size()) + " argument(s)");
      return std::make_shared<EvalResults>(VarType::eVOID);
    };
  }
  r.functions.call("setUser", {constant(Value(1)), constant(Value(2))}, r.scope);
  // Warnings add up over the calls of one registry, so this handler sees 2. The name also has two
  // replacements, which the message joins with "or".
  r.functions.call("getTrigger", {}, r.scope);
  EXPECT_EQ(r.warnings, (std::vector<std::string>{
                            "function 'setUser' is deprecated, please use 'setUserReg'",
                            "function 'getTrigger' is deprecated, please use 'getDigTrigger' or 'getAnaTrigger'"}));
  EXPECT_EQ(ran, (std::vector<std::string>{"setUser after 1 warning(s), 2 argument(s)",
                                           "getTrigger after 2 warning(s), 0 argument(s)"}));
}

// Only lists of one or two replacements turn into a warning. With none or three the call is
// refused, and no warning may be left behind.
TEST(Dispatch, DeprecatedNameWithoutOneOrTwoReplacementsIsRefused) {
  Registry r(T::taldrumSg);
  r.functions.deprecatedFunctions["oldName"] = {};
  r.functions.deprecatedFunctions["older"] = {"a", "b", "c"};
  // Neither name has a handler, yet the text is not the one for an unknown function, so the
  // deprecation check comes before that verdict.
  EXPECT_EQ(refusal([&] { r.functions.call("oldName", {}, r.scope); }), "function 'oldName' is deprecated");
  EXPECT_EQ(refusal([&] { r.functions.call("older", {}, r.scope); }), "function 'older' is deprecated");
  EXPECT_TRUE(r.warnings.empty());
}

TEST(Dispatch, FifoPlayModeRefusesBeforeTheHandler) {
  Registry fifo(T::pontra);
  // Everything below depends on this setting, which the registry derives for pontra without the
  // test touching it.
  ASSERT_TRUE(fifo.config.fifoPlayMode);
  bool ran = false;
  for (const char* name : {"prefetchIndexed", "playWaveNow", "playWaveIndexed", "playWaveIndexedNow", "playDIOWave"}) {
    // The handler is installed so that a refusal coming too late is noticed: it would have set ran
    // by then.
    fifo.functions.functions[name] = [&ran](const CustomFunctions::Arguments&, std::shared_ptr<Resources>) {
      ran = true;
      return std::make_shared<EvalResults>();
    };
    EXPECT_EQ(refusal([&] { fifo.functions.call(name, {}, fifo.scope); }),
              "function '" + std::string(name) + "' is deprecated as not compatible with AWG FIFO architecture");
  }
  EXPECT_FALSE(ran);

  // The same names run their handler without FIFO play mode.
  Registry plain(T::dravona);
  // The flag is reused and must still be false here, otherwise the final check would prove nothing
  // about this handler.
  plain.functions.functions["playWaveNow"] = [&ran](const CustomFunctions::Arguments&, std::shared_ptr<Resources>) {
    ran = true;
    return std::make_shared<EvalResults>();
  };
  plain.functions.call("playWaveNow", {}, plain.scope);
  EXPECT_TRUE(ran);
}

TEST(Dispatch, MathOnConstsOnly) {
  Registry r(T::taldrumSg);
  const auto sine = r.functions.call("sin", {constant(Value(0.5))}, r.scope);
  ASSERT_EQ(sine->values.size(), 1u);
  EXPECT_EQ(sine->values[0].type, VarType::eCONST);
  EXPECT_EQ(sine->values[0].value.kind, Value::eDOUBLE);
  EXPECT_DOUBLE_EQ(sine->values[0].value.toDouble(), std::sin(0.5));
  // Integer arguments are accepted, and the largest is placed in the middle so that returning the
  // first or last one would fail.
  EXPECT_DOUBLE_EQ(r.functions.call("max", {constant(Value(1)), constant(Value(7)), constant(Value(3))}, r.scope)
                       ->values[0].value.toDouble(),
                   7.0);
  EXPECT_EQ(refusal([&] { r.functions.call("max", {constant(Value(1)), var(3)}, r.scope); }),
            "function 'max' expects only const arguments");
  EXPECT_EQ(refusal([&] { r.functions.call("acosh", {constant(Value(0))}, r.scope); }), "acosh: invalid argument");
}

// A parameter stand-in of a function body lowered at its definition holds 0, outside acosh's
// domain; the call binds the real value.
TEST(Dispatch, MathOnAParameterStandInComputesNothing) {
  Registry r(T::taldrumSg);
  const auto result = r.functions.call("acosh", {constant(Value(0), VarSubType::eARG)}, r.scope);
  ASSERT_EQ(result->values.size(), 1u);
  EXPECT_EQ(result->values[0].type, VarType::eCONST);
  EXPECT_EQ(result->values[0].subType, VarSubType::eARG);
  EXPECT_EQ(refusal([&] { r.functions.call("max", {constant(Value(1), VarSubType::eARG), var(3)}, r.scope); }),
            "function 'max' expects only const arguments");
}

// The waveform generator numbers a function's arguments from 1; the caller's list from 0, or
// from 1 in generate's, where the name comes first.
TEST(Dispatch, WaveformErrorsNameTheCallersArgument) {
  Registry r(T::taldrumSg);
  const std::string outOfRange = "argument 3 of ramp is out of the allowed range of -1.0 to 1.0";
  const struct {
    const char* name;
    CustomFunctions::Arguments args;
    std::string text;
    // The value 2 is at position 2 in ramp's list and at 3 in generate's, while the text says
    // "argument 3 of ramp" for both. An unknown name is reported at index 0, which in generate's
    // list is the name itself.
    std::size_t index;
  } cases[] = {
      {"ramp", {constant(Value(32)), constant(Value(0)), constant(Value(2))}, outOfRange, 2},
      {"generate", {text("ramp"), constant(Value(32)), constant(Value(0)), constant(Value(2))}, outOfRange, 3},
      {"foo", {constant(Value(1))}, "calling unknown function 'foo'", 0},
      {"generate", {text("foo"), constant(Value(1))}, "calling unknown function 'foo'", 0},
  };
  for (const auto& c : cases) {
    const ValueRefusal got = valueRefusal([&] { r.functions.call(c.name, c.args, r.scope); });
    EXPECT_EQ(got.text, c.text) << c.name;
    EXPECT_EQ(got.argumentIndex, c.index) << c.name;
  }
}

TEST(Dispatch, GenerateGivesTheWaveformOfTheDirectCall) {
  Registry r(T::taldrumSg);
  const CustomFunctions::Arguments gauss = {constant(Value(1024)), constant(Value(512)), constant(Value(100))};
  CustomFunctions::Arguments named = gauss;
  // The name is inserted into a copy, so the direct call still gets the three numbers alone.
  named.insert(named.begin(), text("gauss"));
  const auto direct = r.functions.call("gauss", gauss, r.scope);
  const auto generated = r.functions.call("generate", named, r.scope);
  ASSERT_EQ(direct->values.size(), 1u);
  ASSERT_EQ(generated->values.size(), 1u);
  EXPECT_EQ(generated->values[0].type, VarType::eWAVE);
  // Both calls go to one registry and must return the same value text, so spelling a call through
  // generate makes no difference to the caller.
  EXPECT_EQ(generated->values[0].value.toString(), direct->values[0].value.toString());
}

TEST(Dispatch, GenerateOnAParameterStandInGeneratesNothing) {
  Registry r(T::taldrumSg);
  const EvalResultValue n = constant(Value(0), VarSubType::eARG);
  // Built in two steps: an empty text, then the mark that sets it apart from a real empty name.
  EvalResultValue name = text("");
  name.subType = VarSubType::eARG;
  const CustomFunctions::Arguments cases[] = {
      {text("gauss"), n, constant(Value(512)), constant(Value(100))},
      // The stand-in comes first: the var after it is not looked at.
      {text("gauss"), n, var(2)},
      // A name parameter holds "" until the call binds it.
      {name, constant(Value(32))},
  };
  for (const auto& args : cases) {
    const auto result = r.functions.call("generate", args, r.scope);
    ASSERT_EQ(result->values.size(), 1u);
    EXPECT_EQ(result->values[0].type, VarType::eWAVE);
    EXPECT_EQ(result->values[0].subType, VarSubType::eARG);
    // The type is already that of a waveform, so the body can go on being lowered, but no samples
    // exist yet.
    EXPECT_EQ(result->waveform, nullptr);
  }
  EXPECT_EQ(refusal([&] { r.functions.call("generate", {text("gauss"), var(2), n}, r.scope); }),
            "gauss can't be called with var arguments");
}

TEST(Dispatch, FunctionExists) {
  Registry r(T::taldrumSg);
  for (const char* name : {"setUser", "max", "sin", "gauss", "zeros", "randomSeed", "generate", "info", "error"})
    EXPECT_TRUE(r.functions.functionExists(name)) << name;
  // Names are matched with their case, so "Sin" is unknown although "sin" exists.
  for (const char* name : {"foo", "Sin", ""}) EXPECT_FALSE(r.functions.functionExists(name)) << name;
}

// The lowering builds a call's text only where a generated waveform may keep it: a name it
// wrongly takes for one that never generates would leave that waveform without its text.
TEST(Dispatch, MayGenerateWaveform) {
  Registry r(T::taldrumSg);
  // A true answer promises nothing: sin and max give constants and foo does not exist. Only a
  // false answer is a commitment, so doubtful names must give true.
  for (const char* name : {"gauss", "zeros", "generate", "sin", "max", "foo", ""})
    EXPECT_TRUE(r.functions.mayGenerateWaveform(name)) << name;
  for (const char* name : {"playWave", "playWaveIndexed", "setTrigger", "wait", "waitWave", "setUser", "info"})
    EXPECT_FALSE(r.functions.mayGenerateWaveform(name)) << name;
  // A handler installed under a built-in's name may return anything.
  r.functions.functions["playWave"] = [](const CustomFunctions::Arguments&, std::shared_ptr<Resources>) {
    return std::make_shared<EvalResults>();
  };
  // The same name answered false above, so the answer has to depend on the handler now installed
  // and not on the name alone.
  EXPECT_TRUE(r.functions.mayGenerateWaveform("playWave"));
}

TEST(Messages, EntryOfErrorAndInfo) {
  Registry r(T::taldrumSg);
  const auto info = r.functions.call("info", {text("n=%d, x=%s"), constant(Value(3)), text("a")}, r.scope);
  // 2.25 is exact in binary, so one decimal is a tie and rounds to the even digit, giving 2.2 and
  // not 2.3.
  const auto error = r.functions.call("error", {text("%.1f"), constant(Value(2.25))}, r.scope);
  EXPECT_TRUE(info->values.empty());
  ASSERT_EQ(info->asmList.entries.size(), 1u);
  EXPECT_EQ(info->asmList.entries[0].instruction.command, Assembler::Command::msg);
  EXPECT_EQ(toString(info->asmList.entries[0].instruction.immediates.at(0)), "n=3, x=a");
  ASSERT_EQ(error->asmList.entries.size(), 1u);
  EXPECT_EQ(error->asmList.entries[0].instruction.command, Assembler::Command::err);
  EXPECT_EQ(toString(error->asmList.entries[0].instruction.immediates.at(0)), "2.2");
}

// The text is not known while a function body is lowered at its definition: the kinds are
// checked, nothing is emitted.
TEST(Messages, ParameterStandInEmitsNothing) {
  Registry r(T::taldrumSg);
  EvalResultValue format = text("");
  format.subType = VarSubType::eARG;
  const auto fromFormat = r.functions.call("info", {format, constant(Value(1))}, r.scope);
  const auto fromValue = r.functions.call("error", {text("%d %d"), constant(Value(0), VarSubType::eARG)}, r.scope);
  EXPECT_TRUE(fromFormat->asmList.entries.empty());
  EXPECT_TRUE(fromValue->asmList.entries.empty());
  // The kinds are checked even with an unknown format. The var is at index 1 of the list; this
  // message counts from 1 and calls it '2'.
  EXPECT_EQ(refusal([&] { r.functions.call("info", {format, var(2)}, r.scope); }),
            "invalid argument type var in function 'info'; expects argument '2' to be string");
}

// The count of values is checked before Boost.Format sees them, so that no exception is thrown
// for it: the verdict must be the library's own, for every kind of directive it counts.
TEST(Messages, ValueCountMatchesBoostFormat) {
  // The number of directives is not the number of values: "%1% %1%" needs one, "%3%" needs three
  // and "%%" needs none.
  const char* formats[] = {"x",       "%d",          "%d %s",     "%1%",       "%1% %1%",    "%2% %1%",
                           "%3%",     "%%",          "%% %d",     "%|5d|",     "%|t|",       "%2$d %1$d",
                           "%-5.2f",  "%5d%%%x",     "%|1$d|",    "%s%s%s%s",  "%1$s %1$s",  "%+d %#x %o"};
  Registry r(T::taldrumSg);
  for (const char* format : formats) {
    // Four is the most any of these formats takes, and the smaller counts give the too-few cases.
    for (std::size_t count = 0; count <= 4; ++count) {
      SCOPED_TRACE(std::string(format) + " with " + std::to_string(count) + " values");
      std::string expected;
      try {
        boost::format reference(format);
        // A surplus value throws here, at the % operator; a missing one throws only at str().
        for (std::size_t k = 0; k < count; ++k) reference % static_cast<int>(k + 1);
        expected = reference.str();
      } catch (const boost::io::too_many_args&) {
        expected = "function 'info' expected less arguments with the given string";
      } catch (const boost::io::too_few_args&) {
        expected = "function 'info' expected more arguments with the given string";
      }
      CustomFunctions::Arguments args{text(format)};
      // The same integers 1, 2, ... as fed to the reference, so a successful call can be compared
      // by its text as well.
      for (std::size_t k = 0; k < count; ++k) args.push_back(constant(Value(static_cast<int>(k + 1))));
      CustomFunctions::Refusal refused;
      // With a Refusal passed in, a refused call returns null and fills it instead of throwing.
      const auto result = r.functions.call("info", args, r.scope, refused);
      if (result) {
        ASSERT_EQ(result->asmList.entries.size(), 1u);
        EXPECT_EQ(toString(result->asmList.entries[0].instruction.immediates.at(0)), expected);
        EXPECT_TRUE(refused.text.empty());
      } else {
        EXPECT_EQ(refused.text, expected);
        // A wrong count concerns the call as a whole, so no argument is named; that is also why
        // refusal() below yields the bare text.
        EXPECT_FALSE(refused.aboutArgument);
        // Without a Refusal to fill, the same refusal is thrown.
        EXPECT_EQ(refusal([&] { r.functions.call("info", args, r.scope); }), expected);
      }
    }
  }
}

// An unknown name reaches the waveform generator last; handed back, it names the same argument
// the thrown refusal names.
TEST(Dispatch, UnknownFunctionHandedBackAsThrown) {
  Registry r(T::taldrumSg);
  const struct {
    const char* name;
    CustomFunctions::Arguments args;
  } cases[] = {
      {"foo", {constant(Value(1))}},
      {"printf", {text("x"), constant(Value(1))}},
      {"generate", {text("nope"), constant(Value(1)), constant(Value(2))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The thrown form serves as the reference for the returned one, so both are run with the same
    // arguments.
    const ValueRefusal thrown = valueRefusal([&] { r.functions.call(c.name, c.args, r.scope); });
    CustomFunctions::Refusal refused;
    EXPECT_EQ(r.functions.call(c.name, c.args, r.scope, refused), nullptr);
    EXPECT_TRUE(refused.aboutArgument);
    EXPECT_EQ(refused.text, thrown.text);
    EXPECT_EQ(refused.argumentIndex, thrown.argumentIndex);
  }
  // The loop only compares the two forms with each other; this fixes the actual wording.
  EXPECT_EQ(valueRefusal([&] { r.functions.call("foo", {constant(Value(1))}, r.scope); }).text,
            "calling unknown function 'foo'");
}

TEST(RandomSeed, ReseedsTheThreadsEngine) {
  Registry r(T::taldrumSg);
  // 5489 is the default seed of mt19937_64. With engine and fallback in the same state, their next
  // draws would be equal if randomSeed did nothing.
  GlobalResources::random.seed(5489);
  r.functions.call("randomSeed", {}, r.scope);
  std::mt19937_64 fallback(5489);
  // The engine stays reseeded after this test, so a test that needs a fixed sequence has to seed
  // it itself.
  EXPECT_NE(GlobalResources::random(), fallback());
  EXPECT_TRUE(r.functions.call("randomSeed", {}, r.scope)->values.empty());
}

TEST(Exceptions, EmptyMessageFallsBack) {
  // what() returns a C string, so the characters are compared; EXPECT_EQ would compare the
  // pointers.
  EXPECT_STREQ(CustomFunctionsException("").what(), "CustomFunctions Exception");
  EXPECT_STREQ(CustomFunctionsValueException("", 0).what(), "CustomFunctions Exception");
}
