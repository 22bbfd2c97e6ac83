// The dravona node map: the first, last and a middle entry of every unit and inner range, the
// make-up of the whole map, and paths that must not resolve.
#include <gtest/gtest.h>

#include <map>

#include "device/NodeMap.hpp"
#include "device/NodeMapExpect.hpp"

namespace kavr {
namespace {

using enum NodeMapType;
using test::DirectCase;

// Each row gives a path, its register address, its value type and, for some nodes, a fourth value
// with its own spacing. For demods phaseshift the address grows by 0x80 per unit, from 0x1518 to
// 0x1898 at unit 7, while the fourth value grows by 0x40, from 0x3000008C to 0x3000024C. Rows from
// the first and last unit together pin both base and stride, since a wrong stride leaves unit 0
// correct.
const DirectCase dravonaCases[] = {
    {"_/dios/0/output", 0x1C0C, Int32},
    {"aucarts/0/mode", 0xE800, Int32},
    {"aucarts/0/rate", 0xE808, Float32},
    {"aucarts/1/ops/0/demodselect", 0xE850, Int32},
    {"aucarts/1/ops/1/scale", 0xE86C, Float32},
    {"aupolars/0/mode", 0xEA00, Int32},
    {"aupolars/0/reserved1", 0xEA0C, Int32},
    {"aupolars/1/ops/1/coeff", 0xEA68, Int32},
    {"aupolars/1/flags", 0xEA74, Int32},
    {"auxouts/0/preoffset", 0xD700, Float64},
    {"auxouts/2/limitupper", 0xD7A4, Float32},
    {"auxouts/3/preoffset", 0xD7C0, Float64},
    {"auxouts/3/demodselect", 0xD7F8, Int32},
    {"awgs/0/enable", 0x5000, Int32},
    {"awgs/0/userregs/0", 0x5060, Int32},
    {"awgs/0/userregs/15", 0x509C, Int32},
    {"awgs/0/triggers/0/level", 0x5200, Float32},
    {"awgs/0/triggers/1/hysteresis/relative", 0x5248, Float32},
    {"awgs/0/triggers/1/state", 0x5260, Int32},
    {"awgs/0/triggers/1/gate/inputselect", 0x5268, Int32},
    {"awgs/0/auxtriggers/1/state", 0x531C, Int32},
    {"awgs/0/outputs/0/amplitude", 0x5500, Float32},
    {"awgs/0/outputs/1/mode", 0x5544, Int32},
    {"boxcars/0/enable", 0x4200, Int32},
    {"boxcars/1/baseline/windowstart", 0x42B4, Float32},
    {"boxcars/1/windowsize", 0x42BC, Float32},
    {"demods/0/adcselect", 0x1500, Int32},
    {"demods/0/oscselect", 0x1510, Int32, 0x30000040},
    {"demods/0/phaseshift", 0x1518, Int32, 0x3000008C},
    {"demods/3/timeconstant", 0x16A4, Float32},
    {"demods/4/phaseshift", 0x1718, Int32, 0x3000018C},
    {"demods/7/oscselect", 0x1890, Int32, 0x3000005C},
    {"demods/7/phaseshift", 0x1898, Int32, 0x3000024C},
    {"demods/7/enable", 0x18A8, Int32},
    {"inputpwas/0/enable", 0x4400, Int32},
    {"inputpwas/1/samplecount", 0x44A0, Int64},
    {"inputpwas/1/holdoff", 0x44A8, Float32},
    {"mods/0/enable", 0x2200, Int32},
    {"mods/0/sidebands/0/mode", 0x220C, Int32},
    {"mods/0/sidebands/1/mode", 0x2210, Int32},
    {"mods/0/sidebands/1/phaseshift", 0x2274, Float32},
    {"mods/1/carrier/phaseshift", 0x236C, Float32},
    {"mods/1/sidebands/1/enable", 0x2380, Int32},
    {"mods/1/sideband1_gain", 0x238C, Float32},
    {"oscs/0/freq", 0x1400, Frequency, 0},
    {"oscs/3/freq", 0x1418, Frequency, 0x18},
    {"oscs/7/freq", 0x1438, Frequency, 0x38},
    {"outputpwas/0/enable", 0x4300, Int32},
    {"outputpwas/0/samplecount", 0x4320, Int64},
    {"outputpwas/1/progress", 0x43AC, Float32},
    {"outputpwas/1/status", 0x43B0, Int32},
    {"pids/0/enable", 0x4800, Int32},
    {"pids/1/i", 0x4924, Float32},
    {"pids/2/demod/harmonic", 0x4A2C, Int32},
    {"pids/3/center", 0x4B74, Float64},
    {"pids/3/pll/automode", 0x4B94, Int32},
    {"scopes/0/enable", 0x1A00, Int32},
    {"scopes/0/channels/1/bwlimit", 0x1A34, Int32},
    {"scopes/0/segments/counts/enable", 0x1A6C, Int32},
    {"scopes/0/trigholdofftrigger", 0x1A94, Int32},
    {"scopes/0/channels/1/limitlower", 0x1AAC, Float32},
    {"scopes/0/channels/1/limitupper", 0x1AB0, Float32},
    {"scopes/0/stream/enables/1", 0xEC04, Int32},
    {"scopes/0/stream/rate", 0xEC08, Int32},
    {"sigins/0/ac", 0x1D04, Int32},
    {"sigins/1/range", 0x1DA8, Int32},
    {"sigins/1/scaling", 0x1DC4, Float32},
    {"sigouts/0/on", 0x1E00, Int32},
    {"sigouts/1/offset", 0x1E70, Float32},
    {"sigouts/0/amplitudes/3", 0x201C, Float32},
    {"sigouts/0/enables/7", 0x2038, Int32},
    {"sigouts/1/enables/0", 0x2040, Int32},
    {"sigouts/1/amplitudes/7", 0x207C, Float32},
    {"triggers/in/0/imp50", 0xD900, Int32},
    {"triggers/in/1/level", 0xD924, Int32},
    {"triggers/in/3/dcc_fedge", 0xD970, Int32},
    {"triggers/out/0/srcsel", 0xDA00, Int32},
    {"triggers/out/2/static_value", 0xDA48, Int32},
    {"triggers/out/3/delay", 0xDA74, Float32},
};

// Looks up only the sampled paths. A wrong entry between the samples has to be caught by the
// totals in MakeUp or by the overlap test.
TEST(NodeMapDravona, EntriesOfEveryUnit) {
  // The device is a template argument, so the map is chosen at compile time, and each test fetches
  // it afresh.
  const auto map = GetNodeMap<AwgDeviceType::dravona>::get();
  for (const auto& c : dravonaCases) test::expectEntry(*map, c);
}

TEST(NodeMapDravona, MakeUp) {
  const auto map = GetNodeMap<AwgDeviceType::dravona>::get();
  // The total changes with every node added or removed, so an edit to the map must update this
  // number, the type counts and the direct count together.
  EXPECT_EQ(map->entries().size(), 566u);
  test::MapMakeUp expected;
  // Counts of entries by value type; they must add up to the total: 376 + 4 + 170 + 8 + 8 + 0 =
  // 566.
  expected.byType = {376, 4, 170, 8, 8, 0};
  // Equals eight units times the three paths that have a fourth value in dravonaCases: oscselect
  // and phaseshift of the demods, and freq of the oscs.
  expected.withFast = 24;
  // The same as the total, so every entry of this map is a direct address entry. The overlap test
  // builds on that.
  expected.direct = 566;
  EXPECT_EQ(test::makeUpOf(*map), expected);
}

// A mistyped base or stride shows up as two nodes writing the same register word.
TEST(NodeMapDravona, NoTwoNodesShareARegisterWord) {
  const auto map = GetNodeMap<AwgDeviceType::dravona>::get();
  // Maps each register word address to the first path that claimed it, so that a clash can name
  // both nodes.
  std::map<std::uint32_t, std::string> owner;
  for (const auto& [key, item] : map->entries()) {
    // The cast is not checked at run time. It is valid because all 566 entries hold direct address
    // data, which MakeUp asserts through its direct count; a map with entries of another kind
    // would need a test of the kind first.
    const auto address = static_cast<const DirectAddrNodeMapData&>(*item.data).address;
    // size() is taken as a number of 32-bit words, hence the step of 4 bytes. A node of size 2 at
    // 0x1400 claims 0x1400 and 0x1404, so a neighbour placed at 0x1404 is reported even though the
    // two start addresses differ.
    for (std::uint32_t w = 0; w < item.size(); ++w) {
      // emplace leaves an existing owner in place and returns false for fresh, so it->second still
      // names the earlier node in the message.
      auto [it, fresh] = owner.emplace(address + 4 * w, key);
      EXPECT_TRUE(fresh) << key << " overlaps " << it->second;
    }
  }
}

// Paths are matched as whole strings, with no clean-up: a slash at either end, a space, upper case
// or an index written as 00 makes the lookup fail. Inner names such as "oscs/0" are not entries
// either.
TEST(NodeMapDravona, PathsThatDoNotResolve) {
  const auto map = GetNodeMap<AwgDeviceType::dravona>::get();
  // Several paths use the first index past the end, such as oscs/8 after oscs/7 or userregs/16
  // after userregs/15, and so fix the number of units from above. The last two name nodes that
  // this device does not have.
  test::expectAbsent(*map, {
                               "",
                               "/oscs/0/freq",
                               "oscs/00/freq",
                               "oscs/8/freq",
                               "oscs/0/freq/",
                               " oscs/0/freq",
                               "OSCS/0/FREQ",
                               "oscs/0",
                               "oscs",
                               "/0/oscs/0/freq",
                               "awgs/1/enable",
                               "scopes/1/enable",
                               "demods/8/enable",
                               "awgs/0/userregs/16",
                               "mods/0/sidebands/2/mode",
                               "sigouts/1/amplitudes/8",
                               "triggers/in/4/imp50",
                               "qas/0/integration/length",
                               "oscs/phasereset",
                           });
}

}  // namespace
}  // namespace kavr
