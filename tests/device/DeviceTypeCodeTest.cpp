// Model codes, family flags and serial ranges of the instrument model library.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "device/DeviceFamily.hpp"
#include "device/DeviceTypeCode.hpp"

namespace kavr {
namespace {

using C = DeviceTypeCode;
using F = DeviceFamily;

// Case and surrounding spaces count, so "castra8" and "CASTRA8 " are both unknown. The empty text
// and the lower-case "none" mean no device, whereas "NONE" is merely an unknown name.
TEST(DeviceTypeCode, ParsesNamesExactly) {
  const struct {
    const char* text;
    C code;
  } cases[] = {
      {"", C::none},          {"none", C::none},         {"unknown", C::unknown},
      {"FOO", C::unknown},    {"castra8", C::unknown},   {"CASTRA8", C::castra8},
      {" CASTRA8", C::unknown}, {"CASTRA8 ", C::unknown}, {"NONE", C::unknown},
      {"TAMSA", C::tamsa},    {"VELKOQA", C::velkoqa},   {"OMBRELQC", C::ombrelqc},
      {"OMBRELPPC4", C::ombrelppc4}, {"KETOROLI", C::ketoroli}, {"CASTRA9", C::unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(toDeviceTypeCode(c.text), c.code) << '"' << c.text << '"';
}

TEST(DeviceTypeCode, NamesRoundTripForEveryCode) {
  // Runs from none at 0 past ketoroli at 32 up to 33. A code added to the enum needs a matching
  // name in both directions and a larger bound here.
  for (std::uint32_t v = 0; v <= 33; ++v) {
    const auto code = static_cast<C>(v);
    EXPECT_EQ(toDeviceTypeCode(toString(code)), code) << v;
  }
  // none prints as an empty string and not as "none", although both texts parse to it.
  EXPECT_EQ(toString(C::none), "");
  EXPECT_EQ(toString(C::unknown), "unknown");
  EXPECT_EQ(toString(C::ombrelsg8), "OMBRELSG8");
  // Numbers outside the enum print as "unknown", so they do not come back as the same number after
  // parsing.
  EXPECT_EQ(toString(static_cast<C>(34)), "unknown");
  EXPECT_EQ(toString(static_cast<C>(0xFFFFFFFFu)), "unknown");
  std::ostringstream os;
  os << C::castra4 << '|' << C::none << '|' << C::unknown;
  EXPECT_EQ(os.str(), "CASTRA4||unknown");
}

// The set is ordered by numeric code, which makes its first and last elements the bounds of the
// known models; unknown is left out.
TEST(DeviceTypeCode, AllDevicesHoldsNoneToKetoroli) {
  const auto& all = allDevices();
  ASSERT_EQ(all.size(), 33u);
  EXPECT_EQ(*all.begin(), C::none);
  EXPECT_EQ(*all.rbegin(), C::ketoroli);
  EXPECT_EQ(all.count(C::unknown), 0u);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  // The function returns a reference to one shared set, so callers can hold on to it and no copy
  // is made per call.
  EXPECT_EQ(&all, &allDevices());
}

// The family is found from the start of the name, so "CASTRA9" is castra even though its model
// code is unknown. The ombrelacc family is an exception: only its whole names match, and
// "OMBRELACC2" falls back to ombrel. "DEFAULT" too must match as a whole and gives tamsa. A name
// shorter than the family name, such as "CAST", matches nothing.
TEST(DeviceFamily, FamilyOfDeviceTypeText) {
  const struct {
    const char* text;
    F family;
  } cases[] = {
      {"", F::none},               {"none", F::none},           {"NONE", F::unknown},
      {"OMBRELACC", F::ombrelacc}, {"OMBRELPPC2", F::ombrelacc}, {"OMBRELPPC4", F::ombrelacc},
      {"OMBRELACC2", F::ombrel},   {"OMBRELACCX", F::ombrel},    {"OMBRELQC", F::ombrel},
      {"DEFAULT", F::tamsa},       {"DEFAULTX", F::unknown},     {"LIDRA", F::lidra},
      {"FENNIC", F::fennic},       {"unknown", F::unknown},      {"CASTRA9", F::castra},
      {"CASTRA", F::castra},       {"castra8", F::unknown},      {"CAST", F::unknown},
      {"AAA", F::unknown},         {"ZZZ", F::unknown},          {"KETOROLI", F::ketoro},
      {"TAMSAIS", F::tamsa},       {"VELKOIA", F::velko},        {"RONDALI", F::ronda},
      {"BORRILLI", F::borril},     {"ZENDRA", F::zendra},        {" CASTRA", F::unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(toDeviceFamily(std::string(c.text)), c.family) << c.text;
}

TEST(DeviceFamily, EveryModelNameGivesTheFamilyOfItsRow) {
  // Indexed by the numeric model code: rows[0] is none, rows[23] is lidra and rows[33] is unknown.
  // A new code must be inserted at its own index, or all later entries shift.
  const F rows[] = {F::none,   F::tamsa,  F::tamsa,     F::tamsa,     F::velko,     F::velko,
                    F::velko,  F::velko,  F::velko,     F::ronda,     F::ronda,     F::ronda,
                    F::castra, F::castra, F::castra,    F::ombrel,    F::ombrel,    F::ombrel,
                    F::ombrel, F::ombrel, F::ombrel,    F::ombrel,    F::ombrel,    F::lidra,
                    F::ombrelacc, F::ombrelacc, F::ombrelacc, F::borril, F::borril, F::fennic,
                    F::zendra, F::ketoro, F::ketoro,    F::unknown};
  for (std::uint32_t v = 0; v <= 33; ++v)
    EXPECT_EQ(toDeviceFamily(toString(static_cast<C>(v))), rows[v]) << v;
}

TEST(DeviceFamily, FromNumberAcceptsZeroAndSingleFlagsOnly) {
  // A valid number is 0 or has exactly one known bit set. 3 combines tamsa and velko and is
  // refused, while 1024 is the highest known flag, so 2048 is refused as well.
  const struct {
    unsigned value;
    F family;
  } cases[] = {{0u, F::none},      {1u, F::tamsa},     {3u, F::unknown},   {1024u, F::ketoro},
               {2048u, F::unknown}, {4096u, F::unknown}, {128u, F::ombrelacc}, {0xFFFFFFFFu, F::unknown}};
  for (const auto& c : cases) EXPECT_EQ(toDeviceFamily(c.value), c.family) << c.value;
}

TEST(DeviceFamily, Names) {
  EXPECT_EQ(toString(F::none), "");
  EXPECT_EQ(toString(F::ombrelacc), "OMBRELACC");
  // A combination of flags has no name of its own; use expand to get at its parts.
  EXPECT_EQ(toString(F(3)), "unknown");
  EXPECT_EQ(toString(F::unknown), "unknown");
  // Gives one string per input and keeps the order, so none yields an empty string and the mask 5
  // yields "unknown" rather than being dropped.
  EXPECT_EQ(toStrings({F::castra, F::none, F(5), F::ketoro}),
            (std::vector<std::string>{"CASTRA", "", "unknown", "KETORO"}));
  std::ostringstream os;
  os << F::lidra;
  EXPECT_EQ(os.str(), "LIDRA");
}

// Splits a mask into its flags from the lowest bit up: 5 is 1 + 4, so tamsa and ronda. Bits from
// 2048 upwards add a single unknown at the end, as 2049 shows. 2047 sets all eleven known flags,
// and 0 gives an empty list, not none.
TEST(DeviceFamily, ExpandListsFlagsInAscendingOrder) {
  const struct {
    std::uint32_t value;
    std::vector<F> flags;
  } cases[] = {
      {5, {F::tamsa, F::ronda}},
      {4, {F::ronda}},
      {0, {}},
      {2048, {F::unknown}},
      {2049, {F::tamsa, F::unknown}},
      {4096, {F::unknown}},
      {2047, {F::tamsa, F::velko, F::ronda, F::castra, F::ombrel, F::lidra, F::fennic,
              F::ombrelacc, F::borril, F::zendra, F::ketoro}},
      {0x80000001u, {F::tamsa, F::unknown}},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(F(c.value)), c.flags) << c.value;
}

TEST(DeviceFamily, SerialRangesAreInclusiveAndDisjoint) {
  using Test = bool (*)(unsigned);
  const struct {
    const char* name;
    Test test;
    // Pairs of first and last serial, both included. A family has a short range and, except for
    // lidra, a second one of larger numbers.
    std::vector<std::pair<unsigned, unsigned>> ranges;
  } families[] = {
      {"tamsa", isTamsaSerial, {{0, 1999}, {18000, 19999}}},
      {"velko", isVelkoSerial, {{2000, 2999}, {20000, 21999}}},
      {"ronda", isRondaSerial, {{3000, 7999}, {30000, 39999}}},
      {"castra", isCastraSerial, {{8000, 9999}, {80000, 89999}}},
      {"lidra", isLidraSerial, {{10000, 11999}}},
      {"ombrel", isOmbrelSerial, {{12000, 12999}, {120000, 129999}}},
      {"ombrelacc", isOmbrelaccSerial, {{16000, 16999}, {160000, 169999}}},
      {"borril", isBorrilSerial, {{22000, 22999}, {220000, 229999}}},
      {"zendra", isZendraSerial, {{24000, 24999}, {240000, 249999}}},
      {"ketoro", isKetoroSerial, {{13000, 13999}, {130000, 139999}}},
  };
  for (const auto& f : families) {
    for (const auto& [low, high] : f.ranges) {
      EXPECT_TRUE(f.test(low)) << f.name << ' ' << low;
      EXPECT_TRUE(f.test(high)) << f.name << ' ' << high;
      // Only tamsa has a range starting at 0; there low - 1 would wrap round to the largest
      // unsigned value and no longer be a neighbour.
      if (low > 0) {
        EXPECT_FALSE(f.test(low - 1)) << f.name << " " << low - 1;
      }
      // This holds only because the two ranges of a family never touch; adjoining ranges would
      // have to be written as one.
      EXPECT_FALSE(f.test(high + 1)) << f.name << ' ' << high + 1;
    }
    // Values in the gaps between ranges: 14000 lies after ketoro's 13999 and before ombrelacc's
    // 16000, and 250000 is just past the end of zendra.
    for (unsigned none : {14000u, 50000u, 250000u, 0xFFFFFFFFu})
      EXPECT_FALSE(f.test(none)) << f.name << ' ' << none;
  }
  // Each boundary belongs to exactly one family.
  for (unsigned serial : {1999u, 2000u, 7999u, 8000u, 11999u, 12000u, 13000u, 16999u}) {
    // Counts how many of the ten tests accept the serial. Zero would mean a gap and two an
    // overlap: 1999 must go to tamsa alone and 2000 to velko alone.
    int owners = 0;
    for (const auto& f : families) owners += f.test(serial) ? 1 : 0;
    EXPECT_EQ(owners, 1) << serial;
  }
}

}  // namespace
}  // namespace kavr
