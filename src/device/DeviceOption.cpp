// Option names, the options-text splitter and the option set.
#include "device/DeviceOption.hpp"

#include <array>
#include <locale>
#include <string_view>
#include <unordered_map>

#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/assert/source_location.hpp>
#include <boost/throw_exception.hpp>

#include "support/Exception.hpp"

namespace kavr {
namespace {

// Translates instrument options between codes and names and keeps the set of options one
// instrument has. An options text is first split into lines, the lines are looked up in a name
// table, and the codes found are inserted into a set bound to a family. That family decides only
// how options are named and ordered, not which names are understood. Single lookups throw on a bad
// name, whereas whole lists skip it.
constexpr std::size_t optionCount = 31;

// General names, indexed by code.
constexpr std::array<std::string_view, optionCount> generalNames{
    "RONDA", "OPT1", "OPT2",  "OPT3",  "OPT4",  "OPT5",  "OPT6",  "OPT7",
    "OPT8",  "OPT9", "OPT10", "OPT11", "OPT12", "OPT13", "OPT14", "OPT15",
    "OPT16", "OPT17", "OPT18", "VQ",   "OPT20", "OPT21", "OPT22", "OPT23",
    "OPT24", "OPT25", "OPT26", "OPT27", "OPT28", "OPT29", "OPT30",
};
constexpr std::string_view tamsaNameOf0 = "TOPT0";
constexpr std::string_view tamsaNameOf6 = "TOPT6";

// Built on first use and only read afterwards; the language makes the initialisation of a local
// static thread-safe. It holds 33 names for 31 codes, because codes 0 and 6 are entered under two
// names each. The lookup knows no family, so TOPT6 gives opt6 for a velko instrument too, and is
// then printed as OPT6.
const std::unordered_map<std::string, DeviceOption>& deviceOptions() {
  static const std::unordered_map<std::string, DeviceOption> table = [] {
    std::unordered_map<std::string, DeviceOption> t;
    for (std::size_t i = 0; i < optionCount; ++i)
      t.emplace(std::string(generalNames[i]), static_cast<DeviceOption>(i));
    t.emplace(std::string(tamsaNameOf0), DeviceOption::ronda);
    t.emplace(std::string(tamsaNameOf6), DeviceOption::opt6);
    return t;
  }();
  return table;
}

}  // namespace

DeviceOptionSet::DeviceOptionSet(DeviceFamily family) : family_(family) {}

DeviceOptionSet::DeviceOptionSet(std::initializer_list<DeviceOption> const& options,
                                 DeviceFamily family)
    : family_(family) {
  for (auto option : options) insert(option);
}

// Both containers must change together: the hash set answers contains and size, the map drives
// iteration. Inserting an option twice leaves both as they were. The map sorts names as text, so
// opt2, opt10 and vq are visited as OPT10, OPT2, VQ.
void DeviceOptionSet::insert(DeviceOption option) {
  options_.insert(option);
  names_.emplace(toString(option, family_), option);
}

std::string toString(DeviceOption option, DeviceFamily family) {
  const auto code = static_cast<std::uint32_t>(option);
  // Must precede the array access below, which does no bounds check.
  if (code >= optionCount) return "";
  if (family == DeviceFamily::tamsa) {
    if (option == DeviceOption::ronda) return std::string(tamsaNameOf0);
    if (option == DeviceOption::opt6) return std::string(tamsaNameOf6);
  }
  return std::string(generalNames[code]);
}

// The order comes from the names the set stored for its own family, while the printed names follow
// the family argument. The two agree when the caller passes the set's family.
std::string toString(DeviceOptionSet const& set, DeviceFamily family,
                     std::string const& separator) {
  std::vector<std::string> names;
  names.reserve(set.size());
  for (auto option : set) names.push_back(toString(option, family));
  return boost::algorithm::join(names, separator);
}

std::vector<std::string> splitDeviceOptions(std::string const& text) {
  // Trimming first keeps a final line feed from producing an empty last piece.
  const std::string trimmed = boost::algorithm::trim_copy(text, std::locale());
  std::vector<std::string> pieces;
  if (trimmed.empty()) return pieces;
  std::size_t start = 0;
  // With "OPT1\n\nVQ" the line feeds are found at 4 and 5, giving OPT1, an empty piece and VQ.
  // Empty pieces are kept here and dropped later by toDeviceOptions.
  for (;;) {
    const auto end = trimmed.find('\n', start);
    if (end == std::string::npos) {
      pieces.push_back(trimmed.substr(start));
      return pieces;
    }
    pieces.push_back(trimmed.substr(start, end - start));
    start = end + 1;
  }
}

DeviceOption toDeviceOption(std::string const& name) {
  // The table has no empty name, so this test serves only to give a clearer message.
  if (name.empty())
    boost::throw_exception(Exception(GeneralError, "Empty device option string."),
                           BOOST_CURRENT_LOCATION);
  const auto& table = deviceOptions();
  const auto it = table.find(name);
  if (it == table.end())
    boost::throw_exception(Exception(GeneralError, "Unknown device option '" + name + "'."),
                           BOOST_CURRENT_LOCATION);
  return it->second;
}

DeviceOptionSet toDeviceOptions(std::vector<std::string> const& names, DeviceFamily family) {
  DeviceOptionSet set(family);
  // A bad name in a whole list is not an error: the instrument simply lacks that option. The
  // table is asked directly, as toDeviceOption would, without paying for a throw per name.
  const auto& table = deviceOptions();
  // Matching is exact, so a piece with a stray space is skipped as well. RONDA and TOPT0 in one
  // list yield a single option.
  for (const auto& name : names) {
    const auto it = table.find(name);
    if (it != table.end()) set.insert(it->second);
  }
  return set;
}

}  // namespace kavr
