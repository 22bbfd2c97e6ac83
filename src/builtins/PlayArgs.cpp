// Parses the channel and waveform arguments of a play call into per-device assignments and loads
// every waveform they name; the implicit form fills channels from 1, the explicit form names
// channel numbers before each waveform.
#include "builtins/PlayArgs.hpp"

#include <algorithm>
#include <utility>

#include "builtins/CustomFunctions.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

namespace {

// Turns a play call's arguments into one assignment list per grouped device. parse() must run
// first: it finds where the waveform arguments end, picks the implicit or explicit form from the
// first argument, and returns the position where an optional rate would start, which suits
// parseOptionalRate. Both forms append to the shared assignments without clearing them, so one
// object serves one call. getMaxSampleLength and collectChannels then read those lists.
bool isPlaceholder(const EvalResultValue& v) { return v.subType == VarSubType::eARG; }
bool isWaveOrString(const EvalResultValue& v) { return v.type == VarType::eWAVE || v.type == VarType::eSTRING; }
bool isNumber(const EvalResultValue& v) {
  return v.type == VarType::eVAR || v.type == VarType::eCONST || v.type == VarType::eCVAR;
}

// Whether a value reads as the empty text, without copying the text it holds.
bool isEmptyText(const Value& v) {
  if (const std::string* text = v.text()) return text->empty();
  return v.toString().empty();
}

// The text a value reads as: the one it holds, else `scratch` filled from its conversion. Wave
// names are held texts, so a play copies none of them.
const std::string& textOf(const Value& v, std::string& scratch) {
  // The result refers into `v` or `scratch`, so both must outlive its use.
  if (const std::string* held = v.text()) return *held;
  scratch = v.toString();
  return scratch;
}

// isFiller recognises this by its const type alone. That works because neither form stores a const
// argument as an assignment's value.
EvalResultValue filler() { return EvalResultValue{VarType::eCONST, VarSubType::eNONE, Value(-1), AsmRegister(-1)}; }

}  // namespace

// `ownWarning` is passed on as an lvalue, which selects the const-reference overload and binds
// `warning` to this object's own member.
PlayArgs::PlayArgs(const AWGCompilerConfig& config, const std::shared_ptr<WavetableFront>& wavetable,
                   WarningCallback&& warning, const char* functionName, bool auxiliary)
    : PlayArgs(config, wavetable, ownWarning, functionName, auxiliary) {
  // The member is constructed empty by the delegated constructor, so the callback can move in only
  // after that has finished.
  ownWarning = std::move(warning);
}

// `totalChannels` is computed from the member `channelsPerDevice`, so that member must stay
// declared before it. Clamping the device count at 0 keeps a negative one from becoming a huge
// list size.
PlayArgs::PlayArgs(const AWGCompilerConfig& config, const std::shared_ptr<WavetableFront>& wavetable,
                   const WarningCallback& warning, const char* functionName, bool auxiliary)
    : wavetable(wavetable),
      warning(warning),
      functionName(functionName),
      channelsPerDevice(static_cast<std::uint16_t>(config.channelsPerDevice[auxiliary ? 1 : 0])),
      totalChannels(static_cast<std::int16_t>(config.deviceCount * channelsPerDevice)),
      assignments(static_cast<std::size_t>(std::max(config.deviceCount, 0))) {}

std::size_t PlayArgs::parse(const Arguments& args) {
  if (args.empty())
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsWaveName, functionName));
  std::size_t end = args.size();
  const auto lastWave = std::find_if(args.rbegin(), args.rend(), isWaveOrString);
  // The distance from a reverse iterator to rend is the forward index plus one. For (1, "a", 2)
  // the last waveform is at index 1, so `end` is 2 and the final 2 is left over as a rate. With no
  // waveform at all, `end` stays at the full size.
  if (lastWave != args.rend()) end = static_cast<std::size_t>(args.rend() - lastWave);
  hasArgSubType = std::any_of(args.begin(), args.end(), isPlaceholder);

  // The implicit form returns the channels it filled, the explicit form the number of assignments
  // it made, one per waveform and device written.
  const std::int32_t count =
      isWaveOrString(args.front()) ? parseImplicitChannels(args, end) : parseExplicitChannels(args, end);
  if (count > totalChannels)
    throw CustomFunctionsValueException(
        ErrorMessages::format(ErrorMessageT::tooManyChannels, functionName, totalChannels, count), 0);
  return end;
}

// `next` is the channel to fill, counted from 0. With two devices of two channels, a two-channel
// "a" followed by a one-channel "b" puts "a" on channel 0, a filler on 1 and "b" on 2, which is
// channel 1 of the second device; the result is 3.
std::int32_t PlayArgs::parseImplicitChannels(const Arguments& args, std::size_t end) {
  std::int32_t next = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const EvalResultValue& arg = args[i];
    if (isNumber(arg))
      throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::mixedChannelNumbering, functionName), i);
    WaveAssignment* written = addChannelWave(next, arg);
    if (!written)
      throw CustomFunctionsValueException(
          ErrorMessages::format(ErrorMessageT::invalidPlayChannel, next + 1, totalChannels), i);
    std::string scratch;
    const std::string& text = isPlaceholder(arg) ? scratch : textOf(arg.value, scratch);
    if (text.empty()) {
      ++next;
      continue;
    }
    // Store the record before adding fillers: they may grow the same list and leave `written`
    // dangling.
    written->waveform = secureLoadWaveform(text, i);
    const std::int32_t width = std::max<std::int32_t>(written->waveform->signal.channels, 1);
    for (std::int32_t c = 1; c < width; ++c) {
      if (!addChannelWave(next + c, filler()))
        throw CustomFunctionsValueException(
            ErrorMessages::format(ErrorMessageT::invalidPlayChannel, next + c + 1, totalChannels), i);
    }
    next += width;
  }
  return next;
}

std::int32_t PlayArgs::parseExplicitChannels(const Arguments& args, std::size_t end) {
  std::int32_t count = 0;
  // One list per device, collecting the channel numbers seen since the last waveform.
  boost::container::small_vector<ChannelList, 1> channels(assignments.size());
  std::size_t i = 0;
  while (i < end) {
    if (!isNumber(args[i]))
      throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::mixedChannelNumbering, functionName), i);
    for (; i < end && args[i].type == VarType::eCONST; ++i) {
      const EvalResultValue& arg = args[i];
      if (!isPlaceholder(arg)) {
        const int c = arg.value.toInt();
        if (c < 1 || c > totalChannels)
          throw CustomFunctionsValueException(
              ErrorMessages::format(ErrorMessageT::invalidPlayChannel, c, totalChannels), i);
        // With two channels per device, c = 3 gives index 1 and device channel 1.
        auto& list = channels[static_cast<std::size_t>((c - 1) / channelsPerDevice)];
        const auto deviceChannel = static_cast<std::uint32_t>((c - 1) % channelsPerDevice + 1);
        if (std::find(list.begin(), list.end(), deviceChannel) != list.end())
          throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::channelRedefined, c), i);
        list.push_back(deviceChannel);
      }
      // Reached when the arguments hold no waveform or string, since `end` otherwise lies just
      // after one. It also guarantees that args[i] exists after the loop.
      if (i + 1 == end)
        throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::noWaveformInFunction, functionName), 0);
    }
    const EvalResultValue& wave = args[i];
    std::shared_ptr<WaveformFront> waveform;
    if (!isPlaceholder(wave)) {
      std::string scratch;
      const std::string& text = textOf(wave.value, scratch);
      if (!text.empty()) {
        waveform = secureLoadWaveform(text, i);
        // Here the channels are spelled out by number, so a waveform may not bring further ones of
        // its own.
        if (waveform->signal.channels > 1)
          throw CustomFunctionsValueException(
              ErrorMessages::format(ErrorMessageT::waveChannelMismatch, text, 1, waveform->signal.channels), i);
      }
    }
    for (std::size_t d = 0; d < channels.size(); ++d) {
      if (channels[d].empty()) continue;
      assignments[d].push_back(WaveAssignment{wave, std::move(channels[d]), waveform});
      // A moved-from list has unspecified contents; the next waveform must start with an empty
      // one.
      channels[d].clear();
      ++count;
    }
    ++i;
  }
  return count;
}

PlayArgs::WaveAssignment* PlayArgs::addChannelWave(std::int32_t channel, const EvalResultValue& value) {
  // `channel` counts from 0 here. This check also keeps the device index below within
  // `assignments`.
  if (channel < 0 || channel >= totalChannels) return nullptr;
  // Made in place from the value: a whole assignment made first would be moved in and destroyed
  // per channel, and a default one would have its value assigned over. The list constructs from
  // a converter, whose result initialises the element directly: compilers without parenthesised
  // aggregate initialisation cannot make one from the value itself.
  struct FromValue {
    const EvalResultValue& value;
    operator WaveAssignment() const { return WaveAssignment{value, {}, nullptr}; }
  };
  WaveAssignment& made =
      assignments[static_cast<std::size_t>(channel / channelsPerDevice)].emplace_back(FromValue{value});
  made.channels.push_back(static_cast<std::uint32_t>(channel % channelsPerDevice + 1));
  // The pointer holds only until the next assignment is added to the same device's list.
  return &made;
}

std::shared_ptr<WaveformFront> PlayArgs::secureLoadWaveform(const std::string& name, std::size_t argumentIndex) {
  auto waveform = wavetable->getWaveformByName(name);
  if (!waveform)
    throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::noSuchWaveform, name), argumentIndex);
  if (waveform->notUnique)
    warning(ErrorMessages::format(ErrorMessageT::waveNotUnique, name, waveform->file ? waveform->file->path : ""));
  try {
    wavetable->loadWaveform(waveform);
  } catch (const WavetableException& e) {
    // Rethrown so that the error carries the position of the argument that named the waveform.
    throw CustomFunctionsValueException(e.what(), argumentIndex);
  }
  return waveform;
}

std::int32_t PlayArgs::getMaxSampleLength() const {
  std::int32_t longest = 0;
  for (const auto& list : assignments) {
    for (const WaveAssignment& a : list) {
      if (isPlaceholder(a.value)) break;
      if (isFiller(a)) continue;
      if (isEmptyText(a.value.value)) continue;
      // Owns a record looked up here while the raw pointer below uses it.
      std::shared_ptr<WaveformFront> found;
      const WaveformFront* waveform = a.waveform.get();
      if (!waveform) {
        std::string scratch;
        const std::string& name = textOf(a.value.value, scratch);
        found = wavetable->getWaveformByName(name);
        if (!found)
          throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::waveformNotFound, name), 0);
        waveform = found.get();
      }
      if (!waveform->file && waveform->genFunc.empty())
        throw CustomFunctionsValueException(errMsg[ErrorMessageT::uninitializedWaveform], 0);
      longest = std::max(longest, static_cast<std::int32_t>(waveform->signal.length));
    }
  }
  return longest;
}

PlayArgs::DeviceChannels PlayArgs::collectChannels(const AssignmentList& list, bool clearSuppress) {
  DeviceChannels out;
  out.values.reserve(list.size());
  for (std::size_t k = 0; k < list.size(); ++k) {
    const auto& a = list[k];
    if (!isFiller(a)) {
      out.values.push_back(a.value);
      out.records.push_back(a.waveform);
    }
    // `k` counts fillers too, so the bit groups follow assignment positions, not positions in
    // `values`.
    if (!clearSuppress || k >= 2 || isEmptyText(a.value.value)) continue;
    for (const std::uint32_t c : a.channels) {
      // For k = 1 and c = 2 the bit is 1 + 7 = 8, turning 0x3fff into 0x3eff. A c of 0 would wrap
      // round to bit 6 for k = 1, hence the test of c as well as of the bit.
      const std::uint32_t bit = (c - 1) + 7 * static_cast<std::uint32_t>(k);
      if (c >= 1 && bit < 14) out.suppress &= ~(1u << bit);
    }
  }
  out.secondChannel = out.values.size() >= 2 && isEmptyText(out.values.front().value);
  return out;
}

std::int32_t getPlayRate(const EvalResultValue& value, const char* name, bool auxiliary) {
  if (value.type != VarType::eCONST && value.type != VarType::eCVAR)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::rateNotConst, name, str(value.type)));
  const std::int32_t rate = value.value.toInt();
  // An auxiliary rate written as 3 is returned as 1.
  return auxiliary ? rate - 2 : rate;
}

std::int32_t parseOptionalRate(PlayArgs::Iterator begin, PlayArgs::Iterator end, std::size_t position,
                               const char* name, bool auxiliary) {
  const auto available = static_cast<std::size_t>(end - begin);
  // The comparison keeps the unsigned subtraction from wrapping when `position` is past the end.
  const std::size_t remaining = position < available ? available - position : 0;
  // The defaults are returned as they are; the auxiliary 5 does not go through the subtraction in
  // getPlayRate.
  if (remaining == 0) return auxiliary ? 5 : -1;
  if (remaining > 1)
    throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::mixedChannelNumbering, name), position);
  return getPlayRate(*(begin + static_cast<std::ptrdiff_t>(position)), name, auxiliary);
}

}  // namespace kavr
