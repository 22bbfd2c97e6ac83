// The waveform generator's registry: name lookup, deprecated names, result reuse and its
// exceptions, the lowering result, and the argument readers with their messages. The functions
// under test are small stand-ins entered into `functions` here.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ir/EvalResults.hpp"
#include "ir/Waveform.hpp"
#include "waveform/GeneratorFixture.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {
namespace {

using testing_waves::boolValue;
using testing_waves::Failure;
using testing_waves::failureOf;

// The shared generator, with stand-ins for the functions under test.
struct Generator : testing_waves::Generator {
  // A stand-in that counts its runs: four samples of 0.25.
  void stub(const std::string& name) {
    // The stored function holds the address of this fixture, so a stubbed Generator must not be
    // copied or moved and must outlive the entry. Assigning through the name replaces a built-in
    // of that name. The arguments are ignored: a call asking for 64 samples still gets four, so
    // tests that use a stub judge identity, names and counts, not content.
    generator.functions[name] = [this](const std::vector<Value>&) {
      ++runs;
      return Signal(std::vector<double>(4, 0.25), 1);
    };
  }

  // Counts registered waveforms by iterator distance. Tests compare it around a call to tell a new
  // waveform from a reused one or from a failed call.
  std::size_t records() const { return static_cast<std::size_t>(table->end() - table->begin()); }

  // Shared by the stubs of one fixture: with "mask" and "marker" both stubbed, one run of either
  // gives 2.
  int runs = 0;
};

// The text and position of what a reader or a call throws; position -1 for the exception
// without one, "(no error)" when nothing is thrown.
struct Thrown {
  // The defaults describe success, so an empty {} in a case table expects that nothing is thrown.
  std::string text = "(no error)";
  long position = -1;
};

// Position 0 is a value an exception can really carry, as the unknown-function error does, so the
// lack of a position has to be -1. The position is read only for the positioned kind.
Thrown thrown(const std::function<void()>& action) {
  const Failure f = failureOf(action);
  if (f.kind == Failure::None) return {};
  return {f.message, f.kind == Failure::Positioned ? static_cast<long>(f.position) : -1};
}

// "mask" and "rand" are found without a stub. "Sine" and the empty name show that lookup is by
// exact spelling, with no case folding.
TEST(WaveformGenerator, FunctionExistsForDeprecatedNamesAndExactNames) {
  Generator g;
  g.stub("sine");
  EXPECT_TRUE(g.generator.functionExists("mask"));
  EXPECT_TRUE(g.generator.functionExists("rand"));
  EXPECT_TRUE(g.generator.functionExists("sine"));
  EXPECT_FALSE(g.generator.functionExists("Sine"));
  EXPECT_FALSE(g.generator.functionExists(""));
}

// Three calls give two runs: the second "mask" call is answered from the earlier result, yet it
// still warns, so the warning must not depend on whether the function runs. The waveform keeps
// "mask" as its genFunc, and a "marker" call with equal arguments therefore does not find it.
TEST(WaveformGenerator, DeprecatedNameWarnsEveryTimeAndKeepsItsOwnResults) {
  Generator g;
  g.stub("mask");
  g.stub("marker");
  const std::vector<Value> args{Value(16), Value(1)};
  const auto first = g.generator.call("mask", args);
  const auto again = g.generator.call("mask", args);
  const auto marker = g.generator.call("marker", args);
  const std::string warning = "function 'mask' is deprecated, please use 'marker'";
  EXPECT_EQ(g.warnings, (std::vector<std::string>{warning, warning}));
  EXPECT_EQ(again, first);
  EXPECT_EQ(first->genFunc, "mask");
  EXPECT_NE(marker, first);  // reuse is keyed by the name called
  EXPECT_EQ(g.runs, 2);
}

// The type of an argument is part of the reuse key: 64 and 64.0 are equal numbers but give two
// waveforms. The use count rises with each call that is answered by the same waveform, so it is 2
// for the integer form and 1 for the double form.
TEST(WaveformGenerator, EqualCallsShareOneResult) {
  Generator g;
  g.stub("sine");
  const auto a = g.generator.call("sine", {Value(64), Value(0), Value(2)});
  const auto b = g.generator.call("sine", {Value(64), Value(0), Value(2)});
  const auto c = g.generator.call("sine", {Value(64.0), Value(0.0), Value(2.0)});
  EXPECT_EQ(b, a);
  EXPECT_EQ(a->useCount, 2);
  EXPECT_NE(c, a);
  EXPECT_EQ(c->useCount, 1);
  EXPECT_EQ(g.runs, 2);
  EXPECT_EQ(g.records(), 2u);
  EXPECT_EQ(a->name, "__sine_0_0");
  EXPECT_EQ(a->arguments.size(), 3u);

  // Once a sample was written, the next equal call generates afresh.
  a->modified = true;
  // The arguments are those of the first call, but its waveform is now marked as modified and may
  // no longer stand for them. It keeps its name. The last number in the name counts on over the
  // table: 0 for the first waveform, 1 for the one made from doubles, 2 for this one.
  const auto d = g.generator.call("sine", {Value(64), Value(0), Value(2)});
  EXPECT_NE(d, a);
  EXPECT_EQ(d->name, "__sine_0_2");
  EXPECT_EQ(g.runs, 3);
}

// A fresh generator for every name keeps the run count to that name's two calls. Sharing a "rand"
// result would make two separate calls yield the same waveform object.
TEST(WaveformGenerator, NonReusableFunctionsRunAtEveryCall) {
  for (const std::string name : {"placeholder", "rand", "randomGauss", "randomUniform"}) {
    Generator g;
    g.stub(name);
    const auto a = g.generator.call(name, {Value(32)});
    const auto b = g.generator.call(name, {Value(32)});
    EXPECT_NE(a, b) << name;
    EXPECT_EQ(a->useCount, 1) << name;
    EXPECT_EQ(g.runs, 2) << name;
  }
}

// The exception is of the positioned kind but carries 0, which points at no argument since
// arguments count from 1. Both an empty list and a list naming a waveform that does not exist give
// the same message, so the name is refused before the arguments matter.
TEST(WaveformGenerator, UnknownNameThrowsWithoutPositionAndRegistersNothing) {
  for (const std::vector<Value>& args : {std::vector<Value>{}, std::vector<Value>{Value(1), Value(std::string("w"))}}) {
    Generator g;
    const Thrown t = thrown([&] { g.generator.call("sinus", args); });
    EXPECT_EQ(t.text, "calling unknown function 'sinus'");
    EXPECT_EQ(t.position, 0);
    EXPECT_EQ(g.records(), 0u);
    EXPECT_TRUE(g.warnings.empty());
  }
}

TEST(WaveformGenerator, FailingFunctionLeavesNoWaveformBehind) {
  Generator g;
  // Replaces the built-in with a function that fails inside its argument reader, before there is
  // any signal to register.
  g.generator.functions["zeros"] = [&g](const std::vector<Value>& args) {
    return Signal(static_cast<std::size_t>(g.generator.readPositiveInt(args.at(0), "1 (length)", 1, "zeros")));
  };
  const Thrown t = thrown([&] { g.generator.call("zeros", {Value(-1)}); });
  EXPECT_EQ(t.text, "argument 1 (length) of zeros must be positive");
  EXPECT_EQ(t.position, 1);
  EXPECT_EQ(g.records(), 0u);
  // A length of zero is accepted, and the name still ends in 0: the failed call before it did not
  // advance the counter.
  EXPECT_EQ(g.generator.call("zeros", {Value(0)})->name, "__zeros_0_0");  // no name was used up

  // An empty function object throws when it is invoked. The one record left is that of the zeros
  // call above, so this failure registers nothing either.
  EXPECT_THROW(g.generator.getOrCreateWaveform("merge", {Value(1)}, {}), std::bad_function_call);
  EXPECT_EQ(g.records(), 1u);
}

// getOrCreateWaveform takes the function from its caller instead of looking it up, but reuse still
// goes by name and arguments. The second "__merge" call therefore returns the first result without
// running the function it was handed, and "interleave" with the same two waves gets a waveform of
// its own.
TEST(WaveformGenerator, BuiltInsReuseUnderTheirOwnNames) {
  Generator g;
  g.stub("interleave");
  int merges = 0;
  const WaveformGenerator::GeneratorFunction merge = [&merges](const std::vector<Value>&) {
    ++merges;
    return Signal(std::vector<double>(8, 0.0), 2);
  };
  const std::vector<Value> waves{Value(std::string("a")), Value(std::string("b"))};
  const auto m = g.generator.getOrCreateWaveform("__merge", waves, merge);
  EXPECT_EQ(g.generator.getOrCreateWaveform("__merge", waves, merge), m);
  EXPECT_NE(g.generator.call("interleave", waves), m);
  EXPECT_EQ(merges, 1);
  EXPECT_EQ(m->signal.channels, 2);
}

// The script-level value is only the waveform's name as a string. The table must resolve that name
// to the very object held in the result, or later uses of the value would reach different samples.
TEST(WaveformGenerator, EvalWrapsTheWaveformAsOneWaveValue) {
  Generator g;
  g.stub("ones");
  const std::shared_ptr<EvalResults> r = g.generator.eval("ones", {Value(8.0)});
  ASSERT_EQ(r->values.size(), 1u);
  EXPECT_EQ(r->values[0].type, VarType::eWAVE);
  EXPECT_EQ(r->values[0].subType, VarSubType::eNONE);
  EXPECT_FALSE(r->values[0].reg.isValid());
  ASSERT_EQ(r->values[0].value.kind, Value::eSTRING);
  ASSERT_TRUE(r->waveform);
  EXPECT_EQ(r->values[0].value.toString(), r->waveform->name);
  EXPECT_EQ(g.table->getWaveformByName(r->waveform->name), r->waveform);
  EXPECT_TRUE(r->asmList.entries.empty());
  EXPECT_FALSE(r->node || r->element || r->returned);
  EXPECT_TRUE(r->text.empty());
}

// evalIfExists runs what functionExists accepts, as eval does, and gives null for every other
// name without running, warning or registering anything: an erased built-in, a deprecated name
// whose own function was erased (which then fails as a call would), an unknown name.
TEST(WaveformGenerator, EvalIfExistsAgreesWithFunctionExists) {
  // The flag is checked against functionExists and also decides whether evalIfExists has to return
  // a result or null.
  struct Case {
    std::string name;
    bool exists;
    std::string thrown;  // empty: it runs
  };
  const Case cases[] = {
      {"ones", true, ""},
      {"zeros", true, ""},  // a built-in, not stubbed
      {"mask", true, "calling unknown function 'mask'"},
      {"cosine", false, ""},
      {"Ones", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Generator g;
    g.stub("ones");
    // Erasing "cosine" removes the name altogether, while "mask" still exists through the
    // deprecated names even after its function is gone.
    g.generator.functions.erase("cosine");
    g.generator.functions.erase("mask");
    EXPECT_EQ(g.generator.functionExists(c.name), c.exists);
    std::shared_ptr<EvalResults> r;
    const Thrown t = thrown([&] { r = g.generator.evalIfExists(c.name, {Value(8)}); });
    if (!c.exists) {
      EXPECT_EQ(t.text, "(no error)");
      EXPECT_FALSE(r);
      EXPECT_EQ(g.records(), 0u);
      EXPECT_TRUE(g.warnings.empty());
    } else if (!c.thrown.empty()) {
      // The deprecated name passes the existence check, then fails in the call. Warnings are not
      // checked in this branch.
      EXPECT_EQ(t.text, c.thrown);
      EXPECT_EQ(t.position, 0);
      EXPECT_EQ(g.records(), 0u);
    } else {
      ASSERT_TRUE(r);
      ASSERT_TRUE(r->waveform);
      EXPECT_EQ(r->values.at(0).value.toString(), r->waveform->name);
      EXPECT_EQ(r->waveform->genFunc, c.name);
      EXPECT_EQ(g.records(), 1u);
    }
  }
}

// The dummy for 32 samples finds the earlier zeros(32), which raises its use count to 2 and sets
// load on the shared object. This works only because the dummy passes its length as an integer: a
// double would make another key and a third record. The length 48 has no match and adds the second
// record.
TEST(WaveformGenerator, DummyWaveformIsLoadedZerosReusedLikeAnyOther) {
  Generator g;
  g.stub("zeros");
  const auto earlier = g.generator.call("zeros", {Value(32)});
  g.generator.createDummyWaveform(32);
  g.generator.createDummyWaveform(48);
  EXPECT_TRUE(earlier->load);
  EXPECT_EQ(earlier->useCount, 2);
  ASSERT_EQ(g.records(), 2u);
  // Relies on the table iterating in the order of creation.
  const auto second = *(g.table->begin() + 1);
  EXPECT_TRUE(second->load);
  EXPECT_EQ(second->genFunc, "zeros");
  ASSERT_EQ(second->arguments.size(), 1u);
  EXPECT_EQ(second->arguments[0].kind, Value::eINT);
  EXPECT_EQ(second->arguments[0].toInt(), 48);
}

// A double is cut toward zero before the range is judged: -2.7 reads as -2, and 2147483647.9 still
// fits because it becomes 2147483647, while 2147483648.0 overflows. The same cut lets -0.5 pass as
// a count, since it becomes 0, and zero counts as positive here. A string is refused without a
// position; range and sign errors carry one.
TEST(WaveformGenerator, IntegerReaders) {
  struct Case {
    Value value;
    bool positive;  // read as a count
    std::optional<int> result;
    Thrown error;
  };
  const std::string range = "argument 1 (length) of zeros out of range, ";
  const Case cases[] = {
      {Value(-2.7), false, -2, {}},
      {Value(2147483647.9), false, 2147483647, {}},
      {Value(-2147483648.9), false, -2147483648, {}},
      {Value(2147483648.0), false, std::nullopt, {range + "positive overflow", 1}},
      {Value(4294967295.0), false, std::nullopt, {range + "positive overflow", 1}},  // no wrap as in a register
      {Value(-2147483649.0), false, std::nullopt, {range + "negative overflow", 1}},
      {Value(7), false, 7, {}},
      {boolValue(true), false, 1, {}},
      {Value(std::string("5")), false, std::nullopt, {"argument 1 (length) of zeros must be a const", -1}},
      {Value(0), true, 0, {}},
      {Value(-0.5), true, 0, {}},
      {Value(-1), true, std::nullopt, {"argument 1 (length) of zeros must be positive", 1}},
      {Value(2147483648.0), true, std::nullopt, {range + "positive overflow", 1}},
  };
  Generator g;
  for (const auto& c : cases) {
    // Stays empty when the reader throws, because the assignment is never reached; that matches
    // the nullopt of the failing cases.
    std::optional<int> result;
    const Thrown t = thrown([&] {
      result = c.positive ? g.generator.readPositiveInt(c.value, "1 (length)", 1, "zeros")
                          : g.generator.readInt(c.value, "1 (length)", 1, "zeros");
    });
    EXPECT_EQ(result, c.result) << c.value.toString();
    EXPECT_EQ(t.text, c.error.text) << c.value.toString();
    EXPECT_EQ(t.position, c.error.position) << c.value.toString();
  }
  // A default-constructed value fails with the value's own exception, not with a reader message.
  EXPECT_THROW(g.generator.readInt(Value(), "1 (length)", 1, "zeros"), ValueException);
}

// The amplitude reader warns but hands back the value unchanged, so -1.5 stays -1.5 whatever the
// text says about limiting. The bound is inclusive on both sides and has no tolerance: 1.0 and
// -1.0 are silent, 1.0000001 warns.
TEST(WaveformGenerator, DoubleReaders) {
  struct Case {
    Value value;
    bool amplitude;
    std::optional<double> result;
    std::string error;
    bool warns;
  };
  const Case cases[] = {
      {Value(3), false, 3.0, "", false},
      {boolValue(true), false, 1.0, "", false},
      {Value(-1.5), false, -1.5, "", false},
      {Value(std::string("0.5")), false, std::nullopt, "argument 2 (amplitude) of sine must be a const", false},
      {Value(1.0), true, 1.0, "", false},
      {Value(-1.0), true, -1.0, "", false},
      {Value(-1.5), true, -1.5, "", true},
      {Value(1.0000001), true, 1.0000001, "", true},
      {Value(2), true, 2.0, "", true},
      {Value(std::string("1")), true, std::nullopt, "argument 2 (amplitude) of sine must be a const", false},
  };
  for (const auto& c : cases) {
    // Warnings pile up in the fixture, so each case needs its own.
    Generator g;
    std::optional<double> result;
    const Thrown t = thrown([&] {
      result = c.amplitude ? g.generator.readDoubleAmplitude(c.value, "2 (amplitude)", "sine")
                           : g.generator.readDouble(c.value, "2 (amplitude)", "sine");
    });
    EXPECT_EQ(result, c.result) << c.value.toString();
    EXPECT_EQ(t.text, c.error.empty() ? "(no error)" : c.error) << c.value.toString();
    EXPECT_EQ(t.position, -1) << c.value.toString();
    const std::vector<std::string> warning{
        "sine has a higher amplitude than 1.0, waveform amplitude will be limited to 1.0"};
    EXPECT_EQ(g.warnings, c.warns ? warning : std::vector<std::string>{}) << c.value.toString();
  }
  Generator g;
  EXPECT_THROW(g.generator.readDouble(Value(), "2 (amplitude)", "sine"), ValueException);
}

// The reader must return the registered object itself, not an equal one, so that changes and use
// counts reach the table's waveform.
TEST(WaveformGenerator, WaveReader) {
  Generator g;
  g.stub("ones");
  const auto known = g.generator.call("ones", {Value(4)});
  g.table->newWaveformFromFile("file", "file.csv", Waveform::File::Type::Csv);

  EXPECT_EQ(g.generator.readWave(Value(known->name), "1 (wave)", 1, "join"), known);
  struct Case {
    Value value;
    int position;
    Thrown error;
  };
  const Case cases[] = {
      {Value(3.0), 2, {"argument 2 (wave) of join must be a string", -1}},
      {Value(3), 2, {"argument 2 (wave) of join must be a string", -1}},
      {Value(std::string("ghost")), 3, {"tried to 'join' the unknown waveform 'ghost'", 3}},
  };
  for (const auto& c : cases) {
    // The text and the position travel separately: the description builds the message, and the
    // number goes into the exception only for the unknown waveform.
    const std::string description = std::to_string(c.position) + " (wave)";
    const Thrown t = thrown([&] { g.generator.readWave(c.value, description, c.position, "join"); });
    EXPECT_EQ(t.text, c.error.text) << c.value.toString();
    EXPECT_EQ(t.position, c.error.position) << c.value.toString();
  }
  // A text file is read on first use; this build cannot read one yet and says so.
  EXPECT_THROW(g.generator.readWave(Value(std::string("file")), "1 (wave)", 1, "join"), WavetableException);
}

}  // namespace
}  // namespace kavr
