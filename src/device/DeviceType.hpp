// The instrument model of a request: model code, family and installed options, a value type
// over a cloneable implementation object.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "device/Clonable.hpp"
#include "device/DeviceFamily.hpp"
#include "device/DeviceOption.hpp"
#include "device/DeviceTypeCode.hpp"

namespace kavr {

namespace detail {

class DeviceFamilyFactory;

class DeviceTypeImpl : public utils::Clonable<DeviceTypeImpl> {
public:
  DeviceTypeImpl();
  DeviceTypeImpl(DeviceTypeCode code, DeviceFamily family);
  DeviceTypeImpl(DeviceTypeCode code, DeviceFamily family, DeviceOptionSet options);
  explicit DeviceTypeImpl(std::tuple<DeviceTypeCode, DeviceFamily, DeviceOptionSet> state);
  DeviceTypeImpl(DeviceTypeImpl const& other);

  // Every implementation clones into a plain DeviceTypeImpl with equal contents.
  std::unique_ptr<DeviceTypeImpl> doClone() const override;
  ~DeviceTypeImpl() override;

  DeviceTypeCode code() const { return code_; }
  DeviceFamily family() const { return family_; }
  DeviceOptionSet const& options() const { return options_; }
  bool hasOption(DeviceOption option) const { return options_.contains(option); }

private:
  DeviceTypeCode code_;
  DeviceFamily family_;
  DeviceOptionSet options_;
};

// Built from a device-type text and option names; never fails on their content.
class GenericDeviceType : public DeviceTypeImpl {
public:
  GenericDeviceType(std::string const& deviceType, std::vector<std::string> const& optionNames);
  ~GenericDeviceType() override;
};

class UnknownDevice : public DeviceTypeImpl {
public:
  UnknownDevice();
  ~UnknownDevice() override;
};

}  // namespace detail

class DeviceType {
public:
  DeviceType();
  // The compiler's road: the options text is split into names first.
  DeviceType(std::string const& deviceType, std::string const& options);
  DeviceType(std::string const& deviceType, std::vector<std::string> const& optionNames);
  // The default model of the family.
  explicit DeviceType(DeviceFamily family);

  DeviceType(DeviceType const& other);
  DeviceType& operator=(DeviceType const& other);
  // A moved-from value owns nothing and may only be destroyed or assigned to.
  DeviceType(DeviceType&& other) noexcept;
  DeviceType& operator=(DeviceType&& other) noexcept;
  ~DeviceType();

  void swap(DeviceType& other) noexcept { impl_.swap(other.impl_); }

  detail::DeviceTypeImpl const& deviceType() const;
  DeviceTypeCode code() const { return deviceType().code(); }
  DeviceFamily family() const { return deviceType().family(); }
  DeviceOptionSet const& options() const { return deviceType().options(); }
  bool hasOption(DeviceOption option) const { return deviceType().hasOption(option); }

  // Whether the family shares a bit with the mask; a device of code none belongs only to the
  // empty mask.
  bool belongsTo(DeviceFamily mask) const;

  std::string toString() const;
  std::ostream& print(std::ostream& os) const;

private:
  friend class detail::DeviceFamilyFactory;
  explicit DeviceType(std::unique_ptr<detail::DeviceTypeImpl> impl);

  std::unique_ptr<detail::DeviceTypeImpl> impl_;
};

// Only the codes are compared; family and options play no part.
bool operator==(DeviceType const& a, DeviceType const& b);
bool operator<(DeviceType const& a, DeviceType const& b);
std::ostream& operator<<(std::ostream& os, DeviceType const& device);

std::string toString(DeviceType const& device);
bool hasOption(DeviceType const& device, DeviceOption const& option);
// The option names for the device's family in name order.
std::string getOptionsAsString(DeviceType const& device, std::string const& separator);
bool isDefined(DeviceType const& device);

bool isRondaia(DeviceType const& device);
bool isVelkoqa(DeviceType const& device);
bool isOmbrelqa(DeviceType const& device);
bool isOmbrelsg(DeviceType const& device);
bool isOmbrelqc(DeviceType const& device);
bool isOmbrelppc(DeviceType const& device);
bool isOmbrelli(DeviceType const& device);
bool isBorrilli(DeviceType const& device);
bool isKetoroli(DeviceType const& device);
bool isIa(DeviceType const& device);
bool hasRonda(DeviceType const& device);

}  // namespace kavr
