// The play and prefetch core: every built-in that plays whole waveforms or stretches of them
// ends here, in one merged waveform per device and one placeholder whose schedule node the
// prefetch pass turns into loads and plays.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "asm/AsmCommands.hpp"
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"
#include "builtins/PlayArgs.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "ir/Node.hpp"
#include "support/Logging.hpp"
#include "values/Resources.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

using namespace builtin;

// Lengths near the 32-bit limit would overflow the rounding: it is done in 64 bits, and a
// length whose extension no play can name is refused.
namespace {
// Gives the next multiple strictly above length: 40 with granularity 16 gives 16 * (2 + 1) = 48,
// but 48 itself would give 64. Callers must therefore handle exact multiples first, as
// checkPlayAlignment does, and must pass a granularity above zero.
std::int32_t roundUp(std::int64_t length, std::int64_t granularity) {
  const std::int64_t m = granularity * (length / granularity + 1);
  if (m > INT32_MAX) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::valueOutOfBitRange, m, 32));
  return static_cast<std::int32_t>(m);
}
}  // namespace

// Raises a length below the device minimum to that minimum and warns instead of failing. The
// caller has to use the returned value, since the argument is passed by copy.
std::int32_t CustomFunctions::checkPlayMinLength(std::int32_t length) {
  if (length < deviceConstants.minWaveformLength) {
    warningCallback(ErrorMessages::format(ErrorMessageT::playLengthTooShort, length, deviceConstants.minWaveformLength));
    return deviceConstants.minWaveformLength;
  }
  return length;
}

// Extends a length that is not a multiple of the granularity and warns with the old and the new
// length. Callers must use the returned length.
std::int32_t CustomFunctions::checkPlayAlignment(std::int32_t length) {
  const std::int32_t granularity = deviceConstants.waveformGranularity;
  // A granularity of zero or less switches the rule off, and testing it first also keeps the
  // modulo from dividing by zero. Exact multiples must leave here because roundUp would add a
  // whole extra step to them.
  if (granularity <= 0 || length % granularity == 0) return length;
  const std::int32_t aligned = roundUp(length, granularity);
  warningCallback(ErrorMessages::format(ErrorMessageT::playLengthUnaligned, length, granularity, aligned));
  return aligned;
}

// Only warns: the waveform keeps its length, and the rounded figure serves the message alone. A
// null waveform is accepted, so callers can pass a device's empty slot.
void CustomFunctions::checkOffspecWaveLength(const std::shared_ptr<WaveformFront>& waveform, std::int32_t minimum) {
  if (!waveform) return;
  const std::int32_t length = static_cast<std::int32_t>(waveform->signal.length);
  if (length < minimum) {
    warningCallback(ErrorMessages::format(ErrorMessageT::waveformTooShort, waveform->name, length, std::to_string(minimum)));
    // A waveform that is too short gets this one warning and no second one about its alignment.
    return;
  }
  const std::int32_t granularity = deviceConstants.waveformGranularity;
  if (granularity <= 0 || length % granularity == 0) return;
  const std::uint64_t g = static_cast<std::uint32_t>(granularity);
  // Rounds up in unsigned 64 bits so that adding g - 1 cannot overflow: length 100 with g 16 gives
  // 115 / 16 * 16 = 112. The reported length is then the larger of this and the record's own
  // minLengthSamples.
  const std::uint64_t rounded = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(length)) + g - 1) / g * g;
  const std::uint64_t m = std::max<std::uint64_t>(rounded, static_cast<std::uint32_t>(waveform->minLengthSamples));
  warningCallback(ErrorMessages::format(ErrorMessageT::waveformUnaligned, waveform->name, length, granularity, m));
}

// Unlike checkOffspecWaveLength this one throws, so a digital-trigger play with too short a
// waveform emits nothing. A null waveform passes.
void CustomFunctions::checkWaveformMinLengthTrig(const std::shared_ptr<WaveformFront>& waveform) {
  if (waveform && static_cast<std::int64_t>(waveform->signal.length) < deviceConstants.minDigTriggerWaveformLength)
    throw CustomFunctionsException(
        ErrorMessages::format(ErrorMessageT::digTriggerMinLength, deviceConstants.minDigTriggerWaveformLength));
}

namespace {

// Supplies the name that play puts in its messages. A code outside these four is logged and gives
// an empty name; it does not stop the call.
const char* playName(CustomFunctions::SubFunc subFunc) {
  using S = CustomFunctions::SubFunc;
  switch (subFunc) {
    case S::Prefetch: return "prefetch";
    case S::Play: return "playWave";
    case S::PlayNow: return "playWaveNow";
    case S::PlayDigTrigger: return "playWaveDigTrigger";
    default: break;
  }
  KAVR_LOG(debug) << "Unsupported Subfunction with code " << static_cast<std::int32_t>(subFunc) << ".";
  return "";
}

// The counterpart of playName for playIndexed. The two accept different codes: PlayAux is known
// only here, Prefetch and PlayDigTrigger only there.
const char* playIndexedName(CustomFunctions::SubFunc subFunc) {
  using S = CustomFunctions::SubFunc;
  switch (subFunc) {
    case S::Play: return "playWaveIndexed";
    case S::PlayAux: return "playAuxWaveIndexed";
    case S::PlayNow: return "playWaveIndexedNow";
    default: break;
  }
  KAVR_LOG(debug) << "Unsupported Subfunction with code " << static_cast<std::int32_t>(subFunc) << ".";
  return "";
}

std::string textOf(const EvalResultValue& v) { return v.value.toString(); }

// Whether a device plays the one record its parse found by name, as it is: neither merged nor
// grown, so that name finds it still.
bool playsFoundRecord(const std::shared_ptr<WaveformFront>& played, const PlayArgs::Records& records) {
  // Compares the pointers, not the contents. A grown waveform is a different record and several
  // inputs give several records, so both cases yield false; so does an empty record list, which is
  // what an auxiliary play passes.
  return played && records.size() == 1 && played == records.front();
}

}  // namespace

// The registry's list of a play's waveforms, `count` empty ones, emptied on every way out so
// that no record stays held after the call.
class CustomFunctions::PlayedWaves {
public:
  // Binds to the registry's single list and resets it, so two of these objects must not be alive
  // at once for one registry: the second would wipe the slots of the first.
  PlayedWaves(CustomFunctions& registry, std::size_t count) : waves(registry.playedWaves) {
    waves.assign(count, nullptr);
  }
  ~PlayedWaves() { waves.clear(); }
  // A copy would clear the shared list when it is destroyed, while the original is still in use.
  PlayedWaves(const PlayedWaves&) = delete;
  PlayedWaves& operator=(const PlayedWaves&) = delete;

  std::vector<std::shared_ptr<WaveformFront>>& waves;
};

// Parses the arguments, merges one waveform per device, checks the one for this device and emits a
// single prefetch or play entry. The steps depend on each other: the rate is read where the
// waveforms end, and the length checks need the merged and grown waveform.
std::shared_ptr<EvalResults> CustomFunctions::play(const Arguments& args, std::shared_ptr<Resources>,
                                                   SubFunc subFunc) {
  const char* name = playName(subFunc);
  PlayArgs playArgs(config, wavetable, warningCallback, name, false);
  if (args.empty()) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::tooFewArgs, name, 1, 0));

  // Only a digital-trigger play drops its leading index: the others read the call's own list.
  Arguments afterIndex;
  // Points at the caller's list or at afterIndex, which is declared in the same scope and so
  // outlives each use. This saves copying the arguments for the other plays.
  const Arguments* played = &args;
  unsigned int trigger = 0;
  if (subFunc == SubFunc::PlayDigTrigger) {
    if (!isConstant(args.front()))
      throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConst, name));
    const int index = args.front().value.toInt();
    if (index != 1 && index != 2)
      throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::indexMustBe, name, "1 or 2"));
    trigger = static_cast<unsigned int>(index);
    afterIndex.assign(args.begin() + 1, args.end());
    played = &afterIndex;
  }

  // The position counts within the list behind played, so for a digital-trigger play it does not
  // include the index that was removed. The rate has to be looked up in that same list.
  const std::size_t position = playArgs.parse(*played);
  const std::int32_t rate = parseOptionalRate(played->begin(), played->end(), position, name, false);

  auto result = newResult(VarType::eVOID);
  // With hasArgSubType set, nothing is merged or emitted, but the argument and rate checks above
  // have already run.
  if (playArgs.hasArgSubType) return result;

  // One target length for all devices: if it is 128, a device whose single waveform has 64 samples
  // gets it grown to 128, so the devices' waveforms cover the same stretch.
  const std::int32_t groupLength = playArgs.getMaxSampleLength();
  const auto thisDevice = static_cast<std::size_t>(config.deviceIndex);
  const PlayedWaves playedWaves(*this, playArgs.assignments.size());
  std::vector<std::shared_ptr<WaveformFront>>& waves = playedWaves.waves;
  // These defaults hold when this device has no waveform of its own in the call. The loop replaces
  // them only from this device's list, never from another one's.
  unsigned int suppress = kAllSuppressed;
  bool secondChannel = false;
  bool ownByName = false;
  for (std::size_t d = 0; d < playArgs.assignments.size(); ++d) {
    const auto& list = playArgs.assignments[d];
    // The slot stays null for a device without waveforms. Merging an empty list would throw,
    // because mergeWaveforms insists on at least one.
    if (list.empty()) continue;
    const PlayArgs::DeviceChannels channels = PlayArgs::collectChannels(list, d == thisDevice);
    // The records go along so that names already resolved by the parse are not looked up again.
    // For another device the flag sends newly made waveforms to a separate wavetable.
    waves[d] = mergeWaveforms(channels.values, config.channelsPerDevice[0], false, name, groupLength, d != thisDevice,
                              &channels.records);
    if (d == thisDevice) {
      suppress = channels.suppress;
      secondChannel = channels.secondChannel;
      ownByName = playsFoundRecord(waves[d], channels.records);
    }
  }
  // Null when this device has no waveforms or when its index lies beyond the parsed assignments;
  // the code below handles both alike.
  const std::shared_ptr<WaveformFront> own = thisDevice < waves.size() ? waves[thisDevice] : nullptr;

  if (subFunc == SubFunc::PlayDigTrigger) checkWaveformMinLengthTrig(own);
  checkOffspecWaveLength(own, deviceConstants.minWaveformLength);

  // The entry goes straight into the fresh result's list and is completed there.
  if (subFunc == SubFunc::Prefetch) {
    // A prefetch that concerns only other devices ends here, before the check for direct cache
    // support, so it does not throw on a device without it.
    if (!own) return result;
    if (!config.directCache) throw CustomFunctionsException(errMsg[ErrorMessageT::explicitPrefetchUnsupported]);
    result->addAssembler(asmCommands->asmPrefetch(own, config.deviceIndex, static_cast<int>(R0), groupLength));
    // The node is completed in place through the entry just added. The reference has to be taken
    // after addAssembler, since back() must be that entry.
    Node& node = *result->asmList.entries.back().node;
    node.wavesPerDev.clear();
    // Keeps one element per device, with nullopt for a device without a waveform, so that a
    // position in wavesPerDev remains a device index.
    for (const auto& w : waves) node.wavesPerDev.push_back(w ? Node::WaveName(w->name) : std::nullopt);
    node.deviceIndex = config.deviceIndex;
  } else {
    // Without a direct cache, a play that has no waveform for this device emits nothing. With one,
    // the entry is still emitted, with a null own slot and all channels suppressed.
    if (!config.directCache && !own) return result;
    result->addAssembler(asmCommands->asmPlay(waves, config.deviceIndex, secondChannel, subFunc == SubFunc::PlayNow,
                                              false, rate, suppress, false, R0, groupLength, AsmRegister(-1), trigger,
                                              ownByName));
  }
  // Both branches have added an entry by now, so back() exists and its node becomes the one the
  // result hands on.
  result->node = result->asmList.entries.back().node;
  return result;
}

// Plays a stretch of a waveform given by offset and length. The length must be a compile-time
// constant; the offset may also be a variable, in which case its register goes straight into the
// play. Only this device's assignments are merged.
std::shared_ptr<EvalResults> CustomFunctions::playIndexed(const Arguments& args, std::shared_ptr<Resources>,
                                                          SubFunc subFunc) {
  const bool auxiliary = subFunc == SubFunc::PlayAux;
  const char* name = playIndexedName(subFunc);
  PlayArgs playArgs(config, wavetable, warningCallback, name, auxiliary);
  if (args.size() < 3)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::tooFewArgs, name, 3, args.size()));

  // p is the index of the first argument after the waveforms, so the offset is args[p], the length
  // args[p + 1] and an optional rate args[p + 2].
  const std::size_t p = playArgs.parse(args);
  if (args.size() < p + 2) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::offsetWithoutLength, name));
  const EvalResultValue& offset = args[p];
  const EvalResultValue& length = args[p + 1];
  const auto isNumber = [](const EvalResultValue& v) { return v.type == VarType::eVAR || isConstant(v); };
  if (!isNumber(offset) || !isNumber(length))
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::offsetWithoutLength, name));
  const std::int32_t rate = parseOptionalRate(args.begin(), args.end(), p + 2, name, auxiliary);
  const bool placeholder = std::any_of(args.begin(), args.end(), isPlaceholder);
  // A parameter's stand-in is no rate to refuse; the call checks the rate it binds.
  if (auxiliary && rate < kFastestAuxRate && !placeholder)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::rateTooHigh, name));
  if (!isConstant(length)) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::sampleCountNotConst, name));

  auto result = newResult(VarType::eVOID);
  const std::int32_t count = placeholder ? 0 : length.value.toInt();
  if (!placeholder && count == 0) {
    warningCallback(ErrorMessages::format(ErrorMessageT::zeroLength, name));
    return result;
  }
  // Leaves only after the checks on argument count, types and rate, so those mistakes are reported
  // even while a parameter is unbound.
  if (placeholder) return result;
  // A negative stretch would play the memory before the waveform.
  if (count < 0)
    throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::invalidArgValue, p + 2, name), p + 1);

  const auto& list = playArgs.assignments.at(static_cast<std::size_t>(config.deviceIndex));
  std::shared_ptr<WaveformFront> own;
  unsigned int suppress = kAllSuppressed;
  bool secondChannel = false;
  // R0 stays in use as the offset register when this device has no waveform to index into.
  AsmRegister indexOffset = R0;
  bool ownByName = false;
  if (!list.empty()) {
    // The span values only views collected or slots, so both have to live in this scope until the
    // merge and the secondChannel test are done.
    PlayArgs::DeviceChannels collected;
    Arguments slots;
    std::span<const EvalResultValue> values;
    std::int16_t channels = config.channelsPerDevice[0];
    if (!auxiliary) {
      collected = PlayArgs::collectChannels(list, true);
      values = collected.values;
      suppress = collected.suppress;
    } else {
      channels = config.channelsPerDevice[1];
      // Auxiliary channels are gathered into one value per channel, without records, so
      // mergeWaveforms resolves them by name.
      slots = auxiliarySlots(list);
      values = slots;
      suppress = kAuxSuppress;
    }
    // The target length 0 means that nothing is grown: the bounds checks below must see the length
    // the waveforms really have.
    own = mergeWaveforms(values, channels, auxiliary, name, 0, false, auxiliary ? nullptr : &collected.records);
    ownByName = playsFoundRecord(own, collected.records);
    // Set when there are at least two channel slots and the first one names no waveform.
    secondChannel = values.size() >= 2 && textOf(values.front()).empty();

    // The bounds are checked in 64 bits, so first + count cannot overflow. With 1024 samples
    // available and a count of 128, offset 896 is accepted (1024) and offset 960 refused (1088).
    const auto available = static_cast<std::int64_t>(own->signal.length);
    if (count > available)
      throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::lengthTooLongForOffset, name), p + 1);
    wavetable->loadWaveform(own);

    if (isConstant(offset)) {
      // A constant offset is checked completely here. For a variable one only the count is
      // compared with the waveform's length, as its value is not known until the program runs.
      const std::int64_t first = offset.value.toInt();
      if (first < 0)
        throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::invalidArgValue, p + 1, name), p);
      if (first > available)
        throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::offsetBeyondLength, name), p);
      if (first + count > available)
        throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::lengthTooLongForOffset, name), p + 1);
      indexOffset = freshRegister();
      // The play takes its offset from a register, so a constant is first loaded into a fresh one,
      // ahead of the play entry.
      asmCommands->addi(result->asmList, indexOffset, R0, static_cast<int>(first));
      AsmList::Asm setVar = asmCommands->asmSetVarPlaceholder(indexOffset);
      // The node is taken before the entry is moved into the list, because setVar must not be
      // relied on afterwards.
      result->node = setVar.node;
      result->addAssembler(std::move(setVar));
    } else {
      indexOffset = offset.reg;
    }
  }

  checkOffspecWaveLength(own, deviceConstants.minWaveformLength);
  if (!own && !config.directCache) return result;
  // A single slot, and accordingly device index 0 in the call below, whatever index this device
  // has in the configuration.
  const PlayedWaves played(*this, 1);
  played.waves.front() = own;
  AsmList::Asm entry = asmCommands->asmPlay(played.waves, 0, secondChannel, subFunc == SubFunc::PlayNow, false, rate,
                                            suppress, auxiliary, indexOffset, count, AsmRegister(-1), 0, ownByName);
  // Links the offset's node in front of the play's node, so that the schedule sets the register
  // before the play reads it. Without a constant offset the play's node comes first itself. Both
  // uses of entry.node must precede the move below.
  if (result->node)
    result->node->next = entry.node;
  else
    result->node = entry.node;
  result->addAssembler(std::move(entry));
  return result;
}

// Builds one value per auxiliary channel for the interleaving merge. With four channels and one
// waveform assigned to channel 2, slot 1 holds that waveform and slots 0, 2 and 3 hold zeros of
// the same length.
CustomFunctions::Arguments CustomFunctions::auxiliarySlots(const PlayArgs::AssignmentList& list) {
  // All names are checked before anything is generated, so an uninitialised waveform leaves no
  // zeros waveform behind.
  for (const auto& a : list) wavetable->checkWaveformInitialized(textOf(a.value));
  // A negative channel count is clamped to zero, as the cast to size_t would otherwise ask for a
  // huge list.
  Arguments slots(static_cast<std::size_t>(std::max<std::int16_t>(config.channelsPerDevice[1], 0)), EvalResultValue{});
  for (const auto& a : list) {
    // Channels count from 1 and slots from 0. A channel outside the range is ignored, and a later
    // assignment to the same channel replaces an earlier one.
    for (const std::uint32_t c : a.channels)
      if (c >= 1 && c <= slots.size()) slots[c - 1] = a.value;
  }
  if (!list.empty() && list.size() != slots.size()) {
    // The length comes from the first assignment alone. One zeros waveform is made and shared by
    // name among all the slots still untyped.
    const int zerosLength = wavetable->getWaveformSampleLength(textOf(list.front().value));
    const auto zeros = waveformGenerator->call("zeros", {Value(zerosLength)});
    for (auto& slot : slots) {
      if (slot.type == VarType::eNOTYPE)
        slot = EvalResultValue{VarType::eWAVE, VarSubType::eNONE, Value(zeros->name), AsmRegister(-1)};
    }
  }
  return slots;
}

// Returns one waveform for the given values. Two or more named ones are merged, or interleaved for
// auxiliary plays; a single one is used as it is, or grown if it is shorter than targetLength.
// When records is given it must run parallel to values.
std::shared_ptr<WaveformFront> CustomFunctions::mergeWaveforms(std::span<const EvalResultValue> values,
                                                               std::int16_t channels, bool interleave,
                                                               const char* name, std::int32_t targetLength,
                                                               bool otherDevice, const PlayArgs::Records* records) {
  // The values that name a waveform; their list for the generator is built only when a waveform
  // is made: a single one played as it is (nearly every play) needs none.
  boost::container::small_vector<const Value*, 4> keptValues;
  std::int32_t longest = 0;
  // The record of the first waveform: a single one is played as it is, without a second lookup.
  std::shared_ptr<WaveformFront> first;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const EvalResultValue& v = values[i];
    // A null record falls back to the lookup by name.
    std::shared_ptr<WaveformFront> record = records ? (*records)[i] : nullptr;
    if (record) {
      // A record with neither a file nor a generator function has been declared but has no
      // contents to play.
      if (!record->file && record->genFunc.empty())
        throw WavetableException(errMsg[ErrorMessageT::uninitializedWaveform]);
    } else {
      // Uses the text held by the value where there is one and converts only otherwise. The copy
      // must stay in scope as long as text refers to it.
      const std::string* held = v.value.text();
      const std::string copy = held ? std::string() : textOf(v);
      const std::string& text = held ? *held : copy;
      // An empty name marks an unused channel slot and is skipped, so two values of which one is
      // empty end up on the single-waveform path.
      if (text.empty()) continue;
      record = wavetable->getInitializedWaveform(text);
    }
    longest = std::max(longest, static_cast<std::int32_t>(record->signal.length));
    // The length has to be read before this line, since moving the record leaves it null.
    if (!first) first = std::move(record);
    // Stores pointers into the caller's values, which must therefore outlive this call.
    keptValues.push_back(&v.value);
  }
  if (keptValues.empty())
    throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::noWaveformInFunction, name), 0);
  const std::size_t kept = keptValues.size();
  // The kept values and the length to reach, as the generator's descriptor lists them.
  std::vector<Value> arguments;
  // Appends to arguments, so it may run only once per call; the branches below make sure of that.
  const auto listArguments = [&](std::int32_t length) {
    arguments.reserve(kept + 1);
    for (const Value* v : keptValues) arguments.push_back(*v);
    arguments.emplace_back(length);
  };

  std::shared_ptr<WaveformFront> merged;
  // Keeps merges for other devices in their own wavetable, apart from this device's waveforms. The
  // lookup by descriptor and arguments comes first, so a repeated play reuses the waveform and the
  // generator runs only on a miss.
  const auto fromOtherDevice = [&](const char* descriptor, Signal (WaveformGenerator::*make)(const std::vector<Value>&)) {
    // Made on the first merge for another device: most programs have none.
    if (!mergeWavetable)
      mergeWavetable = std::make_shared<WavetableFront>(deviceConstants, config.memoryOffset, config.waveCacheSize,
                                                        config.waveCacheDirectory);
    if (auto found = mergeWavetable->getWaveformByFunDescr(descriptor, arguments)) return found;
    return mergeWavetable->newWaveform(((*waveformGenerator).*make)(arguments), descriptor, arguments);
  };
  try {
    if (kept >= 2) {
      // The last argument is 0 unless the target exceeds the longest input. For inputs of 64 and
      // 128 samples, target 128 gives 0 and target 256 gives 256, so plays that need no extension
      // share one descriptor.
      listArguments(targetLength > longest ? targetLength : 0);
      // The descriptor is part of the lookup key and must match the function chosen on the next
      // line; otherwise a merged waveform could be returned for an interleaved one.
      const char* descriptor = interleave ? "playWaveI" : "playWave";
      auto make = interleave ? &WaveformGenerator::interleave : &WaveformGenerator::merge;
      if (otherDevice) {
        merged = fromOtherDevice(descriptor, make);
      } else {
        merged = waveformGenerator->getOrCreateWaveform(
            descriptor, arguments, [this, make](const std::vector<Value>& a) { return ((*waveformGenerator).*make)(a); });
      }
    } else {
      merged = std::move(first);
      if (merged && static_cast<std::int64_t>(merged->signal.length) < targetLength) {
        // Growing shares the descriptor "playWave" with merging, but its list has exactly two
        // arguments where a merge has at least three, so the keys cannot be confused.
        listArguments(targetLength);
        if (otherDevice) {
          merged = fromOtherDevice("playWave", &WaveformGenerator::grow);
        } else {
          merged = waveformGenerator->getOrCreateWaveform(
              "playWave", arguments, [this](const std::vector<Value>& a) { return waveformGenerator->grow(a); });
        }
      }
    }
  } catch (const WavetableException& e) {
    throw CustomFunctionsValueException(e.what(), 0);
  } catch (const WaveformGeneratorException& e) {
    throw CustomFunctionsValueException(e.what(), 0);
  } catch (const WaveformGeneratorValueException& e) {
    // This exception knows which argument it concerns and the index is passed on; the two above
    // are reported against argument 0.
    throw CustomFunctionsValueException(e.what(), e.argument);
  }
  if (!merged)
    throw CustomFunctionsValueException(
        ErrorMessages::format(ErrorMessageT::waveformNotFound, keptValues.front()->toString()), 0);
  // Tested on the finished waveform, so it also covers a single one played unchanged that has more
  // channels than the device offers.
  if (merged->signal.channels > channels)
    throw CustomFunctionsValueException(
        ErrorMessages::format(ErrorMessageT::tooManyChannels, name, channels, merged->signal.channels), 0);
  return merged;
}

}  // namespace kavr
