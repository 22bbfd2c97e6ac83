// The pontra node map: symbolic registers with their indices, the fast addresses of the
// oscillators and sines, and paths that must not resolve.
#include <gtest/gtest.h>

#include "device/NodeMap.hpp"
#include "device/NodeMapExpect.hpp"

namespace kavr {
namespace {

using enum NodeMapType;
using test::VirtCase;

// Checks the pontra map, whose entries name a register and give a list of indices instead of an
// address. The table pins single entries, a second test the totals, and a third the paths just
// outside the valid ranges. The indices are the numbers of the path in order, so carrier 3 of
// output 1 of awg 3 gives {3, 1, 3}, and oscs/phasereset, which has no number, gives an empty
// list. Oscillator fast addresses go up by 8 (9 gives 0x48), while several sines share one: 0 and
// 4 both expect 0x9C, 5 and 7 both 0xA8.
const VirtCase pontraCases[] = {
    {"_/dios/0/output", "DIOOUTPUT", {0}, Int32},
    {"awgs/0/outputs/0/gains/0", "AWGOUTGAIN", {0, 0, 0}, Float32},
    {"awgs/2/outputs/0/gains/1", "AWGOUTGAIN", {2, 0, 1}, Float32},
    {"awgs/3/outputs/1/gains/1", "AWGOUTGAIN", {3, 1, 1}, Float32},
    {"awgs/0/outputs/0/modulation/carriers/0/harmonic", "AWGMODHARM", {0, 0, 0}, Int32},
    {"awgs/3/outputs/1/modulation/carriers/3/harmonic", "AWGMODHARM", {3, 1, 3}, Int32},
    {"awgs/0/outputs/0/modulation/carriers/0/oscselect", "AWGMODOSCSEL", {0, 0, 0}, Int32},
    {"awgs/1/outputs/1/modulation/carriers/2/oscselect", "AWGMODOSCSEL", {1, 1, 2}, Int32},
    {"awgs/3/outputs/1/modulation/carriers/3/oscselect", "AWGMODOSCSEL", {3, 1, 3}, Int32},
    {"awgs/0/outputs/0/modulation/carriers/0/phaseshift", "AWGMODPHASE", {0, 0, 0}, Float32},
    {"awgs/2/outputs/1/modulation/carriers/1/phaseshift", "AWGMODPHASE", {2, 1, 1}, Float32},
    {"awgs/3/outputs/1/modulation/carriers/3/phaseshift", "AWGMODPHASE", {3, 1, 3}, Float32},
    {"oscs/0/freq", "OSCFREQ", {0}, Frequency, 0},
    {"oscs/9/freq", "OSCFREQ", {9}, Frequency, 0x48},
    {"oscs/15/freq", "OSCFREQ", {15}, Frequency, 0x78},
    {"oscs/phasereset", "OSCPHASERST", {}, Int32, 0x88},
    {"sines/0/amplitudes/0", "SINEAMPL", {0, 0}, Float32},
    {"sines/4/amplitudes/1", "SINEAMPL", {4, 1}, Float32},
    {"sines/7/amplitudes/1", "SINEAMPL", {7, 1}, Float32},
    {"sines/0/enables/0", "SINEENABLE", {0, 0}, Int32},
    {"sines/3/enables/0", "SINEENABLE", {3, 0}, Int32},
    {"sines/7/enables/1", "SINEENABLE", {7, 1}, Int32},
    {"sines/0/oscselect", "SINEOSCSEL", {0}, Int32, 0x9C},
    {"sines/4/oscselect", "SINEOSCSEL", {4}, Int32, 0x9C},
    {"sines/5/oscselect", "SINEOSCSEL", {5}, Int32, 0xA8},
    {"sines/7/oscselect", "SINEOSCSEL", {7}, Int32, 0xA8},
    {"sines/0/phaseshift", "SINEPHASE", {0}, Phase, 0xA0},
    {"sines/2/phaseshift", "SINEPHASE", {2}, Phase, 0xA0},
    {"sines/7/phaseshift", "SINEPHASE", {7}, Phase, 0xAC},
    {"sines/0/harmonic", "SINEHARM", {0}, Int32, 0xA4},
    {"sines/3/harmonic", "SINEHARM", {3}, Int32, 0xB0},
    {"sines/7/harmonic", "SINEHARM", {7}, Int32, 0xB0},
};

TEST(NodeMapPontra, Entries) {
  const auto map = GetNodeMap<AwgDeviceType::pontra>::get();
  // A failed ASSERT inside expectEntry leaves only that helper, so the rows after a bad one are
  // still checked.
  for (const auto& c : pontraCases) test::expectEntry(*map, c);
}

TEST(NodeMapPontra, MakeUp) {
  const auto map = GetNodeMap<AwgDeviceType::pontra>::get();
  EXPECT_EQ(map->entries().size(), 186u);
  test::MapMakeUp expected;
  // Slots follow the order of NodeMapType. The 16 frequencies are the oscillators and the 8 phases
  // the sines; the phase shifts of the carriers are Float32 and count among the 64.
  expected.byType = {98, 0, 64, 0, 16, 8};
  // 41 is 16 oscillators, the one phase reset, and three entries (oscselect, phaseshift, harmonic)
  // for each of 8 sines.
  expected.withFast = 41;
  expected.virt = 186;
  EXPECT_EQ(test::makeUpOf(*map), expected);
}

TEST(NodeMapPontra, PathsThatDoNotResolve) {
  const auto map = GetNodeMap<AwgDeviceType::pontra>::get();
  // Most of these miss a real path by one step: a number one past the last, a leading zero, a
  // capital letter, a part too many or too few. Lookup compares the text as it stands, so 01 is
  // not taken for 1.
  test::expectAbsent(*map, {
                               "oscs/16/freq",
                               "oscs/01/freq",
                               "oscs/phaseReset",
                               "oscs/phasereset/0",
                               "sines/8/phaseshift",
                               "sines/0/amplitudes/2",
                               "sines/0/enables",
                               "awgs/4/outputs/0/gains/0",
                               "awgs/0/outputs/2/gains/0",
                               "awgs/0/outputs/0/gains/2",
                               "awgs/0/outputs/0/modulation/carriers/4/harmonic",
                               "_/dios/1/output",
                               "awg/gain",
                               "sgchannels/0/oscs/0/freq",
                               "demods/0/phaseshift",
                           });
}

}  // namespace
}  // namespace kavr
