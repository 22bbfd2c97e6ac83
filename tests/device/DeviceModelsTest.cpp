// The model catalogue: each model class with its code, family and fixed options, and the
// family factories with their default models.
#include <gtest/gtest.h>

#include <functional>

#include "device/DeviceModels.hpp"

namespace kavr {
namespace {

using C = DeviceTypeCode;
using F = DeviceFamily;
using O = DeviceOption;
using Maker = std::function<std::unique_ptr<detail::DeviceTypeImpl>()>;

// Builds a fresh Model on each call and hands it out as a pointer to the common base, so the rows
// of different model classes fit in one vector. The lambda captures nothing, and Model must be
// default constructible.
template <class Model>
Maker maker() {
  return [] { return std::make_unique<Model>(); };
}

// One line of the catalogue, giving what a default-constructed model must report. A new model
// class needs its own row here, or none of the tests below will cover it.
struct Row {
  Maker make;
  C code;
  F family;
  // Compared as a vector with the set's iteration order, so a row with several options would have
  // to list them in that order.
  std::vector<O> fixed;
  // True for exactly one row of each family: the model that makeDefault returns and that
  // DeviceType builds from the family alone.
  bool isDefault;
};

// Makes the rows anew on each call. They hold makers and not models, so a test can create as many
// separate objects of a row as it needs.
std::vector<Row> catalogue() {
  using namespace detail;
  // The order matters: the row at index i must have the numeric code i + 1. Tamsa at index 0 has
  // code 1 and Ketoroli at index 31 has code 32, so a model inserted in the wrong place fails
  // EveryModelCarriesItsRow.
  return {
      {maker<Tamsa>(), C::tamsa, F::tamsa, {}, true},
      {maker<Tamsali>(), C::tamsali, F::tamsa, {}, false},
      {maker<Tamsais>(), C::tamsais, F::tamsa, {}, false},
      {maker<Velko>(), C::velko, F::velko, {}, true},
      {maker<Velkoli>(), C::velkoli, F::velko, {}, false},
      {maker<Velkoawg>(), C::velkoawg, F::velko, {O::opt8}, false},
      {maker<Velkoqa>(), C::velkoqa, F::velko, {O::opt8}, false},
      {maker<Velkoia>(), C::velkoia, F::velko, {O::opt15}, false},
      {maker<Ronda>(), C::ronda, F::ronda, {}, true},
      {maker<Rondali>(), C::rondali, F::ronda, {}, false},
      {maker<Rondaia>(), C::rondaia, F::ronda, {O::opt15}, false},
      {maker<Castra>(), C::castra, F::castra, {}, true},
      {maker<Castra4>(), C::castra4, F::castra, {}, false},
      {maker<Castra8>(), C::castra8, F::castra, {}, false},
      {maker<Ombrel>(), C::ombrel, F::ombrel, {}, true},
      {maker<Ombrelqa2>(), C::ombrelqa2, F::ombrel, {}, false},
      {maker<Ombrelqa4>(), C::ombrelqa4, F::ombrel, {}, false},
      {maker<Ombrelsg2>(), C::ombrelsg2, F::ombrel, {}, false},
      {maker<Ombrelsg4>(), C::ombrelsg4, F::ombrel, {}, false},
      {maker<Ombrelsg8>(), C::ombrelsg8, F::ombrel, {}, false},
      {maker<Ombrelqc>(), C::ombrelqc, F::ombrel, {}, false},
      {maker<Ombrelli>(), C::ombrelli, F::ombrel, {}, false},
      {maker<Lidra>(), C::lidra, F::lidra, {}, true},
      {maker<Ombrelacc>(), C::ombrelacc, F::ombrelacc, {}, true},
      {maker<Ombrelppc2>(), C::ombrelppc2, F::ombrelacc, {}, false},
      {maker<Ombrelppc4>(), C::ombrelppc4, F::ombrelacc, {}, false},
      {maker<Borril>(), C::borril, F::borril, {}, true},
      {maker<Borrilli>(), C::borrilli, F::borril, {}, false},
      {maker<Fennic>(), C::fennic, F::fennic, {O::opt2}, true},
      {maker<Zendra>(), C::zendra, F::zendra, {}, true},
      {maker<Ketoro>(), C::ketoro, F::ketoro, {}, true},
      {maker<Ketoroli>(), C::ketoroli, F::ketoro, {}, false},
  };
}

// Turns the set into a vector in iteration order, so that both the content and the order are
// compared with Row::fixed.
std::vector<O> optionsOf(const DeviceOptionSet& set) { return {set.begin(), set.end()}; }

TEST(DeviceModels, EveryModelCarriesItsRow) {
  const auto rows = catalogue();
  // Codes 1 to 32 have a row each; the codes none and unknown have no model class. The assertion
  // ends the test at once if a row is missing or extra.
  ASSERT_EQ(rows.size(), 32u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    const auto model = r.make();
    SCOPED_TRACE(toString(r.code));
    // Ties the position of the row to the enum value, so renumbering the codes without moving the
    // rows shows up here.
    EXPECT_EQ(static_cast<std::size_t>(r.code), i + 1);
    EXPECT_EQ(model->code(), r.code);
    EXPECT_EQ(model->family(), r.family);
    // The catalogue agrees with the family the name parser gives.
    EXPECT_EQ(toDeviceFamily(toString(r.code)), r.family);
    // The option set stores a family of its own, which must agree with the model's family even
    // when the set is empty.
    EXPECT_EQ(model->options().family(), r.family);
    EXPECT_EQ(optionsOf(model->options()), r.fixed);
    // A clone is a plain implementation object with equal contents.
    const auto clone = model->doClone();
    // The dereferenced pointer makes typeid report the dynamic type. The clone loses the model
    // class, so later code has to go by code() and family() and not by a cast to a model.
    EXPECT_EQ(typeid(*clone), typeid(detail::DeviceTypeImpl));
    EXPECT_EQ(clone->code(), r.code);
    EXPECT_EQ(clone->family(), r.family);
    EXPECT_TRUE(clone->options() == model->options());
  }
}

TEST(DeviceModels, FamilyFactoriesMakeTheirDefaultModel) {
  for (const auto& r : catalogue()) {
    // Leaves 11 of the 32 rows, one for each family.
    if (!r.isDefault) continue;
    SCOPED_TRACE(toString(r.code));
    const auto factory = detail::makeDeviceFamilyFactory(r.family);
    const auto model = factory->makeDefault();
    // Compares the dynamic types, which a matching code alone would not prove. The object from
    // make() lives only to the end of this statement, but type_info objects last for the whole
    // program.
    EXPECT_EQ(typeid(*model), typeid(*r.make()));
    EXPECT_EQ(model->code(), r.code);
    EXPECT_EQ(optionsOf(model->options()), r.fixed);
    // The constructor from a family must end up with the same code and fixed options as the
    // factory's default model.
    const DeviceType device(r.family);
    EXPECT_EQ(device.code(), r.code);
    EXPECT_EQ(device.family(), r.family);
    EXPECT_EQ(optionsOf(device.options()), r.fixed);
    EXPECT_TRUE(isDefined(device));
    EXPECT_TRUE(device.belongsTo(r.family));
  }
}

TEST(DeviceModels, FamilyFactoriesMakeEveryModelOfTheirFamilyOnly) {
  // Built for castra on purpose and passed to the factories of all families; the model made must
  // still report its own family in its option set. No row has vq as a fixed option, so adding it
  // always raises the count by one.
  const DeviceOptionSet extra({O::vq}, F::castra);
  for (const auto& r : catalogue()) {
    SCOPED_TRACE(toString(r.code));
    const auto model = detail::makeDeviceFamilyFactory(r.family)->makeDefault();
    // Stays null until a case fills it. The default branch uses FAIL, which returns from the test,
    // so the dereferences after the switch are reached only with a model in place.
    std::unique_ptr<detail::DeviceTypeImpl> made;
    // Each concrete factory offers makeModel; pick it by family.
    switch (r.family) {
// Names the flag and the concrete factory class of one family. The factory is a temporary, and the
// model it returns is owned by made and outlives it.
#define KAVR_CASE(Fam, Factory) \
  case F::Fam: made = detail::Factory().makeModel(r.code, extra); break;
      KAVR_CASE(tamsa, TamsaFactory)
      KAVR_CASE(velko, VelkoFactory)
      KAVR_CASE(ronda, RondaFactory)
      KAVR_CASE(castra, CastraFactory)
      KAVR_CASE(ombrel, OmbrelFactory)
      KAVR_CASE(lidra, LidraFactory)
      KAVR_CASE(fennic, FennicFactory)
      KAVR_CASE(ombrelacc, OmbrelaccFactory)
      KAVR_CASE(borril, BorrilFactory)
      KAVR_CASE(zendra, ZendraFactory)
      KAVR_CASE(ketoro, KetoroFactory)
#undef KAVR_CASE
      default: FAIL();
    }
    EXPECT_EQ(typeid(*made), typeid(*r.make()));
    EXPECT_EQ(made->code(), r.code);
    EXPECT_EQ(made->options().family(), r.family);
    EXPECT_TRUE(made->hasOption(O::vq));
    for (auto fixed : r.fixed) EXPECT_TRUE(made->hasOption(fixed));
    // The exact count rules out lost or additional options: Velkoqa has its fixed opt8 plus vq,
    // which makes 2, while Castra8 has only vq, which makes 1.
    EXPECT_EQ(made->options().size(), r.fixed.size() + 1);
  }
  // A model of another family is not made by a family's factory.
  const auto wrong = detail::CastraFactory().makeModel(C::velkoqa, DeviceOptionSet(F::castra));
  // The result is an object with code and family unknown, not a null pointer, although the options
  // passed in were made for castra.
  EXPECT_EQ(wrong->code(), C::unknown);
  EXPECT_EQ(wrong->family(), F::unknown);
  // The code none is refused in the same way as a code of another family, and gives unknown and
  // not none.
  EXPECT_EQ(detail::CastraFactory().makeModel(C::none, DeviceOptionSet(F::castra))->code(),
            C::unknown);
}

TEST(DeviceModels, DeviceTypeFromFamily) {
  // The family none gives the empty model: it belongs to none and counts as not defined, in
  // contrast to unknown.
  const auto none = DeviceType(F::none);
  EXPECT_EQ(none.code(), C::none);
  EXPECT_EQ(none.family(), F::none);
  EXPECT_TRUE(none.options().empty());
  EXPECT_TRUE(none.belongsTo(F::none));
  EXPECT_FALSE(isDefined(none));

  // None of these is a single family flag: 3 is tamsa and velko together, 2048 is the first bit
  // above ketoro's 1024, 4096 is the next, and the last has all bits set. Each must give the
  // unknown model and not throw.
  for (std::uint32_t odd : {3u, 2048u, 4096u, 0xFFFFFFFFu}) {
    const DeviceType device{F(odd)};
    EXPECT_EQ(device.code(), C::unknown) << odd;
    EXPECT_EQ(device.family(), F::unknown) << odd;
    EXPECT_TRUE(device.options().empty()) << odd;
    EXPECT_EQ(device.toString(), "unknown") << odd;
  }

  const DeviceType castra(F::castra);
  EXPECT_EQ(castra.toString(), "CASTRA");
  EXPECT_TRUE(castra.options().empty());
  EXPECT_TRUE(DeviceType(F::fennic).hasOption(O::opt2));
  // The default of this family is Ombrelacc itself; the two ppc models share the family but are
  // not its default.
  EXPECT_FALSE(isOmbrelppc(DeviceType(F::ombrelacc)));
  EXPECT_TRUE(DeviceType(F::ombrel) == DeviceType("OMBREL", ""));

  // Copying a catalogue model keeps code, family and options.
  const DeviceType fennic(F::fennic);
  const DeviceType copy = fennic;
  // The source holds the fennic model class, but copying goes through a clone and leaves the plain
  // implementation type.
  EXPECT_EQ(typeid(copy.deviceType()), typeid(detail::DeviceTypeImpl));
  EXPECT_EQ(copy.code(), C::fennic);
  EXPECT_TRUE(copy.options() == fennic.options());
}

}  // namespace
}  // namespace kavr
