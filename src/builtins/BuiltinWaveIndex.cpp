// Built-ins that shape how waveforms are stored and played without playing one: explicit wave
// indices, rate and precompensation nodes, cache locks, and command-table entries.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/regex.hpp>

#include "asm/AsmCommands.hpp"
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"
#include "builtins/PlayArgs.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "ir/Node.hpp"
#include "values/Resources.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

using namespace builtin;

namespace {

constexpr const char* kSetWaveDioRefusal = "setWaveDIO is unsupported. Please use the command table instead.";
// Raw QA data carries no table index; only its processed form selects an entry.
constexpr const char* kQaRawRefusal =
    "executeTableEntry can't play an entry selected by QA_DATA_RAW, please use QA_DATA_PROCESSED";

CustomFunctionsException refuse(ErrorMessageT id) { return CustomFunctionsException(errMsg[id]); }

// The lock or unlock node of the waveform the single wave argument names.
Result cacheLock(CustomFunctions& registry, const CustomFunctions::Arguments& args, bool lock) {
  const char* name = lock ? "lock" : "unlock";
  registry.checkFunctionSupported(name, kVelko);
  if (args.size() != 1) throw refuse(lock ? ErrorMessageT::lockArgs : ErrorMessageT::unlockArgs);
  if (args[0].type != VarType::eWAVE) throw refuse(lock ? ErrorMessageT::lockOnlyWave : ErrorMessageT::unlockOnlyWave);
  auto result = registry.newResult();
  // The stand-in of a wave parameter names no waveform yet.
  if (isPlaceholder(args[0])) return result;
  const std::string text = args[0].value.toString();
  const auto waveform = registry.wavetable->getWaveformByName(text);
  if (!waveform) throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::noSuchWaveform, text), 0);
  const int device = registry.config.deviceIndex;
  appendPlaceholder(*result, lock ? registry.asmCommands->asmLockPlaceholder(waveform, device)
                                  : registry.asmCommands->asmUnlockPlaceholder(waveform, device));
  return result;
}

}  // namespace

std::optional<std::string> parseOptionalString(CustomFunctions::Arguments& list) {
  if (list.empty() || list.back().type != VarType::eSTRING) return std::nullopt;
  std::string text = list.back().value.toString();
  list.pop_back();
  return text;
}

void CustomFunctions::registerWaveIndex(Table& table) {
  addHandler<&CustomFunctions::assignWaveIndex>(table, "assignWaveIndex");
  addHandler<&CustomFunctions::setRate>(table, "setRate");
  addHandler<&CustomFunctions::setPrecompClear>(table, "setPrecompClear");
  addHandler<&CustomFunctions::setWaveDIO>(table, "setWaveDIO");
  addHandler<&CustomFunctions::lock>(table, "lock");
  addHandler<&CustomFunctions::unlock>(table, "unlock");
  addHandler<&CustomFunctions::executeTableEntry>(table, "executeTableEntry");
}

Result CustomFunctions::setWaitCyclesReg(const Arguments& args, Result result, std::shared_ptr<Resources>) {
  if (isDravonaVariant(config.deviceType) || args.size() != 2) return result;
  const EvalResultValue& cycles = args[1];
  AsmRegister count = cycles.reg;
  if (cycles.type != VarType::eVAR) {
    count = freshRegister();
    asmCommands->addi(result->asmList, count, R0, cycles.value.toInt());
  }
  result->addAssembler(asmCommands->suser(count, kTableEntryWaitCycles));
  return result;
}

// assignWaveIndex(<channels and waveforms>, index[, name]): the merged waveform of this device
// gets a fixed wave index, the play configuration of its plays and optionally a name.
Result CustomFunctions::assignWaveIndex(const Arguments& args, std::shared_ptr<Resources>) {
  const char* name = "assignWaveIndex";
  checkFunctionSupported(name, kAllButOmbrelQa);
  if (args.empty()) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::tooFewArgs, name, 2, 0));

  Arguments copy = args;
  // The stand-in of a string parameter is no name to check.
  const bool placeholderName = copy.back().type == VarType::eSTRING && isPlaceholder(copy.back());
  if (placeholderName) copy.pop_back();
  const std::optional<std::string> waveName = placeholderName ? std::nullopt : parseOptionalString(copy);
  if (waveName) {
    static const boost::regex cLikeIdentifier("[a-zA-Z_][a-zA-Z0-9_]*");
    if (!boost::regex_match(*waveName, cLikeIdentifier)) throw refuse(ErrorMessageT::invalidWaveformName);
    if (assignedWaveNames.count(*waveName) != 0)
      throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::waveformNameInUse, *waveName));
  }

  PlayArgs playArgs(config, wavetable, warningCallback, name, false);
  const std::size_t position = playArgs.parse(copy);
  if (position >= copy.size() || !isConstant(copy[position]))
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::waveIndexNotConst, name));
  if (copy.size() > position + 1)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::unexpectedArgs, name));
  const int index = copy[position].value.toInt();

  auto result = newResult(VarType::eVOID);
  // Lowered at a user function's definition: the index is only assigned (and the name taken)
  // when a call binds the parameters.
  if (playArgs.hasArgSubType || placeholderName) return result;
  // A negative index reads as "no index" in the table: the call would seem to succeed.
  if (index < 0)
    throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::invalidArgValue, position + 1, name),
                                        position);

  const std::int32_t groupLength = playArgs.getMaxSampleLength();
  const auto thisDevice = static_cast<std::size_t>(config.deviceIndex);
  const PlayArgs::DeviceChannels collected =
      PlayArgs::collectChannels(playArgs.assignments.at(thisDevice), true);
  const PlayArgs::Values& values = collected.values;
  const unsigned int suppress = collected.suppress;

  std::shared_ptr<WaveformFront> waveform;
  if (!values.empty()) {
    waveform = mergeWaveforms(values, config.channelsPerDevice[0], false, name, groupLength, false, &collected.records);
    waveform->load = true;
    const bool secondChannel = collected.secondChannel;
    const PlayConfig playConfig =
        asmCommands->genPlayConfig(waveform, secondChannel, true, false, false, -1, suppress, false, 0);
    waveform->playConfig = playConfig.encodeCwvf(-1);
    wavetable->assignWaveIndex(waveform, index);
    if (waveName) {
      assignedWaveNames.insert(*waveName);
      wavetable->updateWave(waveform, *waveName);
    }
    waveform->minLengthSamples = deviceConstants.minIndexedWaveformLength;
  }
  checkOffspecWaveLength(waveform, deviceConstants.minIndexedWaveformLength);

  AsmList::Asm entry = asmCommands->asmLoadPlaceholder();
  if (waveform) {
    entry.node->wavesPerDev.at(thisDevice) = waveform->name;
    entry.node->deviceIndex = config.deviceIndex;
  }
  appendPlaceholder(*result, std::move(entry));
  return result;
}

Result CustomFunctions::setRate(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("setRate", kVelko);
  if (args.size() != 1) throw refuse(ErrorMessageT::setRateArgs);
  if (!isConstant(args[0])) throw refuse(ErrorMessageT::setRateNotConst);
  auto result = newResult();
  appendPlaceholder(*result, asmCommands->asmRate(args[0].value.toInt()));
  return result;
}

Result CustomFunctions::setPrecompClear(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("setPrecompClear", kCastra);
  if (args.size() != 1) throw refuse(ErrorMessageT::setPrecompClearArgs);
  if (!isConstant(args[0])) throw refuse(ErrorMessageT::setPrecompClearNotConst);
  auto result = newResult();
  appendPlaceholder(*result, asmCommands->asmSetPrecompFlags(args[0].value.toInt() != 0 ? 1u : 0u));
  return result;
}

Result CustomFunctions::setWaveDIO(const Arguments&, std::shared_ptr<Resources>) {
  throw CustomFunctionsException(kSetWaveDioRefusal);
}

Result CustomFunctions::lock(const Arguments& args, std::shared_ptr<Resources>) { return cacheLock(*this, args, true); }

Result CustomFunctions::unlock(const Arguments& args, std::shared_ptr<Resources>) {
  return cacheLock(*this, args, false);
}

// executeTableEntry(entry[, waitCycles]): the entry is a constant table index, an index in a
// register, or the predefined constant of the data source that selects it at run time.
Result CustomFunctions::executeTableEntry(const Arguments& args, std::shared_ptr<Resources> scope) {
  const char* name = "executeTableEntry";
  checkFunctionSupported(name, kSineGenerators);
  if (args.empty()) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::tooFewArgs, name, 1, 0));
  if (args.size() > 2)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argCountEither, name, 1, 2, args.size()));
  if (args.size() == 2) expectNumber(args, 1, name);
  auto result = setWaitCyclesReg(args, newResult(VarType::eVOID), scope);

  const std::uint32_t shift = deviceConstants.vorlinkDataShift;
  const EvalResultValue& entry = args[0];
  // Only a const can name a data source: a cvar holding the same value is a table index.
  if (entry.type == VarType::eCONST) {
    const int v = entry.value.toInt();
    std::optional<std::uint32_t> code;
    for (const DataSource& s : kVorlinkSources) {
      if (predefinedIfDefined(*scope, s.constant) == v) {
        code = s.code;
        break;
      }
    }
    if (!code && config.deviceType == AwgDeviceType::taldrumQcSg) {
      if (predefinedIfDefined(*scope, "QA_DATA_RAW") == v) throw CustomFunctionsException(kQaRawRefusal);
      if (predefinedIfDefined(*scope, "QA_DATA_PROCESSED") == v) code = kQaProcessedCode;
    }
    if (code) {
      result->addAssembler(asmCommands->wvft(R0, static_cast<int>(*code << shift)));
      return result;
    }
  }
  if (isConstant(entry)) {
    const int i = entry.value.toInt();
    if (i < 0 || (static_cast<std::uint32_t>(i) >> shift) != 0) throw refuse(ErrorMessageT::invalidTableIndex);
    result->addAssembler(asmCommands->wvft(R0, i));
  } else if (entry.type == VarType::eVAR) {
    result->addAssembler(asmCommands->wvft(entry.reg, static_cast<int>(kRegisterIndexCode << shift)));
  } else {
    throw refuse(ErrorMessageT::tableEntryArgs);
  }
  return result;
}

}  // namespace kavr
