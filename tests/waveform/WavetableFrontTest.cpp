// The front-end waveform table: registration and names, explicit wave indices, renaming, the
// initialisation checks, and result reuse checked against a plain walk in registration order.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "device/DeviceConstants.hpp"
#include "ir/Value.hpp"
#include "waveform/GeneratorFixture.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {
namespace {

using testing_waves::boolValue;
using Type = Waveform::File::Type;

// The table is built from constants, so constants must stay declared before it: members are
// initialised in declaration order, whatever order the initialiser list has.
struct Front {
  Front() : constants(getDeviceConstants(AwgDeviceType::dravona)), table(constants, 0, 0, {}) {}

  // Each record gets the same one-channel signal of 0.5 values, and length is independent of the
  // arguments. Records made here therefore differ for a lookup only by function name and
  // arguments.
  std::shared_ptr<WaveformFront> gen(const std::string& function, const std::vector<Value>& args,
                                     std::size_t length = 8) {
    return table.newWaveform(Signal(std::vector<double>(length, 0.5), 1), function, args);
  }

  // Returns a snapshot in registration order. The pointers are shared with the table, so setting a
  // field through them changes the table's own record, while later registrations do not appear in
  // the vector.
  std::vector<std::shared_ptr<WaveformFront>> records() const { return {table.begin(), table.end()}; }

  DeviceConstants constants;
  WavetableFront table;
};

// Turns the outcome into a string, so one comparison covers both success and the exact message.
// Only WavetableException is caught; another exception type escapes and fails the test instead of
// passing as a table error.
std::string wavetableError(const std::function<void()>& action) {
  try {
    action();
  } catch (const WavetableException& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(WavetableFront, FileWaveformsSharingAStemAreBothNotUnique) {
  Front f;
  auto first = f.table.newWaveformFromFile("w", "waves/w.csv", Type::Csv);
  auto other = f.table.newWaveformFromFile("v", "waves/v.csv", Type::Csv);
  // The second registration of "w" has to reach back and mark the first record as well. The name
  // lookup still answers with the first one, and the new record is reachable only by walking the
  // table.
  auto second = f.table.newWaveformFromFile("w", Signal(std::vector<double>{0.25}, 1), "waves/sub/w.bin", Type::Raw);
  EXPECT_TRUE(first->notUnique);
  EXPECT_TRUE(second->notUnique);
  EXPECT_FALSE(other->notUnique);
  EXPECT_EQ(f.table.getWaveformByName("w"), first);
  EXPECT_EQ(f.records().size(), 3u);
  EXPECT_EQ(f.records()[2], second);
}

// A generated name is two underscores, the base, the current line and the counter, joined by
// underscores. The counter is the manager's waveIndex, which is unrelated to the waveIndex of a
// single record.
TEST(WavetableFront, GeneratedNamesCarryBaseLineAndCounter) {
  Front f;
  const auto declared = f.table.newEmptyWaveform("x");  // before any line is set
  f.table.setLineNr(12);
  f.table.manager->waveIndex = 3;
  const std::vector<Value> args{Value(8), Value(0.5)};
  const auto sine = f.table.newWaveform(Signal(std::vector<double>(8, 0.5), 1), "sine", args);
  f.table.setLineNr(20);
  f.table.manager->waveIndex = 7;
  // These three fields get values other than their defaults to show how a copy treats each: the
  // use count restarts at 1, modified is cleared, and notUnique is carried over.
  sine->useCount = 3;
  sine->modified = true;
  sine->notUnique = true;
  const auto copy = f.table.copyWaveform(sine);
  const auto named = f.table.newWaveform("given", Signal(), "sine", args);  // takes no counter value
  const auto next = f.table.newEmptyWaveform("y");

  EXPECT_EQ(declared->name, "__x_0_0");
  EXPECT_EQ(sine->name, "__sine_12_3");
  EXPECT_EQ(copy->name, "____sine_12_3_20_7");
  EXPECT_EQ(named->name, "given");
  EXPECT_EQ(next->name, "__y_20_8");
  // From 7, the copy took 7 and the empty waveform took 8, which leaves 9. The record with a given
  // name in between used none.
  EXPECT_EQ(f.table.manager->waveIndex, 9);

  EXPECT_EQ(sine->type, Type::Gen);
  EXPECT_EQ(sine->genFunc, "sine");
  EXPECT_EQ(sine->arguments.size(), 2u);
  EXPECT_EQ(sine->signal.length, 8u);
  EXPECT_EQ(copy->useCount, 1);
  EXPECT_FALSE(copy->modified);
  EXPECT_TRUE(copy->notUnique);
  EXPECT_EQ(copy->genFunc, "sine");
  EXPECT_TRUE(copy->arguments == sine->arguments);
  EXPECT_EQ(named->genFunc, "sine");
  EXPECT_EQ(f.table.getWaveformByName("given"), named);
}

TEST(WavetableFront, ExplicitWaveIndices) {
  Front f;  // limit 16000
  auto w = f.table.newEmptyWaveform("w");
  auto v = f.table.newEmptyWaveform("v");
  auto u = f.table.newEmptyWaveform("u");
  auto t = f.table.newEmptyWaveform("t");
  struct Step {
    std::shared_ptr<WaveformFront> record;
    int index;
    std::string error;  // empty: accepted
    int indexAfter;
  };
  // The rows run in order on one table and depend on each other: v is refused index 5 only because
  // w took it in the first row. A refused record keeps the index it had, which is -1 for v.
  const Step steps[] = {
      {w, 5, "", 5},
      {w, 5, "", 5},  // held already: the tracker is not asked
      {w, 6, "waveform " + w->name + " has already assigned index", 5},
      {v, 5, "waveform index already used", -1},
      {u, 15999, "", 15999},
      {v, 16000, "waveform index exceeds wavetable size", -1},
      {t, -3, "", -3},  // no lower bound
  };
  for (const auto& s : steps) {
    // Only a record that holds an index already keeps the tracker out, and with it the search
    // start; the tracker resets that before it fails.
    const bool trackerAsked = s.record->waveIndex == -1 && s.index != -1;
    // Set to 9 before each row so that a reset to 0 is visible. trackerAsked has to be worked out
    // before the call, because a successful call changes the record's waveIndex.
    f.table.indexTracker.nextAutoIndex = 9;
    const std::string error = wavetableError([&] { f.table.assignWaveIndex(s.record, s.index); });
    EXPECT_EQ(error, s.error.empty() ? "(no error)" : s.error) << s.record->name << " " << s.index;
    EXPECT_EQ(s.record->waveIndex, s.indexAfter) << s.record->name << " " << s.index;
    EXPECT_EQ(f.table.indexTracker.nextAutoIndex, trackerAsked ? 0 : 9) << s.record->name << " " << s.index;
  }
  // The refused requests, 6 and 16000, left nothing behind in the set, and the repeated request
  // for 5 appears once.
  EXPECT_EQ(f.table.indexTracker.usedWaveIndices(), (std::set<std::int32_t>{-3, 5, 15999}));
}

TEST(WaveIndexTracker, FilledFromAContainerReportsUseBeforeTheLimit) {
  detail::WavetableManager<WaveformFront> container;
  const DeviceConstants constants = getDeviceConstants(AwgDeviceType::dravona);
  // The container's indices are taken over without the limit check, so 20000 is kept although the
  // limit is 16000. The double 3 collapses in the set, and -1, the mark for no index, is left out.
  for (int index : {20000, 3, 3, -1}) {
    auto w = std::make_shared<WaveformFront>("w", Type::Gen, constants);
    w->waveIndex = index;
    container.insertWaveform(w);
  }
  WaveIndexTracker tracker(16000, container);
  EXPECT_EQ(tracker.usedWaveIndices(), (std::set<std::int32_t>{3, 20000}));
  // 20000 is both in use and above the limit, so this call shows which check comes first. 20001 is
  // only above the limit and gets the other message.
  EXPECT_EQ(wavetableError([&] { tracker.assignAuto(20000); }), "waveform index already used");
  EXPECT_EQ(wavetableError([&] { tracker.assignAuto(20001); }), "waveform index exceeds wavetable size");
}

TEST(WaveIndexTracker, GapsAndTheNextFreeIndex) {
  WaveIndexTracker tracker(16000);
  EXPECT_FALSE(tracker.hasGaps());
  tracker.assign(0);
  // With 0 and 5 in use, 1 to 4 are free below the highest index, which is what counts as a gap.
  tracker.assign(5);
  EXPECT_TRUE(tracker.hasGaps());
  EXPECT_EQ(tracker.getNextAutoIndex(), 1);
  EXPECT_EQ(tracker.nextAutoIndex, 1);
  EXPECT_EQ(tracker.usedWaveIndices().count(1), 0u);  // found, not entered
  // Asking for the next index does not reserve it, so each query must be followed by assignAuto,
  // or the next query would give the same number. The loop takes 1, 2, 3 and 4, after which 0 to 5
  // are contiguous and 6 is next.
  for (int i = 1; i < 5; ++i) tracker.assignAuto(tracker.getNextAutoIndex());
  EXPECT_EQ(tracker.getNextAutoIndex(), 6);
  EXPECT_FALSE(tracker.hasGaps());
}

TEST(WavetableFront, RenamingMovesTheNameToTheRecord) {
  Front f;
  auto a = f.table.newWaveformFromFile("a", "a.csv", Type::Csv);
  auto b = f.table.newWaveformFromFile("b", "b.csv", Type::Csv);
  // The new name is taken by another record. The entry "a" now leads to b and the entry "b" is
  // gone, while the record a keeps its name text and its place in registration order.
  f.table.updateWave(b, "a");
  EXPECT_EQ(b->name, "a");
  EXPECT_EQ(f.table.getWaveformByName("a"), b);
  EXPECT_FALSE(f.table.waveformExists("b"));
  EXPECT_EQ(a->name, "a");
  EXPECT_EQ(f.records(), (std::vector<std::shared_ptr<WaveformFront>>{a, b}));

  // Renaming b away drops the entry "a" altogether. The lookup does not fall back to the older
  // record that still carries this name.
  f.table.updateWave(b, "c");
  EXPECT_EQ(f.table.getWaveformByName("c"), b);
  EXPECT_FALSE(f.table.waveformExists("a"));  // the entry was b's; a was no longer found by name

  // A record registered under a taken name never held the entry: renaming it leaves the first
  // record's entry alone, and the new name finds the renamed record.
  auto w1 = f.table.newWaveformFromFile("w", "w.csv", Type::Csv);
  auto w2 = f.table.newWaveformFromFile("w", "sub/w.csv", Type::Csv);
  f.table.updateWave(w2, "w2");
  EXPECT_EQ(f.table.getWaveformByName("w"), w1);
  EXPECT_EQ(f.table.getWaveformByName("w2"), w2);
}

TEST(WavetableFront, InitialisationChecks) {
  Front f;
  // The empty waveform gets a generated name too: with no line set and a fresh counter it is
  // "__var_0_0", the name the first case looks for.
  f.table.newEmptyWaveform("var");
  f.table.newWaveformFromFile("file", "file.csv", Type::Csv);
  const auto made = f.gen("ones", {Value(8)});
  struct Case {
    std::string name;
    std::string error;
    int length;
  };
  const Case cases[] = {
      {"__var_0_0", "tried to access uninitialized waveform", 0},
      {"nope", "no waveform with the name 'nope' found", 0},
      {"file", "", 0},  // not read by this check
      {made->name, "", 8},
  };
  for (const auto& c : cases) {
    // -1 marks a length that was never assigned. When getWaveformSampleLength throws, the
    // assignment does not happen, so the length is compared only in the cases without an error.
    int length = -1;
    EXPECT_EQ(wavetableError([&] { length = f.table.getWaveformSampleLength(c.name); }),
              c.error.empty() ? "(no error)" : c.error)
        << c.name;
    EXPECT_EQ(wavetableError([&] { f.table.checkWaveformInitialized(c.name); }),
              c.error.empty() ? "(no error)" : c.error)
        << c.name;
    if (c.error.empty()) {
      EXPECT_EQ(length, c.length) << c.name;
    }
  }
}

TEST(WavetableFront, LoadingAGeneratedRecordChangesNothing) {
  Front f;
  // A reserve-only signal states a length of 64 but holds no samples or markers. Loading must
  // leave it like that and not fill in 64 values.
  auto reserved = f.table.newWaveform(Signal(Signal::ReserveOnly{}, 64, MarkerBitsPerChannel{1}), "placeholder",
                                      {Value(64)});
  f.table.loadWaveform(reserved);
  EXPECT_TRUE(reserved->signal.data.empty());
  EXPECT_TRUE(reserved->signal.marker.empty());
  EXPECT_EQ(reserved->signal.length, 64u);
}

TEST(WavetableFront, MemorySizeTextAndTableUsage) {
  Front f;  // dravona: granularity 8, minimum 16, 16 bits per sample
  f.gen("ones", {Value(1)}, 1)->load = true;         // 16 samples: 32 bytes
  f.gen("ones", {Value(17)}, 17)->load = true;       // 24 samples: 48 bytes
  f.gen("ones", {Value(400)}, 400);                  // not loaded
  f.table.newWaveformFromFile("c", "c.csv", Type::Csv)->load = true;  // not read: 0
  // A length is rounded up to the granularity of 8, raised to at least 16 and multiplied by 2
  // bytes: 1 gives 16 samples and 32 bytes, 17 gives 24 samples and 48 bytes, together 80. The
  // unread CSV record counts 0 and is not raised to the minimum.
  EXPECT_EQ(f.table.getMemorySize(), 80u);
  // The descriptions follow each other without a separator, in registration order, and include the
  // record that is not marked for load.
  EXPECT_EQ(f.table.toString(),
            "Name: __ones_0_0 (GEN) 1 samples & 1 channels"
            "Name: __ones_0_1 (GEN) 17 samples & 1 channels"
            "Name: __ones_0_2 (GEN) 400 samples & 1 channels"
            "Name: c (CSV) 0 samples & 0 channels");

  const std::size_t memory = f.constants.waveMemorySize;
  struct Step {
    std::size_t key, bytes;
    bool fits;
  };
  // The usage is summed over the keys and must stay below the memory size: memory - 1 for key 1
  // fits, but one more byte under key 2 makes the sum equal to memory and is refused. Setting key
  // 2 to 0 makes the table fit again.
  const Step steps[] = {{1, memory - 1, true}, {2, 1, false}, {2, 0, true}, {1, memory, false}, {1, 0, true}};
  for (const auto& s : steps) EXPECT_EQ(f.table.updateDioTableUsage(s.key, s.bytes), s.fits) << s.key << " " << s.bytes;
}

TEST(WavetableFront, ReuseFollowsRegistrationOrderAndExactEquality) {
  Front f;
  const auto r0 = f.gen("sine", {Value(8), Value(0.5)});
  const auto r1 = f.gen("sine", {Value(8), Value(0.5)});
  const auto r2 = f.gen("sine", {Value(8.0), Value(0.5)});
  const auto r3 = f.gen("sine", {Value(8), Value(0.5), boolValue(true), Value(std::string("w"))});
  const auto file = f.table.newWaveformFromFile("sine", "sine.csv", Type::Csv);
  // Gives the file record the function name that the last case asks for, so that its type is what
  // has to keep it out of the result.
  file->genFunc = "file";  // only generated records are reused

  struct Case {
    std::string function;
    std::vector<Value> args;
    std::shared_ptr<WaveformFront> expected;
  };
  // 0.5 + 1e-16 is stored as the next double above 0.5, about 1.1e-16 away and so within
  // DBL_EPSILON, about 2.2e-16. Adding 1e-15 goes past it. r1 equals r0 but is not returned here,
  // because the earlier registration wins.
  const Case cases[] = {
      {"sine", {Value(8), Value(0.5)}, r0},
      {"sine", {Value(8), Value(0.5 + 1e-16)}, r0},  // within epsilon
      {"sine", {Value(8), Value(0.5 + 1e-15)}, nullptr},
      {"sine", {Value(8.0), Value(0.5)}, r2},  // an int and a double never match
      {"sine", {Value(8)}, nullptr},
      {"Sine", {Value(8), Value(0.5)}, nullptr},
      {"sine", {Value(8), Value(0.5), boolValue(true), Value(std::string("w"))}, r3},
      {"sine", {Value(8), Value(0.5), boolValue(false), Value(std::string("w"))}, nullptr},
      {"sine", {Value(8), Value(0.5), boolValue(true), Value(std::string("W"))}, nullptr},
      {"file", {}, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.table.getWaveformByFunDescr(c.function, c.args), c.expected) << c.function << " " << c.args.size();
  }
  // Several lookups returned r0 by now. A lookup does not count as a use; raising the count is
  // left to the caller.
  EXPECT_EQ(r0->useCount, 1);

  // Marked modified after the lookups above found it: the next equal record takes its place,
  // and the next after that when that one is changed too.
  r0->modified = true;
  EXPECT_EQ(f.table.getWaveformByFunDescr("sine", {Value(8), Value(0.5)}), r1);
  r1->modified = true;
  EXPECT_EQ(f.table.getWaveformByFunDescr("sine", {Value(8), Value(0.5)}), nullptr);
  const auto r4 = f.gen("sine", {Value(8), Value(0.5)});
  EXPECT_EQ(f.table.getWaveformByFunDescr("sine", {Value(8), Value(0.5)}), r4);

  // A copy of a generated record is one too, found after the original.
  const auto copy = f.table.copyWaveform(r4);
  r4->modified = true;
  EXPECT_EQ(f.table.getWaveformByFunDescr("sine", {Value(8), Value(0.5)}), copy);
}

TEST(WavetableFront, ReuseOfAValueOfNoKnownKindFailsAsTheComparisonDoes) {
  Front f;
  Value odd;
  // A kind that Value does not know. Registering such an argument must succeed; it is comparing it
  // with its like that throws.
  odd.kind = 9;
  f.gen("f", {Value(), Value(1)});
  f.gen("g", {Value(1), odd, Value(2)});
  // The first arguments, a default Value and 1, already differ, so the answer is no match. In the
  // next call they are both default Values, and comparing those throws.
  EXPECT_EQ(f.table.getWaveformByFunDescr("f", {Value(1), Value()}), nullptr);
  EXPECT_THROW(f.table.getWaveformByFunDescr("f", {Value(), Value(1)}), ValueException);
  // The comparison is reached before the differing third argument.
  EXPECT_THROW(f.table.getWaveformByFunDescr("g", {Value(1), odd, Value(3)}), ValueException);
  // Here the first argument differs, 0 against 1, so the comparison stops before it reaches odd
  // and nothing is thrown.
  EXPECT_EQ(f.table.getWaveformByFunDescr("g", {Value(0), odd, Value(2)}), nullptr);
}

// The first matching record by a walk over all records: what the index must answer.
std::shared_ptr<WaveformFront> walk(const Front& f, const std::string& function, const std::vector<Value>& args) {
  for (const auto& w : f.table) {
    // The argument counts must agree before the loop below, which indexes both lists with the same
    // i.
    if (w->type != Type::Gen || w->genFunc != function || w->modified || w->arguments.size() != args.size())
      continue;
    bool equal = true;
    // Stops at the first unequal pair, so a later pair whose comparison would throw is not
    // reached. Returning at the first match is what makes registration order decide between equal
    // records.
    for (std::size_t i = 0; i < args.size() && equal; ++i) equal = w->arguments[i] == args[i];
    if (equal) return w;
  }
  return nullptr;
}

TEST(WavetableFront, ReuseAgreesWithAWalkOverAllRecords) {
  // Doubles on and beside the cells the index files them under: exactly on an edge, one epsilon
  // off either side, signed zeros and neighbours closer than epsilon.
  const double edge = 0.5 * std::ldexp(1.0, -40) + 3 * std::ldexp(1.0, -40);
  // Equality within epsilon is not transitive: edge plus and minus 0.75 epsilon each equal edge
  // but lie 1.5 epsilon apart, so they do not equal each other. Which record comes first then
  // matters, not only whether one exists. Infinity and NaN need no expected values here, because
  // the walk applies the same operator as its yardstick.
  const std::vector<Value> alphabet{
      Value(0.0),  Value(-0.0),         Value(1e-17),   Value(-1e-17),          Value(DBL_EPSILON),
      Value(0.5),  Value(std::nextafter(0.5, 1.0)),    Value(std::nextafter(0.5, 0.0)), Value(edge),
      Value(std::nextafter(edge, 1.0)), Value(edge + DBL_EPSILON * 0.75), Value(edge - DBL_EPSILON * 0.75),
      Value(1.0),  Value(std::nextafter(1.0, 0.0)),    Value(1e300),   Value(INFINITY),        Value(NAN),
      Value(0),    Value(1),            boolValue(true), Value(std::string("a")), Value(std::string(""))};
  const std::string functions[] = {"f", "g", ""};
  // The fixed seed makes each run take the same steps, so a reported step number can be
  // reproduced. The modulo in pick keeps it so across standard libraries, whose distributions may
  // differ.
  std::mt19937 random(7);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto args = [&] {
    // At most three arguments and three function names, one of them empty, keep the choices few,
    // so that lookups often meet equal or nearly equal records.
    std::vector<Value> a(pick(4));
    for (auto& v : a) v = alphabet[pick(alphabet.size())];
    return a;
  };

  Front f;
  for (int step = 0; step < 4000; ++step) {
    const std::string& function = functions[pick(3)];
    switch (pick(4)) {
      case 0: f.gen(function, args()); break;
      case 1: {
        const auto records = f.records();
        if (!records.empty()) records[pick(records.size())]->modified = true;
        break;
      }
      case 2:
        // Copying also revives modified records: the copy starts unmodified and can be found
        // again, at the end of the order.
        if (!f.records().empty()) f.table.copyWaveform(f.records()[pick(f.records().size())]);
        break;
      default: {
        const auto a = args();
        // Stops at the first disagreement, since the later steps work on the same table and would
        // only repeat it.
        ASSERT_EQ(f.table.getWaveformByFunDescr(function, a), walk(f, function, a)) << "step " << step;
      }
    }
  }
  // Every double of a long argument list on a cell edge.
  const std::vector<Value> edges(8, Value(edge));
  f.gen("v", edges);
  f.gen("v", edges);
  // All eight values lie one step below the edge, where they may belong to other cells than the
  // registered ones, yet each still equals its counterpart within epsilon. The first of the two
  // "v" records is expected.
  EXPECT_EQ(f.table.getWaveformByFunDescr("v", std::vector<Value>(8, Value(std::nextafter(edge, 0.0)))),
            walk(f, "v", edges));
}

}  // namespace
}  // namespace kavr
