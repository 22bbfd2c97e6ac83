// Model classes of the catalogue and the family factories.
#include "device/DeviceModels.hpp"

namespace kavr::detail {
namespace {

// Builds the implementation objects that describe instrument models, each carrying a code, a
// family and its built-in options. A caller picks a factory with makeDeviceFamilyFactory and asks
// it for the default model, or asks a concrete family factory for a model by code. Requests by
// code go through one switch shared by all families, and the result is then checked against the
// factory's own family. Mismatches come back as an UnknownDevice rather than as null or an
// exception, so callers can use the result without a null test.
DeviceOptionSet withFixed(DeviceFamily family, std::initializer_list<DeviceOption> fixed,
                          DeviceOptionSet const& extra) {
  // The set is built for the model's family, so the options in extra get their names from that
  // family and not from the set they came in. An opt6 held as OPT6 in a velko set becomes TOPT6 in
  // a tamsa model. An extra option that is already fixed adds nothing: Velkoawg given opt8 and
  // opt2 ends with two options, not three.
  DeviceOptionSet set(fixed, family);
  for (auto option : extra) set.insert(option);
  return set;
}

}  // namespace

// Code and family come from the constants in the class declaration, so a row here adds only the
// fixed options. A row without options expands to an empty braced list and gives an empty set. The
// default constructor takes the fixed options alone, while the other one merges the caller's
// options in through withFixed.
#define KAVR_DEVICE_MODEL_DEFS(Name, ...)                                                      \
  Name::Name()                                                                                 \
      : DeviceTypeImpl(modelCode, modelFamily, DeviceOptionSet({__VA_ARGS__}, modelFamily)) {} \
  Name::Name(DeviceOptionSet const& extraOptions)                                              \
      : DeviceTypeImpl(modelCode, modelFamily,                                                 \
                       withFixed(modelFamily, {__VA_ARGS__}, extraOptions)) {}                 \
  Name::~Name() = default;

// Each row needs a class declared under the same name in the header, and a new model also needs a
// case in makeAnyModel. Without that case the code still compiles, but makeModel answers with an
// UnknownDevice. The fixed options matter to later queries: opt15 on the two IA rows is the option
// that isIa looks for on models it does not settle by code.
KAVR_DEVICE_MODEL_DEFS(Tamsa)
KAVR_DEVICE_MODEL_DEFS(Tamsali)
KAVR_DEVICE_MODEL_DEFS(Tamsais)
KAVR_DEVICE_MODEL_DEFS(Velko)
KAVR_DEVICE_MODEL_DEFS(Velkoli)
KAVR_DEVICE_MODEL_DEFS(Velkoawg, DeviceOption::opt8)
KAVR_DEVICE_MODEL_DEFS(Velkoqa, DeviceOption::opt8)
KAVR_DEVICE_MODEL_DEFS(Velkoia, DeviceOption::opt15)
KAVR_DEVICE_MODEL_DEFS(Ronda)
KAVR_DEVICE_MODEL_DEFS(Rondali)
KAVR_DEVICE_MODEL_DEFS(Rondaia, DeviceOption::opt15)
KAVR_DEVICE_MODEL_DEFS(Castra)
KAVR_DEVICE_MODEL_DEFS(Castra4)
KAVR_DEVICE_MODEL_DEFS(Castra8)
KAVR_DEVICE_MODEL_DEFS(Ombrel)
KAVR_DEVICE_MODEL_DEFS(Ombrelqa2)
KAVR_DEVICE_MODEL_DEFS(Ombrelqa4)
KAVR_DEVICE_MODEL_DEFS(Ombrelsg2)
KAVR_DEVICE_MODEL_DEFS(Ombrelsg4)
KAVR_DEVICE_MODEL_DEFS(Ombrelsg8)
KAVR_DEVICE_MODEL_DEFS(Ombrelqc)
KAVR_DEVICE_MODEL_DEFS(Ombrelli)
KAVR_DEVICE_MODEL_DEFS(Lidra)
KAVR_DEVICE_MODEL_DEFS(Ombrelacc)
KAVR_DEVICE_MODEL_DEFS(Ombrelppc2)
KAVR_DEVICE_MODEL_DEFS(Ombrelppc4)
KAVR_DEVICE_MODEL_DEFS(Borril)
KAVR_DEVICE_MODEL_DEFS(Borrilli)
KAVR_DEVICE_MODEL_DEFS(Fennic, DeviceOption::opt2)
KAVR_DEVICE_MODEL_DEFS(Zendra)
KAVR_DEVICE_MODEL_DEFS(Ketoro)
KAVR_DEVICE_MODEL_DEFS(Ketoroli)

#undef KAVR_DEVICE_MODEL_DEFS

namespace {

// Converts the concrete model to a base pointer, so that every case of the switch below returns
// the same type. Deleting through that pointer is well defined because the base destructor is
// virtual.
template <class Model>
std::unique_ptr<DeviceTypeImpl> make(DeviceOptionSet const& extra) {
  return std::make_unique<Model>(extra);
}

// The model object of a code, whatever its family; null for none and unknown.
std::unique_ptr<DeviceTypeImpl> makeAnyModel(DeviceTypeCode code, DeviceOptionSet const& extra) {
  // The switch ignores families on purpose and leaves that check to makeModelOfFamily. Values
  // without a case, which include none and unknown, end in the default branch, so null means only
  // that no model class exists for the code.
  switch (code) {
    case DeviceTypeCode::tamsa: return make<Tamsa>(extra);
    case DeviceTypeCode::tamsali: return make<Tamsali>(extra);
    case DeviceTypeCode::tamsais: return make<Tamsais>(extra);
    case DeviceTypeCode::velko: return make<Velko>(extra);
    case DeviceTypeCode::velkoli: return make<Velkoli>(extra);
    case DeviceTypeCode::velkoawg: return make<Velkoawg>(extra);
    case DeviceTypeCode::velkoqa: return make<Velkoqa>(extra);
    case DeviceTypeCode::velkoia: return make<Velkoia>(extra);
    case DeviceTypeCode::ronda: return make<Ronda>(extra);
    case DeviceTypeCode::rondali: return make<Rondali>(extra);
    case DeviceTypeCode::rondaia: return make<Rondaia>(extra);
    case DeviceTypeCode::castra: return make<Castra>(extra);
    case DeviceTypeCode::castra4: return make<Castra4>(extra);
    case DeviceTypeCode::castra8: return make<Castra8>(extra);
    case DeviceTypeCode::ombrel: return make<Ombrel>(extra);
    case DeviceTypeCode::ombrelqa2: return make<Ombrelqa2>(extra);
    case DeviceTypeCode::ombrelqa4: return make<Ombrelqa4>(extra);
    case DeviceTypeCode::ombrelsg2: return make<Ombrelsg2>(extra);
    case DeviceTypeCode::ombrelsg4: return make<Ombrelsg4>(extra);
    case DeviceTypeCode::ombrelsg8: return make<Ombrelsg8>(extra);
    case DeviceTypeCode::ombrelqc: return make<Ombrelqc>(extra);
    case DeviceTypeCode::ombrelli: return make<Ombrelli>(extra);
    case DeviceTypeCode::lidra: return make<Lidra>(extra);
    case DeviceTypeCode::ombrelacc: return make<Ombrelacc>(extra);
    case DeviceTypeCode::ombrelppc2: return make<Ombrelppc2>(extra);
    case DeviceTypeCode::ombrelppc4: return make<Ombrelppc4>(extra);
    case DeviceTypeCode::borril: return make<Borril>(extra);
    case DeviceTypeCode::borrilli: return make<Borrilli>(extra);
    case DeviceTypeCode::fennic: return make<Fennic>(extra);
    case DeviceTypeCode::zendra: return make<Zendra>(extra);
    case DeviceTypeCode::ketoro: return make<Ketoro>(extra);
    case DeviceTypeCode::ketoroli: return make<Ketoroli>(extra);
    default: return nullptr;
  }
}

// The family is compared after the model has been built, because it is read from the object
// itself. Asking VelkoFactory for castra4 builds a Castra4, sees family castra, drops it and
// returns an UnknownDevice. The extra options are lost in that case, since UnknownDevice takes
// none.
std::unique_ptr<DeviceTypeImpl> makeModelOfFamily(DeviceFamily family, DeviceTypeCode code,
                                                  DeviceOptionSet const& extra) {
  auto model = makeAnyModel(code, extra);
  // The null test must come first, as the family is read through the pointer.
  if (!model || model->family() != family) return std::make_unique<UnknownDevice>();
  return model;
}

}  // namespace

DeviceFamilyFactory::~DeviceFamilyFactory() = default;

// DeviceType's constructor from an implementation object is private and open to this base class as
// a friend. Friendship is not inherited, so derived factories supply only makeDefault, and the
// wrapping has to happen here.
DeviceType DeviceFamilyFactory::makeDeviceType() const { return DeviceType(makeDefault()); }

// The plain base object has code none, family none and no options, so isDefined is false for it.
std::unique_ptr<DeviceTypeImpl> NoDeviceTypeFactory::makeDefault() const {
  return std::make_unique<DeviceTypeImpl>();
}

// Unlike the none case, the result has code unknown and therefore counts as defined.
std::unique_ptr<DeviceTypeImpl> UnknownDeviceTypeFactory::makeDefault() const {
  return std::make_unique<UnknownDevice>();
}

// The family is taken from the default model's class, so a factory cannot disagree with its own
// default. makeDefault uses the constructor without arguments, and the result still carries the
// fixed options: FennicFactory yields a Fennic with opt2. makeModel is not part of the base
// interface, so it can be called only through the concrete factory type.
#define KAVR_FAMILY_FACTORY_DEFS(Name, Default)                                                \
  std::unique_ptr<DeviceTypeImpl> Name::makeDefault() const {                                  \
    return std::make_unique<Default>();                                                        \
  }                                                                                            \
  std::unique_ptr<DeviceTypeImpl> Name::makeModel(DeviceTypeCode code,                         \
                                                  DeviceOptionSet const& extraOptions) const { \
    return makeModelOfFamily(Default::modelFamily, code, extraOptions);                        \
  }

// The second argument decides both the default model and which codes makeModel accepts.
// OmbrelaccFactory, for instance, accepts ombrelppc2 and ombrelppc4 but not ombrel, which belongs
// to another family. A new row also needs a case in makeDeviceFamilyFactory to be reachable by
// family.
KAVR_FAMILY_FACTORY_DEFS(TamsaFactory, Tamsa)
KAVR_FAMILY_FACTORY_DEFS(VelkoFactory, Velko)
KAVR_FAMILY_FACTORY_DEFS(RondaFactory, Ronda)
KAVR_FAMILY_FACTORY_DEFS(CastraFactory, Castra)
KAVR_FAMILY_FACTORY_DEFS(OmbrelFactory, Ombrel)
KAVR_FAMILY_FACTORY_DEFS(LidraFactory, Lidra)
KAVR_FAMILY_FACTORY_DEFS(FennicFactory, Fennic)
KAVR_FAMILY_FACTORY_DEFS(OmbrelaccFactory, Ombrelacc)
KAVR_FAMILY_FACTORY_DEFS(BorrilFactory, Borril)
KAVR_FAMILY_FACTORY_DEFS(ZendraFactory, Zendra)
KAVR_FAMILY_FACTORY_DEFS(KetoroFactory, Ketoro)

#undef KAVR_FAMILY_FACTORY_DEFS

std::unique_ptr<DeviceFamilyFactory> makeDeviceFamilyFactory(DeviceFamily family) {
  // The result is never null, and DeviceType's family constructor relies on that by calling
  // through it at once. None has its own case because it must lead to the empty model, while the
  // default branch leads to code unknown.
  switch (family) {
    case DeviceFamily::none: return std::make_unique<NoDeviceTypeFactory>();
    case DeviceFamily::tamsa: return std::make_unique<TamsaFactory>();
    case DeviceFamily::velko: return std::make_unique<VelkoFactory>();
    case DeviceFamily::ronda: return std::make_unique<RondaFactory>();
    case DeviceFamily::castra: return std::make_unique<CastraFactory>();
    case DeviceFamily::ombrel: return std::make_unique<OmbrelFactory>();
    case DeviceFamily::lidra: return std::make_unique<LidraFactory>();
    case DeviceFamily::fennic: return std::make_unique<FennicFactory>();
    case DeviceFamily::ombrelacc: return std::make_unique<OmbrelaccFactory>();
    case DeviceFamily::borril: return std::make_unique<BorrilFactory>();
    case DeviceFamily::zendra: return std::make_unique<ZendraFactory>();
    case DeviceFamily::ketoro: return std::make_unique<KetoroFactory>();
    default: return std::make_unique<UnknownDeviceTypeFactory>();
  }
}

}  // namespace kavr::detail
