// The instrument model value type, its implementation objects and the model predicates.
#include "device/DeviceType.hpp"

#include <utility>

#include "device/DeviceModels.hpp"

namespace kavr {
namespace detail {

// Implements the instrument model as a value: DeviceType owns an implementation object holding
// code, family and options, and the free functions answer questions about it. Objects come either
// from texts, through GenericDeviceType, or from a family, through its factory. Copying a
// DeviceType clones the implementation and moving hands it over, leaving the source without one.
// The accessors go through deviceType(), which also covers that empty state. Comparison and most
// named predicates look at the code alone, while isIa and hasRonda may also consult the options.
DeviceTypeImpl::DeviceTypeImpl()
    : code_(DeviceTypeCode::none), family_(DeviceFamily::none), options_(DeviceFamily::none) {}

DeviceTypeImpl::DeviceTypeImpl(DeviceTypeCode code, DeviceFamily family)
    : code_(code), family_(family), options_(family) {}

// The options are taken as given; nothing checks that the set was built for the same family.
DeviceTypeImpl::DeviceTypeImpl(DeviceTypeCode code, DeviceFamily family,
                               DeviceOptionSet options)
    : code_(code), family_(family), options_(std::move(options)) {}

// Lets a derived class compute all three parts in one function call and pass them to the base in a
// single initialiser, as GenericDeviceType does with fromTexts.
DeviceTypeImpl::DeviceTypeImpl(std::tuple<DeviceTypeCode, DeviceFamily, DeviceOptionSet> state)
    : code_(std::get<0>(state)),
      family_(std::get<1>(state)),
      options_(std::move(std::get<2>(state))) {}

DeviceTypeImpl::DeviceTypeImpl(DeviceTypeImpl const& other) = default;

// Copies only the base part, so the clone of a Velkoawg is no longer a Velkoawg by dynamic type.
// Nothing is lost, because the derived classes add no data of their own, but code must tell models
// apart by code() and not by a cast.
std::unique_ptr<DeviceTypeImpl> DeviceTypeImpl::doClone() const {
  return std::make_unique<DeviceTypeImpl>(*this);
}

DeviceTypeImpl::~DeviceTypeImpl() = default;

namespace {

std::tuple<DeviceTypeCode, DeviceFamily, DeviceOptionSet> fromTexts(
    std::string const& deviceType, std::vector<std::string> const& optionNames) {
  const DeviceTypeCode code = toDeviceTypeCode(deviceType);
  // From the same text: a name that only begins with a family name keeps that family.
  const DeviceFamily family = toDeviceFamily(deviceType);
  // An empty text or "none" gives code none, and the option names are then ignored. An
  // unrecognised name gives code unknown and keeps its options.
  if (code == DeviceTypeCode::none) return {code, family, DeviceOptionSet(family)};
  return {code, family, toDeviceOptions(optionNames, family)};
}

}  // namespace

// Only the named options are stored; the fixed options of the model classes are not added.
// "VELKOAWG" with an empty list therefore has no opt8, whereas the Velkoawg class has it.
GenericDeviceType::GenericDeviceType(std::string const& deviceType,
                                     std::vector<std::string> const& optionNames)
    : DeviceTypeImpl(fromTexts(deviceType, optionNames)) {}

GenericDeviceType::~GenericDeviceType() = default;

UnknownDevice::UnknownDevice() : DeviceTypeImpl(DeviceTypeCode::unknown, DeviceFamily::unknown) {}

UnknownDevice::~UnknownDevice() = default;

}  // namespace detail

DeviceType::DeviceType() : impl_(std::make_unique<detail::DeviceTypeImpl>()) {}

DeviceType::DeviceType(std::string const& deviceType, std::string const& options)
    : impl_(std::make_unique<detail::GenericDeviceType>(deviceType, splitDeviceOptions(options))) {}

DeviceType::DeviceType(std::string const& deviceType, std::vector<std::string> const& optionNames)
    : impl_(std::make_unique<detail::GenericDeviceType>(deviceType, optionNames)) {}

// The factory is a temporary that lives until the end of the full expression, long enough for
// makeDeviceType to return an independent value.
DeviceType::DeviceType(DeviceFamily family)
    : DeviceType(detail::makeDeviceFamilyFactory(family)->makeDeviceType()) {}

DeviceType::DeviceType(std::unique_ptr<detail::DeviceTypeImpl> impl) : impl_(std::move(impl)) {}

// Copying a moved-from value yields another one without an implementation instead of calling
// through null.
DeviceType::DeviceType(DeviceType const& other)
    : impl_(other.impl_ ? other.impl_->doClone() : nullptr) {}

DeviceType& DeviceType::operator=(DeviceType const& other) {
  // The clone is complete before the old object is released, so if cloning throws, this value
  // keeps its former contents.
  if (this != &other) impl_ = other.impl_ ? other.impl_->doClone() : nullptr;
  return *this;
}

DeviceType::DeviceType(DeviceType&& other) noexcept = default;

DeviceType& DeviceType::operator=(DeviceType&& other) noexcept {
  if (this != &other) impl_ = std::move(other.impl_);
  return *this;
}

DeviceType::~DeviceType() = default;

// The reference belongs to this value's implementation and ends with the next assignment or
// destruction, so it should not be stored beyond that.
detail::DeviceTypeImpl const& DeviceType::deviceType() const {
  // A moved-from value reads as the empty model rather than dereferencing nothing.
  static const detail::DeviceTypeImpl empty;
  return impl_ ? *impl_ : empty;
}

bool DeviceType::belongsTo(DeviceFamily mask) const {
  // Handled apart because an AND with an empty mask gives zero and would answer false. For other
  // codes the mask may combine families: a velko model matches velko together with castra.
  if (code() == DeviceTypeCode::none) return mask == DeviceFamily::none;
  return (static_cast<std::uint32_t>(family()) & static_cast<std::uint32_t>(mask)) != 0;
}

std::string DeviceType::toString() const { return kavr::toString(code()); }

std::ostream& DeviceType::print(std::ostream& os) const { return os << kavr::toString(code()); }

// Two devices of one model with different options are equal and neither is less, so an ordered set
// or map keyed by DeviceType keeps just one of them.
bool operator==(DeviceType const& a, DeviceType const& b) { return a.code() == b.code(); }
bool operator<(DeviceType const& a, DeviceType const& b) { return a.code() < b.code(); }
std::ostream& operator<<(std::ostream& os, DeviceType const& device) { return device.print(os); }

std::string toString(DeviceType const& device) { return toString(device.code()); }

bool hasOption(DeviceType const& device, DeviceOption const& option) {
  return device.hasOption(option);
}

// For a velko device with opt2 and opt10 and a comma as separator the result is "OPT10,OPT2",
// since names sort as text.
std::string getOptionsAsString(DeviceType const& device, std::string const& separator) {
  return toString(device.options(), device.family(), separator);
}

// Code unknown counts as defined; only code none does not.
bool isDefined(DeviceType const& device) { return device.code() != DeviceTypeCode::none; }

namespace {

template <typename... Codes>
bool codeIs(DeviceType const& device, Codes... codes) {
  const auto code = device.code();
  // The fold is true as soon as one listed code matches.
  return ((code == codes) || ...);
}

}  // namespace

bool isRondaia(DeviceType const& d) { return codeIs(d, DeviceTypeCode::rondaia); }
bool isVelkoqa(DeviceType const& d) { return codeIs(d, DeviceTypeCode::velkoqa); }
// Includes ombrelqc, which isOmbrelqc also reports on its own.
bool isOmbrelqa(DeviceType const& d) {
  return codeIs(d, DeviceTypeCode::ombrelqa4, DeviceTypeCode::ombrelqa2, DeviceTypeCode::ombrelqc);
}
bool isOmbrelsg(DeviceType const& d) {
  return codeIs(d, DeviceTypeCode::ombrelsg8, DeviceTypeCode::ombrelsg4, DeviceTypeCode::ombrelsg2);
}
bool isOmbrelqc(DeviceType const& d) { return codeIs(d, DeviceTypeCode::ombrelqc); }
bool isOmbrelppc(DeviceType const& d) {
  return codeIs(d, DeviceTypeCode::ombrelppc4, DeviceTypeCode::ombrelppc2);
}
bool isOmbrelli(DeviceType const& d) { return codeIs(d, DeviceTypeCode::ombrelli); }
bool isBorrilli(DeviceType const& d) { return codeIs(d, DeviceTypeCode::borrilli); }
bool isKetoroli(DeviceType const& d) { return codeIs(d, DeviceTypeCode::ketoroli); }

bool isIa(DeviceType const& d) {
  // The two IA models are decided by code, since one built from text may lack opt15: "VELKOIA"
  // with no options is still IA.
  switch (d.code()) {
    case DeviceTypeCode::velkoia:
    case DeviceTypeCode::rondaia:
      return true;
    // Models that can never carry the IA option.
    case DeviceTypeCode::none:
    case DeviceTypeCode::castra:
    case DeviceTypeCode::castra4:
    case DeviceTypeCode::castra8:
    case DeviceTypeCode::ombrelqa2:
    case DeviceTypeCode::ombrelqa4:
    case DeviceTypeCode::ombrelsg2:
    case DeviceTypeCode::ombrelsg4:
    case DeviceTypeCode::ombrelsg8:
    case DeviceTypeCode::ombrelqc:
    case DeviceTypeCode::lidra:
    case DeviceTypeCode::ombrelppc2:
    case DeviceTypeCode::ombrelppc4:
    case DeviceTypeCode::zendra:
      return false;
    // Here the option decides, for example for velko, ronda or an unknown code. A new model lands
    // in this branch unless it is listed above.
    default:
      return d.hasOption(DeviceOption::opt15);
  }
}

bool hasRonda(DeviceType const& d) {
  // In the ronda family opt1 takes the place of option 0. A ronda instrument with OPT1 gives true,
  // and one with only the option named RONDA gives false; for a velko instrument it is the
  // reverse.
  if (d.family() == DeviceFamily::ronda) return d.hasOption(DeviceOption::opt1);
  return d.hasOption(DeviceOption::ronda);
}

}  // namespace kavr
