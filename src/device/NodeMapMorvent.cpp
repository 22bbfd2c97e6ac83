// The morvent node map: the dravona units it shares (same registers), oscillator 0's frequency
// and one integration register of its own.
#include <algorithm>
#include <array>
#include <string_view>

#include "device/NodeMap.hpp"
#include "device/NodeMapTables.hpp"

namespace kavr {

namespace {

constexpr std::array<std::string_view, 7> sharedUnits = {
    "auxouts/", "awgs/", "scopes/", "sigins/", "sigouts/", "triggers/in/", "triggers/out/"};

}  // namespace

std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::morvent>::get() {
  NodeMap::Entries entries;
  for (const nodemap::DirectGroup& group : nodemap::dravonaGroups()) {
    if (std::find(sharedUnits.begin(), sharedUnits.end(), group.prefix) != sharedUnits.end())
      nodemap::insertGroup(entries, group);
  }
  nodemap::insertDirect(entries, "oscs/0/freq", 0x1400, NodeMapType::Frequency, 0);
  nodemap::insertDirect(entries, "qas/0/integration/length", 0x673C, NodeMapType::Int32, 0x34);
  return std::make_unique<NodeMap>(std::move(entries));
}

}  // namespace kavr
