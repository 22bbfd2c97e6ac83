// Node map items, their records, lookup and the value conversions of the node-writing built-ins.
#include "device/NodeMap.hpp"

#include <boost/container_hash/hash.hpp>
#include <boost/json/array.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace kavr {

// Implements what a node path resolves to and the arithmetic that encodes values for it.
// NodeMap::retrieve finds an item by key and hands back a deep copy, so a caller may change it
// without touching the map. NodeMapItem leaves hashing, cloning, comparing and JSON keys to its
// record, a register address or a name with indices, and handles a null record itself. The static
// conversions use no map state and bound their input before casting to an integer.
std::size_t DirectAddrNodeMapData::hash() const {
  std::size_t seed = 0;
  boost::hash_combine(seed, address);
  return seed;
}

std::unique_ptr<NodeMapData> DirectAddrNodeMapData::clone() const {
  return std::make_unique<DirectAddrNodeMapData>(address);
}

void DirectAddrNodeMapData::getJson(boost::json::object& obj) const {
  obj["directAddress"] = static_cast<std::uint64_t>(address);
}

bool DirectAddrNodeMapData::compareEq(const NodeMapData& other) const {
  return address == static_cast<const DirectAddrNodeMapData&>(other).address;
}

std::size_t VirtAddrNodeMapData::hash() const {
  std::size_t seed = 0;
  boost::hash_combine(seed, name);
  boost::hash_combine(seed, boost::hash_range(index.begin(), index.end()));
  return seed;
}

std::unique_ptr<NodeMapData> VirtAddrNodeMapData::clone() const {
  return std::make_unique<VirtAddrNodeMapData>(*this);
}

void VirtAddrNodeMapData::getJson(boost::json::object& obj) const {
  obj["name"] = name;
  boost::json::array indices;
  for (std::int32_t i : index) indices.emplace_back(static_cast<std::int64_t>(i));
  obj["index"] = std::move(indices);
}

bool VirtAddrNodeMapData::compareEq(const NodeMapData& other) const {
  const auto& o = static_cast<const VirtAddrNodeMapData&>(other);
  return name == o.name && index == o.index;
}

NodeMapItem::NodeMapItem(const NodeMapItem& other)
    : data(other.data ? other.data->clone() : nullptr), type(other.type), fastAddr(other.fastAddr) {}

NodeMapItem& NodeMapItem::operator=(const NodeMapItem& other) {
  if (this != &other) {
    data = other.data ? other.data->clone() : nullptr;
    type = other.type;
    fastAddr = other.fastAddr;
  }
  return *this;
}

std::uint32_t NodeMapItem::size() const {
  switch (type) {
    case NodeMapType::Int64:
    case NodeMapType::Float64:
    case NodeMapType::Frequency:
      return 2;
    default:
      return 1;
  }
}

boost::json::object NodeMapItem::toJson() const {
  boost::json::object obj;
  if (data) data->getJson(obj);
  obj["size"] = static_cast<std::uint64_t>(size());
  return obj;
}

bool NodeMapItem::operator==(const NodeMapItem& other) const {
  if (type != other.type || fastAddr != other.fastAddr) return false;
  // Only a default-constructed item lacks a record; two such items are alike.
  if (!data || !other.data) return !data && !other.data;
  // The class test must come first, because compareEq casts the other record to its own class
  // without checking.
  return typeid(*data) == typeid(*other.data) && data->compareEq(*other.data);
}

std::optional<NodeMapItem> NodeMap::retrieve(const std::string& path) const {
  auto it = entries_.find(path);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

namespace {

// A float-to-integer cast outside the target's range is undefined; such inputs (a zero sample
// clock, NaN, absurd angles) get a fixed answer instead: NaN gives 0, the rest saturates.
template <typename Int, typename Float>
Int saturatingCast(Float v) {
  // NaN fails both bound comparisons below, so without this test it would reach the cast.
  if (std::isnan(v)) return 0;
  constexpr Float lo = static_cast<Float>(std::numeric_limits<Int>::min());
  constexpr Float hi = -lo;  // 2^(bits-1), exact in floating point
  if (v < lo) return std::numeric_limits<Int>::min();
  // The largest Int may have no exact floating-point form (2^63 - 1 rounds to 2^63 in a double),
  // so the bound is the power of two itself, compared with >=.
  if (v >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

constexpr double twoPow48 = 281474976710656.0;
constexpr float phaseStepsPerDegree = 23301.689453125f;  // 2^23 / 360 in single precision
constexpr float phaseTurn = 8388608.0f;                  // 2^23
constexpr std::uint32_t phaseHalfTurn = 0x400000;
constexpr std::uint32_t phaseSignBit = 1u << 22;
constexpr std::uint32_t phaseSignExtension = 0xFFC00000;
constexpr std::uint32_t phaseMagnitudeMask = 0x3FFFFF;
constexpr double liPhaseStepsPerDegree = 372827.02222222224;  // 2^27 / 360
constexpr float liGainScale = 131072.0f;                      // 2^17
constexpr float liGainMax = 0.99999237060546875f;             // 1 - 2^-17
constexpr std::int32_t liGainMin = -131072;

}  // namespace

// 100 MHz at a 2 GHz clock gives 0.05 * 2^48 = 14073748835532.8, stored as 14073748835532.
std::int64_t NodeMap::toFrequency(double frequency, double sampleClock) {
  return saturatingCast<std::int64_t>((frequency * twoPow48) / sampleClock);
}

std::uint32_t NodeMap::pauPoffIwrap(std::uint32_t word) {
  // Exactly +180 degrees stays positive, while -180 arrives as 0xFFC00000 and keeps its sign; the
  // next test alone would turn both into the same word.
  if (word == phaseHalfTurn) return phaseHalfTurn;
  // 270 degrees is 0x600000; bit 22 is set, so it becomes 0xFFE00000, the word for -90 degrees.
  if (word & phaseSignBit) return word | phaseSignExtension;
  return word & phaseMagnitudeMask;
}

std::uint32_t NodeMap::toPhase(float degrees) {
  const float p = degrees * phaseStepsPerDegree;
  const float n = std::roundf(p);
  if (n >= -2147483648.0f && n < 2147483648.0f)
    return pauPoffIwrap(static_cast<std::uint32_t>(static_cast<std::int32_t>(n)));
  if (!std::isfinite(n)) return 0;
  // Beyond 32 bits only the angle modulo a turn matters; shifting it up by one turn keeps
  // the low 23 bits and cannot hit the +180 degree word, as a wrapped 32-bit word would not.
  float r = std::fmod(n, phaseTurn);
  if (r < 0) r += phaseTurn;
  return pauPoffIwrap(static_cast<std::uint32_t>(r) + static_cast<std::uint32_t>(phaseTurn));
}

std::int64_t NodeMap::toPhaseUnsignedLi(float degrees) {
  double d = std::fmod(static_cast<double>(degrees), 360.0);
  // fmod keeps the sign of its input: -90 becomes 270 and then 100663296, three quarters of 2^27.
  // A tiny negative angle can round up to 2^27 itself, whereas 360 gives 0.
  if (d < 0) d += 360.0;
  return saturatingCast<std::int64_t>(std::round(d * liPhaseStepsPerDegree));
}

std::int32_t NodeMap::toGainLi(float gain) {
  if (gain < -1.0f) return liGainMin;
  // std::min returns its first argument when that is NaN, so gain has to stand first for NaN to
  // give 0. A gain of 1 is capped to 131071, and 0.5 gives 65536.
  return saturatingCast<std::int32_t>(std::roundf(std::min(gain, liGainMax) * liGainScale));
}

}  // namespace kavr

std::size_t std::hash<kavr::NodeMapItem>::operator()(const kavr::NodeMapItem& item) const {
  std::size_t seed = 0;
  boost::hash_combine(seed, item.data ? item.data->hash() : std::size_t{0});
  // The type enters only through its word count, so Int32 and Float32 items with the same record
  // and fast address collide here and are told apart by operator==. Equal items still hash alike.
  boost::hash_combine(seed, item.size());
  if (item.fastAddr) boost::hash_combine(seed, item.fastAddress());
  return seed;
}
