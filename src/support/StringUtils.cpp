// Time formatting through the date-time facets, unit rewriting with regular expressions, and
// numeric character references for super- and subscript digits.
#include "support/StringUtils.hpp"

#include <iostream>
#include <locale>
#include <sstream>

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/regex.hpp>

namespace kavr {

namespace {

constexpr const char* compactFormat = "%Y%m%d_%H%M%S";
constexpr const char* readableFormat = "%Y/%m/%d %H:%M:%S";

// Writes every ASCII character that is not a letter or digit as a hexadecimal escape, so that
// the unit is matched literally whatever it holds (a quoting section would end at an embedded
// "\E"). Bytes above 0x7F are never syntax and stay as they are.
std::string literalPattern(const std::string& text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 6);
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u > 0x7F) {
      out += c;
    } else {
      out += "\\x{";
      out += hex[u >> 4];
      out += hex[u & 0xF];
      out += '}';
    }
  }
  return out;
}

std::string stripIndexSuffixes(const std::string& text) {
  static const boost::regex matchSuffix("(.*?)(?: *\\[[0-9]+\\])+$");
  return boost::regex_replace(text, matchSuffix, "$1");
}

}  // namespace

std::string formatTime(const boost::posix_time::ptime& time, const char* format) {
  // The locale owns the facet and deletes it.
  auto* facet = new boost::posix_time::time_facet(format);
  std::ostringstream out;
  out.imbue(std::locale(std::cout.getloc(), facet));
  out << time;
  return out.str();
}

std::string formatTime(const boost::posix_time::ptime& time, const std::string& format) {
  return formatTime(time, format.c_str());
}

std::string formatTime(const boost::posix_time::ptime& time, bool compact) {
  return formatTime(time, compact ? compactFormat : readableFormat);
}

std::string formatTime(std::int64_t secondsSinceEpoch, bool compact, bool local) {
  using namespace boost::posix_time;
  // Outside the calendar's years 1400 to 9999 the time arithmetic would overflow.
  constexpr std::int64_t earliest = -17987443200;  // 1400-01-01 00:00:00
  constexpr std::int64_t latest = 253402300799;    // 9999-12-31 23:59:59
  if (secondsSinceEpoch < earliest || secondsSinceEpoch > latest)
    return formatTime(ptime(not_a_date_time), compact);
  ptime time = ptime(boost::gregorian::date(1970, 1, 1)) + seconds(secondsSinceEpoch);
  if (local) time = boost::date_time::c_local_adjustor<ptime>::utc_to_local(time);
  return formatTime(time, compact);
}

std::string replaceUnit(const std::string& label, const std::string& oldUnit,
                        const std::string& newUnit) {
  const boost::regex unitPattern("(.*?) *\\(" + literalPattern(oldUnit) + "\\)(.*)");
  boost::smatch match;
  if (boost::regex_match(label, match, unitPattern))
    return stripIndexSuffixes(match.str(1) + " (" + newUnit + ")" + match.str(2));
  return stripIndexSuffixes(label) + " (" + newUnit + ")";
}

std::string toSuperscript(const std::string& text) {
  static constexpr const char* digits[] = {"&#8304;", "&#185;",  "&#178;",  "&#179;",  "&#8308;",
                                           "&#8309;", "&#8310;", "&#8311;", "&#8312;", "&#8313;"};
  std::string out;
  for (const char c : text) {
    if (c >= '0' && c <= '9') out += digits[c - '0'];
    else if (c == '+') out += "&#8314;";
    else if (c == '-') out += "&#8315;";
    else if (c == '.') out += "&#183;";
  }
  return out;
}

std::string toSubscript(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (c >= '0' && c <= '9') out += "&#" + std::to_string(8320 + (c - '0')) + ";";
  return out;
}

std::string toSubscript(std::int64_t value) { return toSubscript(std::to_string(value)); }

}  // namespace kavr
