// The morvent node map: the dravona units it shares, its two entries of its own, and the
// dravona nodes it must not have.
#include <gtest/gtest.h>

#include <string>

#include "device/NodeMap.hpp"
#include "device/NodeMapExpect.hpp"

namespace kavr {
namespace {

using enum NodeMapType;
using test::DirectCase;

// Checks the morvent map in four passes: single entries against a table of addresses, the totals
// of the whole map, the shared units against dravona's own entries, and a list of paths that must
// give nothing. Each test builds the maps it needs. In the table a row that leaves out the last
// value expects no fast address at all, which is not the same as the fast address 0 expected of
// oscs/0/freq.
const DirectCase morventCases[] = {
    {"oscs/0/freq", 0x1400, Frequency, 0},
    {"qas/0/integration/length", 0x673C, Int32, 0x34},
    {"auxouts/0/preoffset", 0xD700, Float64},
    {"auxouts/3/preoffset", 0xD7C0, Float64},
    {"auxouts/3/demodselect", 0xD7F8, Int32},
    {"awgs/0/enable", 0x5000, Int32},
    {"awgs/0/userregs/15", 0x509C, Int32},
    {"awgs/0/outputs/1/mode", 0x5544, Int32},
    {"scopes/0/enable", 0x1A00, Int32},
    {"scopes/0/channels/1/limitupper", 0x1AB0, Float32},
    {"scopes/0/stream/rate", 0xEC08, Int32},
    {"sigins/0/ac", 0x1D04, Int32},
    {"sigins/1/scaling", 0x1DC4, Float32},
    {"sigouts/0/on", 0x1E00, Int32},
    {"sigouts/1/amplitudes/7", 0x207C, Float32},
    {"triggers/in/0/imp50", 0xD900, Int32},
    {"triggers/in/3/dcc_fedge", 0xD970, Int32},
    {"triggers/out/0/srcsel", 0xDA00, Int32},
    {"triggers/out/3/delay", 0xDA74, Float32},
};

TEST(NodeMapMorvent, Entries) {
  const auto map = GetNodeMap<AwgDeviceType::morvent>::get();
  for (const auto& c : morventCases) test::expectEntry(*map, c);
}

TEST(NodeMapMorvent, MakeUp) {
  const auto map = GetNodeMap<AwgDeviceType::morvent>::get();
  // The 209 entries are the 207 of the shared units counted in the next test (28 + 53 + 36 + 16 +
  // 42 + 32) plus one each under oscs and qas. Those two are also the ones that carry a fast
  // address.
  EXPECT_EQ(map->entries().size(), 209u);
  test::MapMakeUp expected;
  expected.byType = {144, 0, 60, 4, 1, 0};
  expected.withFast = 2;
  expected.direct = 209;
  EXPECT_EQ(test::makeUpOf(*map), expected);
}

// Every shared unit comes over whole and unchanged.
TEST(NodeMapMorvent, SharedUnitsEqualDravona) {
  const auto dravona = GetNodeMap<AwgDeviceType::dravona>::get();
  const auto morvent = GetNodeMap<AwgDeviceType::morvent>::get();
  struct Unit {
    std::string prefix;
    int entries;
  };
  const Unit units[] = {{"auxouts/", 28}, {"awgs/", 53},  {"scopes/", 36},
                        {"sigins/", 16},  {"sigouts/", 42}, {"triggers/", 32}};
  for (const auto& unit : units) {
    int found = 0;
    // The walk goes through dravona's entries, so it finds what morvent lacks or has changed. An
    // entry that morvent had in excess would show only in the totals above.
    for (const auto& [key, item] : dravona->entries()) {
      // A search from the end that may start no later than position 0 can match only at the start
      // of the key.
      if (key.rfind(unit.prefix, 0) != 0) continue;
      ++found;
      const auto there = morvent->retrieve(key);
      ASSERT_TRUE(there.has_value()) << key;
      EXPECT_TRUE(*there == item) << key;
    }
    // Without this count a prefix that matched nothing would pass, since the loop would have
    // compared no entry.
    EXPECT_EQ(found, unit.entries) << unit.prefix;
  }
}

TEST(NodeMapMorvent, PathsThatDoNotResolve) {
  const auto map = GetNodeMap<AwgDeviceType::morvent>::get();
  test::expectAbsent(*map, {
                               "_/dios/0/output",
                               "oscs/1/freq",
                               "oscs/7/freq",
                               "demods/0/oscselect",
                               "demods/7/phaseshift",
                               "aucarts/0/mode",
                               "aupolars/1/flags",
                               "boxcars/0/enable",
                               "inputpwas/0/enable",
                               "mods/0/enable",
                               "outputpwas/1/status",
                               "pids/3/center",
                               "qas/1/integration/length",
                               "qas/0/integration",
                               "QAS/0/INTEGRATION/LENGTH",
                           });
}

}  // namespace
}  // namespace kavr
