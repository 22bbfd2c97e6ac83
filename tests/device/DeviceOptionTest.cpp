// Options text splitting, option names and the option set of an instrument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include <boost/exception/get_error_info.hpp>
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include "device/DeviceOption.hpp"
#include "support/Exception.hpp"

namespace kavr {
namespace {

using O = DeviceOption;
using F = DeviceFamily;
using Pieces = std::vector<std::string>;

// Whitespace is removed only at the two ends of the whole text, and then the rest is cut at each
// newline. Thus "VQ\n\n\n" gives one piece, while "VQ\n\nRONDA" keeps an empty piece in the
// middle. Spaces or a carriage return next to an inner newline stay in the piece, and the exact
// lookup then rejects it. A text of whitespace alone gives no pieces, not one empty piece.
TEST(DeviceOption, SplitTrimsTheWholeTextAndKeepsPiecesAsTheyAre) {
  const struct {
    const char* text;
    Pieces pieces;
  } cases[] = {
      {"", {}},
      {"  \n\t ", {}},
      {"\r\n\v\f", {}},
      {"VQ", {"VQ"}},
      {" VQ\nRONDA \n", {"VQ", "RONDA"}},
      {"VQ\n\nRONDA", {"VQ", "", "RONDA"}},
      {"VQ \n RONDA", {"VQ ", " RONDA"}},
      {"VQ\r\nRONDA", {"VQ\r", "RONDA"}},
      {"VQ\n\n\n", {"VQ"}},
      {"A\tB\nC", {"A\tB", "C"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitDeviceOptions(c.text), c.pieces) << '"' << c.text << '"';
}

TEST(DeviceOption, LookupIsExact) {
  EXPECT_EQ(toDeviceOption("VQ"), O::vq);
  EXPECT_EQ(toDeviceOption("RONDA"), O::ronda);
  // The TAMSA names are aliases whatever the family.
  EXPECT_EQ(toDeviceOption(toString(O::ronda, F::tamsa)), O::ronda);
  // Together with ronda this is the second option that has a name of its own for tamsa; the parser
  // takes no family, so it must know both names.
  EXPECT_EQ(toDeviceOption(toString(O::opt6, F::tamsa)), O::opt6);
}

// The empty name has its own message, and the others quote the name unchanged, so a trailing space
// stays visible between the quotes.
TEST(DeviceOption, LookupFailuresCarryTheirMessageAndThrowSite) {
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"", "Empty device option string."},
      {"vq", "Unknown device option 'vq'."},
      {"VQ ", "Unknown device option 'VQ '."},
      {"FOO", "Unknown device option 'FOO'."},
  };
  for (const auto& c : cases) {
    try {
      toDeviceOption(c.name);
      // Reached only when the lookup returns; without it a missing exception would pass unnoticed.
      ADD_FAILURE() << "no exception for '" << c.name << "'";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.code().value(), static_cast<int>(GeneralError));
      // The line is attached only when the exception is thrown through Boost's throw macro; a
      // plain throw would leave this pointer null.
      EXPECT_NE(boost::get_error_info<boost::throw_line>(e), nullptr);
    }
  }
}

TEST(DeviceOption, EveryCodeHasADistinctNameThatParsesBack) {
  std::set<std::string> names;
  // Codes 0 to 30 are the 31 valid options, each printed for a general family and for tamsa.
  for (std::uint32_t v = 0; v <= 30; ++v) {
    for (F family : {F::castra, F::tamsa}) {
      const std::string name = toString(O(v), family);
      EXPECT_GE(name.size(), 2u) << v;
      EXPECT_LE(name.size(), 5u) << v;
      for (char ch : name) EXPECT_TRUE(std::isupper(static_cast<unsigned char>(ch)) || std::isdigit(static_cast<unsigned char>(ch))) << name;
      EXPECT_EQ(toDeviceOption(name), O(v)) << name;
      // The 62 insertions shrink to 33 names: 29 codes print the same for both families, and two
      // codes have two names each, 29 + 4 = 33.
      names.insert(name);
    }
  }
  EXPECT_EQ(names.size(), 33u);  // 31 general names and two TAMSA names
  EXPECT_EQ(toString(O::ronda, F::castra), "RONDA");
  EXPECT_EQ(toString(O::vq, F::castra), "VQ");
  EXPECT_NE(toString(O::ronda, F::tamsa), "RONDA");
  // Only exactly the TAMSA family uses the TAMSA names.
  EXPECT_EQ(toString(O::ronda, F(1 | 2)), "RONDA");
  EXPECT_EQ(toString(O::vq, F::tamsa), "VQ");
  for (F family : {F::none, F::tamsa, F::castra, F::unknown}) {
    // A number past the last option prints as an empty string, unlike device codes, which print as
    // "unknown". That text does not parse back, since the lookup throws on an empty name.
    EXPECT_EQ(toString(O(31), family), "");
    EXPECT_EQ(toString(O(0xFFFFFFFFu), family), "");
  }
}

TEST(DeviceOptionSet, ParsedListSkipsBadNamesAndCollapsesDuplicates) {
  // Of the six names, "VQ ", "" and "vq" fail the exact lookup and are dropped without an
  // exception, and the second RONDA is already in the set, so two options remain.
  const auto set = toDeviceOptions({"VQ ", "", "VQ", "RONDA", "vq", "RONDA"}, F::castra);
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(set.contains(O::ronda));
  EXPECT_TRUE(set.contains(O::vq));
  EXPECT_FALSE(set.contains(O::opt1));
  EXPECT_EQ(set.family(), F::castra);
  // The order comes from the names and not from the input: RONDA stands before VQ although VQ was
  // listed first.
  EXPECT_EQ(std::vector<O>(set.begin(), set.end()), (std::vector<O>{O::ronda, O::vq}));
  EXPECT_EQ(toString(set, F::castra, ","), "RONDA,VQ");
  EXPECT_TRUE(toDeviceOptions({}, F::castra).empty());
  EXPECT_TRUE(toDeviceOptions({"", "x"}, F::castra).empty());
}

TEST(DeviceOptionSet, IteratesInNameOrderOfItsFamily) {
  const DeviceOptionSet set({O::vq, O::opt2, O::ronda}, F::castra);
  std::vector<std::string> names;
  for (auto option : set) names.push_back(toString(option, F::castra));
  // Checks the order of the printed names, not of the numeric option codes.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(toString(set, F::castra, ", "),
            names[0] + ", " + names[1] + ", " + names[2]);
  EXPECT_EQ(toString(DeviceOptionSet(F::castra), F::castra, ","), "");
  // Printed for another family, option 0 takes that family's name.
  const DeviceOptionSet one({O::ronda}, F::castra);
  EXPECT_EQ(toString(one, F::tamsa, ","), toString(O::ronda, F::tamsa));
}

TEST(DeviceOptionSet, EqualityIgnoresFamilyAndInsertIsIdempotent) {
  DeviceOptionSet a({O::ronda, O::vq}, F::castra);
  // Differs from a in order, in family and by a repeated vq, and must still compare equal.
  const DeviceOptionSet b({O::vq, O::ronda, O::vq}, F::tamsa);
  EXPECT_EQ(b.size(), 2u);
  EXPECT_TRUE(a == b);
  a.insert(O::vq);
  EXPECT_EQ(a.size(), 2u);
  // Walks the set to confirm that the repeated insert added no second element that size() fails to
  // count.
  EXPECT_EQ(std::distance(a.begin(), a.end()), 2);
  a.insert(O::opt30);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.size(), 3u);
  const DeviceOptionSet copy = a;
  EXPECT_TRUE(copy == a);
  EXPECT_EQ(copy.family(), F::castra);
  EXPECT_TRUE(DeviceOptionSet(F::none).empty());
}

}  // namespace
}  // namespace kavr
