// Instrument families as bit flags: a value may combine several families, which makes it a
// mask for membership tests. Serial-number ranges tell the family of an instrument.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kavr {

enum class DeviceFamily : std::uint32_t {
  none = 0,
  tamsa = 1,
  velko = 2,
  ronda = 4,
  castra = 8,
  ombrel = 16,
  lidra = 32,
  fennic = 64,  // simulated instrument
  ombrelacc = 128,
  borril = 256,
  zendra = 512,
  ketoro = 1024,
  unknown = 2048,
};

// The family whose name begins a device-type text ("CASTRA9" is castra); unknown otherwise.
DeviceFamily toDeviceFamily(std::string const& deviceType);
// The number itself when it is 0 or exactly one flag; unknown for anything else.
DeviceFamily toDeviceFamily(unsigned int value);

std::string toString(DeviceFamily family);
std::vector<std::string> toStrings(std::vector<DeviceFamily> const& families);
std::ostream& operator<<(std::ostream& os, DeviceFamily family);

// The single flags of a combined value in ascending order; values of 2048 and above end with
// unknown.
std::vector<DeviceFamily> expand(DeviceFamily family);

bool isTamsaSerial(unsigned int serial);
bool isVelkoSerial(unsigned int serial);
bool isRondaSerial(unsigned int serial);
bool isCastraSerial(unsigned int serial);
bool isLidraSerial(unsigned int serial);
bool isOmbrelSerial(unsigned int serial);
bool isOmbrelaccSerial(unsigned int serial);
bool isBorrilSerial(unsigned int serial);
bool isZendraSerial(unsigned int serial);
bool isKetoroSerial(unsigned int serial);

}  // namespace kavr
