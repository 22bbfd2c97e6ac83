// Family names, the family of a device-type text, flag expansion and serial-number ranges.
#include "device/DeviceFamily.hpp"

#include <map>
#include <string_view>

namespace kavr {
namespace {

// Translates instrument families between texts, flag numbers and lists, and tests serial numbers
// against fixed ranges. Text lookup goes through a sorted prefix table after a few whole-name
// exceptions, while the numeric functions rely on each family being one bit below the unknown
// flag. That flag is thus both the result for unrecognised input and the upper bound of the valid
// bits.
constexpr std::uint32_t unknownFlag = static_cast<std::uint32_t>(DeviceFamily::unknown);

// No name is a prefix of another, so the greatest name not above a text is the only
// candidate that can begin it.
const std::map<std::string, DeviceFamily>& familyNames() {
  // Built on the first call, so it is ready even when another file's static initialiser asks for a
  // family. The ombrelacc family is absent because its names do not share one prefix of their own.
  static const std::map<std::string, DeviceFamily> table{
      {"TAMSA", DeviceFamily::tamsa},   {"VELKO", DeviceFamily::velko},
      {"RONDA", DeviceFamily::ronda},   {"CASTRA", DeviceFamily::castra},
      {"OMBREL", DeviceFamily::ombrel}, {"LIDRA", DeviceFamily::lidra},
      {"FENNIC", DeviceFamily::fennic}, {"BORRIL", DeviceFamily::borril},
      {"ZENDRA", DeviceFamily::zendra}, {"KETORO", DeviceFamily::ketoro},
  };
  return table;
}

// Subtracting one and masking clears the lowest set bit, so only a single flag leaves zero: 16 &
// 15 is 0, but 24 & 23 is 16. Zero needs its own test, as it would pass the mask.
bool isSingleFlag(std::uint32_t value) {
  return value != 0 && value < unknownFlag && (value & (value - 1)) == 0;
}

// Both ends belong to the range.
bool inRange(unsigned int v, unsigned int low, unsigned int high) { return v >= low && v <= high; }

}  // namespace

// The match is case-sensitive, and the whole-name checks must come before the prefix search, which
// would answer ombrel for "OMBRELACC".
DeviceFamily toDeviceFamily(std::string const& deviceType) {
  if (deviceType.empty() || deviceType == "none") return DeviceFamily::none;
  // The ombrelacc models carry the ombrel prefix, so they are recognised by their whole name.
  if (deviceType == "OMBRELACC" || deviceType == "OMBRELPPC2" || deviceType == "OMBRELPPC4")
    return DeviceFamily::ombrelacc;
  if (deviceType == "DEFAULT") return DeviceFamily::tamsa;
  const auto& names = familyNames();
  // For "CASTRA9" this finds FENNIC, the first greater name; one step back gives CASTRA, whose six
  // letters begin the text.
  auto it = names.upper_bound(deviceType);
  // A text sorting before BORRIL has no candidate, and stepping back from begin() would be
  // undefined.
  if (it == names.begin()) return DeviceFamily::unknown;
  --it;
  if (deviceType.compare(0, it->first.size(), it->first) == 0) return it->second;
  return DeviceFamily::unknown;
}

DeviceFamily toDeviceFamily(unsigned int value) {
  if (value == 0 || isSingleFlag(value)) return static_cast<DeviceFamily>(value);
  return DeviceFamily::unknown;
}

// A combined value matches no case and prints "unknown". Each single family's text is read back by
// toDeviceFamily as the same family, and the empty text as none.
std::string toString(DeviceFamily family) {
  switch (family) {
    case DeviceFamily::none: return "";
    case DeviceFamily::tamsa: return "TAMSA";
    case DeviceFamily::velko: return "VELKO";
    case DeviceFamily::ronda: return "RONDA";
    case DeviceFamily::castra: return "CASTRA";
    case DeviceFamily::ombrel: return "OMBREL";
    case DeviceFamily::lidra: return "LIDRA";
    case DeviceFamily::fennic: return "FENNIC";
    case DeviceFamily::ombrelacc: return "OMBRELACC";
    case DeviceFamily::borril: return "BORRIL";
    case DeviceFamily::zendra: return "ZENDRA";
    case DeviceFamily::ketoro: return "KETORO";
    case DeviceFamily::unknown: break;
  }
  return "unknown";
}

std::vector<std::string> toStrings(std::vector<DeviceFamily> const& families) {
  std::vector<std::string> out;
  out.reserve(families.size());
  for (auto f : families) out.push_back(toString(f));
  return out;
}

std::ostream& operator<<(std::ostream& os, DeviceFamily family) { return os << toString(family); }

// Walks the bits upwards: 24 gives castra, then ombrel. For none the loop never runs and the list
// is empty.
std::vector<DeviceFamily> expand(DeviceFamily family) {
  const auto value = static_cast<std::uint32_t>(family);
  std::vector<DeviceFamily> out;
  out.reserve(11);
  // Written so that the flag never overflows: the loop stops at the unknown flag.
  for (std::uint32_t flag = 1; flag <= value; flag <<= 1) {
    // Any value that gets this far is at least 2048, so unknown is added without testing the bit:
    // 4097 gives tamsa, then unknown.
    if (flag == unknownFlag) {
      out.push_back(DeviceFamily::unknown);
      break;
    }
    if (value & flag) out.push_back(static_cast<DeviceFamily>(flag));
  }
  return out;
}

// The serial ranges of the different families do not overlap, so at most one of these tests holds;
// some numbers, such as 15000, belong to none.
bool isTamsaSerial(unsigned int s) { return inRange(s, 0, 1999) || inRange(s, 18000, 19999); }
bool isVelkoSerial(unsigned int s) { return inRange(s, 2000, 2999) || inRange(s, 20000, 21999); }
bool isRondaSerial(unsigned int s) { return inRange(s, 3000, 7999) || inRange(s, 30000, 39999); }
// The long range covers only 80000 to 89999, so 9500 is a castra serial but 95000 is not.
bool isCastraSerial(unsigned int s) { return inRange(s, 8000, 9999) || inRange(s, 80000, 89999); }
bool isLidraSerial(unsigned int s) { return inRange(s, 10000, 11999); }
// The six-digit range is the five-digit one with a digit appended: 12500 and 125000 both pass. The
// four tests below are built the same way.
bool isOmbrelSerial(unsigned int s) {
  return inRange(s, 12000, 12999) || inRange(s, 120000, 129999);
}
bool isOmbrelaccSerial(unsigned int s) {
  return inRange(s, 16000, 16999) || inRange(s, 160000, 169999);
}
bool isBorrilSerial(unsigned int s) {
  return inRange(s, 22000, 22999) || inRange(s, 220000, 229999);
}
bool isZendraSerial(unsigned int s) {
  return inRange(s, 24000, 24999) || inRange(s, 240000, 249999);
}
bool isKetoroSerial(unsigned int s) {
  return inRange(s, 13000, 13999) || inRange(s, 130000, 139999);
}

}  // namespace kavr
