// Settings of one play and their packing into the play configuration word that cwvf loads.
// Every play node carries one; the prefetch pass tracks the one in force along the program.
#pragma once

#include <cstdint>

#include <boost/json/fwd.hpp>

#include "ir/PlayConfigLayout.hpp"

namespace kavr {

struct PlayConfig : PlayConfigLayout {
  // All ones marks a record that no play has filled yet.
  std::uint32_t channelMask = 0xFFFFFFFFu;
  // Negative: the default rate applies.
  std::int32_t rate = 0;
  std::uint32_t suppress = 0;
  // Two bits per channel, channel c in bits 2c and 2c+1.
  std::uint32_t markerBits = 0;
  std::uint32_t trigger = 0;
  std::uint32_t precompFlags = 0;
  // The flags last, together: a schedule node holds three of these records.
  bool is4Channel = false;
  // Selects the immediate play instruction; never part of the word.
  bool now = false;
  bool hold = false;
  // No waveform for this device: a play of a given length without samples.
  bool dummy = false;

  // The word for this play; `defaultRate` stands in when the play's own rate is negative.
  constexpr std::int32_t encodeCwvf(std::int32_t defaultRate) const {
    const std::int32_t r = rate >= 0 ? rate : defaultRate;
    const std::uint32_t rateValue = r > 0 ? static_cast<std::uint32_t>(r) : 0u;
    const std::uint32_t word =
        channelsField.place(hold || dummy ? 1u : channelMask) | rateField.place(rateValue) |
        suppressField.place(hold ? holdSuppressExceptSigouts : suppress) |
        fourChannelField.place(is4Channel ? channelMask : 0u) | defaultRateField.place(r < 0 ? 1u : 0u) |
        dummyField.place(dummy || hold ? 1u : 0u) | markerBitsField.place(markerBits) |
        triggerField.place(trigger) | precompFlagField.place(precompFlags);
    return static_cast<std::int32_t>(word);
  }

  // JSON object of the ten settings; reading requires every key.
  boost::json::value toJson() const;
  static PlayConfig fromJson(boost::json::value const& value);
};

static_assert(sizeof(PlayConfig) <= 28, "a record costs what it holds: its flags pack behind the words");

}  // namespace kavr
