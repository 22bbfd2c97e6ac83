// Installed instrument options: the codes, their names per family, the parsing of an options
// text and the option set of one instrument.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/iterator/iterator_facade.hpp>

#include "device/DeviceFamily.hpp"

namespace kavr {

// Codes 0 to 30. Codes 0 and 6 also carry a name of their own on the TAMSA family.
enum class DeviceOption : std::uint32_t {
  ronda = 0,  // unlocks node writes that need it
  opt1 = 1,   // what stands for option 0 on the RONDA family
  opt2 = 2,
  opt3 = 3,
  opt4 = 4,
  opt5 = 5,
  opt6 = 6,
  opt7 = 7,
  opt8 = 8,
  opt9 = 9,
  opt10 = 10,
  opt11 = 11,
  opt12 = 12,
  opt13 = 13,
  opt14 = 14,
  opt15 = 15,  // marks an IA instrument
  opt16 = 16,
  opt17 = 17,
  opt18 = 18,
  vq = 19,  // raises the image and waveform memory limits of the pontra sequencer
  opt20 = 20,
  opt21 = 21,
  opt22 = 22,
  opt23 = 23,
  opt24 = 24,
  opt25 = 25,
  opt26 = 26,
  opt27 = 27,
  opt28 = 28,
  opt29 = 29,
  opt30 = 30,
};

class DeviceOptionSet;

class DeviceOptionSetConstIterator
    : public boost::iterator_facade<DeviceOptionSetConstIterator, DeviceOption const,
                                    boost::forward_traversal_tag, DeviceOption> {
public:
  DeviceOptionSetConstIterator() = default;

private:
  friend class boost::iterator_core_access;
  friend class DeviceOptionSet;
  using Position = std::map<std::string, DeviceOption>::const_iterator;
  explicit DeviceOptionSetConstIterator(Position position) : position_(position) {}

  DeviceOption dereference() const { return position_->second; }
  void increment() { ++position_; }
  bool equal(DeviceOptionSetConstIterator const& other) const {
    return position_ == other.position_;
  }

  Position position_{};
};

// Membership is decided by the hash set alone; iteration follows the names of the options for
// the set's family, so a set prints in name order.
class DeviceOptionSet {
public:
  using const_iterator = DeviceOptionSetConstIterator;

  explicit DeviceOptionSet(DeviceFamily family);
  DeviceOptionSet(std::initializer_list<DeviceOption> const& options, DeviceFamily family);

  const_iterator begin() const { return const_iterator(names_.begin()); }
  const_iterator end() const { return const_iterator(names_.end()); }

  bool contains(DeviceOption option) const { return options_.count(option) != 0; }
  bool empty() const { return options_.empty(); }
  std::size_t size() const { return options_.size(); }
  DeviceFamily family() const { return family_; }

  void insert(DeviceOption option);

  friend bool operator==(DeviceOptionSet const& a, DeviceOptionSet const& b) {
    return a.options_ == b.options_;
  }

private:
  std::unordered_set<DeviceOption> options_;
  std::map<std::string, DeviceOption> names_;
  DeviceFamily family_;
};

// The option's name for the family (the TAMSA name of codes 0 and 6 only for exactly tamsa);
// the empty text for codes outside 0 to 30.
std::string toString(DeviceOption option, DeviceFamily family);
// The names of the set's options in its iteration order, joined with the separator.
std::string toString(DeviceOptionSet const& set, DeviceFamily family,
                     std::string const& separator);

// Trims the whole text and splits it at every line feed; the pieces stay untrimmed.
std::vector<std::string> splitDeviceOptions(std::string const& text);
// Exact lookup of one name; throws Exception for an empty or unknown name.
DeviceOption toDeviceOption(std::string const& name);
// Names that are empty or unknown are skipped silently.
DeviceOptionSet toDeviceOptions(std::vector<std::string> const& names, DeviceFamily family);

}  // namespace kavr
