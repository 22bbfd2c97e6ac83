// Expansion of the builders' rows into map entries.
#include "device/NodeMapTables.hpp"

#include <cassert>
#include <string>
#include <vector>

namespace kavr::nodemap {

// Turns compact table rows into single map entries, one for each instance of a node. insertGroup
// computes register addresses from strides and passes each result to insertDirect, while
// insertRows has expand fill the "#" places of a pattern recursively and stores symbolic records.
// Both paths add to the caller's map and expect every key to be new: a repeated key trips the
// assertion, and where assertions are disabled the first entry stays.
void insertDirect(NodeMap::Entries& entries, std::string key, std::uint32_t address,
                  NodeMapType type, std::optional<std::uint32_t> fastAddr) {
  [[maybe_unused]] bool inserted =
      entries.try_emplace(std::move(key), std::make_unique<DirectAddrNodeMapData>(address), type,
                          fastAddr)
          .second;
  assert(inserted && "node map tables hold each key once");
}

void insertGroup(NodeMap::Entries& entries, const DirectGroup& group) {
  for (int i = 0; i < group.count; ++i) {
    const std::string unit = std::string(group.prefix) + std::to_string(i) + "/";
    const std::uint32_t unitOffset = group.stride * static_cast<std::uint32_t>(i);
    for (const DirectRow& row : group.rows) {
      std::optional<std::uint32_t> fast;
      // The fast address follows the unit only; the instances of an inner row would share it.
      if (row.hasFast) fast = row.fastBase + row.fastStride * static_cast<std::uint32_t>(i);
      if (row.innerCount == 0) {
        insertDirect(entries, unit + std::string(row.head), row.address + unitOffset, row.type,
                     fast);
        continue;
      }
      for (int j = 0; j < row.innerCount; ++j) {
        insertDirect(entries,
                     unit + std::string(row.head) + std::to_string(j) + std::string(row.tail),
                     row.address + unitOffset + row.innerStride * static_cast<std::uint32_t>(j),
                     row.type, fast);
      }
    }
  }
}

namespace {

// Walks every combination of the row's ranges, last index fastest.
void expand(NodeMap::Entries& entries, const VirtRow& row, std::vector<std::int32_t>& index,
            std::size_t patternPos, std::string key) {
  const std::size_t hole = row.pattern.find('#', patternPos);
  if (hole == std::string_view::npos) {
    key += row.pattern.substr(patternPos);
    std::vector<std::int32_t> indices = index;
    // A negative fixedIndex means none. Otherwise it is added to the record after the walked
    // indices and does not appear in the key.
    if (row.fixedIndex >= 0) indices.push_back(row.fixedIndex);
    std::optional<std::uint32_t> fast;
    if (row.hasFast) {
      const auto first = static_cast<std::uint32_t>(index.empty() ? 0 : index.front());
      // A fastModulo of 0 uses the first index as it is. For the pontra key "sines/5/phaseshift",
      // 5 % 2 = 1 gives 0xA0 + 0xC = 0xAC.
      fast = row.fastBase + row.fastStride * (row.fastModulo ? first % row.fastModulo : first);
    }
    [[maybe_unused]] bool inserted =
        entries
            .try_emplace(std::move(key),
                         std::make_unique<VirtAddrNodeMapData>(std::string(row.name),
                                                               std::move(indices)),
                         row.type, fast)
            .second;
    assert(inserted && "node map tables hold each key once");
    return;
  }
  assert(index.size() < row.counts.size());
  key += row.pattern.substr(patternPos, hole - patternPos);
  for (int n = 0; n < row.counts[index.size()]; ++n) {
    // The index vector is shared by all levels, so each push is paired with the pop below; its
    // size also selects the range for the next "#".
    index.push_back(n);
    expand(entries, row, index, hole + 1, key + std::to_string(n));
    index.pop_back();
  }
}

}  // namespace

void insertRows(NodeMap::Entries& entries, std::span<const VirtRow> rows) {
  std::vector<std::int32_t> index;
  for (const VirtRow& row : rows) expand(entries, row, index, 0, {});
}

}  // namespace kavr::nodemap
