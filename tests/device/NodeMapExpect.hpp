// Checks shared by the node map tests: an entry's record, encoding and fast address as the
// tables give them, and the make-up of a whole map.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/NodeMap.hpp"

namespace kavr::test {

struct DirectCase {
  std::string path;
  std::uint32_t address;
  NodeMapType type;
  std::optional<std::uint32_t> fast = std::nullopt;
};

struct VirtCase {
  std::string path;
  std::string name;
  std::vector<std::int32_t> index;
  NodeMapType type;
  std::optional<std::uint32_t> fast = std::nullopt;
};

inline void expectEntry(const NodeMap& map, const DirectCase& c) {
  SCOPED_TRACE(c.path);
  const auto item = map.retrieve(c.path);
  ASSERT_TRUE(item.has_value());
  const auto* record = dynamic_cast<const DirectAddrNodeMapData*>(item->data.get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->address, c.address);
  EXPECT_EQ(item->type, c.type);
  EXPECT_EQ(item->fastAddr, c.fast);
}

inline void expectEntry(const NodeMap& map, const VirtCase& c) {
  SCOPED_TRACE(c.path);
  const auto item = map.retrieve(c.path);
  ASSERT_TRUE(item.has_value());
  const auto* record = dynamic_cast<const VirtAddrNodeMapData*>(item->data.get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->name, c.name);
  EXPECT_EQ(record->index, c.index);
  EXPECT_EQ(item->type, c.type);
  EXPECT_EQ(item->fastAddr, c.fast);
}

inline void expectAbsent(const NodeMap& map, const std::vector<std::string>& paths) {
  for (const auto& path : paths) EXPECT_FALSE(map.retrieve(path).has_value()) << path;
}

// How a map is made up: entries by encoding (Int32 .. Phase), with a fast address, by record.
struct MapMakeUp {
  std::array<int, 6> byType{};
  int withFast = 0;
  int direct = 0;
  int virt = 0;
  bool operator==(const MapMakeUp&) const = default;
};

inline MapMakeUp makeUpOf(const NodeMap& map) {
  MapMakeUp m;
  for (const auto& [key, item] : map.entries()) {
    ++m.byType.at(static_cast<std::size_t>(item.type));
    if (item.fastAddr) ++m.withFast;
    if (dynamic_cast<const DirectAddrNodeMapData*>(item.data.get())) ++m.direct;
    if (dynamic_cast<const VirtAddrNodeMapData*>(item.data.get())) ++m.virt;
  }
  return m;
}

inline std::ostream& operator<<(std::ostream& os, const MapMakeUp& m) {
  os << "types {";
  for (int n : m.byType) os << ' ' << n;
  return os << " } fast " << m.withFast << " direct " << m.direct << " virtual " << m.virt;
}

}  // namespace kavr::test
