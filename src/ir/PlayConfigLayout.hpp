// Bit layout of the 32-bit play configuration word, the operand of cwvf and cwvfr.
// Fixed at build time; the prefetch pass and the instruction factory pack words through it.
#pragma once

#include <cstdint>

namespace kavr {

//  31 30 29 28 27   24 23 22 21 20 19                 6 5     2 1  0
// +-----+-----+-------+--+--+-----+---------------------+-------+----+
// |precp|trig | marker|du|dr|4 ch |      suppress       | rate  | ch |
// +-----+-----+-------+--+--+-----+---------------------+-------+----+
// du: dummy play, dr: default rate (no rate known), 4 ch: four-channel channel mask.
struct PlayConfigField {
  int shift;
  int width;
  constexpr std::uint32_t mask() const { return ((std::uint32_t{1} << width) - 1u) << shift; }
  // Excess high bits of the value fall outside the field and are dropped.
  constexpr std::uint32_t place(std::uint32_t value) const { return (value << shift) & mask(); }
};

struct PlayConfigLayout {
  using Field = PlayConfigField;

  static constexpr Field channelsField{0, 2};
  static constexpr Field rateField{2, 4};
  static constexpr Field suppressField{6, 14};
  static constexpr Field fourChannelField{20, 2};
  static constexpr Field defaultRateField{22, 1};
  static constexpr Field dummyField{23, 1};
  static constexpr Field markerBitsField{24, 4};
  static constexpr Field triggerField{28, 2};
  static constexpr Field precompFlagField{30, 2};

  static constexpr std::int32_t channelsShift = channelsField.shift;
  static constexpr std::uint32_t channelsMask = channelsField.mask();
  static constexpr std::int32_t rateShift = rateField.shift;
  static constexpr std::uint32_t rateMask = rateField.mask();
  static constexpr std::int32_t suppressShift = suppressField.shift;
  static constexpr std::uint32_t suppressMask = suppressField.mask();
  static constexpr std::int32_t fourChannelShift = fourChannelField.shift;
  static constexpr std::uint32_t fourChannelMask = fourChannelField.mask();
  static constexpr std::int32_t defaultRateShift = defaultRateField.shift;
  static constexpr std::uint32_t defaultRateMask = defaultRateField.mask();
  static constexpr std::int32_t dummyShift = dummyField.shift;
  static constexpr std::uint32_t dummyMask = dummyField.mask();
  static constexpr std::int32_t markerBitsShift = markerBitsField.shift;
  static constexpr std::uint32_t markerBitsMask = markerBitsField.mask();
  static constexpr std::int32_t triggerShift = triggerField.shift;
  static constexpr std::uint32_t triggerMask = triggerField.mask();
  static constexpr std::int32_t precompFlagShift = precompFlagField.shift;
  static constexpr std::uint32_t precompFlagMask = precompFlagField.mask();

  // Suppress value of a hold play: every output but the signal outputs is silenced.
  static constexpr std::uint32_t holdSuppressExceptSigouts = 0x27c;
};

static_assert(PlayConfigLayout::suppressMask == 0xfffc0u);
static_assert(PlayConfigLayout::precompFlagMask == 0xc0000000u);
static_assert((PlayConfigLayout::channelsMask | PlayConfigLayout::rateMask | PlayConfigLayout::suppressMask |
               PlayConfigLayout::fourChannelMask | PlayConfigLayout::defaultRateMask | PlayConfigLayout::dummyMask |
               PlayConfigLayout::markerBitsMask | PlayConfigLayout::triggerMask |
               PlayConfigLayout::precompFlagMask) == 0xffffffffu,
              "the fields cover the word");

}  // namespace kavr
