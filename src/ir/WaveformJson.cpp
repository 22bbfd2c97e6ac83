// JSON form of waveform records and their samples, written by the back-end table's debug dump and
// read back by its self-check. A malformed document fails with the JSON library's error (a
// system_error carrying its code), an unknown origin text with std::out_of_range.
#include <array>
#include <stdexcept>
#include <utility>

#include <boost/assert/source_location.hpp>
#include <boost/json/array.hpp>
#include <boost/json/error.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/system/system_error.hpp>

#include "ir/Signal.hpp"
#include "ir/Waveform.hpp"

namespace kavr {

namespace json = boost::json;

namespace {

using Type = Waveform::File::Type;

// Writes waveform records and signals as JSON objects and reads them back field by field.
// Waveform::toJson nests the signal's object under its own key, and fromJson mirrors this; the
// readers look keys up by name, so the order of fields in the text does not matter to them. The
// small helpers turn an absent key or a value of the wrong kind into a thrown error at once, so no
// half-read record is returned. This table holds the origin texts for both directions, so one
// entry serves writing and reading.
constexpr std::array<std::pair<Type, char const*>, 3> typeTexts{{
    {Type::Csv, "csv"},
    {Type::Raw, "raw"},
    {Type::Gen, "gen"},
}};

// The text callers of the standard map lookup have always seen for a missing key.
[[noreturn]] void throwKeyNotFound() { throw std::out_of_range("unordered_map::at: key not found"); }

// The error_code keeps the pointer to the location, so the location must outlive the exception;
// that is why callers hold it in static storage.
[[noreturn]] void fail(json::error e, boost::source_location const& where) {
  throw boost::system::system_error(boost::system::error_code(json::make_error_code(e), &where));
}

json::object const& objectOf(json::value const& v) {
  static constexpr boost::source_location where = BOOST_CURRENT_LOCATION;
  if (json::object const* o = v.if_object()) return *o;
  fail(json::error::not_object, where);
}

json::value const& member(json::object const& o, char const* key) {
  static constexpr boost::source_location where = BOOST_CURRENT_LOCATION;
  if (json::value const* v = o.if_contains(key)) return *v;
  fail(json::error::not_found, where);
}

std::string stringOf(json::value const& v) {
  static constexpr boost::source_location where = BOOST_CURRENT_LOCATION;
  if (json::string const* s = v.if_string()) return std::string(*s);
  fail(json::error::not_string, where);
}

bool boolOf(json::value const& v) {
  static constexpr boost::source_location where = BOOST_CURRENT_LOCATION;
  if (bool const* b = v.if_bool()) return *b;
  fail(json::error::not_bool, where);
}

json::array const& arrayOf(json::value const& v) {
  static constexpr boost::source_location where = BOOST_CURRENT_LOCATION;
  if (json::array const* a = v.if_array()) return *a;
  fail(json::error::not_array, where);
}

// Signed fields are written as signed integers and the parser reads every integer that fits as
// one; a double or an integer beyond the signed range is refused.
std::int64_t signedOf(json::value const& v) {
  static constexpr boost::source_location where = BOOST_CURRENT_LOCATION;
  if (std::int64_t const* i = v.if_int64()) return *i;
  // A number of the wrong form, such as 1.5, is reported as not exact; a text or a bool is
  // reported as not a number.
  fail(v.is_number() ? json::error::not_exact : json::error::not_number, where);
}

// Unsigned fields also take a double of exact integral value; negatives are not exact.
std::uint64_t unsignedOf(json::value const& v) { return v.to_number<std::uint64_t>(); }

std::string text(json::object const& o, char const* key) { return stringOf(member(o, key)); }

}  // namespace

std::string Waveform::File::typeToStr(Type type) {
  // A plain scan does for three entries; a value outside the table falls out of the loop and
  // throws.
  for (auto const& [t, name] : typeTexts) {
    if (t == type) return name;
  }
  throwKeyNotFound();
}

Waveform::File::Type Waveform::File::typeFromStr(std::string const& name) {
  for (auto const& [t, text] : typeTexts) {
    if (name == text) return t;
  }
  throwKeyNotFound();
}

json::value Signal::toJson() const {
  json::array samples;
  samples.reserve(this->samples().size());
  for (double d : this->samples()) samples.emplace_back(d);
  json::array markers;
  markers.reserve(this->markers().size());
  // Markers are stored as unsigned integers, the kind unsignedOf reads back.
  for (std::uint8_t m : this->markers()) markers.emplace_back(static_cast<std::uint64_t>(m));
  json::array bits;
  bits.reserve(markerBits.size());
  for (std::uint8_t b : markerBits) bits.emplace_back(static_cast<std::uint64_t>(b));

  json::object o;
  o["length"] = static_cast<std::uint64_t>(length);
  o["channels"] = static_cast<std::uint64_t>(channels);
  o["reserveOnly"] = reserveOnly;
  o["data"] = std::move(samples);
  o["marker"] = std::move(markers);
  o["markerBits"] = std::move(bits);
  return o;
}

Signal Signal::fromJson(json::value const& value) {
  json::object const& o = objectOf(value);
  std::vector<double> samples;
  // to_number also takes an integer, so a sample written as 1 instead of 1.0 still reads.
  for (json::value const& v : arrayOf(member(o, "data"))) samples.push_back(v.to_number<double>());
  std::vector<std::uint8_t> markers;
  // Negative and fractional markers are refused by unsignedOf; the cast keeps the low eight bits,
  // enough for what toJson writes.
  for (json::value const& v : arrayOf(member(o, "marker"))) markers.push_back(static_cast<std::uint8_t>(unsignedOf(v)));
  MarkerBitsPerChannel bits;
  for (json::value const& v : arrayOf(member(o, "markerBits"))) bits.push_back(static_cast<std::uint8_t>(unsignedOf(v)));
  const auto channels = static_cast<std::uint16_t>(unsignedOf(member(o, "channels")));
  const bool reserveOnly = boolOf(member(o, "reserveOnly"));
  const auto length = static_cast<std::size_t>(unsignedOf(member(o, "length")));
  // The lists are moved in, and length is passed as its own value rather than taken from the
  // sample count.
  return Signal(std::move(samples), std::move(markers), std::move(bits), channels, reserveOnly, length);
}

json::value Waveform::toJson() const {
  json::object o;
  o["name"] = name;
  o["type"] = File::typeToStr(type);
  o["functionArgs"] = functionArgs;
  // A record without a File writes an empty path, which fromJson turns back into a null File, so
  // the round trip keeps the difference.
  o["fileName"] = file ? file->path : std::string();
  o["load"] = load;
  // The address passes through its 32-bit value, so it is written as a non-negative number.
  o["globalAddress"] = static_cast<std::uint64_t>(static_cast<std::uint32_t>(globalAddress));
  o["genFunc"] = genFunc;
  // Signed, since waveIndex starts at -1.
  o["waveIndex"] = static_cast<std::int64_t>(waveIndex);
  o["minLengthSamples"] = static_cast<std::int64_t>(minLengthSamples);
  o["allocationSize"] = static_cast<std::uint64_t>(static_cast<std::uint32_t>(allocationSize));
  o["signal"] = signal.toJson();
  o["playConfig"] = static_cast<std::int64_t>(playConfig);
  return o;
}

Waveform Waveform::fromJson(json::value const& value, DeviceConstants const& constants) {
  json::object const& o = objectOf(value);
  // A record with several bad fields fails on the first one in this reading order.
  std::string name = text(o, "name");
  const Type type = File::typeFromStr(text(o, "type"));
  std::string functionArgs = text(o, "functionArgs");
  std::string path = text(o, "fileName");
  // Each record read gets a File of its own, even when two records name the same path.
  std::shared_ptr<File> file = path.empty() ? nullptr : std::make_shared<File>(std::move(path));
  const bool load = boolOf(member(o, "load"));
  const Address32 globalAddress{static_cast<std::uint32_t>(unsignedOf(member(o, "globalAddress")))};
  std::string genFunc = text(o, "genFunc");
  const auto playConfig = static_cast<std::int32_t>(signedOf(member(o, "playConfig")));
  const auto waveIndex = static_cast<std::int32_t>(signedOf(member(o, "waveIndex")));
  const auto minLengthSamples = static_cast<std::int32_t>(signedOf(member(o, "minLengthSamples")));
  const Address32 allocationSize{static_cast<std::uint32_t>(unsignedOf(member(o, "allocationSize")))};
  Signal signal = Signal::fromJson(member(o, "signal"));
  // The record stores the address of the constants, so the caller's object must outlive it.
  return Waveform(std::move(name), type, std::move(functionArgs), std::move(file), load, globalAddress,
                  std::move(genFunc), playConfig, waveIndex, minLengthSamples, allocationSize, constants,
                  std::move(signal));
}

}  // namespace kavr
