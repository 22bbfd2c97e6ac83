// The back-end table's JSON form: the exact document, tables read back equal to the ones
// written (records of every origin, empty tables, tables after the layout passes), what the
// equality looks at, and the refusal of malformed documents.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device/DeviceConstants.hpp"
#include "ir/Value.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {
namespace {

namespace json = boost::json;

// The top bit is set, so the address does not fit a signed 32-bit number.
constexpr std::uint32_t kStart = 0x80000000u;

// Records of a table that was read back point to the constants held here, so this object must
// outlive the tables it builds or reads.
struct Tables {
  explicit Tables(AwgDeviceType type = AwgDeviceType::pontra)
      : constants(getDeviceConstants(type)), front(constants, kStart, 0, {}) {}

  // Each call makes a new back-end table from the front as it stands, so changes to the front have
  // to come before it.
  std::shared_ptr<WavetableIR> build() const {
    return std::make_shared<WavetableIR>(front, constants, kStart, 0, boost::filesystem::path(),
                                         std::weak_ptr<CancelCallback>());
  }
  // The start address is not part of the form. The caller supplies it, and passing another one
  // gives a table whose own addresses differ.
  std::shared_ptr<WavetableIR> readBack(const json::value& form, std::uint32_t start = kStart) const {
    return WavetableIR::fromJson(form, constants, start, 0, boost::filesystem::path(), std::weak_ptr<CancelCallback>());
  }
  // Through the text as the dump file holds it, not only the value.
  std::shared_ptr<WavetableIR> readBackText(const WavetableIR& table) const {
    return readBack(json::parse(json::serialize(table.toJson())));
  }

  // One record of each origin and shape: a CSV file not read yet, device words read from a
  // file, a generated waveform with markers, a reserve-only placeholder, a two-channel one
  // with an explicit index, and a second registration of a taken name.
  void fill() {
    // A line other than 0 shows up in both the manager's lineNr and the generated names, so losing
    // it in the form would be noticed.
    front.setLineNr(7);
    front.newWaveformFromFile("csvfile", "waves/csvfile.csv", Waveform::File::Type::Csv);
    auto raw = front.newWaveformFromFile("rawfile", Signal(std::vector<double>{0.5, -0.25, 1.0, 0.0}, 1),
                                         "waves/rawfile.bin", Waveform::File::Type::Raw);
    raw->load = true;
    // A negative value checks that the sign survives the form.
    raw->playConfig = -8;
    Signal marked(std::vector<double>{0.1, 0.2, 0.3}, std::vector<std::uint8_t>{1, 0, 3}, MarkerBitsPerChannel{3});
    auto gen = front.newWaveform(marked, "sine", {Value(3), Value(0.5)});
    gen->functionArgs = "3,0.5";
    gen->load = true;
    auto reserved = front.newEmptyWaveform("placeholder");
    reserved->signal = Signal(Signal::ReserveOnly{}, 100, MarkerBitsPerChannel{0});
    // 1e-300 and 2.0 / 3.0 come back equal only if the text keeps the full precision of a double.
    auto pair = front.newWaveform("pair", Signal(std::vector<double>{1e-300, -1.0, 0.75, 2.0 / 3.0}, 2), "join", {});
    pair->waveIndex = 5;
    pair->load = true;
    front.newWaveformFromFile("rawfile", "elsewhere/rawfile.csv", Waveform::File::Type::Csv);
  }

  DeviceConstants constants;
  WavetableFront front;
};

TEST(WavetableJson, ExactDocument) {
  Tables t;
  // A table without records still writes its list, as an empty array, next to the line and the
  // name counter.
  EXPECT_EQ(json::serialize(t.build()->toJson()), R"({"wavetableManager":{"lineNr":0,"waveIndex":0,"waveforms":[]}})");

  t.front.setLineNr(3);
  auto w = t.front.newWaveform("w", Signal(std::vector<double>{0.5, -1.0}, 1), "rect", {});
  w->waveIndex = 2;
  // Two fields are called waveIndex: the manager's is the name counter, still 0 because a given
  // name takes none, and the record's is its index 2. The signal was made without markers, and the
  // form shows one zero marker for each of the two samples.
  EXPECT_EQ(json::serialize(t.build()->toJson()),
            R"({"wavetableManager":{"lineNr":3,"waveIndex":0,"waveforms":[)"
            R"({"name":"w","type":"gen","functionArgs":"","fileName":"","load":false,"globalAddress":0,)"
            R"("genFunc":"rect","waveIndex":2,"minLengthSamples":32,"allocationSize":0,)"
            R"("signal":{"length":2,"channels":1,"reserveOnly":false,"data":[5E-1,-1E0],"marker":[0,0],)"
            R"("markerBits":[0]},"playConfig":0}]}})");
}

TEST(WavetableJson, TablesReadBackEqual) {
  Tables empty;
  auto none = empty.build();
  // Even the table without records must compare equal, so the equality cannot depend on there
  // being something to compare.
  EXPECT_TRUE(*empty.readBack(none->toJson()) == *none);
  EXPECT_EQ(empty.readBack(none->toJson())->size(), 0u);

  Tables t;
  t.fill();
  auto table = t.build();
  ASSERT_EQ(table->size(), 6u);
  // The first table is read from the JSON value itself and the second from its text, so a loss in
  // number formatting or parsing shows in the second only.
  for (const auto& back : {t.readBack(table->toJson()), t.readBackText(*table)}) {
    EXPECT_TRUE(*back == *table);
    // Comparing the text as well catches a field that is written but that the table equality might
    // not look at.
    EXPECT_EQ(json::serialize(back->toJson()), json::serialize(table->toJson()));
    ASSERT_EQ(back->size(), table->size());
    for (std::size_t i = 0; i < table->size(); ++i) {
      SCOPED_TRACE(i);
      const auto& a = *(table->begin() + static_cast<std::ptrdiff_t>(i));
      const auto& b = *(back->begin() + static_cast<std::ptrdiff_t>(i));
      // Compares the pointers and not the contents: the records are equal but must be separate
      // objects.
      EXPECT_NE(a, b);  // fresh records, not the old ones
      EXPECT_EQ(b->constants, &t.constants);
      EXPECT_EQ(b->alignment, t.constants.waveAlignment);
      // These marks belong to the layout work and start out false in a table that was read back.
      EXPECT_FALSE(b->hasLoad || b->fixedAllocation || b->fullyCached);
      EXPECT_EQ(static_cast<bool>(b->file), static_cast<bool>(a->file));
      if (b->file) {
        EXPECT_EQ(b->file->path, a->file->path);
      }
    }
    // The first registration of a name still wins; the indices in use are known again.
    EXPECT_EQ(back->getWaveformByName("rawfile")->type, Waveform::File::Type::Raw);
    EXPECT_EQ(back->indexTracker.usedWaveIndices(), (std::set<std::int32_t>{5}));
    // The address comes from the start handed to fromJson, and the list of used waveforms is not
    // restored; it has to be set again before a layout.
    EXPECT_EQ(back->getNextSegmentAddress(), kStart);
    EXPECT_TRUE(back->getUsedWaveforms().empty());
  }
  const auto back = t.readBack(table->toJson());
  EXPECT_TRUE(back->getWaveformByName("csvfile")->signal.data.empty());
  // Compared with == on purpose, since a comparison with a tolerance would hide lost digits.
  EXPECT_TRUE(back->getWaveformByName("pair")->signal.data[0] == 1e-300);
  EXPECT_TRUE(back->getWaveformByName("pair")->signal.data[3] == 2.0 / 3.0);
}

// After the passes the records carry indices, sizes and addresses, and fillers have joined;
// the form keeps them, but not the table's own addresses.
TEST(WavetableJson, LaidOutTableKeepsItsRecords) {
  Tables t;
  t.fill();
  t.front.getWaveformByName("csvfile")->load = false;
  auto table = t.build();
  std::vector<std::shared_ptr<WaveformIR>> used;
  for (const char* name : {"rawfile", "pair"}) used.push_back(table->getWaveformByName(name));
  table->setUsedWaveforms(used);
  // The passes build on each other: indices first, because they decide which fillers join, then
  // the padded lengths, then the sizes taken from those lengths, and last the addresses, which
  // need the sizes. pair holds 5 and rawfile gets the lowest free index, 0, which leaves 1 to 4
  // for fillers.
  table->assignWaveIndexImplicit();
  table->alignWaveformSizes();
  table->assignWaveformAllocationSizes();
  table->updateWaveforms(false, true);
  ASSERT_GT(table->size(), 6u);  // fillers below index 5

  auto back = t.readBack(table->toJson());
  EXPECT_TRUE(*back->manager == *table->manager);
  // The records agree, but back begins again at kStart while the layout moved the addresses of
  // table onward.
  EXPECT_FALSE(*back == *table);  // the table's addresses start afresh
  EXPECT_EQ(back->getWaveformByName("pair")->globalAddress, table->getWaveformByName("pair")->globalAddress);
  auto moved = t.readBack(table->toJson(), table->getNextSegmentAddress());
  // With both addresses set by hand the tables are equal, which shows that these two were the only
  // difference.
  moved->nextSegmentAddress = table->nextSegmentAddress;
  moved->firstWaveformOffset = table->firstWaveformOffset;
  EXPECT_TRUE(*moved == *table);
}

TEST(WavetableJson, EqualityLooksAtEveryPart) {
  Tables t;
  t.fill();
  const auto table = t.build();
  struct Case {
    const char* what;
    std::function<void(WavetableIR&)> change;
  };
  // Each change touches a single part, so an equality that skips this part fails exactly one case,
  // named by its text.
  const std::vector<Case> cases{
      {"next segment address", [](WavetableIR& x) { x.nextSegmentAddress += 64; }},
      {"first waveform offset", [](WavetableIR& x) { x.firstWaveformOffset += 64; }},
      {"line number", [](WavetableIR& x) { ++x.manager->lineNr; }},
      {"name counter", [](WavetableIR& x) { ++x.manager->waveIndex; }},
      {"a record's field", [](WavetableIR& x) { x.getWaveformByName("pair")->waveIndex = 6; }},
      {"a record's samples", [](WavetableIR& x) { x.getWaveformByName("rawfile")->signal.data[1] = 0.0; }},
      {"a record's file", [](WavetableIR& x) { x.getWaveformByName("csvfile")->file->path = "other.csv"; }},
      {"one record more", [](WavetableIR& x) { x.manager->newWaveform("more", Signal(), "filler", x.constants); }},
      {"a name's position",
       [](WavetableIR& x) {
         // The name index is filled before the entry is altered. Position 5 is the second
         // "rawfile" record, so the records stay the same and only the answer to a name lookup
         // changes.
         x.manager->indexNames();
         x.manager->nameIndex.insertOrAssign("rawfile", 5, x.manager->nameAt());
       }},
  };
  for (const auto& c : cases) {
    auto other = t.readBack(table->toJson());
    // Each case starts from a fresh copy that is known to be equal, so the inequality below can
    // come only from its own change.
    ASSERT_TRUE(*other == *table);
    c.change(*other);
    EXPECT_FALSE(*other == *table) << c.what;
    // Checked from both sides, so that a comparison walking over only one table's parts would be
    // noticed.
    EXPECT_FALSE(*table == *other) << c.what;
  }
}

TEST(WavetableJson, MalformedDocumentsAreRefused) {
  Tables t;
  t.fill();
  const json::value good = t.build()->toJson();
  struct Case {
    const char* what;
    std::function<void(json::value&)> spoil;
  };
  // Returns a reference into the document, so erasing or assigning through it changes the copy
  // under test.
  auto manager = [](json::value& v) -> json::object& { return v.at("wavetableManager").as_object(); };
  const std::vector<Case> cases{
      {"not an object", [](json::value& v) { v = json::array{}; }},
      {"no table", [](json::value& v) { v.as_object().erase("wavetableManager"); }},
      {"table not an object", [](json::value& v) { v.as_object()["wavetableManager"] = 1; }},
      {"no records", [&](json::value& v) { manager(v).erase("waveforms"); }},
      {"records not a list", [&](json::value& v) { manager(v)["waveforms"] = json::object{}; }},
      {"a record not an object", [&](json::value& v) { manager(v)["waveforms"].as_array().push_back(3); }},
      {"a record without its name", [&](json::value& v) {
         manager(v)["waveforms"].as_array()[0].as_object().erase("name");
       }},
      {"no line number", [&](json::value& v) { manager(v).erase("lineNr"); }},
      {"line number as a float", [&](json::value& v) { manager(v)["lineNr"] = 7.0; }},
      {"name counter as text", [&](json::value& v) { manager(v)["waveIndex"] = "0"; }},
  };
  for (const auto& c : cases) {
    // A copy for each case keeps good intact, so the damage of one case does not add to the next.
    json::value bad = good;
    c.spoil(bad);
    // The exception type is left open, because the refusal may come from the JSON library's own
    // access checks as well as from the table.
    EXPECT_ANY_THROW(t.readBack(bad)) << c.what;
  }
  // The low 32 bits of wide counters are kept.
  json::value wide = good;
  // 4294967298 is 2^32 + 2, so its low 32 bits are 2. An integer that is too wide is cut down,
  // whereas the float 7.0 above is refused although its value would fit.
  manager(wide)["lineNr"] = 4294967298LL;
  EXPECT_EQ(t.readBack(wide)->manager->lineNr, 2);
}

}  // namespace
}  // namespace kavr
