// The model catalogue: one implementation class per instrument model, and per family a
// factory that makes the family's models, its default model first of all.
#pragma once

#include <initializer_list>
#include <memory>

#include "device/DeviceType.hpp"

namespace kavr::detail {

// Every model object holds its row's fixed options on top of whatever it is given.
#define KAVR_DEVICE_MODEL(Name, Code, Family, ...)                                             \
  class Name : public DeviceTypeImpl {                                                         \
  public:                                                                                      \
    static constexpr DeviceTypeCode modelCode = DeviceTypeCode::Code;                          \
    static constexpr DeviceFamily modelFamily = DeviceFamily::Family;                          \
    Name();                                                                                    \
    explicit Name(DeviceOptionSet const& extraOptions);                                        \
    ~Name() override;                                                                          \
  };

KAVR_DEVICE_MODEL(Tamsa, tamsa, tamsa)
KAVR_DEVICE_MODEL(Tamsali, tamsali, tamsa)
KAVR_DEVICE_MODEL(Tamsais, tamsais, tamsa)
KAVR_DEVICE_MODEL(Velko, velko, velko)
KAVR_DEVICE_MODEL(Velkoli, velkoli, velko)
KAVR_DEVICE_MODEL(Velkoawg, velkoawg, velko)
KAVR_DEVICE_MODEL(Velkoqa, velkoqa, velko)
KAVR_DEVICE_MODEL(Velkoia, velkoia, velko)
KAVR_DEVICE_MODEL(Ronda, ronda, ronda)
KAVR_DEVICE_MODEL(Rondali, rondali, ronda)
KAVR_DEVICE_MODEL(Rondaia, rondaia, ronda)
KAVR_DEVICE_MODEL(Castra, castra, castra)
KAVR_DEVICE_MODEL(Castra4, castra4, castra)
KAVR_DEVICE_MODEL(Castra8, castra8, castra)
KAVR_DEVICE_MODEL(Ombrel, ombrel, ombrel)
KAVR_DEVICE_MODEL(Ombrelqa2, ombrelqa2, ombrel)
KAVR_DEVICE_MODEL(Ombrelqa4, ombrelqa4, ombrel)
KAVR_DEVICE_MODEL(Ombrelsg2, ombrelsg2, ombrel)
KAVR_DEVICE_MODEL(Ombrelsg4, ombrelsg4, ombrel)
KAVR_DEVICE_MODEL(Ombrelsg8, ombrelsg8, ombrel)
KAVR_DEVICE_MODEL(Ombrelqc, ombrelqc, ombrel)
KAVR_DEVICE_MODEL(Ombrelli, ombrelli, ombrel)
KAVR_DEVICE_MODEL(Lidra, lidra, lidra)
KAVR_DEVICE_MODEL(Ombrelacc, ombrelacc, ombrelacc)
KAVR_DEVICE_MODEL(Ombrelppc2, ombrelppc2, ombrelacc)
KAVR_DEVICE_MODEL(Ombrelppc4, ombrelppc4, ombrelacc)
KAVR_DEVICE_MODEL(Borril, borril, borril)
KAVR_DEVICE_MODEL(Borrilli, borrilli, borril)
KAVR_DEVICE_MODEL(Fennic, fennic, fennic)
KAVR_DEVICE_MODEL(Zendra, zendra, zendra)
KAVR_DEVICE_MODEL(Ketoro, ketoro, ketoro)
KAVR_DEVICE_MODEL(Ketoroli, ketoroli, ketoro)

#undef KAVR_DEVICE_MODEL

class DeviceFamilyFactory {
public:
  virtual ~DeviceFamilyFactory();
  virtual std::unique_ptr<DeviceTypeImpl> makeDefault() const = 0;

  DeviceType makeDeviceType() const;
};

class NoDeviceTypeFactory : public DeviceFamilyFactory {
public:
  std::unique_ptr<DeviceTypeImpl> makeDefault() const override;
};

class UnknownDeviceTypeFactory : public DeviceFamilyFactory {
public:
  std::unique_ptr<DeviceTypeImpl> makeDefault() const override;
};

// A family factory makes its default model, and through makeModel any model of its family;
// a code of another family gives an UnknownDevice.
#define KAVR_FAMILY_FACTORY(Name)                                                              \
  class Name : public DeviceFamilyFactory {                                                    \
  public:                                                                                      \
    std::unique_ptr<DeviceTypeImpl> makeDefault() const override;                              \
    std::unique_ptr<DeviceTypeImpl> makeModel(DeviceTypeCode code,                             \
                                              DeviceOptionSet const& extraOptions) const;      \
  };

KAVR_FAMILY_FACTORY(TamsaFactory)
KAVR_FAMILY_FACTORY(VelkoFactory)
KAVR_FAMILY_FACTORY(RondaFactory)
KAVR_FAMILY_FACTORY(CastraFactory)
KAVR_FAMILY_FACTORY(OmbrelFactory)
KAVR_FAMILY_FACTORY(LidraFactory)
KAVR_FAMILY_FACTORY(FennicFactory)
KAVR_FAMILY_FACTORY(OmbrelaccFactory)
KAVR_FAMILY_FACTORY(BorrilFactory)
KAVR_FAMILY_FACTORY(ZendraFactory)
KAVR_FAMILY_FACTORY(KetoroFactory)

#undef KAVR_FAMILY_FACTORY

// The factory of a single family flag; combinations and unknown values give the unknown one.
std::unique_ptr<DeviceFamilyFactory> makeDeviceFamilyFactory(DeviceFamily family);

}  // namespace kavr::detail
