// Calendar version: parsing and the decimal (YYMMPBBBB) and binary (8/8/4/12 bit) forms.
#include "driver/CalVer.hpp"

#include <algorithm>
#include <stdexcept>

#include <boost/algorithm/string/split.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/throw_exception.hpp>

#include "support/Exception.hpp"

namespace kavr {

namespace {
// Converts release versions between dotted text, the CalVer fields and two packed 32-bit numbers.
// Text is split at the dots into a triple, with a fourth part taken as the build; the packing and
// unpacking functions then work on the fields alone. Packing narrows each field to its digits or
// bits, so unpacking gives back the same version only when every field fitted.
std::uint64_t toU64(const std::string& part) { return boost::lexical_cast<std::uint64_t>(part); }
}  // namespace

VersionTriple extractVersionTriple(const std::string& text) {
  std::vector<std::string> parts;
  boost::algorithm::split(parts, text, [](char c) { return c == '.'; });
  try {
    VersionTriple t{0, 0, 0};
    // Missing parts stay 0 and parts after the third are ignored: "25.1" gives {25, 1, 0}. An
    // empty or non-numeric part among the first three discards the whole triple.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, parts.size()); ++i) t[i] = toU64(parts[i]);
    return t;
  } catch (const boost::bad_lexical_cast&) {
    return {0, 0, 0};
  }
}

CalVer::CalVer(const std::string& text) {
  const auto dots = std::count(text.begin(), text.end(), '.');
  if (dots == 3) {
    const auto last = text.rfind('.');
    triple_ = extractVersionTriple(text.substr(0, last));
    build_ = toU64(text.substr(last + 1));
  } else {
    triple_ = extractVersionTriple(text);
  }
}

CalVer getPelmarVersion() {
  // Every image records it: parsed once per process, not once per compile.
  static const CalVer version(PelmarVersion::fullVersionWithBuild);
  return version;
}

std::string getPelmarVersionWithCommitHash() {
  return std::string(PelmarVersion::fullVersionWithBuild) + " (" +
         std::string(PelmarVersion::commitHash).substr(0, 12) + ")";
}

bool isSet(const CalVer& v) { return v.year() || v.month() || v.patch() || v.build(); }

std::uint32_t asDecimal(const CalVer& v) {
  // The remainders keep each field in its own digits: 25, 1, 2, 345 gives 250120345. The largest
  // result, 999999999, fits 32 bits.
  return static_cast<std::uint32_t>((v.year() % 100) * 10000000 + (v.month() % 100) * 100000 +
                                    (v.patch() % 10) * 10000 + (v.build() % 10000));
}

CalVer fromDecimal(unsigned value) {
  return CalVer(value / 10000000 % 100, value / 100000 % 100, value / 10000 % 10, value % 10000);
}

CalVer fromDecimal(const std::string& text) {
  if (text.empty()) return CalVer();
  unsigned long parsed = 0;
  try {
    // Text without a leading number and a value out of range both throw types derived from
    // logic_error.
    parsed = std::stoul(text);
  } catch (const std::logic_error&) {
    boost::throw_exception(Exception("Invalid revision '" + text + "'."), BOOST_CURRENT_LOCATION);
  }
  return fromDecimal(static_cast<unsigned>(parsed & 0xFFFFFFFFu));
}

//  31      24 23      16 15  12 11         0
// +----------+----------+------+------------+
// |   year   |  month   |patch |   build    |
// +----------+----------+------+------------+
std::uint32_t asBinary(const CalVer& v) {
  // 25, 1, 2, 345 gives 0x19012159; a build of 4096 would become 0.
  return static_cast<std::uint32_t>(((v.year() & 0xFF) << 24) | ((v.month() & 0xFF) << 16) |
                                    ((v.patch() & 0xF) << 12) | (v.build() & 0xFFF));
}

CalVer fromBinary(unsigned value) {
  return CalVer(value >> 24, (value >> 16) & 0xFF, (value >> 12) & 0xF, value & 0xFFF);
}

// Leaves the build out, so versions that differ only there print alike yet compare unequal.
std::string toString(const CalVer& v) { return toString(v.triple()); }

std::ostream& operator<<(std::ostream& os, const CalVer& v) { return os << toString(v); }

bool operator==(const CalVer& a, const CalVer& b) {
  return a.triple() == b.triple() && a.build() == b.build();
}

bool operator<(const CalVer& a, const CalVer& b) {
  if (a.triple() != b.triple()) return a.triple() < b.triple();
  return a.build() < b.build();
}

std::string toString(const VersionTriple& t) {
  return std::to_string(t[0]) + "." + std::to_string(t[1]) + "." + std::to_string(t[2]);
}

bool isSet(const VersionTriple& t) { return t[0] || t[1] || t[2]; }

}  // namespace kavr
