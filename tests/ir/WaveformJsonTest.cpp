// JSON form of waveform records: the members and their kinds as written, what a round trip
// through text keeps and drops, and how each number is read from a hand-edited document.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <boost/system/system_error.hpp>

#include "device/DeviceConstants.hpp"
#include "ir/Waveform.hpp"

namespace kavr {
namespace {

namespace json = boost::json;
using Type = Waveform::File::Type;

// The constants are static because a Waveform keeps their address, so they have to outlive every
// record made with them.
DeviceConstants const& pontra() {
  static const DeviceConstants constants = getDeviceConstants(AwgDeviceType::pontra);
  return constants;
}

// The file settings 2, 0 and 0 differ from the 0, 1 and 1 of a newly made File, so their loss in a
// round trip becomes visible. The address lies above the largest signed 32-bit value, and 1e-300
// would expose samples written with too few digits. Four samples with two marker bit entries give
// a length of 2.
Waveform sample() {
  Waveform w("w", Type::Csv, pontra());
  w.functionArgs = "sine(8)";
  w.file = std::make_shared<Waveform::File>("waves/w.csv");
  w.file->layout = 2;
  w.file->orientation = 0;
  w.file->integerFormat = 0;
  w.file->hash = {1, 2, 3, 4, 5};
  w.load = true;
  w.globalAddress = 0xD0001000u;
  w.genFunc = "sine";
  w.playConfig = -5;
  w.waveIndex = 3;
  w.minLengthSamples = 64;
  w.allocationSize = 128;
  w.signal = Signal({0.5, -0.25, 1e-300, 0.0}, {1, 0, 2, 3}, MarkerBitsPerChannel{3, 2});
  return w;
}

// The keys are returned in the order the object stores them, so comparing the vectors checks the
// order as well as the names.
std::vector<std::string> keys(json::object const& o) {
  std::vector<std::string> k;
  for (auto const& m : o) k.emplace_back(m.key());
  return k;
}

TEST(WaveformJson, MembersInOrderWithTheirKinds) {
  const json::value v = sample().toJson();
  json::object const& o = v.as_object();
  // The signal comes before playConfig, so the order differs from that of a list with the plain
  // members first.
  EXPECT_EQ(keys(o), (std::vector<std::string>{"name", "type", "functionArgs", "fileName", "load", "globalAddress",
                                                "genFunc", "waveIndex", "minLengthSamples", "allocationSize",
                                                "signal", "playConfig"}));
  EXPECT_EQ(o.at("name"), "w");
  EXPECT_EQ(o.at("type"), "csv");
  EXPECT_EQ(o.at("functionArgs"), "sine(8)");
  EXPECT_EQ(o.at("fileName"), "waves/w.csv");
  EXPECT_EQ(o.at("load"), true);
  // The kind is checked apart from the value, since Boost.JSON treats signed and unsigned numbers
  // of equal value as equal.
  EXPECT_TRUE(o.at("globalAddress").is_uint64());
  EXPECT_EQ(o.at("globalAddress").as_uint64(), 0xD0001000u);
  EXPECT_EQ(o.at("genFunc"), "sine");
  EXPECT_TRUE(o.at("waveIndex").is_int64());
  EXPECT_EQ(o.at("waveIndex").as_int64(), 3);
  EXPECT_EQ(o.at("minLengthSamples").as_int64(), 64);
  EXPECT_EQ(o.at("allocationSize").as_uint64(), 128u);
  EXPECT_EQ(o.at("playConfig").as_int64(), -5);

  json::object const& s = o.at("signal").as_object();
  EXPECT_EQ(keys(s), (std::vector<std::string>{"length", "channels", "reserveOnly", "data", "marker", "markerBits"}));
  EXPECT_EQ(s.at("length").as_uint64(), 2u);
  EXPECT_EQ(s.at("channels").as_uint64(), 2u);
  EXPECT_EQ(s.at("reserveOnly"), false);
  EXPECT_EQ(s.at("data"), (json::array{0.5, -0.25, 1e-300, 0.0}));
  // The comparison with the array below would also accept signed numbers, so the unsigned kind is
  // checked on one element.
  EXPECT_TRUE(s.at("marker").as_array()[3].is_uint64());
  EXPECT_EQ(s.at("marker"), (json::array{1u, 0u, 2u, 3u}));
  EXPECT_EQ(s.at("markerBits"), (json::array{3u, 2u}));
}

// Going through text matters: the parser chooses number kinds afresh, and a small unsigned value
// comes back as a signed one. Reading therefore has to accept both. The constants must outlive the
// returned record.
Waveform roundTrip(Waveform const& w, DeviceConstants const& constants) {
  return Waveform::fromJson(json::parse(json::serialize(w.toJson())), constants);
}

TEST(WaveformJson, RoundTripKeepsTheBaseRecordAndTheFilePathOnly) {
  const Waveform original = sample();
  // A second device is used on purpose, to show that the constants come from the argument and not
  // from the document.
  const DeviceConstants dravona = getDeviceConstants(AwgDeviceType::dravona);
  const Waveform back = roundTrip(original, dravona);
  EXPECT_EQ(back.constants, &dravona);
  ASSERT_TRUE(back.file);
  EXPECT_NE(back.file, original.file);
  EXPECT_EQ(back.file->path, "waves/w.csv");
  EXPECT_TRUE(back.file->hash.empty());
  // These are the values of a new File. Just the path travels through the document, so the hash,
  // layout, orientation and integer format start over.
  EXPECT_EQ(back.file->layout, 0);
  EXPECT_EQ(back.file->orientation, 1);
  EXPECT_EQ(back.file->integerFormat, 1);

  // The original is given a new File with the same path, after which the records must be equal.
  // They still point to different constants, which the comparison is expected to accept.
  Waveform expected = original;
  expected.file = std::make_shared<Waveform::File>("waves/w.csv");
  EXPECT_TRUE(back == expected);

  // No File: written as an empty name, read back without one.
  Waveform generated("__sine_3_0", Type::Gen, pontra());
  generated.signal = Signal(std::vector<double>(16, 0.125), 1);
  // The empty string stands for a missing File. Reading it back must give no File at all, not one
  // with an empty path.
  EXPECT_EQ(generated.toJson().as_object().at("fileName"), "");
  const Waveform genBack = roundTrip(generated, pontra());
  EXPECT_FALSE(genBack.file);
  EXPECT_TRUE(genBack == generated);
  EXPECT_EQ(genBack.waveIndex, -1);
}

TEST(WaveformJson, ReserveOnlySignalStaysUnmaterialised) {
  Waveform w("p", Type::Gen, pontra());
  // The signal promises 100 samples but stores none. Writing must not fill in the zeros, and the
  // length has to be carried by its own member because it cannot be derived from empty data.
  w.signal = Signal(Signal::ReserveOnly{}, 100, MarkerBitsPerChannel{1});
  json::object const s = w.toJson().as_object().at("signal").as_object();
  EXPECT_TRUE(s.at("data").as_array().empty());
  EXPECT_TRUE(s.at("marker").as_array().empty());
  EXPECT_EQ(s.at("markerBits").as_array().size(), 1u);
  const Waveform back = roundTrip(w, pontra());
  EXPECT_TRUE(back.signal.reserveOnly);
  EXPECT_EQ(back.signal.length, 100u);
  EXPECT_EQ(back.signal.channels, 1);
  EXPECT_TRUE(back.signal.data.empty());
}

// A missing member or a value of an unusable kind ends in the JSON library's system_error. An
// unknown type text passes that stage and fails in the lookup of the name, with std::out_of_range.
enum class Outcome { Read, JsonError, OutOfRange };

// Reads the sample record after `edit` changed its parsed form; `check` sees the record read.
struct Edit {
  std::string what;
  std::function<void(json::object&)> edit;
  Outcome outcome;
  // The default accepts every record, so rows that expect an exception can leave it out.
  std::function<bool(Waveform const&)> check = [](Waveform const&) { return true; };
};

// A reference is returned so that edits reach the document itself and not a copy of it.
json::object& signalOf(json::object& o) { return o["signal"].as_object(); }

TEST(WaveformJson, ReadingHandEditedDocuments) {
  // Signed fields refuse a double such as 3.0, while globalAddress also takes a signed or a whole
  // double value but no negative one. Values too wide for their field keep the low bits:
  // 0x1FFFFFFFF becomes -1 in 32 bits, 2^32 + 5 becomes 5, 257 becomes 1 in a marker byte and
  // 65537 becomes 1 as a channel count. Counts that contradict the data are read as they stand.
  const Edit edits[] = {
      {"waveIndex -1", [](json::object& o) { o["waveIndex"] = -1; }, Outcome::Read,
       [](Waveform const& w) { return w.waveIndex == -1; }},
      {"waveIndex 3.0", [](json::object& o) { o["waveIndex"] = 3.0; }, Outcome::JsonError},
      {"waveIndex unsigned beyond int64", [](json::object& o) { o["waveIndex"] = std::uint64_t{1} << 63; },
       Outcome::JsonError},
      {"playConfig keeps 32 bits", [](json::object& o) { o["playConfig"] = std::int64_t{0x1FFFFFFFF}; }, Outcome::Read,
       [](Waveform const& w) { return w.playConfig == -1; }},
      {"globalAddress signed 4096", [](json::object& o) { o["globalAddress"] = 4096; }, Outcome::Read,
       [](Waveform const& w) { return w.globalAddress == 4096u; }},
      {"globalAddress 4096.0", [](json::object& o) { o["globalAddress"] = 4096.0; }, Outcome::Read,
       [](Waveform const& w) { return w.globalAddress == 4096u; }},
      {"globalAddress unsigned 4096", [](json::object& o) { o["globalAddress"] = std::uint64_t{4096}; },
       Outcome::Read, [](Waveform const& w) { return w.globalAddress == 4096u; }},
      {"globalAddress keeps 32 bits", [](json::object& o) { o["globalAddress"] = (std::uint64_t{1} << 32) + 5; },
       Outcome::Read, [](Waveform const& w) { return w.globalAddress == 5u; }},
      {"globalAddress -1", [](json::object& o) { o["globalAddress"] = -1; }, Outcome::JsonError},
      {"globalAddress 0.5", [](json::object& o) { o["globalAddress"] = 0.5; }, Outcome::JsonError},
      {"globalAddress text", [](json::object& o) { o["globalAddress"] = "4096"; }, Outcome::JsonError},
      {"allocationSize -1", [](json::object& o) { o["allocationSize"] = -1; }, Outcome::JsonError},
      {"marker above 255", [](json::object& o) { signalOf(o)["marker"] = json::array{257, 3}; }, Outcome::Read,
       [](Waveform const& w) { return w.signal.marker == std::vector<std::uint8_t>{1, 3}; }},
      {"channels above 65535", [](json::object& o) { signalOf(o)["channels"] = 65537; }, Outcome::Read,
       [](Waveform const& w) { return w.signal.channels == 1; }},
      {"integer sample", [](json::object& o) { signalOf(o)["data"] = json::array{1, -2}; }, Outcome::Read,
       [](Waveform const& w) { return w.signal.data == std::vector<double>{1.0, -2.0}; }},
      {"counts that disagree", [](json::object& o) { signalOf(o)["length"] = 9; }, Outcome::Read,
       [](Waveform const& w) { return w.signal.length == 9 && w.signal.data.size() == 4; }},
      {"text sample", [](json::object& o) { signalOf(o)["data"] = json::array{"x"}; }, Outcome::JsonError},
      {"load as number", [](json::object& o) { o["load"] = 1; }, Outcome::JsonError},
      {"name as number", [](json::object& o) { o["name"] = 7; }, Outcome::JsonError},
      {"data as object", [](json::object& o) { signalOf(o)["data"] = json::object{}; }, Outcome::JsonError},
      {"missing playConfig", [](json::object& o) { o.erase("playConfig"); }, Outcome::JsonError},
      {"missing markerBits", [](json::object& o) { signalOf(o).erase("markerBits"); }, Outcome::JsonError},
      {"signal as array", [](json::object& o) { o["signal"] = json::array{}; }, Outcome::JsonError},
      {"type in upper case", [](json::object& o) { o["type"] = "CSV"; }, Outcome::OutOfRange},
      {"type raw", [](json::object& o) { o["type"] = "raw"; }, Outcome::Read,
       [](Waveform const& w) { return w.type == Type::Raw; }},
  };
  for (auto const& e : edits) {
    // Each row starts from a newly parsed document, so edits do not add up. The edit comes after
    // parsing because a trip through text would lose the kind it sets: an unsigned 4096 would
    // return as a signed one.
    json::value v = json::parse(json::serialize(sample().toJson()));
    e.edit(v.as_object());
    switch (e.outcome) {
      case Outcome::Read: {
        const Waveform w = Waveform::fromJson(v, pontra());
        EXPECT_TRUE(e.check(w)) << e.what;
        break;
      }
      case Outcome::JsonError:
        EXPECT_THROW(Waveform::fromJson(v, pontra()), boost::system::system_error) << e.what;
        break;
      case Outcome::OutOfRange:
        // The message is pinned here as well as the type, so a change to how the type text is
        // looked up can fail this row.
        try {
          Waveform::fromJson(v, pontra());
          ADD_FAILURE() << e.what;
        } catch (std::out_of_range const& x) {
          EXPECT_STREQ(x.what(), "unordered_map::at: key not found") << e.what;
        }
        break;
    }
  }
  // The outermost value has to be an object too; an array fails in the same way as a wrong member.
  EXPECT_THROW(Waveform::fromJson(json::array{}, pontra()), boost::system::system_error);
}

TEST(WaveformJson, OriginTexts) {
  const std::pair<Type, std::string> texts[] = {{Type::Csv, "csv"}, {Type::Raw, "raw"}, {Type::Gen, "gen"}};
  // Both directions are checked from one table, so a text that is written must also be readable.
  for (auto const& [type, text] : texts) {
    EXPECT_EQ(Waveform::File::typeToStr(type), text);
    EXPECT_EQ(Waveform::File::typeFromStr(text), type);
  }
  // The value 3 belongs to no origin and must throw instead of yielding some text.
  EXPECT_THROW(Waveform::File::typeToStr(static_cast<Type>(3)), std::out_of_range);
  // Reading is exact: upper case, an empty text and a trailing space are all refused.
  for (std::string bad : {"Gen", "", "gen "}) EXPECT_THROW(Waveform::File::typeFromStr(bad), std::out_of_range) << bad;
}

}  // namespace
}  // namespace kavr
