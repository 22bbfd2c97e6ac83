// The pontra node map: symbolic registers only, each "#" of a key taking one index; the
// builder generates every combination of the ranges.
#include "device/NodeMap.hpp"
#include "device/NodeMapTables.hpp"

namespace kavr {

namespace {

using enum NodeMapType;
using nodemap::VirtRow;

// Even sines write through the first set of fast registers, odd sines through the second.
constexpr std::uint32_t sineFastStride = 0xC;

constexpr VirtRow rows[] = {
    {"_/dios/#/output", {1}, "DIOOUTPUT", Int32},
    {"awgs/#/outputs/#/gains/#", {4, 2, 2}, "AWGOUTGAIN", Float32},
    {"awgs/#/outputs/#/modulation/carriers/#/harmonic", {4, 2, 4}, "AWGMODHARM", Int32},
    {"awgs/#/outputs/#/modulation/carriers/#/oscselect", {4, 2, 4}, "AWGMODOSCSEL", Int32},
    {"awgs/#/outputs/#/modulation/carriers/#/phaseshift", {4, 2, 4}, "AWGMODPHASE", Float32},
    {"oscs/#/freq", {16}, "OSCFREQ", Frequency, -1, true, 0, 8},
    {"oscs/phasereset", {}, "OSCPHASERST", Int32, -1, true, 0x88, 0},
    {"sines/#/amplitudes/#", {8, 2}, "SINEAMPL", Float32},
    {"sines/#/enables/#", {8, 2}, "SINEENABLE", Int32},
    {"sines/#/oscselect", {8}, "SINEOSCSEL", Int32, -1, true, 0x9C, sineFastStride, 2},
    {"sines/#/phaseshift", {8}, "SINEPHASE", Phase, -1, true, 0xA0, sineFastStride, 2},
    {"sines/#/harmonic", {8}, "SINEHARM", Int32, -1, true, 0xA4, sineFastStride, 2},
};

}  // namespace

std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::pontra>::get() {
  NodeMap::Entries entries;
  nodemap::insertRows(entries, rows);
  return std::make_unique<NodeMap>(std::move(entries));
}

}  // namespace kavr
