// Oscillator phase resets, sine-generator phases and the lock-in types' waveform gain. The
// phase and gain words are computed at compile time; every call stores them at run time.
#include <cstdint>
#include <string>

#include "asm/AsmCommands.hpp"
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "device/NodeMap.hpp"
#include "support/Logging.hpp"
#include "values/Resources.hpp"

namespace kavr {

using namespace builtin;

namespace {

constexpr AwgDeviceType kGain = kLi;

constexpr unsigned int kVelkoQaPhaseReset = 95;
constexpr unsigned int kWaitCycles = 105;
constexpr unsigned int kPhaseResetMask = 120;
constexpr unsigned int kOmbrelQaPhaseResetMask = 122;
// Sine phases: set at 112 (+ sine on CASTRA), increment at 114 (+ sine). The LI types name
// the generator at 112 and take its phase at 113 or 114.
constexpr unsigned int kSetPhase = 112;
constexpr unsigned int kIncrementPhase = 114;
constexpr unsigned int kLiGenerator = 112;
constexpr unsigned int kLiSetPhase = 113;
constexpr unsigned int kLiIncrementPhase = 114;
constexpr unsigned int kLiSetGain = 115;
constexpr unsigned int kLiIncrementGain = 116;
// Valid generator indexes are 0 to 7.
constexpr unsigned int kLiGenerators = 8;

// Selects the form of sinePhase that takes a generator index and stores it separately from the
// phase.
bool isLi(AwgDeviceType type) {
  return type == AwgDeviceType::taldrumLi || type == AwgDeviceType::bekovist || type == AwgDeviceType::lumeta;
}

// A shift that drops every bit leaving the 32-bit word, also for counts of 32 and more.
unsigned int shiftedLeft(unsigned int bits, long long count) { return count >= 32 ? 0u : bits << count; }

// Builds the exception without throwing it, so the throw stays visible at the place of the check.
CustomFunctionsException expectsConst(const char* name) {
  return CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConst, name));
}

// Narrows to float before NodeMap turns the angle into a phase word, so the angle carries float
// precision at best.
float degrees(const EvalResultValue& v) { return static_cast<float>(v.value.toDouble()); }

}  // namespace

void CustomFunctions::registerOscillators(Table& table) {
  addHandler<&CustomFunctions::resetOscPhase>(table, "resetOscPhase");
  addHandler<&CustomFunctions::setSinePhase>(table, "setSinePhase");
  addHandler<&CustomFunctions::incrementSinePhase>(table, "incrementSinePhase");
  addHandler<&CustomFunctions::setWaveGain>(table, "setWaveGain");
  addHandler<&CustomFunctions::incrementWaveGain>(table, "incrementWaveGain");
}

// ---- oscillator masks --------------------------------------------------------------------

// CASTRA: with RONDA four oscillators per 2-channel unit, else one; a sequencer owns the
// oscillators of its deviceCount units from unit sequencerIndex × deviceCount on.
unsigned int CustomFunctions::oscMaskSetAllPontra() {
  // Worked example: deviceCount 2 and sequencerIndex 1 give 0xff << 8 = 0xff00 with RONDA and 0x3
  // << 2 = 0xc without. With deviceCount 1 and sequencerIndex 2 the masks are 0xf00 and 0x4.
  const bool ronda = optionAvailable("RONDA");
  // Widened so that the products with 8, 4 and 2 below are formed in 64 bits, the type shiftedLeft
  // takes for its count.
  const long long index = config.sequencerIndex;
  switch (config.deviceCount) {
    case 4: return ronda ? 0xffffu : 0xfu;
    case 2: return ronda ? shiftedLeft(0xffu, 8 * index) : shiftedLeft(0x3u, 2 * index);
    case 1: return ronda ? shiftedLeft(0xfu, 4 * index) : shiftedLeft(0x1u, index);
    // With any other device count the sequencer owns no oscillator; oscMaskCheckPontra refuses
    // such a count as well.
    default: return 0;
  }
}

// Tests the mask first against all oscillators of the instrument and then against those this
// sequencer owns. With deviceCount 2, sequencerIndex 1 and no RONDA the owned mask is 0xc: 0x4
// passes, while 0x6 fails because bit 1 belongs to the other group. An empty mask passes if the
// count and index are valid.
bool CustomFunctions::oscMaskCheckPontra(unsigned int mask) {
  const bool ronda = optionAvailable("RONDA");
  if (mask > (ronda ? 0xffffu : 0xfu)) return false;
  const int count = config.deviceCount;
  // One sequencer drives all four units here, so the bound above is the whole test and the
  // sequencer index plays no part.
  if (count == 4) return true;
  if (count != 1 && count != 2) return false;
  // Four units split into groups of deviceCount: four groups of one or two groups of two.
  const int groups = count == 1 ? 4 : 2;
  // Has to come before oscMaskSetAllPontra, which shifts by a multiple of this index.
  if (config.sequencerIndex < 0 || config.sequencerIndex >= groups) {
    KAVR_LOG(debug) << "Unexpected groupIndex " << config.sequencerIndex << ".";
    return false;
  }
  return (mask & ~oscMaskSetAllPontra()) == 0;
}

bool CustomFunctions::oscMaskCheckTaldrum(unsigned int mask) const {
  // Shifting a 32-bit value by 32 or more is undefined, so that case is answered first: every mask
  // fits. With 8 oscillators 0xff >> 8 is 0 and passes, while 0x1ff >> 8 is 1 and fails.
  return deviceConstants.oscillatorsPerChannel >= 32 || (mask >> deviceConstants.oscillatorsPerChannel) == 0;
}

unsigned int CustomFunctions::oscMaskSetAllTaldrum() const {
  // With 8 oscillators this is ~0xffffff00 = 0xff. With 32 or more, shiftedLeft returns 0 and the
  // complement has all 32 bits set.
  return ~shiftedLeft(~0u, deviceConstants.oscillatorsPerChannel);
}

// ---- resetOscPhase -----------------------------------------------------------------------

Result CustomFunctions::resetOscPhase(const Arguments& args, std::shared_ptr<Resources> scope) {
  // Without an argument the call resets all oscillators that belong to the sequencer or channel;
  // with one constant argument it resets those in the mask. The mask is resolved at compile time,
  // and the device type decides which kind of write carries it.
  checkFunctionSupported("resetOscPhase", kAllButVelkoLi);
  // Appended after the reset itself. Devices whose wait value is zero or negative get no wait
  // instruction at all.
  const auto waitAfterReset = [&](EvalResults& result) {
    if (deviceConstants.postOscPhaseResetValue <= 0) return;
    const AsmRegister r = freshRegister();
    asmCommands->addi(result.asmList, r, R0, Immediate(deviceConstants.postOscPhaseResetValue));
    result.addAssembler(asmCommands->suser(r, kWaitCycles));
  };
  // Returns nullptr when the call names no mask, which the cases below read as all oscillators.
  // Otherwise the pointer refers to an element of args and is valid as long as args is.
  const auto checkedMask = [&](bool pontra) -> const EvalResultValue* {
    if (args.size() > 1) throw CustomFunctionsException(errMsg[ErrorMessageT::resetOscPhaseArgs]);
    if (args.empty()) return nullptr;
    if (!isConstant(args[0])) throw expectsConst("resetOscPhase");
    const auto mask = static_cast<unsigned int>(args[0].value.toInt());
    const bool owned = pontra ? oscMaskCheckPontra(mask) : oscMaskCheckTaldrum(mask);
    // A placeholder's mask is not the final one, so it is let through here without owning the
    // oscillators it names.
    if (!owned && !isPlaceholder(args[0])) throw CustomFunctionsException(errMsg[ErrorMessageT::invalidResetOscPhase]);
    return &args[0];
  };

  switch (config.deviceType) {
    case AwgDeviceType::pontra: {
      const EvalResultValue* given = checkedMask(true);
      // Stands in for the missing argument. When a mask was given, this value is not used, and the
      // 0 merely avoids working out the full mask.
      const EvalResultValue all{VarType::eCONST, VarSubType::eNONE,
                                Value(static_cast<int>(given ? 0u : oscMaskSetAllPontra())), AsmRegister(-1)};
      const EvalResultValue path{VarType::eCONST, VarSubType::eNONE, Value(std::string("oscs/phasereset")),
                                 AsmRegister(-1)};
      const EvalResultValue one{VarType::eCONST, VarSubType::eNONE, Value(1.0), AsmRegister(-1)};
      // This type resets through a node write instead of a direct store, so the mask is wrapped as
      // a constant value like any user argument.
      auto result = writeToNode(path, given ? *given : all, one, std::move(scope), "resetOscPhase");
      waitAfterReset(*result);
      return result;
    }
    case AwgDeviceType::morvent: {
      if (!args.empty())
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsNoArgs, "resetOscPhase"));
      auto result = newResult();
      const AsmRegister r = freshRegister();
      asmCommands->addi(result->asmList, r, R0, Immediate(1));
      // Two stores make a pulse: first 1, then R0, the register the constant loads here add to as
      // zero. Without the second store the address would keep the 1.
      result->addAssembler(asmCommands->st(r, kVelkoQaPhaseReset));
      result->addAssembler(asmCommands->st(R0, kVelkoQaPhaseReset));
      return result;
    }
    case AwgDeviceType::taldrumQa:
    case AwgDeviceType::taldrumSg:
    case AwgDeviceType::taldrumQcSg:
    case AwgDeviceType::taldrumLi:
    case AwgDeviceType::bekovist:
    case AwgDeviceType::lumeta: {
      const EvalResultValue* given = checkedMask(false);
      // Read back as unsigned, so a mask with bit 31 set keeps its bits on the way through the
      // signed toInt.
      const unsigned int mask = given ? static_cast<unsigned int>(given->value.toInt()) : oscMaskSetAllTaldrum();
      auto result = newResult();
      const AsmRegister r = freshRegister();
      asmCommands->addi(result->asmList, r, R0, Immediate(static_cast<int>(mask)));
      // The mask goes to address 122 on OMBRELQA and to 120 on the other five types of this case.
      result->addAssembler(asmCommands->st(
          r, config.deviceType == AwgDeviceType::taldrumQa ? kOmbrelQaPhaseResetMask : kPhaseResetMask));
      waitAfterReset(*result);
      return result;
    }
    default:
      throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::unsupportedOnDevice, "resetOscPhase",
                                                           AWGCompilerConfig::getAwgDeviceTypeString(config.deviceType)));
  }
}

// ---- sine phases -------------------------------------------------------------------------

Result CustomFunctions::setSinePhase(const Arguments& args, std::shared_ptr<Resources>) {
  return sinePhase(args, "setSinePhase", false);
}

Result CustomFunctions::incrementSinePhase(const Arguments& args, std::shared_ptr<Resources>) {
  return sinePhase(args, "incrementSinePhase", true);
}

// Shared body of setSinePhase and incrementSinePhase, which differ in the target address. The
// arguments depend on the device: a sine index and a phase on CASTRA, a generator index and a
// phase on the LI types, a phase alone on the rest. All forms end by recording the phaseshift
// node.
Result CustomFunctions::sinePhase(const Arguments& args, const char* name, bool increment) {
  checkFunctionSupported(name, kSineGenerators);
  auto result = newResult(VarType::eVOID);
  // Called after the count test in each branch, so a wrong number of arguments is reported before
  // a non-constant one.
  const auto expectConstants = [&] {
    for (const EvalResultValue& arg : args)
      if (!isConstant(arg)) throw expectsConst(name);
  };
  // A parameter stand-in names no node yet: the call records the bound one.
  bool placeholder = false;
  for (const EvalResultValue& arg : args) placeholder = placeholder || isPlaceholder(arg);
  std::string node;

  if (config.deviceType == AwgDeviceType::pontra) {
    if (args.size() != 2) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsTwoConsts, name));
    expectConstants();
    const int sine = args[0].value.toInt();
    if ((sine < 0 || sine > 1) && !isPlaceholder(args[0]))
      throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::sineIndexRange, name));
    const std::uint32_t word = NodeMap::toPhase(degrees(args[1]));
    const AsmRegister r = freshRegister();
    // The two forms hand Immediate different types: a word of 0x80000000 goes in as 2147483648 for
    // an increment and as -2147483648 for a set.
    asmCommands->addi(result->asmList, r, R0, increment ? Immediate(word) : Immediate(static_cast<int>(word)));
    // The & 1 keeps the address within its pair even for a placeholder, whose index was not
    // range-checked. Incrementing sine 1 stores to 114 + 1 = 115.
    result->addAssembler(asmCommands->suser(r, (increment ? kIncrementPhase : kSetPhase) + (sine & 1)));
    // Counts units across the whole instrument, two sines to each. With sequencerIndex 1,
    // deviceCount 2 and deviceIndex 1 the unit is 3, so sine 1 is recorded as sines/7/phaseshift.
    const long long unit = static_cast<long long>(config.sequencerIndex) * config.deviceCount + config.deviceIndex;
    node = "sines/" + std::to_string(sine + 2 * unit) + "/phaseshift";
  } else if (isLi(config.deviceType)) {
    if (args.size() != 2) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsTwoConsts, name));
    expectConstants();
    // Taken unsigned: a negative index is out of range as well.
    const auto generator = static_cast<unsigned int>(args[0].value.toInt());
    if (generator >= kLiGenerators && !isPlaceholder(args[0]))
      throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::generatorIndexRange, name));
    const AsmRegister r1 = freshRegister();
    asmCommands->addi(result->asmList, r1, R0, Immediate(static_cast<int>(generator)));
    // Names the generator before the phase is stored, because the phase addresses are the same for
    // all eight generators.
    result->addAssembler(asmCommands->suser(r1, kLiGenerator));
    const AsmRegister r2 = freshRegister();
    const auto word = static_cast<int>(NodeMap::toPhaseUnsignedLi(degrees(args[1])));
    asmCommands->addi(result->asmList, r2, R0, Immediate(word));
    result->addAssembler(asmCommands->suser(r2, increment ? kLiIncrementPhase : kLiSetPhase));
    node = "generators/" + std::to_string(generator) + "/phaseshift";
  } else {
    // No index is taken: the channel is the sequencer's own and the node is fixed to sine 0.
    if (args.size() != 1) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsOneConst, name));
    expectConstants();
    const AsmRegister r = freshRegister();
    asmCommands->addi(result->asmList, r, R0, Immediate(NodeMap::toPhase(degrees(args[0]))));
    result->addAssembler(asmCommands->suser(r, increment ? kIncrementPhase : kSetPhase));
    node = "sgchannels/" + std::to_string(config.sequencerIndex) + "/sines/0/phaseshift";
  }
  // Set and increment record the same node, and the instructions above are emitted for a
  // placeholder too.
  if (!placeholder) addNodeAccess(lookupNode(node), AccessMode::custom);
  return result;
}

// ---- waveform gain -----------------------------------------------------------------------

Result CustomFunctions::setWaveGain(const Arguments& args, std::shared_ptr<Resources>) {
  return waveGain(args, "setWaveGain", false);
}

Result CustomFunctions::incrementWaveGain(const Arguments& args, std::shared_ptr<Resources>) {
  return waveGain(args, "incrementWaveGain", true);
}

// Shared body of setWaveGain and incrementWaveGain; the flag just selects address 116 instead of
// 115.
Result CustomFunctions::waveGain(const Arguments& args, const char* name, bool increment) {
  checkFunctionSupported(name, kGain);
  if (args.size() != 1) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::gainNotConst, name));
  if (!isConstant(args[0])) throw expectsConst(name);
  const std::int32_t word = NodeMap::toGainLi(static_cast<float>(args[0].value.toDouble()));
  auto result = newResult(VarType::eVOID);
  const AsmRegister r = freshRegister();
  asmCommands->addi(result->asmList, r, R0, Immediate(word));
  result->addAssembler(asmCommands->suser(r, increment ? kLiIncrementGain : kLiSetGain));
  // The node name does not depend on the argument, so unlike in sinePhase it is recorded for a
  // placeholder as well.
  addNodeAccess(lookupNode("awg/gain"), AccessMode::custom);
  return result;
}

}  // namespace kavr
