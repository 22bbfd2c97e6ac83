// The node map model: value conversions, item copies, equality, hash and JSON form, lookup.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "device/NodeMap.hpp"

namespace kavr {
namespace {

// Tests the node map model without a compiler around it: the number conversions, then single
// items, then lookup. The conversion tests are tables of input and expected word, with rows chosen
// at range ends, half steps, NaN and infinity. The item tests build records through the helpers
// direct and virt, or take them from the dravona and pontra maps, and check that copies are
// independent, that equality and hash agree, and that items work as keys. Lookup closes the file,
// since its results must be copies as well.
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();

TEST(NodeMapConversion, Phase) {
  struct Case {
    float degrees;
    std::uint32_t word;
  };
  // A full turn is 0x800000 steps, so 1 degree is 8388608 / 360 = 23301.69, rounded to 23302 or
  // 0x5B06. Words above half a turn come out negative: 270 degrees is 0x600000 - 0x800000, which
  // is 0xFFE00000. Exactly 180 stays positive, but 540, the same angle one turn on, gives the
  // negative half. NaN and infinity give 0.
  const Case cases[] = {
      {0.0f, 0},
      {-0.0f, 0},
      {1.0f, 0x5B06},
      {45.0f, 0x100000},
      {90.0f, 0x200000},
      {180.0f, 0x400000},
      {-180.0f, 0xFFC00000},
      {270.0f, 0xFFE00000},
      {-90.0f, 0xFFE00000},
      {360.0f, 0},
      {540.0f, 0xFFC00000},
      {-1.0f, 0xFFFFA4FA},
      // Beyond a 32-bit step count only the angle within the turn counts.
      {368640.0f, 0},  // 1024 turns
      {-368640.0f, 0},
      {368820.0f, 0xFFC00000},  // 1024 turns and a half
      {-368820.0f, 0xFFC00000},
      {nanF, 0},
      {infF, 0},
      {-infF, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NodeMap::toPhase(c.degrees), c.word) << c.degrees;
}

TEST(NodeMapConversion, PhaseWrap) {
  struct Case {
    std::uint32_t in;
    std::uint32_t out;
  };
  // The input counts modulo 0x800000. 0x400000 itself is kept, while 0x400001 already turns
  // negative, and 0xC00000, a turn and a half, lands on the negative half 0xFFC00000. Words that
  // are already negative halves or smaller, such as 0xFFFFFFFF, pass through.
  const Case cases[] = {
      {0x400000, 0x400000}, {0x600000, 0xFFE00000}, {0x800000, 0},
      {0x3FFFFF, 0x3FFFFF}, {0x400001, 0xFFC00001}, {0xC00000, 0xFFC00000},
      {0xFFC00000, 0xFFC00000}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x80000000, 0},
  };
  // std::hex affects only this message; the values that EXPECT_EQ prints by itself stay decimal.
  for (const auto& c : cases) EXPECT_EQ(NodeMap::pauPoffIwrap(c.in), c.out) << std::hex << c.in;
}

TEST(NodeMapConversion, PhaseUnsignedLi) {
  struct Case {
    float degrees;
    std::int64_t word;
  };
  // Here a full turn is 2^27 = 134217728 steps and negative angles are brought up into the turn,
  // so -90 gives three quarters, 100663296. The range includes the full turn itself, because
  // rounding comes after the reduction; callers cannot assume a word below 2^27.
  const Case cases[] = {
      {0.0f, 0},
      {360.0f, 0},
      {-360.0f, 0},
      {720.0f, 0},
      {90.0f, 33554432},
      {-90.0f, 100663296},
      {180.0f, 67108864},
      {359.9999f, 134217694},
      {-1e-7f, 134217728},  // a hair below a full turn rounds up to the turn
      {450.0f, 33554432},
      {nanF, 0},
      {infF, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NodeMap::toPhaseUnsignedLi(c.degrees), c.word) << c.degrees;
}

TEST(NodeMapConversion, GainLi) {
  struct Case {
    float gain;
    std::int32_t word;
  };
  // The scale is 2^17 = 131072 steps for a gain of 1, held to the range -131072 to 131071. So -1
  // fits exactly, while +1 is cut to 131071, the same word as for 1 - 2^-17. NaN gives 0.
  const Case cases[] = {
      {-2.0f, -131072},  {-1.0f, -131072},    {-1.0000001f, -131072}, {-0.5f, -65536},
      {0.0f, 0},         {0.5f, 65536},       {1.0f, 131071},         {2.0f, 131071},
      {0.99999237060546875f, 131071},         {3.814697265625e-06f, 1},  // half a step: away from 0
      {-3.814697265625e-06f, -1},             {infF, 131071},         {-infF, -131072},
      {nanF, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(NodeMap::toGainLi(c.gain), c.word) << c.gain;
}

TEST(NodeMapConversion, Frequency) {
  struct Case {
    double frequency;
    double clock;
    std::int64_t word;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The word is frequency / clock * 2^48, so equal values give 2^48 = 281474976710656. A third of
  // that is 93824992236885.33 and loses its fraction, on the negative side too. Zero over zero is
  // NaN and gives 0, unlike 1e6 over zero, which saturates.
  const Case cases[] = {
      {1e6, 2.4e9, 117281240296},
      {-1e6, 2.4e9, -117281240296},
      {1e8, 2e9, 14073748835532},
      {0.0, 2.4e9, 0},
      {1.0, 3.0, 93824992236885},  // truncated toward zero
      {-1.0, 3.0, -93824992236885},
      {1e6, 1e6, 281474976710656},
      // Words a 64-bit integer cannot hold saturate instead of being undefined.
      {1e6, 0.0, std::numeric_limits<std::int64_t>::max()},
      {-1e6, 0.0, std::numeric_limits<std::int64_t>::min()},
      {0.0, 0.0, 0},
      {nan, 2.4e9, 0},
      {1e300, 1.0, std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NodeMap::toFrequency(c.frequency, c.clock), c.word) << c.frequency << " / " << c.clock;
}

NodeMapItem direct(std::uint32_t address, NodeMapType type = NodeMapType::Int32,
                   std::optional<std::uint32_t> fast = std::nullopt) {
  return {std::make_unique<DirectAddrNodeMapData>(address), type, fast};
}

NodeMapItem virt(std::string name, std::vector<std::int32_t> index,
                 NodeMapType type = NodeMapType::Int32,
                 std::optional<std::uint32_t> fast = std::nullopt) {
  return {std::make_unique<VirtAddrNodeMapData>(std::move(name), std::move(index)), type, fast};
}

TEST(NodeMapItemModel, DefaultItemAndSizes) {
  const NodeMapItem none;
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(none.type, NodeMapType::Int32);
  EXPECT_FALSE(none.fastAddr.has_value());
  EXPECT_EQ(none.fastAddress(), 0u);
  EXPECT_EQ(boost::json::serialize(none.toJson()), R"({"size":1})");
  EXPECT_TRUE(none == NodeMapItem{});
  // An item without a record differs from one with a record at address 0, so comparison has to
  // deal with a null data pointer on either side.
  EXPECT_FALSE(none == direct(0));

  struct Case {
    std::uint32_t type;
    std::uint32_t words;
  };
  // Int64, Float64 and Frequency take two words. The numbers 6 and 0xFFFFFFFF lie past the
  // encodings and must still give 1.
  const Case cases[] = {{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 2}, {5, 1}, {6, 1}, {0xFFFFFFFF, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(direct(0, static_cast<NodeMapType>(c.type)).size(), c.words) << c.type;
}

TEST(NodeMapItemModel, CopiesAreDeepMovesTransfer) {
  NodeMapItem original = virt("SINEPHASE", {3}, NodeMapType::Phase, 0xA0);
  const NodeMapItem copy = original;
  NodeMapItem assigned;
  assigned = original;
  // The original is changed only after both copies were made; copies that shared its record would
  // show the new name and the extra index.
  auto& record = static_cast<VirtAddrNodeMapData&>(*original.data);
  record.name = "CHANGED";
  record.index.push_back(9);
  // Both elements of the braced list must have the same type for the loop to compile, hence the
  // cast that adds const to the second pointer.
  for (const NodeMapItem* item : {&copy, static_cast<const NodeMapItem*>(&assigned)}) {
    const auto& r = static_cast<const VirtAddrNodeMapData&>(*item->data);
    EXPECT_EQ(r.name, "SINEPHASE");
    EXPECT_EQ(r.index, std::vector<std::int32_t>{3});
    EXPECT_EQ(item->type, NodeMapType::Phase);
    EXPECT_EQ(item->fastAddr, 0xA0u);
  }
  // The address is noted before the move. Finding it again in the target shows that the record was
  // handed over and not cloned.
  const NodeMapData* moved = original.data.get();
  const NodeMapItem taken = std::move(original);
  EXPECT_EQ(taken.data.get(), moved);
}

TEST(NodeMapItemModel, EqualityAndHash) {
  struct Case {
    const char* what;
    NodeMapItem a;
    NodeMapItem b;
    bool equal;
  };
  Case cases[] = {
      {"same direct", direct(0x1400, NodeMapType::Frequency, 0),
       direct(0x1400, NodeMapType::Frequency, 0), true},
      {"other address", direct(0x1400), direct(0x1408), false},
      {"other type", direct(0x1400, NodeMapType::Int32), direct(0x1400, NodeMapType::Float32),
       false},
      {"fast 0 against none", direct(0x1400, NodeMapType::Int32, 0), direct(0x1400), false},
      {"other fast", direct(0x1400, NodeMapType::Int32, 4), direct(0x1400, NodeMapType::Int32, 8),
       false},
      {"same virtual", virt("OSCFREQ", {2}), virt("OSCFREQ", {2}), true},
      {"other name", virt("OSCFREQ", {2}), virt("OSCFREQ2", {2}), false},
      {"name case", virt("OSCFREQ", {2}), virt("oscfreq", {2}), false},
      {"other index", virt("AWGOUTGAIN", {3, 1, 1}), virt("AWGOUTGAIN", {3, 1, 0}), false},
      {"longer index", virt("SGSINEPHASE", {7}), virt("SGSINEPHASE", {7, 0}), false},
      {"empty against zero", virt("OSCPHASERST", {}), virt("OSCPHASERST", {0}), false},
      {"direct against virtual", direct(0), virt("", {}), false},
  };
  // Only equal items have to agree in their hash. Unequal ones may collide, so the loop does not
  // check their hashes.
  const std::hash<NodeMapItem> hash;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
    if (c.equal) {
      EXPECT_EQ(hash(c.a), hash(c.b));
    }
  }
  // A present fast address 0 enters the hash; the type enters only through its word count.
  EXPECT_NE(hash(direct(0x1400, NodeMapType::Int32, 0)), hash(direct(0x1400)));
  // Both types take two words, so the hashes agree although items that differ in type are unequal.
  // Equality must settle such collisions.
  EXPECT_EQ(hash(direct(0x1400, NodeMapType::Int64)), hash(direct(0x1400, NodeMapType::Float64)));
  // fastAddress() gives 0 both for a fast address of 0 and for none; whoever needs the difference
  // must ask fastAddr.
  EXPECT_EQ(direct(0x1400, NodeMapType::Int32, 0).fastAddress(), direct(0x1400).fastAddress());
}

// The built-ins key their node bookkeeping by item: every entry of a map is its own key, and
// a second lookup of a node finds the first one's key.
TEST(NodeMapItemModel, ItemsKeyUnorderedMaps) {
  for (auto build : {&GetNodeMap<AwgDeviceType::dravona>::get,
                     &GetNodeMap<AwgDeviceType::pontra>::get}) {
    const auto map = build();
    std::unordered_set<NodeMapItem> items;
    for (const auto& [key, item] : map->entries()) items.insert(item);
    // Two entries that compared equal would fall together in the set and make it smaller than the
    // map.
    EXPECT_EQ(items.size(), map->entries().size());
  }
  const auto pontra = GetNodeMap<AwgDeviceType::pontra>::get();
  std::unordered_map<NodeMapItem, int> uses;
  for (const char* path : {"sines/3/phaseshift", "oscs/phasereset", "sines/3/phaseshift"})
    ++uses[*pontra->retrieve(path)];
  EXPECT_EQ(uses.size(), 2u);
  // The two lookups of the sine produced separate copies, yet both raised the same counter.
  EXPECT_EQ(uses[*pontra->retrieve("sines/3/phaseshift")], 2);
}

TEST(NodeMapItemModel, JsonForm) {
  const auto dravona = GetNodeMap<AwgDeviceType::dravona>::get();
  const auto pontra = GetNodeMap<AwgDeviceType::pontra>::get();
  struct Case {
    NodeMapItem item;
    std::string json;
  };
  // Addresses appear in decimal: 5176 is 0x1438, the oscillator base 0x1400 plus 7 * 8. An empty
  // index is still written as [], and a record has either directAddress or name and index.
  const Case cases[] = {
      {*pontra->retrieve("oscs/phasereset"), R"({"name":"OSCPHASERST","index":[],"size":1})"},
      {*pontra->retrieve("awgs/3/outputs/1/modulation/carriers/3/phaseshift"),
       R"({"name":"AWGMODPHASE","index":[3,1,3],"size":1})"},
      {*pontra->retrieve("oscs/15/freq"), R"({"name":"OSCFREQ","index":[15],"size":2})"},
      {*dravona->retrieve("oscs/7/freq"), R"({"directAddress":5176,"size":2})"},
      {*dravona->retrieve("pids/3/center"), R"({"directAddress":19316,"size":2})"},
      {*dravona->retrieve("_/dios/0/output"), R"({"directAddress":7180,"size":1})"},
      {direct(0xFFFFFFFF), R"({"directAddress":4294967295,"size":1})"},
      {virt("X", {-1, 2147483647}), R"({"name":"X","index":[-1,2147483647],"size":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(boost::json::serialize(c.item.toJson()), c.json);
  const auto json = direct(0x80000000).toJson();
  // Boost.JSON keeps signed and unsigned integers apart. With the top bit set, an address stored
  // as a signed 32-bit value would turn negative.
  EXPECT_TRUE(json.at("directAddress").is_uint64());
  EXPECT_TRUE(json.at("size").is_uint64());
}

TEST(NodeMapLookup, RetrieveHandsOutCopies) {
  const auto map = GetNodeMap<AwgDeviceType::pontra>::get();
  auto first = map->retrieve("sines/5/oscselect");
  ASSERT_TRUE(first.has_value());
  // Changes to a retrieved item, in its record as well as its fast address, must not reach the map
  // that gave it.
  static_cast<VirtAddrNodeMapData&>(*first->data).index = {99};
  first->fastAddr.reset();
  const auto second = map->retrieve("sines/5/oscselect");
  EXPECT_EQ(static_cast<const VirtAddrNodeMapData&>(*second->data).index,
            std::vector<std::int32_t>{5});
  EXPECT_EQ(second->fastAddr, 0xA8u);
  EXPECT_FALSE(NodeMap{}.retrieve("oscs/0/freq").has_value());
}

}  // namespace
}  // namespace kavr
