// The play family's built-ins: most check the device and hand the call to the play core; the
// auxiliary, DIO, table-entry and zero/hold plays have bodies of their own.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "asm/AsmCommands.hpp"
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"
#include "builtins/PlayArgs.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "values/Resources.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

using namespace builtin;

namespace {

// Rates below this number are refused by playDIOWave: 1 is too fast, 2 is the first that passes.
constexpr std::int32_t kFastestDioRate = 2;

CustomFunctionsException tooFewArguments(const char* name, int least, std::size_t given) {
  return CustomFunctionsException(ErrorMessages::format(ErrorMessageT::tooFewArgs, name, least, given));
}

// playZero and playHold: a play of no waveform for a length, with the hold setting or without.
Result silentPlay(CustomFunctions& registry, const CustomFunctions::Arguments& args, const char* name, bool hold) {
  // The given count is the literal 0 because this is reached with an empty list alone.
  if (args.empty()) throw tooFewArguments(name, 1, 0);
  if (args.size() > 2)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::tooManyArgs, name, 2, args.size()));
  auto result = registry.newResult(VarType::eVOID);
  const EvalResultValue& length = args[0];
  // Leaves before the length and the rate are checked and emits no play, as the real values are
  // not known yet.
  if (isPlaceholder(length)) return result;

  const AwgDeviceType type = registry.config.deviceType;
  // The length travels in one of two ways: a constant goes into samples with R0 as the register, a
  // variable goes into lengthRegister with samples left at 0.
  AsmRegister lengthRegister = R0;
  std::int32_t samples = 0;
  if (length.type == VarType::eVAR) {
    // The restriction is on playZero; playHold gets past this test with a variable length.
    if (!hold && type == AwgDeviceType::dravona)
      throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::noVarArgs, name));
    lengthRegister = length.reg;
  } else {
    expectNumber(args, 0, name);
    // The minimum length is applied first, and its result is what the alignment check sees.
    samples = registry.checkPlayAlignment(registry.checkPlayMinLength(length.value.toInt()));
  }
  const std::uint32_t memory = registry.deviceConstants.waveMemorySize;
  // The length must stay below the wave memory size, so a length equal to it is refused. A
  // variable length arrives here as 0 samples and is therefore not measured by this test.
  if (!hold && isDravonaVariant(type) && static_cast<std::uint32_t>(samples) >= memory)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argNotLessThan, name, 1, memory));
  // -1 means that the call gave no rate.
  const std::int32_t rate = args.size() == 2 ? getPlayRate(args[1], name, false) : -1;

  // The waveform list is empty and all outputs are suppressed, so the hold flag is what sets
  // playHold's instruction apart from playZero's.
  appendPlaceholder(*result, registry.asmCommands->asmPlay({}, 0, false, false, hold, rate, kAllSuppressed, false, R0,
                                                           samples, lengthRegister, 0));
  return result;
}

// The built-ins that only check the device and hand the call to the play core.
struct Forward {
  // One row holds what a forwarding built-in needs: the name for registration and error messages,
  // the devices that have it, and the play core entry with its variant.
  const char* name;
  AwgDeviceType devices;
  bool indexed;  // playIndexed, a stretch of the waveform; else play
  CustomFunctions::SubFunc subFunc;
};

// A row's position is the template argument of its handler, and registration walks the whole
// table. Adding a row is enough to register a new built-in, and the order does not matter.
constexpr Forward kForwards[] = {
    {"prefetch", kCastra, false, CustomFunctions::SubFunc::Prefetch},
    {"playWave", kAllButOmbrelQa, false, CustomFunctions::SubFunc::Play},
    {"playWaveNow", kVelko, false, CustomFunctions::SubFunc::PlayNow},
    {"playWaveIndexed", kVelko, true, CustomFunctions::SubFunc::Play},
    {"playWaveIndexedNow", kVelko, true, CustomFunctions::SubFunc::PlayNow},
    {"playAuxWaveIndexed", kVelko, true, CustomFunctions::SubFunc::PlayAux},
};

}  // namespace

// Handlers are passed to addHandler as template arguments and are not told the name they were
// called by. Instantiating one function per row gives each name its own handler, which finds its
// settings through Row.
template <std::size_t Row>
Result CustomFunctions::forwardPlay(const Arguments& args, std::shared_ptr<Resources> scope) {
  const Forward& f = kForwards[Row];
  checkFunctionSupported(f.name, f.devices);
  return f.indexed ? playIndexed(args, std::move(scope), f.subFunc) : play(args, std::move(scope), f.subFunc);
}

namespace {

// The fold over the comma operator expands to one addHandler call per row, in table order.
template <std::size_t... Row>
void addForwards(CustomFunctions::Table& table, std::index_sequence<Row...>) {
  (CustomFunctions::addHandler<&CustomFunctions::forwardPlay<Row>>(table, kForwards[Row].name), ...);
}

}  // namespace

void CustomFunctions::registerPlay(Table& table) {
  addForwards(table, std::make_index_sequence<std::size(kForwards)>());
  addHandler<&CustomFunctions::prefetchIndexed>(table, "prefetchIndexed");
  addHandler<&CustomFunctions::playAuxWave>(table, "playAuxWave");
  addHandler<&CustomFunctions::playDIOWave>(table, "playDIOWave");
  addHandler<&CustomFunctions::playWaveDIO>(table, "playWaveDIO");
  addHandler<&CustomFunctions::playWaveVorlink>(table, "playWaveVorlink");
  addHandler<&CustomFunctions::playWaveDigTrigger>(table, "playWaveDigTrigger");
  addHandler<&CustomFunctions::playZero>(table, "playZero");
  addHandler<&CustomFunctions::playHold>(table, "playHold");
}

// ---- forwarding to the play core ---------------------------------------------------------

Result CustomFunctions::playWaveDigTrigger(const Arguments& args, std::shared_ptr<Resources> scope) {
  // The device type is checked before the device count, so other types get the
  // unsupported-function error and not the multi-core one.
  checkFunctionSupported("playWaveDigTrigger", kCastra);
  if (config.deviceCount >= 2)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::unsupportedMultiCore, "playWaveDigTrigger"));
  return play(args, std::move(scope), SubFunc::PlayDigTrigger);
}

// No device type has it any more.
Result CustomFunctions::prefetchIndexed(const Arguments&, std::shared_ptr<Resources>) {
  // The name stays registered, so a call reaches this device check instead of being an unknown
  // function.
  checkFunctionSupported("prefetchIndexed", kNoDevice);
  return newResult();
}

// ---- plays with bodies of their own --------------------------------------------------------

// The auxiliary channels play one interleaved waveform of all four; channels the call leaves
// out are filled with zeros of the first waveform's length.
Result CustomFunctions::playAuxWave(const Arguments& args, std::shared_ptr<Resources>) {
  const char* name = "playAuxWave";
  checkFunctionSupported(name, kVelko);
  if (args.empty()) throw tooFewArguments(name, 1, 0);
  PlayArgs playArgs(config, wavetable, warningCallback, name, true);
  // parse returns the position where the waveform arguments end; parseOptionalRate looks for the
  // rate from there.
  const std::size_t position = playArgs.parse(args);
  const std::int32_t rate = parseOptionalRate(args.begin(), args.end(), position, name, true);
  // A parameter's stand-in is no rate to refuse; the call checks the rate it binds.
  auto result = newResult(VarType::eVOID);
  if (playArgs.hasArgSubType) return result;
  if (rate < kFastestAuxRate) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::rateTooHigh, name));
  const auto& list = playArgs.assignments.at(static_cast<std::size_t>(config.deviceIndex));
  std::shared_ptr<WaveformFront> own;
  // Starting values for a call that assigns nothing to this device: no waveform and all outputs
  // suppressed. The block below replaces both together.
  unsigned int suppress = kAllSuppressed;
  if (!list.empty()) {
    // Entry 1 holds the auxiliary channel count; playDIOWave takes entry 0.
    const std::int16_t channels = config.channelsPerDevice[1];
    const Arguments slots = auxiliarySlots(list);
    own = mergeWaveforms(slots, channels, true, name, 0, false);
    suppress = kAuxSuppress;
  }
  checkOffspecWaveLength(own, deviceConstants.minWaveformLength);
  // With directCache set, the play is emitted even when this device has no waveform; otherwise
  // nothing is emitted for it.
  if (!own && !config.directCache) return result;
  appendPlaceholder(*result, asmCommands->asmPlay({own}, 0, false, false, false, rate, suppress, true, R0, 0,
                                                  AsmRegister(-1), 0));
  return result;
}

Result CustomFunctions::playDIOWave(const Arguments& args, std::shared_ptr<Resources>) {
  const char* name = "playDIOWave";
  // Recorded before anything can fail: the program has asked for DIO triggering.
  recordExternalTriggering(ExternalTriggering::Dio);
  checkFunctionSupported(name, kVelko);
  if (args.empty()) throw tooFewArguments(name, 1, 0);
  PlayArgs playArgs(config, wavetable, warningCallback, name, false);
  // As in playAuxWave, the rate is looked for from the position where parse stopped.
  const std::size_t position = playArgs.parse(args);
  const std::int32_t rate = parseOptionalRate(args.begin(), args.end(), position, name, false);
  auto result = newResult(VarType::eVOID);
  if (playArgs.hasArgSubType) return result;
  if (rate < kFastestDioRate) throw CustomFunctionsException(errMsg[ErrorMessageT::dioRateTooHigh]);
  // The same length is used twice below, for merging the waveforms and in the play instruction, so
  // the two agree.
  const std::int32_t groupLength = playArgs.getMaxSampleLength();
  const auto& list = playArgs.assignments.at(static_cast<std::size_t>(config.deviceIndex));
  std::shared_ptr<WaveformFront> own;
  unsigned int suppress = kAllSuppressed;
  bool secondChannel = false;
  if (!list.empty()) {
    Arguments values;
    PlayArgs::Records records;
    // values and records grow together, so an entry in one describes the entry at the same
    // position in the other. A filler adds to neither, yet its channels still take part in the
    // suppress mask.
    for (const auto& a : list) {
      if (!PlayArgs::isFiller(a)) {
        values.push_back(a.value);
        records.push_back(a.waveform);
      }
      // Channel c's DIO output is bit 6 + 7c; only channel 1's lies inside the field.
      for (const std::uint32_t c : a.channels) {
        // Worked out in 64 bits and compared with 14 before shifting. Channel 1 gives 6 + 7 = 13,
        // and bit 13 is cleared; channel 2 gives 20 and is skipped, which also keeps the shift of
        // 1u below 32.
        const std::uint64_t bit = 6 + 7 * static_cast<std::uint64_t>(c);
        if (bit < 14) suppress &= ~(1u << bit);
      }
    }
    own = mergeWaveforms(values, config.channelsPerDevice[0], false, name, groupLength, false, &records);
    // True when the first of two or more values is an empty string, as in a call that leaves the
    // first place blank and gives a waveform after it.
    secondChannel = values.size() >= 2 && values.front().value.toString().empty();
  }
  checkOffspecWaveLength(own, deviceConstants.minWaveformLength);
  // The same rule as in playAuxWave: no waveform means no instruction unless directCache is set.
  if (!own && !config.directCache) return result;
  appendPlaceholder(*result, asmCommands->asmPlay({own}, 0, secondChannel, false, false, rate, suppress, false, R0,
                                                  groupLength, AsmRegister(-1), 0));
  return result;
}

// The table entry the DIO port's data selects.
Result CustomFunctions::playWaveDIO(const Arguments& args, std::shared_ptr<Resources>) {
  // Recorded ahead of the checks, as in playDIOWave, so a call that is refused still counts as a
  // request for DIO triggering.
  recordExternalTriggering(ExternalTriggering::Dio);
  checkFunctionSupported("playWaveDIO", kSineGenerators);
  if (!args.empty())
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsNoArgs, "playWaveDIO"));
  auto result = newResult(VarType::eVOID);
  // No waveform is named at compile time. The raw code is shifted to the position that
  // playWaveVorlink uses for its own codes.
  result->addAssembler(asmCommands->wvft(R0, static_cast<int>(kVorlinkRawCode << deviceConstants.vorlinkDataShift)));
  return result;
}

// The table entry that Vorlink data of the given kind selects, after an optional wait.
Result CustomFunctions::playWaveVorlink(const Arguments& args, std::shared_ptr<Resources> scope) {
  const char* name = "playWaveVorlink";
  checkFunctionSupported(name, kSineGenerators);
  // Recorded after the device check, unlike the DIO plays, but before the arguments are checked.
  recordExternalTriggering(ExternalTriggering::Vorlink);
  if (args.empty() || args.size() > 2)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argCountEither, name, 1, 2, args.size()));
  if (args[0].type != VarType::eCONST)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConst, name));
  // The optional second argument is the wait, which setWaitCyclesReg takes from args further down.
  if (args.size() == 2) expectNumber(args, 1, name);
  // The stand-in of a parameter names no data kind; the call binds the real one.
  if (isPlaceholder(args[0])) return newResult();

  const int kind = args[0].value.toInt();
  const DataSource* source = nullptr;
  // The kind is matched against the value that each source's constant has in this scope, not
  // against fixed numbers. Constants the scope does not define are skipped, and the first match
  // wins.
  for (const DataSource& s : kVorlinkSources) {
    const std::optional<int> value = predefinedIfDefined(*scope, s.constant);
    if (value && *value == kind) {
      source = &s;
      break;
    }
  }
  // Reached with a null source when no defined constant has the given value, whatever number the
  // user passed.
  if (!source) throw CustomFunctionsException(errMsg[ErrorMessageT::invalidVorlinkType]);
  // The wait is set up in the result before the wvft is appended, so it comes ahead of the play in
  // the instruction order.
  auto result = setWaitCyclesReg(args, newResult(), scope);
  result->addAssembler(asmCommands->wvft(R0, static_cast<int>(source->code << deviceConstants.vorlinkDataShift)));
  return result;
}

Result CustomFunctions::playZero(const Arguments& args, std::shared_ptr<Resources>) {
  // playZero is offered on all devices, playHold just on those in kSineGenerators; apart from that
  // both share silentPlay.
  checkFunctionSupported("playZero", kAllDevices);
  return silentPlay(*this, args, "playZero", false);
}

Result CustomFunctions::playHold(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("playHold", kSineGenerators);
  return silentPlay(*this, args, "playHold", true);
}

}  // namespace kavr
