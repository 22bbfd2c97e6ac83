// Time stamps, unit labels and super/subscript references.
#include "support/StringUtils.hpp"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "support/EnvGuard.hpp"

namespace kavr {
namespace {

using boost::gregorian::date;
using boost::posix_time::ptime;
using boost::posix_time::time_duration;

// With the compact flag set the text is yyyymmdd_hhmmss, otherwise yyyy/mm/dd hh:mm:ss. Fractions
// of a second are cut off, not rounded: 7:08:09.654321 ends in 09, where rounding would give 10.
// The special values carry no calendar fields and print as words in either form.
TEST(StringUtils, FormatTimeOfPtime) {
  struct Case {
    ptime time;
    bool compact;
    const char* text;
  };
  const Case cases[] = {
      {ptime(date(2026, 12, 17), time_duration(4, 21, 0)), true, "20261217_042100"},
      {ptime(date(2026, 12, 17), time_duration(4, 21, 0)), false, "2026/12/17 04:21:00"},
      {ptime(date(2003, 2, 5), time_duration(7, 8, 9, 654321)), true, "20030205_070809"},
      {ptime(date(2003, 2, 5), time_duration(7, 8, 9, 654321)), false, "2003/02/05 07:08:09"},
      {ptime(boost::posix_time::not_a_date_time), true, "not-a-date-time"},
      {ptime(boost::posix_time::neg_infin), false, "-infinity"},
      {ptime(boost::posix_time::pos_infin), true, "+infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatTime(c.time, c.compact), c.text);
  const ptime t(date(2026, 1, 2), time_duration(3, 4, 5));
  // Text as the second argument is a format pattern. A literal would convert to bool ahead of
  // std::string, so this call also checks that a pattern is not taken for the compact flag.
  EXPECT_EQ(formatTime(t, "%H-%M"), "03-04");
  EXPECT_EQ(formatTime(t, std::string("%Y")), "2026");
}

TEST(StringUtils, FormatTimeOfSeconds) {
  // The C library reads TZ in tzset, so the call has to follow the guard. With a zero offset the
  // rows that ask for local time expect the same text on every machine.
  test::EnvGuard tz("TZ", "UTC0");
  ::tzset();
  struct Case {
    std::int64_t seconds;
    bool compact;
    bool local;
    const char* text;
  };
  // The accepted range runs from the first second of the year 1400 to the last second of 9999. One
  // second beyond either end, and the extremes of the integer type, give not-a-date-time instead
  // of a wrapped date.
  const Case cases[] = {
      {0, true, false, "19700101_000000"},
      {0, false, false, "1970/01/01 00:00:00"},
      {-1, true, false, "19691231_235959"},
      {1700000000, false, false, "2023/11/14 22:13:20"},
      {1700000000, true, true, "20231114_221320"},
      {-17987443200, true, false, "14000101_000000"},
      {253402300799, false, false, "9999/12/31 23:59:59"},
      {-17987443201, true, false, "not-a-date-time"},
      {253402300800, true, true, "not-a-date-time"},
      {std::numeric_limits<std::int64_t>::max(), true, false, "not-a-date-time"},
      {std::numeric_limits<std::int64_t>::min(), false, true, "not-a-date-time"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatTime(c.seconds, c.compact, c.local), c.text) << c.seconds;
  // The same -1 formats as 19691231_235959 in UTC but throws as local time. The smallest int64
  // with the local flag still gives text in the table, so the range limit takes precedence over
  // this exception.
  EXPECT_THROW(formatTime(-1, true, true), std::out_of_range);
}

TEST(StringUtils, ReplaceUnit) {
  struct Case {
    const char* label;
    const char* oldUnit;
    const char* newUnit;
    const char* result;
  };
  // Bracketed numbers at the end are dropped and the spaces before the unit shrink to one. The
  // first match alone is replaced, and a label without the old unit gets the new one appended. The
  // new unit is literal too, so "$1\" is copied and not expanded as a group.
  const Case cases[] = {
      {"Amplitude  (V) [3]", "V", "mV", "Amplitude (mV)"},
      {"Amplitude (V)", "V", "mV", "Amplitude (mV)"},
      {"Gain [0] [12]", "V", "dB", "Gain (dB)"},
      {"Gain", "V", "dB", "Gain (dB)"},
      {"(V)", "V", "mV", " (mV)"},
      {"Volt (A)", "V", "mV", "Volt (A) (mV)"},
      {"Rate (1/s) total", "1/s", "Hz", "Rate (Hz) total"},
      {"x (a.b)", "a.b", "u", "x (u)"},
      {"x (aXb)", "a.b", "u", "x (aXb) (u)"},  // the old unit is literal, not a pattern
      {"q (\\E.*) z", "\\E.*", "u", "q (u) z"},
      {"f (V) and (V)", "V", "mV", "f (mV) and (V)"},
      {"p (\xC2\xB5s)", "\xC2\xB5s", "ns", "p (ns)"},
      {"d (V)", "V", "$1\\", "d ($1\\)"},
      {"", "V", "mV", " (mV)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(replaceUnit(c.label, c.oldUnit, c.newUnit), c.result) << c.label;
}

TEST(StringUtils, SuperAndSubscript) {
  EXPECT_EQ(toSuperscript("-1.5"), "&#8315;&#185;&#183;&#8309;");
  // Superscript 1, 2 and 3 are the Latin-1 characters 185, 178 and 179; the other digits are 8304
  // plus the digit, as in 8304 + 5 = 8309.
  EXPECT_EQ(toSuperscript("+0123456789"),
            "&#8314;&#8304;&#185;&#178;&#179;&#8308;&#8309;&#8310;&#8311;&#8312;&#8313;");
  EXPECT_EQ(toSuperscript(""), "");
  // Characters without a superscript form vanish instead of being copied.
  EXPECT_EQ(toSuperscript("e,/x"), "");
  // Subscripts keep digits alone: the letter, the minus and the point are all dropped, which is
  // why -12 below reads as 12.
  EXPECT_EQ(toSubscript("a1-2.9"), "&#8321;&#8322;&#8329;");
  EXPECT_EQ(toSubscript(""), "");
  EXPECT_EQ(toSubscript(std::int64_t{-12}), "&#8321;&#8322;");
  EXPECT_EQ(toSubscript(std::int64_t{0}), "&#8320;");
  // The smallest int64 has 19 digits and each becomes a reference of 7 characters, 133 in all. Its
  // magnitude does not fit the type, so negating it before the conversion would overflow.
  EXPECT_EQ(toSubscript(std::numeric_limits<std::int64_t>::min()).size(), 19u * 7);
}

}  // namespace
}  // namespace kavr
