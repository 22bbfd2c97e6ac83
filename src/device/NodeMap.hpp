// Node maps: what a device node path written in a program turns into (a register address or a
// symbolic register with indices), how its value is encoded, and the value conversions the
// node-writing built-ins use. One map per sequencer device type, built by `GetNodeMap<T>::get`.
#pragma once

#include <boost/json/object.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/AwgDeviceType.hpp"

namespace kavr {

// How a written value becomes 32-bit words; the word count is `NodeMapItem::size`.
enum class NodeMapType : std::uint32_t {
  Int32 = 0,
  Int64 = 1,
  Float32 = 2,
  Float64 = 3,
  Frequency = 4,  // 64-bit oscillator word, NodeMap::toFrequency
  Phase = 5,      // 32-bit phase word, NodeMap::toPhase
};

// Where a node's value goes. compareEq is only called with a record of the same dynamic class.
class NodeMapData {
 public:
  virtual ~NodeMapData() = default;
  virtual std::size_t hash() const = 0;
  virtual std::unique_ptr<NodeMapData> clone() const = 0;
  virtual void getJson(boost::json::object& obj) const = 0;
  virtual bool compareEq(const NodeMapData& other) const = 0;
};

// A fixed register address in the device's address space.
class DirectAddrNodeMapData : public NodeMapData {
 public:
  explicit DirectAddrNodeMapData(std::uint32_t address) : address(address) {}
  std::size_t hash() const override;
  std::unique_ptr<NodeMapData> clone() const override;
  void getJson(boost::json::object& obj) const override;
  bool compareEq(const NodeMapData& other) const override;

  std::uint32_t address;
};

// A symbolic register ("SINEPHASE") and the indices of its instance; the image's node list
// carries these and the instrument resolves them.
class VirtAddrNodeMapData : public NodeMapData {
 public:
  VirtAddrNodeMapData(std::string name, std::vector<std::int32_t> index)
      : name(std::move(name)), index(std::move(index)) {}
  VirtAddrNodeMapData(const VirtAddrNodeMapData&) = default;
  std::size_t hash() const override;
  std::unique_ptr<NodeMapData> clone() const override;
  void getJson(boost::json::object& obj) const override;
  bool compareEq(const NodeMapData& other) const override;

  std::string name;
  std::vector<std::int32_t> index;
};

// The value of a map entry. Copies are deep.
struct NodeMapItem {
  NodeMapItem() = default;
  NodeMapItem(std::unique_ptr<NodeMapData> data, NodeMapType type,
              std::optional<std::uint32_t> fastAddr = std::nullopt)
      : data(std::move(data)), type(type), fastAddr(fastAddr) {}
  NodeMapItem(const NodeMapItem& other);
  NodeMapItem(NodeMapItem&&) noexcept = default;
  NodeMapItem& operator=(const NodeMapItem& other);
  NodeMapItem& operator=(NodeMapItem&&) noexcept = default;

  // 0 when absent; oscillator 0's frequency has a present fast address 0, so test fastAddr
  // itself where the two must be told apart.
  std::uint32_t fastAddress() const { return fastAddr.value_or(0); }
  std::uint32_t size() const;
  // Record keys, then "size"; type and fast address are not part of it.
  boost::json::object toJson() const;
  bool operator==(const NodeMapItem& other) const;

  std::unique_ptr<NodeMapData> data;
  NodeMapType type = NodeMapType::Int32;
  std::optional<std::uint32_t> fastAddr;
};

class NodeMap {
 public:
  using Entries = std::map<std::string, NodeMapItem>;

  NodeMap() = default;
  explicit NodeMap(Entries entries) : entries_(std::move(entries)) {}

  // Exact key comparison: no trimming, no case folding, no device prefix removed.
  std::optional<NodeMapItem> retrieve(const std::string& path) const;
  const Entries& entries() const { return entries_; }

  // (frequency * 2^48) / sampleClock, truncated toward zero.
  static std::int64_t toFrequency(double frequency, double sampleClock);
  // Degrees to a 23-bit two's-complement turn (2^23 per 360 degrees), sign-extended.
  static std::uint32_t toPhase(float degrees);
  static std::uint32_t pauPoffIwrap(std::uint32_t word);
  // Degrees to 0 .. 2^27 (2^27 per 360 degrees).
  static std::int64_t toPhaseUnsignedLi(float degrees);
  // Gain to a saturating signed 18-bit number with 17 fraction bits.
  static std::int32_t toGainLi(float gain);

 private:
  Entries entries_;
};

// One builder per device type; each call builds a new map.
template <AwgDeviceType T>
struct GetNodeMap;

template <> struct GetNodeMap<AwgDeviceType::dravona> { static std::unique_ptr<NodeMap> get(); };
template <> struct GetNodeMap<AwgDeviceType::pontra> { static std::unique_ptr<NodeMap> get(); };
template <> struct GetNodeMap<AwgDeviceType::morvent> { static std::unique_ptr<NodeMap> get(); };
template <> struct GetNodeMap<AwgDeviceType::taldrumQa> { static std::unique_ptr<NodeMap> get(); };
template <> struct GetNodeMap<AwgDeviceType::taldrumSg> { static std::unique_ptr<NodeMap> get(); };
template <> struct GetNodeMap<AwgDeviceType::taldrumLi> { static std::unique_ptr<NodeMap> get(); };
template <> struct GetNodeMap<AwgDeviceType::bekovist> { static std::unique_ptr<NodeMap> get(); };
template <> struct GetNodeMap<AwgDeviceType::lumeta> { static std::unique_ptr<NodeMap> get(); };
// The combined instrument's signal-generator core has the same nodes as taldrumSg.
template <>
struct GetNodeMap<AwgDeviceType::taldrumQcSg> : GetNodeMap<AwgDeviceType::taldrumSg> {};

// Runs the builder of the type named in the sequence; any other value gets the last one's.
template <typename Sequence>
struct GetNodeMapDispatcher;

template <AwgDeviceType... Types>
struct GetNodeMapDispatcher<std::integer_sequence<AwgDeviceType, Types...>> {
  template <template <AwgDeviceType> class Builder>
  static std::unique_ptr<NodeMap> call(AwgDeviceType type) {
    static_assert(sizeof...(Types) > 0);
    std::unique_ptr<NodeMap> map;
    ((type == Types ? (map = Builder<Types>::get(), true) : false) || ...);
    if (!map) {
      constexpr AwgDeviceType all[] = {Types...};
      map = Builder<all[sizeof...(Types) - 1]>::get();
    }
    return map;
  }
};

// The types whose maps are chosen through the dispatcher.
using NodeMapDispatchedTypes =
    std::integer_sequence<AwgDeviceType, AwgDeviceType::taldrumQa, AwgDeviceType::taldrumSg,
                          AwgDeviceType::taldrumQcSg, AwgDeviceType::taldrumLi,
                          AwgDeviceType::bekovist, AwgDeviceType::lumeta>;

}  // namespace kavr

template <>
struct std::hash<kavr::NodeMapItem> {
  std::size_t operator()(const kavr::NodeMapItem& item) const;
};
