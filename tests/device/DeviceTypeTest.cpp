// The instrument model value built from the texts of a request, and its predicates.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <utility>

#include "device/DeviceType.hpp"

namespace kavr {
namespace {

using C = DeviceTypeCode;
using F = DeviceFamily;
using O = DeviceOption;

// The code needs the exact name, while the family needs only a matching start, so "CASTRA9" has
// code unknown but family castra and keeps its options. With no device at all, the options text is
// ignored.
TEST(DeviceType, BuiltFromTexts) {
  const struct {
    const char* type;
    const char* options;
    C code;
    F family;
    // Listed in the set's iteration order, by name. From "VQ \nFOO\n\nRONDA" only ronda is left:
    // the first piece keeps its trailing space, FOO is no option, and the third piece is empty.
    std::vector<O> installed;
  } cases[] = {
      {"CASTRA8", "VQ\nRONDA", C::castra8, F::castra, {O::ronda, O::vq}},
      {"", "VQ", C::none, F::none, {}},
      {"none", "VQ", C::none, F::none, {}},
      {"CASTRA9", "VQ", C::unknown, F::castra, {O::vq}},
      {"XYZ", "", C::unknown, F::unknown, {}},
      {"castra8", "", C::unknown, F::unknown, {}},
      {"OMBRELQC", "", C::ombrelqc, F::ombrel, {}},
      {"CASTRA8", "VQ \nFOO\n\nRONDA", C::castra8, F::castra, {O::ronda}},
      {"CASTRA8", "  VQ\n", C::castra8, F::castra, {O::vq}},
      {"DEFAULT", "RONDA", C::unknown, F::tamsa, {O::ronda}},
      {"OMBRELPPC2", "", C::ombrelppc2, F::ombrelacc, {}},
  };
  for (const auto& c : cases) {
    const DeviceType device(c.type, c.options);
    EXPECT_EQ(device.code(), c.code) << c.type;
    EXPECT_EQ(device.family(), c.family) << c.type;
    // The option set must take over the family found from the type text, also when that is none or
    // unknown.
    EXPECT_EQ(device.options().family(), c.family) << c.type;
    EXPECT_EQ(std::vector<O>(device.options().begin(), device.options().end()), c.installed)
        << c.type << " / " << c.options;
  }
}

TEST(DeviceType, FromNamesSkipsBadOnes) {
  // This constructor takes names already split, so no trimming or cutting happens; the empty and
  // the bad name are skipped and the repeated VQ counts once.
  const DeviceType device("CASTRA4", std::vector<std::string>{"VQ", "", "BAD", "VQ"});
  EXPECT_EQ(device.code(), C::castra4);
  EXPECT_EQ(device.options().size(), 1u);
  EXPECT_TRUE(device.hasOption(O::vq));
  EXPECT_TRUE(hasOption(device, O::vq));
  EXPECT_FALSE(device.hasOption(O::ronda));
}

TEST(DeviceType, BelongsTo) {
  // A mask with two bits set, 16 for ombrel and 8 for castra, which makes 24. The casts are needed
  // because the enum is combined as plain numbers.
  const F ombrelOrCastra = F(static_cast<std::uint32_t>(F::ombrel) | static_cast<std::uint32_t>(F::castra));
  // A family belongs to a mask when they share a bit: castra is 8 and lies in 24, velko is 2 and
  // does not. none has no bits, so it matches only the mask none. OMBRELACC has its own flag and
  // is therefore not part of ombrel.
  const struct {
    const char* type;
    F mask;
    bool belongs;
  } cases[] = {
      {"CASTRA8", F::castra, true},    {"CASTRA8", ombrelOrCastra, true},
      {"CASTRA8", F::none, false},     {"CASTRA8", F::ombrel, false},
      {"", F::none, true},             {"", F::castra, false},
      {"none", F::unknown, false},     {"CASTRA9", F::castra, true},
      {"XYZ", F::unknown, true},       {"XYZ", F::castra, false},
      {"OMBRELQC", ombrelOrCastra, true}, {"VELKO", ombrelOrCastra, false},
      {"OMBRELACC", F::ombrel, false}, {"OMBRELACC", F::ombrelacc, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DeviceType(c.type, "").belongsTo(c.mask), c.belongs)
        << c.type << " in " << static_cast<std::uint32_t>(c.mask);
}

TEST(DeviceType, TextForms) {
  const DeviceType castra("CASTRA8", "VQ\nRONDA");
  EXPECT_EQ(castra.toString(), "CASTRA8");
  EXPECT_EQ(toString(castra), "CASTRA8");
  EXPECT_EQ(getOptionsAsString(castra, ","), "RONDA,VQ");
  EXPECT_EQ(getOptionsAsString(DeviceType("CASTRA8", ""), ","), "");
  EXPECT_EQ(toString(DeviceType("", "VQ")), "");
  EXPECT_EQ(toString(DeviceType("CASTRA9", "")), "unknown");
  std::ostringstream os;
  os << castra << '|';
  // print returns the stream it was given, which allows the chaining. The default device prints
  // nothing, so the text ends with the second bar.
  castra.print(os) << '|' << DeviceType();
  EXPECT_EQ(os.str(), "CASTRA8|CASTRA8|");
  EXPECT_TRUE(isDefined(castra));
  EXPECT_FALSE(isDefined(DeviceType("none", "VQ")));
  EXPECT_FALSE(isDefined(DeviceType()));
  // Defined means that some device was named, not that its model is known; only the code none
  // counts as undefined.
  EXPECT_TRUE(isDefined(DeviceType("XYZ", "")));
}

TEST(DeviceType, CopiesAndComparisonsFollowTheCode) {
  const DeviceType source("CASTRA8", "VQ");
  DeviceType copy(source);
  EXPECT_TRUE(copy == source);
  EXPECT_EQ(copy.family(), F::castra);
  EXPECT_TRUE(copy.options() == source.options());
  // The copy owns its own implementation object.
  EXPECT_NE(&copy.deviceType(), &source.deviceType());

  // Equality looks at the model code alone, so two devices with different options are equal;
  // compare options() as well where that matters.
  EXPECT_TRUE(DeviceType("CASTRA8", "") == DeviceType("CASTRA8", "VQ\nRONDA"));
  EXPECT_FALSE(DeviceType("CASTRA8", "") == DeviceType("CASTRA4", ""));
  // The order is that of the numeric codes, here 13 for castra4 and 14 for castra8.
  EXPECT_TRUE(DeviceType("CASTRA4", "") < DeviceType("CASTRA8", ""));
  EXPECT_FALSE(DeviceType("CASTRA8", "") < DeviceType("CASTRA4", ""));
  // Equal codes are not less than each other whatever their options, so an ordered set would keep
  // only one of these two devices.
  EXPECT_FALSE(DeviceType("CASTRA8", "") < DeviceType("CASTRA8", "VQ"));

  DeviceType assigned("VELKO", "");
  assigned = source;
  EXPECT_EQ(assigned.code(), C::castra8);
  EXPECT_TRUE(assigned.hasOption(O::vq));
  auto& self = assigned;
  // Assigning through the reference makes source and target the same object. An assignment that
  // dropped the old contents before copying would lose the code and the options here.
  assigned = self;
  EXPECT_EQ(assigned.code(), C::castra8);
  EXPECT_TRUE(assigned.hasOption(O::vq));
}

TEST(DeviceType, MovedFromBecomesUsableAgainAfterAssignment) {
  DeviceType a("OMBRELQC", "");
  // From here until the next assignment a is moved from, and the test does not read it; only
  // assigning to it is relied on.
  DeviceType b(std::move(a));
  EXPECT_EQ(b.code(), C::ombrelqc);
  a = DeviceType("CASTRA4", "VQ");
  EXPECT_EQ(a.code(), C::castra4);
  EXPECT_TRUE(a.hasOption(O::vq));

  DeviceType c("VELKOQA", "");
  c = std::move(b);
  EXPECT_EQ(c.code(), C::ombrelqc);
  // Copies into the moved-from b, while the earlier assignment to a came from a temporary, so both
  // ways of refilling are covered.
  b = c;
  EXPECT_EQ(b.code(), C::ombrelqc);

  // Code and options must travel together: c takes over castra4 along with its vq.
  a.swap(c);
  EXPECT_EQ(a.code(), C::ombrelqc);
  EXPECT_EQ(c.code(), C::castra4);
  EXPECT_TRUE(c.hasOption(O::vq));
}

TEST(DeviceType, ModelPredicates) {
  using Pred = bool (*)(DeviceType const&);
  const struct {
    const char* name;
    Pred pred;
    // The complete list of names for which the predicate is true; every other name in allDevices
    // must give false. The groups can be wider than the predicate's name, as isOmbrelqa also
    // accepts OMBRELQC.
    std::vector<const char*> yes;
  } predicates[] = {
      {"isRondaia", isRondaia, {"RONDAIA"}},
      {"isVelkoqa", isVelkoqa, {"VELKOQA"}},
      {"isOmbrelqa", isOmbrelqa, {"OMBRELQA4", "OMBRELQA2", "OMBRELQC"}},
      {"isOmbrelsg", isOmbrelsg, {"OMBRELSG8", "OMBRELSG4", "OMBRELSG2"}},
      {"isOmbrelqc", isOmbrelqc, {"OMBRELQC"}},
      {"isOmbrelppc", isOmbrelppc, {"OMBRELPPC4", "OMBRELPPC2"}},
      {"isOmbrelli", isOmbrelli, {"OMBRELLI"}},
      {"isBorrilli", isBorrilli, {"BORRILLI"}},
      {"isKetoroli", isKetoroli, {"KETOROLI"}},
  };
  for (const auto& p : predicates) {
    // Includes none, whose name is the empty string, so the predicates are also checked on an
    // undefined device.
    for (auto code : allDevices()) {
      const std::string name = toString(code);
      const bool expected =
          std::find_if(p.yes.begin(), p.yes.end(), [&](const char* y) { return name == y; }) !=
          p.yes.end();
      EXPECT_EQ(p.pred(DeviceType(name, "")), expected) << p.name << ' ' << name;
    }
  }
}

TEST(DeviceType, IaFollowsTheModelOrOption15) {
  // Takes the option's text from the library so that no spelling is fixed here. Only tamsa has
  // special names, and not for this option, so the text is valid for all families below.
  const std::string ia = toString(O::opt15, F::velko);
  // The two ia models are true without any option. Elsewhere option 15 decides, but not for
  // castra, ombrel and zendra, where it has no effect. The empty type is false because its options
  // are discarded, while the unknown XYZ keeps the option and is true.
  const struct {
    const char* type;
    std::string options;
    bool isIaDevice;
  } cases[] = {
      {"VELKOIA", "", true},        {"RONDAIA", "", true},
      {"CASTRA8", ia, false},       {"CASTRA8", "", false},
      {"OMBRELQC", ia, false},      {"ZENDRA", ia, false},
      {"", ia, false},              {"TAMSALI", ia, true},
      {"TAMSALI", "", false},       {"VELKOQA", ia, true},
      {"KETOROLI", ia, true},       {"XYZ", ia, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isIa(DeviceType(c.type, c.options)), c.isIaDevice) << c.type << " " << c.options;
}

TEST(DeviceType, RondaOptionDependsOnTheFamily) {
  // The ronda family signals this feature by opt1 in place of the option called RONDA. Each is
  // ignored on the other side: RONDA on a RONDALI and opt1 on a CASTRA8 both give false.
  const std::string rondaOwn = toString(O::opt1, F::ronda);
  const struct {
    const char* type;
    std::string options;
    bool ronda;
  } cases[] = {
      {"RONDALI", "RONDA", false}, {"RONDALI", rondaOwn, true}, {"CASTRA8", "RONDA", true},
      {"CASTRA8", rondaOwn, false}, {"CASTRA8", "", false},     {"TAMSA", toString(O::ronda, F::tamsa), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hasRonda(DeviceType(c.type, c.options)), c.ronda) << c.type << " " << c.options;
}

}  // namespace
}  // namespace kavr
