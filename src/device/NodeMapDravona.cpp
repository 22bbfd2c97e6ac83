// The dravona node map: every node is a fixed device register. Units repeat at a stride, so the
// table lists one instance per unit and the builder generates the others from the stride.
#include "device/NodeMap.hpp"
#include "device/NodeMapTables.hpp"

namespace kavr {
namespace nodemap {
namespace {

using enum NodeMapType;

// "aucarts/" + i + "/" + leaf, i = 0 to 1
constexpr DirectRow aucartsRows[] = {
    leaf("mode", 0xE800, Int32),
    leaf("enable", 0xE804, Int32),
    leaf("rate", 0xE808, Float32),
    inner("ops/", 2, "/demodselect", 0xE810, 0x10, Int32),
    inner("ops/", 2, "/value", 0xE814, 0x10, Int32),
    inner("ops/", 2, "/coeff", 0xE818, 0x10, Int32),
    inner("ops/", 2, "/scale", 0xE81C, 0x10, Float32),
};

// "aupolars/" + i + "/" + leaf, i = 0 to 1
constexpr DirectRow aupolarsRows[] = {
    leaf("mode", 0xEA00, Int32),
    leaf("enable", 0xEA04, Int32),
    leaf("rate", 0xEA08, Float32),
    leaf("reserved1", 0xEA0C, Int32),
    inner("ops/", 2, "/demodselect", 0xEA10, 0x10, Int32),
    inner("ops/", 2, "/value", 0xEA14, 0x10, Int32),
    inner("ops/", 2, "/coeff", 0xEA18, 0x10, Int32),
    inner("ops/", 2, "/scale", 0xEA1C, 0x10, Float32),
    leaf("flags", 0xEA34, Int32),
};

// "auxouts/" + i + "/" + leaf, i = 0 to 3
constexpr DirectRow auxoutsRows[] = {
    leaf("preoffset", 0xD700, Float64),
    leaf("offset", 0xD708, Float32),
    leaf("scale", 0xD710, Float32),
    leaf("limitlower", 0xD720, Float32),
    leaf("limitupper", 0xD724, Float32),
    leaf("outputselect", 0xD734, Int32),
    leaf("demodselect", 0xD738, Int32),
};

// "awgs/0/" + leaf: one instance
constexpr DirectRow awgsRows[] = {
    leaf("enable", 0x5000, Int32),
    leaf("single", 0x5004, Int32),
    leaf("time", 0x5008, Int32),
    inner("userregs/", 16, "", 0x5060, 0x4, Int32),
    inner("triggers/", 2, "/level", 0x5200, 0x40, Float32),
    inner("triggers/", 2, "/hysteresis/absolute", 0x5204, 0x40, Float32),
    inner("triggers/", 2, "/hysteresis/relative", 0x5208, 0x40, Float32),
    inner("triggers/", 2, "/hysteresis/mode", 0x520C, 0x40, Int32),
    inner("triggers/", 2, "/rising", 0x5210, 0x40, Int32),
    inner("triggers/", 2, "/falling", 0x5214, 0x40, Int32),
    inner("triggers/", 2, "/channel", 0x5218, 0x40, Int32),
    inner("triggers/", 2, "/force", 0x521C, 0x40, Int32),
    inner("triggers/", 2, "/state", 0x5220, 0x40, Int32),
    inner("triggers/", 2, "/gate/enable", 0x5224, 0x40, Int32),
    inner("triggers/", 2, "/gate/inputselect", 0x5228, 0x40, Int32),
    inner("auxtriggers/", 2, "/channel", 0x5300, 0x10, Int32),
    inner("auxtriggers/", 2, "/rising", 0x5304, 0x10, Int32),
    inner("auxtriggers/", 2, "/falling", 0x5308, 0x10, Int32),
    inner("auxtriggers/", 2, "/state", 0x530C, 0x10, Int32),
    inner("outputs/", 2, "/amplitude", 0x5500, 0x40, Float32),
    inner("outputs/", 2, "/mode", 0x5504, 0x40, Int32),
};

// "boxcars/" + i + "/" + leaf, i = 0 to 1
constexpr DirectRow boxcarsRows[] = {
    leaf("enable", 0x4200, Int32),
    leaf("periods", 0x4204, Int32),
    leaf("windowstart", 0x4208, Float32),
    leaf("insel", 0x4218, Int32),
    leaf("oscsel", 0x421C, Int32),
    leaf("limitrate", 0x422C, Float32),
    leaf("baseline/enable", 0x4230, Int32),
    leaf("baseline/windowstart", 0x4234, Float32),
    leaf("windowsize", 0x423C, Float32),
};

// "demods/" + i + "/" + leaf, i = 0 to 7
constexpr DirectRow demodsRows[] = {
    leaf("adcselect", 0x1500, Int32),
    leaf("order", 0x1504, Int32),
    leaf("rate", 0x150C, Float32),
    fastLeaf("oscselect", 0x1510, Int32, 0x30000040, 0x4),
    leaf("harmonic", 0x1514, Int32),
    fastLeaf("phaseshift", 0x1518, Int32, 0x3000008C, 0x40),
    leaf("sinc", 0x151C, Int32),
    leaf("bypass", 0x1520, Int32),
    leaf("timeconstant", 0x1524, Float32),
    leaf("enable", 0x1528, Int32),
};

// "inputpwas/" + i + "/" + leaf, i = 0 to 1
constexpr DirectRow inputpwasRows[] = {
    leaf("enable", 0x4400, Int32),
    leaf("single", 0x4404, Int32),
    leaf("oscselect", 0x4408, Int32),
    leaf("insel", 0x440C, Int32),
    leaf("mode", 0x4410, Int32),
    leaf("harmonic", 0x4414, Int32),
    leaf("shift", 0x4418, Float32),
    leaf("termination", 0x441C, Int32),
    leaf("samplecount", 0x4420, Int64),
    leaf("holdoff", 0x4428, Float32),
};

// "mods/" + i + "/" + leaf, i = 0 to 1
constexpr DirectRow modsRows[] = {
    leaf("enable", 0x2200, Int32),
    leaf("output", 0x2204, Int32),
    leaf("mode", 0x2208, Int32),
    inner("sidebands/", 2, "/mode", 0x220C, 0x4, Int32),
    leaf("freqdevenable", 0x2214, Int32),
    leaf("freqdev", 0x2218, Float32),
    leaf("index", 0x221C, Float32),
    leaf("sampleenable", 0x2220, Int32),
    leaf("operation", 0x2224, Int32),
    leaf("rate", 0x2228, Float32),
    leaf("trigger", 0x222C, Int32),
    leaf("carrier/inputselect", 0x2230, Int32),
    inner("sidebands/", 2, "/inputselect", 0x2234, 0x4, Int32),
    leaf("carrier/order", 0x223C, Int32),
    inner("sidebands/", 2, "/order", 0x2240, 0x4, Int32),
    leaf("carrier/timeconstant", 0x2248, Float32),
    inner("sidebands/", 2, "/timeconstant", 0x224C, 0x4, Float32),
    leaf("carrier/oscselect", 0x2254, Int32),
    inner("sidebands/", 2, "/oscselect", 0x2258, 0x4, Int32),
    leaf("carrier/harmonic", 0x2260, Int32),
    inner("sidebands/", 2, "/harmonic", 0x2264, 0x4, Int32),
    leaf("carrier/phaseshift", 0x226C, Float32),
    inner("sidebands/", 2, "/phaseshift", 0x2270, 0x4, Float32),
    leaf("carrier_enable", 0x2278, Int32),
    inner("sidebands/", 2, "/enable", 0x227C, 0x4, Int32),
    leaf("carrier_gain", 0x2284, Float32),
    leaf("sideband0_gain", 0x2288, Float32),
    leaf("sideband1_gain", 0x228C, Float32),
};

// "oscs/" + i + "/" + leaf, i = 0 to 7
constexpr DirectRow oscsRows[] = {
    fastLeaf("freq", 0x1400, Frequency, 0, 0x8),
};

// "outputpwas/" + i + "/" + leaf, i = 0 to 1
constexpr DirectRow outputpwasRows[] = {
    leaf("enable", 0x4300, Int32),
    leaf("single", 0x4304, Int32),
    leaf("oscselect", 0x4308, Int32),
    leaf("insel", 0x430C, Int32),
    leaf("mode", 0x4310, Int32),
    leaf("harmonic", 0x4314, Int32),
    leaf("shift", 0x4318, Float32),
    leaf("termination", 0x431C, Int32),
    leaf("samplecount", 0x4320, Int64),
    leaf("holdoff", 0x4328, Float32),
    leaf("progress", 0x432C, Float32),
    leaf("status", 0x4330, Int32),
};

// "pids/" + i + "/" + leaf, i = 0 to 3
constexpr DirectRow pidsRows[] = {
    leaf("enable", 0x4800, Int32),
    leaf("demod/adcselect", 0x4804, Int32),
    leaf("demod/order", 0x4808, Int32),
    leaf("demod/timeconstant", 0x480C, Float32),
    leaf("setpoint", 0x4810, Float32),
    leaf("dlimittimeconstant", 0x4814, Float32),
    leaf("limitupper", 0x4818, Float32),
    leaf("limitlower", 0x481C, Float32),
    leaf("p", 0x4820, Float32),
    leaf("i", 0x4824, Float32),
    leaf("d", 0x4828, Float32),
    leaf("demod/harmonic", 0x482C, Int32),
    leaf("outputchannel", 0x4834, Int32),
    leaf("output", 0x4838, Int32),
    leaf("phaseunwrap", 0x4848, Int32),
    leaf("stream/rate", 0x485C, Float32),
    leaf("rate", 0x4864, Float32),
    leaf("mode", 0x4868, Int32),
    leaf("inputsource", 0x486C, Int32),
    leaf("inputchannel", 0x4870, Int32),
    leaf("center", 0x4874, Float64),
    leaf("pll/automode", 0x4894, Int32),
};

// "scopes/0/" + leaf: one instance
constexpr DirectRow scopesRows[] = {
    leaf("enable", 0x1A00, Int32),
    leaf("time", 0x1A04, Int32),
    leaf("trigenable", 0x1A08, Int32),
    leaf("trigrising", 0x1A0C, Int32),
    leaf("trigfalling", 0x1A10, Int32),
    leaf("triglevel", 0x1A14, Float32),
    leaf("length", 0x1A18, Int32),
    leaf("trigholdoff", 0x1A1C, Float32),
    leaf("trigchannel", 0x1A24, Int32),
    inner("channels/", 2, "/inputselect", 0x1A28, 0x8, Int32),
    inner("channels/", 2, "/bwlimit", 0x1A2C, 0x8, Int32),
    leaf("segments/count", 0x1A38, Int32),
    leaf("channel", 0x1A3C, Int32),
    leaf("single", 0x1A40, Int32),
    leaf("trighysteresis/absolute", 0x1A50, Float32),
    leaf("cont", 0x1A54, Int32),
    leaf("trighysteresis/relative", 0x1A5C, Float32),
    leaf("trighysteresis/mode", 0x1A60, Int32),
    leaf("trigforce", 0x1A64, Int32),
    leaf("segments/counts/enable", 0x1A6C, Int32),
    leaf("trigstate", 0x1A78, Int32),
    leaf("triggate/enable", 0x1A80, Int32),
    leaf("triggate/inputselect", 0x1A84, Int32),
    leaf("trigreference", 0x1A88, Float32),
    leaf("trigdelay", 0x1A8C, Float32),
    leaf("trigholdofftriggerenable", 0x1A90, Int32),
    leaf("trigholdofftrigger", 0x1A94, Int32),
    inner("channels/", 2, "/limitlower", 0x1AA0, 0xC, Float32),
    inner("channels/", 2, "/limitupper", 0x1AA4, 0xC, Float32),
    inner("stream/enables/", 2, "", 0xEC00, 0x4, Int32),
    leaf("stream/rate", 0xEC08, Int32),
};

// "sigins/" + i + "/" + leaf, i = 0 to 1
constexpr DirectRow siginsRows[] = {
    leaf("ac", 0x1D04, Int32),
    leaf("imp50", 0x1D08, Int32),
    leaf("bw", 0x1D20, Int32),
    leaf("on", 0x1D24, Int32),
    leaf("range", 0x1D28, Int32),
    leaf("diff", 0x1D3C, Int32),
    leaf("autorange", 0x1D40, Int32),
    leaf("scaling", 0x1D44, Float32),
};

// "sigouts/" + i + "/" + leaf, i = 0 to 1
constexpr DirectRow sigoutsRows[] = {
    leaf("on", 0x1E00, Int32),
    leaf("range", 0x1E04, Float32),
    leaf("imp50", 0x1E14, Int32),
    leaf("autorange", 0x1E20, Int32),
    leaf("offset", 0x1E30, Float32),
    inner("enables/", 8, "", 0x2000, 0x8, Int32),
    inner("amplitudes/", 8, "", 0x2004, 0x8, Float32),
};

// "triggers/in/" + i + "/" + leaf, i = 0 to 3
constexpr DirectRow triggersInRows[] = {
    leaf("imp50", 0xD900, Int32),
    leaf("level", 0xD904, Int32),
    leaf("dcc_fedge", 0xD910, Int32),
};

// "triggers/out/" + i + "/" + leaf, i = 0 to 3
constexpr DirectRow triggersOutRows[] = {
    leaf("srcsel", 0xDA00, Int32),
    leaf("dir", 0xDA04, Int32),
    leaf("static_value", 0xDA08, Int32),
    leaf("hold", 0xDA10, Int32),
    leaf("delay", 0xDA14, Float32),
};

// Each entry holds the key prefix, the number of units, the address distance between units and the
// rows of one unit. Row addresses are those of unit 0, so unit i lies at row address + i * stride:
// "demods/3/rate" is 0x150C + 3 * 0x80 = 0x168C. A stride has to cover everything its rows repeat
// inside a unit. For "sigouts/" it fits exactly: amplitudes/7 of unit 0 is at 0x203C and enables/0
// of unit 1 follows at 0x2040. A stride of 0 is fine for a single unit, as it is only multiplied
// by 0.
constexpr DirectGroup groups[] = {
    {"aucarts/", 2, 0x40, aucartsRows},
    {"aupolars/", 2, 0x40, aupolarsRows},
    {"auxouts/", 4, 0x40, auxoutsRows},
    {"awgs/", 1, 0x0, awgsRows},
    {"boxcars/", 2, 0x80, boxcarsRows},
    {"demods/", 8, 0x80, demodsRows},
    {"inputpwas/", 2, 0x80, inputpwasRows},
    {"mods/", 2, 0x100, modsRows},
    {"oscs/", 8, 0x8, oscsRows},
    {"outputpwas/", 2, 0x80, outputpwasRows},
    {"pids/", 4, 0x100, pidsRows},
    {"scopes/", 1, 0x0, scopesRows},
    {"sigins/", 2, 0x80, siginsRows},
    {"sigouts/", 2, 0x40, sigoutsRows},
    {"triggers/in/", 4, 0x20, triggersInRows},
    {"triggers/out/", 4, 0x20, triggersOutRows},
};

}  // namespace

// Gives other builders access to the table, which is local to this source file. The span points at
// a constant array with static lifetime, so it can be kept and nothing is copied. The morvent
// builder walks the same groups and picks units by comparing their prefixes with its own list. A
// changed register or row in a unit it shares therefore changes both maps, and a renamed prefix
// that no longer matches that list drops the unit from the morvent map without an error.
std::span<const DirectGroup> dravonaGroups() { return groups; }

}  // namespace nodemap

// Each call expands the whole table again and hands the caller sole ownership of the result, so a
// caller with many lookups should keep the map. All records made here are DirectAddrNodeMapData,
// which means that items are compared and hashed by register address and that their JSON carries
// "directAddress". NodeMapDispatchedTypes does not list dravona: a dispatcher over that list would
// fall back to its last type, lumeta, so this builder has to be called directly to get these
// nodes.
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::dravona>::get() {
  // The container is sorted by key text, so the order of groups and rows in the tables has no
  // effect on the result. Anyone iterating the finished map sees "aucarts/0/enable" before
  // "aucarts/0/mode", although the table lists mode first, and "awgs/0/userregs/10" before
  // "awgs/0/userregs/2", because digits are compared as characters and not as numbers.
  NodeMap::Entries entries;
  // Each group expands to units times rows, with an inner row counting once per inner instance:
  // "aucarts/" has 3 plain rows and 4 inner rows of 2, so 11 entries per unit and 22 in all. Both
  // strides add up in the address, as in "mods/1/sidebands/1/order" at 0x2240 + 0x100 + 0x4 =
  // 0x2344. Fast addresses advance by their own stride, so "demods/3/oscselect" has 0x30000040 + 3
  // * 0x4 = 0x3000004C. Keys of different groups cannot clash as long as the prefixes stay
  // distinct.
  for (const nodemap::DirectGroup& group : nodemap::dravonaGroups())
    nodemap::insertGroup(entries, group);
  // This register stands alone, with no repeating unit, so it is added by hand instead of through
  // a group. Because it is not in the table, builders that walk dravonaGroups do not receive it.
  // The leading "_/" is part of the key, and lookup is exact, so a caller has to pass it too. The
  // pontra map has the same key but resolves it to the symbolic register "DIOOUTPUT" with index 0.
  nodemap::insertDirect(entries, "_/dios/0/output", 0x1C0C, NodeMapType::Int32);
  // Moving hands over the tree of entries as it is; passing it by copy would clone every record,
  // since copies of NodeMapItem are deep. All insertions have to happen before this line: the
  // local container is given up here, and NodeMap itself offers no member that adds an entry.
  return std::make_unique<NodeMap>(std::move(entries));
}

}  // namespace kavr
