// Model names and the name lookup of instrument model codes.
#include "device/DeviceTypeCode.hpp"

#include <array>
#include <string_view>
#include <unordered_map>

namespace kavr {
namespace {

// Converts model codes to names and back and lists the known models. One array, indexed by code,
// feeds both directions, so its order must follow the enum exactly. Neither direction fails: what
// is not recognised becomes unknown.
constexpr std::size_t modelCount = 34;  // none .. unknown

// Indexed by code value; the position of a name is its code.
constexpr std::array<std::string_view, modelCount> modelNames{
    "",          "TAMSA",      "TAMSALI",    "TAMSAIS",  "VELKO",    "VELKOLI",  "VELKOAWG",
    "VELKOQA",   "VELKOIA",    "RONDA",      "RONDALI",  "RONDAIA",  "CASTRA",   "CASTRA4",
    "CASTRA8",   "OMBREL",     "OMBRELQA2",  "OMBRELQA4", "OMBRELSG2", "OMBRELSG4", "OMBRELSG8",
    "OMBRELQC",  "OMBRELLI",   "LIDRA",      "OMBRELACC", "OMBRELPPC2", "OMBRELPPC4", "BORRIL",
    "BORRILLI",  "FENNIC",     "ZENDRA",     "KETORO",   "KETOROLI", "unknown",
};

const std::unordered_map<std::string, DeviceTypeCode>& deviceTypeCodes() {
  static const std::unordered_map<std::string, DeviceTypeCode> table = [] {
    std::unordered_map<std::string, DeviceTypeCode> t;
    t.emplace("none", DeviceTypeCode::none);
    // Starts at 1 because slot 0 holds the empty text; code none is entered as "none" above
    // instead.
    for (std::size_t i = 1; i < modelCount; ++i)
      t.emplace(std::string(modelNames[i]), static_cast<DeviceTypeCode>(i));
    return t;
  }();
  return table;
}

}  // namespace

std::string toString(DeviceTypeCode code) {
  const auto value = static_cast<std::uint32_t>(code);
  // Guards the array access: a value of 34 or more reads as unknown.
  if (value >= modelCount) return "unknown";
  return std::string(modelNames[value]);
}

std::ostream& operator<<(std::ostream& os, DeviceTypeCode code) { return os << toString(code); }

DeviceTypeCode toDeviceTypeCode(std::string const& name) {
  // Mirrors toString, which prints none as the empty text, so that code survives a round trip.
  // Other names must match exactly, and "velko" in lower case gives unknown.
  if (name.empty()) return DeviceTypeCode::none;
  const auto& table = deviceTypeCodes();
  const auto it = table.find(name);
  return it == table.end() ? DeviceTypeCode::unknown : it->second;
}

boost::container::flat_set<DeviceTypeCode> const& allDevices() {
  static const boost::container::flat_set<DeviceTypeCode> all = [] {
    boost::container::flat_set<DeviceTypeCode> s;
    s.reserve(static_cast<std::size_t>(DeviceTypeCode::ketoroli) + 1);
    // Covers 0 to 32, so the set has 33 entries, including none and leaving out unknown. It relies
    // on the codes having no gaps and on ketoroli being the last real model. Ascending insertion
    // always appends, which suits the sorted storage of a flat_set.
    for (std::uint32_t v = 0; v <= static_cast<std::uint32_t>(DeviceTypeCode::ketoroli); ++v)
      s.insert(static_cast<DeviceTypeCode>(v));
    return s;
  }();
  return all;
}

}  // namespace kavr
