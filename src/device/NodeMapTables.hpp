// The row layouts in which the node map builders keep their entries, and the loops that expand
// a row's index ranges into keys. Shared by the per-type builders only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "device/NodeMap.hpp"

namespace kavr::nodemap {

// One register of a unit that repeats: key prefix + i + "/" + head [+ j + tail].
// Address A + unit stride × i [+ innerStride × j]; fast address fastBase + fastStride × i.
struct DirectRow {
  std::string_view head;
  std::string_view tail;
  int innerCount;  // 0: the leaf has no inner index
  std::uint32_t innerStride;
  std::uint32_t address;
  NodeMapType type;
  bool hasFast;
  std::uint32_t fastBase;
  std::uint32_t fastStride;
};

constexpr DirectRow leaf(std::string_view name, std::uint32_t address, NodeMapType type) {
  return {name, {}, 0, 0, address, type, false, 0, 0};
}
constexpr DirectRow inner(std::string_view head, int count, std::string_view tail,
                          std::uint32_t address, std::uint32_t stride, NodeMapType type) {
  return {head, tail, count, stride, address, type, false, 0, 0};
}
constexpr DirectRow fastLeaf(std::string_view name, std::uint32_t address, NodeMapType type,
                             std::uint32_t fastBase, std::uint32_t fastStride) {
  return {name, {}, 0, 0, address, type, true, fastBase, fastStride};
}

// The instances 0 .. count-1 of one unit.
struct DirectGroup {
  std::string_view prefix;
  int count;
  std::uint32_t stride;
  std::span<const DirectRow> rows;
};

// The dravona register layout, which morvent shares in part.
std::span<const DirectGroup> dravonaGroups();

void insertGroup(NodeMap::Entries& entries, const DirectGroup& group);
void insertDirect(NodeMap::Entries& entries, std::string key, std::uint32_t address,
                  NodeMapType type, std::optional<std::uint32_t> fastAddr = std::nullopt);

// A symbolic register over up to three index ranges: each "#" of the pattern takes the next
// index, counting 0 .. counts[k]-1; the index vector lists the key's numbers in order, then
// `fixedIndex` when it is not negative (for keys that carry no number of their own).
// Fast address, when present: fastBase + fastStride × (first index mod fastModulo), the
// modulo skipped when 0.
struct VirtRow {
  std::string_view pattern;
  std::array<int, 3> counts;
  std::string_view name;
  NodeMapType type;
  int fixedIndex = -1;
  bool hasFast = false;
  std::uint32_t fastBase = 0;
  std::uint32_t fastStride = 0;
  std::uint32_t fastModulo = 0;
};

void insertRows(NodeMap::Entries& entries, std::span<const VirtRow> rows);

}  // namespace kavr::nodemap
