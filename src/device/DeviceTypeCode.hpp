// Instrument model codes and their names. Parsing is exact (case-sensitive, no trimming);
// an unrecognised name gives the code unknown instead of an error.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <boost/container/flat_set.hpp>

namespace kavr {

enum class DeviceTypeCode : std::uint32_t {
  none = 0,
  tamsa = 1,
  tamsali = 2,
  tamsais = 3,
  velko = 4,
  velkoli = 5,
  velkoawg = 6,
  velkoqa = 7,
  velkoia = 8,
  ronda = 9,
  rondali = 10,
  rondaia = 11,
  castra = 12,
  castra4 = 13,
  castra8 = 14,
  ombrel = 15,
  ombrelqa2 = 16,
  ombrelqa4 = 17,
  ombrelsg2 = 18,
  ombrelsg4 = 19,
  ombrelsg8 = 20,
  ombrelqc = 21,
  ombrelli = 22,
  lidra = 23,
  ombrelacc = 24,
  ombrelppc2 = 25,
  ombrelppc4 = 26,
  borril = 27,
  borrilli = 28,
  fennic = 29,
  zendra = 30,
  ketoro = 31,
  ketoroli = 32,
  unknown = 33,
};

// The model name; none gives the empty text, unknown and out-of-range values "unknown".
std::string toString(DeviceTypeCode code);
std::ostream& operator<<(std::ostream& os, DeviceTypeCode code);

// "" and "none" give none; any name that is not a model name gives unknown.
DeviceTypeCode toDeviceTypeCode(std::string const& name);

// Every code from none to ketoroli in ascending order (unknown excluded).
boost::container::flat_set<DeviceTypeCode> const& allDevices();

}  // namespace kavr
