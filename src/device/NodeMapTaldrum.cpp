// The small node maps of taldrum, bekovist and lumeta: oscillator frequencies, phase shifts and
// (on the lock-in types) the gain, all symbolic registers. Each "#" of a key takes one index;
// the builders generate every combination of the ranges.
#include "device/NodeMap.hpp"
#include "device/NodeMapTables.hpp"

namespace kavr {

namespace {

using enum NodeMapType;
using nodemap::VirtRow;

constexpr VirtRow qaRows[] = {
    {"qachannels/#/oscs/#/freq", {4, 6}, "QAOSCFREQ", Frequency},
};

constexpr VirtRow sgRows[] = {
    {"sgchannels/#/oscs/#/freq", {8, 8}, "SGOSCFREQ", Frequency},
    {"sgchannels/#/sines/#/phaseshift", {8, 1}, "SGSINEPHASE", Phase},
};

// The gain key carries no number, its register still takes index 0.
constexpr VirtRow liRows[] = {
    {"oscs/#/freq", {8}, "LIOSCFREQ", Frequency},
    {"generators/#/phaseshift", {8}, "LIGENPHASE", Phase},
    {"awg/gain", {}, "LIAWGGAIN", Float32, 0},
};

std::unique_ptr<NodeMap> build(std::span<const VirtRow> rows) {
  NodeMap::Entries entries;
  nodemap::insertRows(entries, rows);
  return std::make_unique<NodeMap>(std::move(entries));
}

}  // namespace

std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::taldrumQa>::get() { return build(qaRows); }
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::taldrumSg>::get() { return build(sgRows); }
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::taldrumLi>::get() { return build(liRows); }
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::bekovist>::get() { return build(liRows); }
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::lumeta>::get() { return build(liRows); }

}  // namespace kavr
