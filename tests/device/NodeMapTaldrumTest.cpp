// The small maps of taldrum, bekovist and lumeta, and the choice of map by device type.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "device/NodeMap.hpp"
#include "device/NodeMapExpect.hpp"

namespace kavr {
namespace {

using enum NodeMapType;
using test::VirtCase;

// Checks the small maps, which hold symbolic registers without fast addresses, and then which map
// the dispatcher picks for a device type. One table-driven test builds each small map directly
// through GetNodeMap and compares size, make-up, sample entries and absent paths. The dispatcher
// test goes through this helper, which takes the type at run time, and compares whole maps by
// content.
std::unique_ptr<NodeMap> dispatched(AwgDeviceType type) {
  return GetNodeMapDispatcher<NodeMapDispatchedTypes>::call<GetNodeMap>(type);
}

// Channels 0 to 3 with oscillators 0 to 5 make the 24 entries expected below; channel 4 and
// oscillator 6 are the first that must be absent.
const VirtCase qaCases[] = {
    {"qachannels/0/oscs/0/freq", "QAOSCFREQ", {0, 0}, Frequency},
    {"qachannels/2/oscs/1/freq", "QAOSCFREQ", {2, 1}, Frequency},
    {"qachannels/3/oscs/5/freq", "QAOSCFREQ", {3, 5}, Frequency},
};

// Eight channels with eight oscillators give 64 frequencies, and one sine for each channel gives 8
// phases, 72 in all. The sine's 0 stays in the index, so channel 7 gives {7, 0}.
const VirtCase sgCases[] = {
    {"sgchannels/0/oscs/0/freq", "SGOSCFREQ", {0, 0}, Frequency},
    {"sgchannels/4/oscs/2/freq", "SGOSCFREQ", {4, 2}, Frequency},
    {"sgchannels/7/oscs/7/freq", "SGOSCFREQ", {7, 7}, Frequency},
    {"sgchannels/0/sines/0/phaseshift", "SGSINEPHASE", {0, 0}, Phase},
    {"sgchannels/7/sines/0/phaseshift", "SGSINEPHASE", {7, 0}, Phase},
};

// awg/gain has no number in its path, yet its index is {0} and not empty.
const VirtCase liCases[] = {
    {"oscs/0/freq", "LIOSCFREQ", {0}, Frequency},
    {"oscs/7/freq", "LIOSCFREQ", {7}, Frequency},
    {"generators/0/phaseshift", "LIGENPHASE", {0}, Phase},
    {"generators/5/phaseshift", "LIGENPHASE", {5}, Phase},
    {"generators/7/phaseshift", "LIGENPHASE", {7}, Phase},
    {"awg/gain", "LIAWGGAIN", {0}, Float32},
};

struct SmallMapCase {
  std::string name;
  // A plain function pointer, so that the getters of different device types fit in one table.
  std::unique_ptr<NodeMap> (*build)();
  std::size_t entries;
  std::array<int, 6> byType;
  // The span does not own its rows; it must point at an array that outlives the case, as the
  // tables above do.
  std::span<const VirtCase> lookups;
  std::vector<std::string> absent;
};

const std::vector<std::string> liAbsent = {
    "oscs/8/freq",    "generators/8/phaseshift", "awg/0/gain", "awg/gain/0",
    "AWG/GAIN",       "sgchannels/0/oscs/0/freq", "qachannels/0/oscs/0/freq",
    "oscs/phasereset", "_/dios/0/output"};

TEST(NodeMapSmall, EntriesAndMakeUp) {
  const SmallMapCase cases[] = {
      {"taldrumQa", &GetNodeMap<AwgDeviceType::taldrumQa>::get, 24, {0, 0, 0, 0, 24, 0}, qaCases,
       {"qachannels/0/oscs/6/freq", "qachannels/4/oscs/0/freq", "oscs/0/freq",
        "sgchannels/0/oscs/0/freq", "_/dios/0/output"}},
      {"taldrumSg", &GetNodeMap<AwgDeviceType::taldrumSg>::get, 72, {0, 0, 0, 0, 64, 8}, sgCases,
       {"sgchannels/0/sines/1/phaseshift", "sgchannels/8/oscs/0/freq",
        "sgchannels/0/oscs/8/freq", "sgchannels/8/sines/0/phaseshift", "oscs/0/freq",
        "awg/gain"}},
      {"taldrumQcSg", &GetNodeMap<AwgDeviceType::taldrumQcSg>::get, 72, {0, 0, 0, 0, 64, 8},
       sgCases, {"oscs/0/freq"}},
      {"taldrumLi", &GetNodeMap<AwgDeviceType::taldrumLi>::get, 17, {0, 0, 1, 0, 8, 8}, liCases,
       liAbsent},
      {"bekovist", &GetNodeMap<AwgDeviceType::bekovist>::get, 17, {0, 0, 1, 0, 8, 8}, liCases,
       liAbsent},
      {"lumeta", &GetNodeMap<AwgDeviceType::lumeta>::get, 17, {0, 0, 1, 0, 8, 8}, liCases,
       liAbsent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto map = c.build();
    EXPECT_EQ(map->entries().size(), c.entries);
    test::MapMakeUp expected;
    expected.byType = c.byType;
    // withFast and direct stay 0 in the expected value, so an entry with a fast address or a
    // direct record fails the comparison.
    expected.virt = static_cast<int>(c.entries);
    EXPECT_EQ(test::makeUpOf(*map), expected);
    for (const auto& lookup : c.lookups) test::expectEntry(*map, lookup);
    test::expectAbsent(*map, c.absent);
  }
}

// Types with a map of their own through the dispatcher, and the lumeta map for every other.
TEST(NodeMapSmall, DispatcherChoosesTheMap) {
  const auto qa = GetNodeMap<AwgDeviceType::taldrumQa>::get();
  const auto sg = GetNodeMap<AwgDeviceType::taldrumSg>::get();
  const auto li = GetNodeMap<AwgDeviceType::lumeta>::get();
  // If these two maps were equal, the cases below could not tell one choice from the other.
  ASSERT_NE(sg->entries(), li->entries());
  struct Case {
    AwgDeviceType type;
    const NodeMap* expected;
  };
  // dravona, pontra and morvent have maps of their own through GetNodeMap, but the dispatcher is
  // expected to give them the lumeta map, as it does for none and for bare numbers cast to the
  // type.
  const Case cases[] = {
      {AwgDeviceType::taldrumQa, qa.get()},  {AwgDeviceType::taldrumSg, sg.get()},
      {AwgDeviceType::taldrumQcSg, sg.get()}, {AwgDeviceType::taldrumLi, li.get()},
      {AwgDeviceType::bekovist, li.get()},   {AwgDeviceType::lumeta, li.get()},
      {AwgDeviceType::none, li.get()},       {AwgDeviceType::dravona, li.get()},
      {AwgDeviceType::pontra, li.get()},     {AwgDeviceType::morvent, li.get()},
      {static_cast<AwgDeviceType>(512), li.get()},
      {static_cast<AwgDeviceType>(0xFFFFFFFF), li.get()},
  };
  for (const auto& c : cases) {
    const auto map = dispatched(c.type);
    ASSERT_NE(map, nullptr);
    // The dispatcher hands back a map object of its own, so the entries are compared and not the
    // pointers.
    EXPECT_EQ(map->entries(), c.expected->entries()) << static_cast<std::uint32_t>(c.type);
  }
}

TEST(NodeMapSmall, GainJsonAndSize) {
  const auto map = GetNodeMap<AwgDeviceType::bekovist>::get();
  EXPECT_EQ(boost::json::serialize(map->retrieve("awg/gain")->toJson()),
            R"({"name":"LIAWGGAIN","index":[0],"size":1})");
  EXPECT_EQ(map->retrieve("oscs/7/freq")->size(), 2u);
}

}  // namespace
}  // namespace kavr
