// The argument grammar the play family shares: which argument names the waveform of which
// channel of which grouped device, and the optional rate after them. Channels are numbered from
// 1 across the whole group; channel c belongs to device (c - 1) / channelsPerDevice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "ir/EvalResults.hpp"

namespace kavr {

class WavetableFront;
class WaveformFront;
struct AWGCompilerConfig;

class PlayArgs {
public:
  using Arguments = std::vector<EvalResultValue>;
  using Iterator = Arguments::const_iterator;
  using WarningCallback = std::function<void(const std::string&)>;

  // The value written for some channels of one device. A filler (const -1, no register) holds
  // a channel taken by the second or a further channel of a multi-channel waveform.
  // A play names one or two channels of a device: they are held inline, not on the heap.
  using ChannelList = boost::container::small_vector<std::uint32_t, 2>;
  struct WaveAssignment {
    EvalResultValue value;
    ChannelList channels;  // of that device, from 1
    // The record the parse found for the name, handed on so that no later step looks it up
    // again; none for fillers, empty names and stand-ins.
    std::shared_ptr<WaveformFront> waveform = nullptr;
  };
  // A play writes one or two waveforms per device and most groups hold one device: both lists
  // stay inline.
  using AssignmentList = boost::container::small_vector<WaveAssignment, 2>;
  using Records = boost::container::small_vector<std::shared_ptr<WaveformFront>, 2>;

  // The wavetable and the callback are the calling registry's, which outlives the parse: held by
  // reference, as copying them cost a count and a callback per play. A callback passed as a
  // temporary is kept here instead. The name is the built-in's own literal: no text per call.
  PlayArgs(const AWGCompilerConfig& config, const std::shared_ptr<WavetableFront>& wavetable,
           const WarningCallback& warning, const char* functionName, bool auxiliary);
  PlayArgs(const AWGCompilerConfig& config, const std::shared_ptr<WavetableFront>& wavetable,
           WarningCallback&& warning, const char* functionName, bool auxiliary);
  PlayArgs(const AWGCompilerConfig&, std::shared_ptr<WavetableFront>&&, const WarningCallback&, const char*,
           bool) = delete;
  PlayArgs(const AWGCompilerConfig&, std::shared_ptr<WavetableFront>&&, WarningCallback&&, const char*,
           bool) = delete;
  PlayArgs(const PlayArgs&) = delete;
  PlayArgs& operator=(const PlayArgs&) = delete;

  // Reads the channel and waveform arguments, loading every waveform they name; returns the
  // position just after them.
  std::size_t parse(const Arguments& args);
  // The longest waveform written for any channel of any device, in samples per channel.
  std::int32_t getMaxSampleLength() const;

  static bool isFiller(const WaveAssignment& a) { return a.value.type == VarType::eCONST; }

  // A device's values are the one or two waveforms of a play: inline, not on the heap.
  using Values = boost::container::small_vector<EvalResultValue, 2>;
  // The waveform values of one device's assignments (fillers left out) and the suppress bits its
  // written channels clear: group k of 7 bits belongs to the k-th assignment. The second-channel
  // flag marks an empty name written for channel 1.
  struct DeviceChannels {
    Values values;
    Records records;  // parallel to `values`
    unsigned int suppress = 0x3fff;
    bool secondChannel = false;
  };
  static DeviceChannels collectChannels(const AssignmentList& list, bool clearSuppress);

private:
  WarningCallback ownWarning;  // empty unless the callback came as a temporary

public:
  const std::shared_ptr<WavetableFront>& wavetable;
  const WarningCallback& warning;
  const char* functionName;
  std::uint16_t channelsPerDevice;
  std::int16_t totalChannels;
  boost::container::small_vector<AssignmentList, 1> assignments;  // one list per grouped device
  bool hasArgSubType = false;

private:
  std::int32_t parseImplicitChannels(const Arguments& args, std::size_t end);
  std::int32_t parseExplicitChannels(const Arguments& args, std::size_t end);
  // The assignment made, or null for a channel out of range.
  WaveAssignment* addChannelWave(std::int32_t channel, const EvalResultValue& value);
  std::shared_ptr<WaveformFront> secureLoadWaveform(const std::string& name, std::size_t argumentIndex);
};

// A const or cvar rate; auxiliary plays count their rates two steps lower.
std::int32_t getPlayRate(const EvalResultValue& value, const char* name, bool auxiliary);
// The one rate argument from `position` on, or the default (-1, or 5 for auxiliary plays).
std::int32_t parseOptionalRate(PlayArgs::Iterator begin, PlayArgs::Iterator end, std::size_t position,
                               const char* name, bool auxiliary);

}  // namespace kavr
