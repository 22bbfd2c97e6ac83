/*
 * Pins down how version values are read from dotted text, ordered, and turned into and out of
 * text, decimal and binary forms. The tests share no state. Those that parse show where bad input
 * quietly becomes zero and where it throws instead.
 */
#include "driver/CalVer.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include <boost/lexical_cast.hpp>

using namespace kavr;

TEST(CalVer, ParsesTexts) {
  struct Case { const char* text; std::uint64_t y, m, p, b; };
  // The triple and the build are read separately: "a.b.c.9" loses its triple to zeros yet keeps
  // build 9.
  const Case cases[] = {
      {"24.2", 24, 2, 0, 0},
      {"24.2.1.17", 24, 2, 1, 17},
      {"24.2.1.17.5", 24, 2, 1, 0},  // four dots: only the triple counts
      {"a.b.c.9", 0, 0, 0, 9},
      {"24", 24, 0, 0, 0},
      {"", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    CalVer v(c.text);
    EXPECT_EQ(v.year(), c.y) << c.text;
    EXPECT_EQ(v.month(), c.m) << c.text;
    EXPECT_EQ(v.patch(), c.p) << c.text;
    EXPECT_EQ(v.build(), c.b) << c.text;
  }
}

TEST(CalVer, ThreeDotsWithBadBuildThrows) {
  // With exactly three dots the part after the last one must be a number, so an empty or lettered
  // build throws instead of becoming 0.
  EXPECT_THROW(CalVer("24.2.0."), boost::bad_lexical_cast);
  EXPECT_THROW(CalVer("24.2.0.x"), boost::bad_lexical_cast);
}

TEST(CalVer, ExtractTriple) {
  // One empty part zeroes the whole triple, so the valid 1 and 2 are lost too.
  EXPECT_EQ(extractVersionTriple("1..2"), (VersionTriple{0, 0, 0}));
  EXPECT_EQ(extractVersionTriple("1.2.3.4"), (VersionTriple{1, 2, 3}));
  // A number too large to hold ends as zeros, not as an exception.
  EXPECT_EQ(extractVersionTriple("99999999999999999999999"), (VersionTriple{0, 0, 0}));
  EXPECT_EQ(toString(VersionTriple{1, 2, 3}), "1.2.3");
  EXPECT_FALSE(isSet(VersionTriple{0, 0, 0}));
  EXPECT_TRUE(isSet(VersionTriple{0, 0, 1}));
}

TEST(CalVer, TextForm) {
  CalVer v(24, 2, 0, 17);
  EXPECT_EQ(toString(v), "24.2.0");
  std::ostringstream os;
  os << v;
  EXPECT_EQ(os.str(), "24.2.0");
}

TEST(CalVer, DecimalAndBinaryForms) {
  // The year keeps two digits: 24, 12, 3 and 0017 join to 241230017, so converting back gives year
  // 24, not 2024.
  EXPECT_EQ(asDecimal(CalVer(2024, 12, 3, 17)), 241230017u);
  EXPECT_EQ(fromDecimal(241230017u), CalVer(24, 12, 3, 17));
  EXPECT_EQ(fromDecimal(std::string("241230017")), CalVer(24, 12, 3, 17));
  EXPECT_EQ(fromDecimal(std::string("")), CalVer());
  // The month is cut to its byte, 300 & 0xFF = 44, so it can't spill into the year bits above.
  EXPECT_EQ(asBinary(CalVer(24, 300, 0, 0)), (24u << 24) | ((300u & 0xFF) << 16));
  for (unsigned v : {0u, 0x18020011u, 0xFFFFFFFFu, 0x01020304u}) EXPECT_EQ(asBinary(fromBinary(v)), v);
}

TEST(CalVer, FromDecimalRejectsLetters) {
  try {
    fromDecimal(std::string("abc"));
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid revision 'abc'.");
  }
}

TEST(CalVer, Ordering) {
  EXPECT_TRUE(CalVer(24, 2, 0, 17) < CalVer(24, 2, 1, 0));
  EXPECT_TRUE(CalVer(24, 2, 0, 17) < CalVer(24, 2, 0, 18));
  EXPECT_FALSE(CalVer(24, 2, 0, 18) < CalVer(24, 2, 0, 18));
  EXPECT_FALSE(isSet(CalVer()));
  EXPECT_TRUE(isSet(CalVer(0, 0, 0, 1)));
}

TEST(CalVer, OwnReleaseMatchesPublishedText) {
  EXPECT_TRUE(isSet(getPelmarVersion()));
  const std::string release = PelmarVersion::fullVersionWithBuild;
  const std::string withHash = getPelmarVersionWithCommitHash();
  EXPECT_EQ(withHash.substr(0, release.size()), release);
  EXPECT_EQ(withHash.size(), release.size() + 15);  // " (" + 12 digits + ")"
}
