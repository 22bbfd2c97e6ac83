// Trigger waits and trigger signals. The Dravona generation waits with wtrig on a mask and a
// level held in registers; the Pontra generation has one trigger-wait store per trigger bit.
// The trigger word itself is read and written at a fixed sequencer address.
#include <cstdint>

#include "asm/AsmCommands.hpp"
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "frontend/Expression.hpp"
#include "values/Resources.hpp"

namespace kavr {

using namespace builtin;

namespace {





// Names of the predefined trigger constants, by input, counter or demodulator number.
constexpr const char* kAnaTriggers[] = {"AWG_ANA_TRIGGER1", "AWG_ANA_TRIGGER2"};
constexpr const char* kDigTriggers[] = {"AWG_DIG_TRIGGER1", "AWG_DIG_TRIGGER2"};
// The _INDEX constants go to asmWtrigLSPlaceholder as a trigger number, while the plain ones above
// are bit masks loaded into a register. The two kinds are not interchangeable.
constexpr const char* kDigTriggerIndices[] = {"AWG_DIG_TRIGGER1_INDEX", "AWG_DIG_TRIGGER2_INDEX"};
// Counters are numbered from 0, so the argument indexes this table directly. The other tables are
// numbered from 1 and need the "- 1" at each lookup.
constexpr const char* kCntTriggerIndices[] = {"AWG_CNT_TRIGGER0_INDEX", "AWG_CNT_TRIGGER1_INDEX"};
constexpr const char* kSineTriggerIndices[] = {"AWG_DEMOD_TRIGGER1_INDEX", "AWG_DEMOD_TRIGGER2_INDEX"};
constexpr const char* kDemodTriggers[] = {"AWG_DEMOD_TRIGGER1", "AWG_DEMOD_TRIGGER2", "AWG_DEMOD_TRIGGER3",
                                          "AWG_DEMOD_TRIGGER4", "AWG_DEMOD_TRIGGER5", "AWG_DEMOD_TRIGGER6",
                                          "AWG_DEMOD_TRIGGER7", "AWG_DEMOD_TRIGGER8"};
// Same order and numbering as kDemodTriggers: waitDemodOscPhase reads that table, waitDemodSample
// this one.
constexpr const char* kDemodRateTriggers[] = {"AWG_DEMODRATE_TRIGGER1", "AWG_DEMODRATE_TRIGGER2",
                                              "AWG_DEMODRATE_TRIGGER3", "AWG_DEMODRATE_TRIGGER4",
                                              "AWG_DEMODRATE_TRIGGER5", "AWG_DEMODRATE_TRIGGER6",
                                              "AWG_DEMODRATE_TRIGGER7", "AWG_DEMODRATE_TRIGGER8"};


// 1..count for a table of `count` names; 0 when n is outside.
int numbered(int n, int count) { return n >= 1 && n <= count ? n : 0; }


// Only builds the exception, as do the two helpers below; the caller has to throw it.
CustomFunctionsException expectsConst(const char* name) {
  return CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConst, name));
}
CustomFunctionsException expectsConstConst(const char* name) {
  return CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConstConst, name));
}
CustomFunctionsException expectsNoArgs(const char* name) {
  return CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsNoArgs, name));
}
// Returns the text rather than an exception, because some callers wrap it in
// CustomFunctionsException and others in CustomFunctionsValueException, which also carries the
// position of the argument.
std::string indexMustBe(const char* name, const char* range) {
  return ErrorMessages::format(ErrorMessageT::indexMustBe, name, range);
}

// Loads the mask into a fresh register and waits until all its bits are set.
void waitMaskSet(const AsmCommands& asmCommands, EvalResults& result, int bits) {
  const AsmRegister r = freshRegister();
  // R0 serves as the zero operand, so adding the constant to it loads the constant.
  asmCommands.addi(result.asmList, r, R0, bits);
  // The one register is both mask and level: the masked bits must equal the mask itself, which
  // means all of them are high.
  result.addAssembler(asmCommands.wtrig(r, r));
}

}  // namespace

void CustomFunctions::registerTriggers(Table& table) {
  addHandler<&CustomFunctions::waitTrigger>(table, "waitTrigger");
  addHandler<&CustomFunctions::waitAnaTrigger>(table, "waitAnaTrigger");
  addHandler<&CustomFunctions::waitDigTrigger>(table, "waitDigTrigger");
  addHandler<&CustomFunctions::waitDIOTrigger>(table, "waitDIOTrigger");
  addHandler<&CustomFunctions::waitVorlinkTrigger>(table, "waitVorlinkTrigger");
  addHandler<&CustomFunctions::waitCntTrigger>(table, "waitCntTrigger");
  // Both names lead to one handler, so its messages say waitDemodOscPhase even when the program
  // wrote waitOscPhaseOfDemod.
  addHandler<&CustomFunctions::waitDemodOscPhase>(table, "waitOscPhaseOfDemod");
  addHandler<&CustomFunctions::waitDemodOscPhase>(table, "waitDemodOscPhase");
  addHandler<&CustomFunctions::waitSineOscPhase>(table, "waitSineOscPhase");
  addHandler<&CustomFunctions::waitDemodSample>(table, "waitDemodSample");
  addHandler<&CustomFunctions::setTrigger>(table, "setTrigger");
  addHandler<&CustomFunctions::getTrigger>(table, "getTrigger");
  addHandler<&CustomFunctions::setInternalTrigger>(table, "setInternalTrigger");
  addHandler<&CustomFunctions::getAnaTrigger>(table, "getAnaTrigger");
  addHandler<&CustomFunctions::getDigTrigger>(table, "getDigTrigger");
}

// ---- trigger waits -----------------------------------------------------------------------

Result CustomFunctions::waitTrigger(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("waitTrigger", kVelko);
  // The size test comes first and short-circuits, so args[0] and args[1] are read only when they
  // exist. The other handlers rely on the same order.
  if (args.size() != 2 || !isConstant(args[0]) || !isConstant(args[1])) throw expectsConstConst("waitTrigger");
  auto result = newResult(VarType::eVOID);
  const int bits = args[0].value.toInt();
  const int level = args[1].value.toInt();
  const AsmRegister maskRegister = freshRegister();
  asmCommands->addi(result->asmList, maskRegister, R0, bits);
  // With equal values one register does for both operands. A mask of 6 with level 6 waits for bits
  // 1 and 2 high; a mask of 6 with level 2 needs a second register and waits for bit 1 high and
  // bit 2 low.
  if (bits == level) {
    result->addAssembler(asmCommands->wtrig(maskRegister, maskRegister));
    return result;
  }
  const AsmRegister levelRegister = freshRegister();
  asmCommands->addi(result->asmList, levelRegister, R0, level);
  result->addAssembler(asmCommands->wtrig(maskRegister, levelRegister));
  return result;
}

Result CustomFunctions::waitAnaTrigger(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("waitAnaTrigger", kVelko);
  if (args.size() != 2 || !isConstant(args[0]) || !isConstant(args[1])) throw expectsConstConst("waitAnaTrigger");
  auto result = newResult(VarType::eVOID);
  const int input = numbered(args[0].value.toInt(), 2);
  if (input == 0) {
    // A number out of range is an error only for a real argument. For a parameter of a user
    // function lowered at its definition the empty result is returned, so the definition still
    // goes through.
    if (isPlaceholder(args[0])) return result;
    throw CustomFunctionsException(indexMustBe("waitAnaTrigger", "1 or 2"));
  }
  const int bits = predefined(*scope, kAnaTriggers[input - 1]);
  // The second argument counts only as true or false. A true one becomes the whole trigger mask,
  // so the comparison is always against the input's own bits and not against the number the
  // program wrote.
  const int level = args[1].value.toBool() ? bits : 0;
  const AsmRegister maskRegister = freshRegister();
  asmCommands->addi(result->asmList, maskRegister, R0, bits);
  const AsmRegister levelRegister = freshRegister();
  asmCommands->addi(result->asmList, levelRegister, R0, level);
  result->addAssembler(asmCommands->wtrig(maskRegister, levelRegister));
  return result;
}

Result CustomFunctions::waitDigTrigger(const Arguments& args, std::shared_ptr<Resources> scope) {
  auto result = newResult(VarType::eVOID);
  // The device type decides the signature as well as the instruction: outside the Dravona variants
  // the call takes the input alone, while the variants also need the level to wait for.
  if (!isDravonaVariant(config.deviceType)) {
    if (args.size() != 1 || !isConstant(args[0])) throw expectsConst("waitDigTrigger");
    const int input = numbered(args[0].value.toInt(), 2);
    if (input == 0) {
      if (isPlaceholder(args[0])) return result;
      throw CustomFunctionsException(indexMustBe("waitDigTrigger", "either 1 or 2"));
    }
    // The entry is given the trigger's index and no level, so no register has to be loaded first.
    result->addAssembler(asmCommands->asmWtrigLSPlaceholder(predefined(*scope, kDigTriggerIndices[input - 1])));
    return result;
  }
  if (args.size() != 2 || !isConstant(args[0]) || !isConstant(args[1])) throw expectsConstConst("waitDigTrigger");
  const int input = numbered(args[0].value.toInt(), 2);
  if (input == 0) {
    if (isPlaceholder(args[0])) return result;
    throw CustomFunctionsException(indexMustBe("waitDigTrigger", "1 or 2"));
  }
  const AsmRegister r = freshRegister();
  asmCommands->addi(result->asmList, r, R0, predefined(*scope, kDigTriggers[input - 1]));
  // A true level reuses the mask register and a false one uses R0 as zero, so neither case needs a
  // second register.
  result->addAssembler(asmCommands->wtrig(r, args[1].value.toBool() ? r : R0));
  return result;
}

Result CustomFunctions::waitDIOTrigger(const Arguments& args, std::shared_ptr<Resources> scope) {
  // Recorded before anything can fail: the program has asked for DIO triggering.
  recordExternalTriggering(ExternalTriggering::Dio);
  // A call with arguments still throws, but the DIO request above has been recorded by then.
  if (!args.empty()) throw expectsNoArgs("waitDIOTrigger");
  auto result = newResult(VarType::eVOID);
  // The Dravona variants wait on the mask constant through a register; the others name the same
  // map trigger by its index.
  if (isDravonaVariant(config.deviceType))
    waitMaskSet(*asmCommands, *result, predefined(*scope, "AWG_MAP_TRIGGER"));
  else
    result->addAssembler(asmCommands->asmWtrigLSPlaceholder(predefined(*scope, "AWG_MAP_TRIGGER_INDEX")));
  return result;
}

Result CustomFunctions::waitVorlinkTrigger(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("waitVorlinkTrigger", kAllButVelkoLi);
  // Comes after the device check and before the argument check: an unsupported device leaves no
  // record, while a call refused for its arguments does.
  recordExternalTriggering(ExternalTriggering::Vorlink);
  if (!args.empty()) throw expectsNoArgs("waitVorlinkTrigger");
  auto result = newResult(VarType::eVOID);
  switch (config.deviceType) {
    case AwgDeviceType::morvent:
      // This type waits with wtrig, so it needs the mask constant and not the index that the other
      // cases pass on.
      waitMaskSet(*asmCommands, *result, predefined(*scope, "AWG_MAP_TRIGGER"));
      break;
    case AwgDeviceType::taldrumQa:
    case AwgDeviceType::taldrumSg:
    case AwgDeviceType::taldrumQcSg:
      result->addAssembler(asmCommands->asmWtrigLSPlaceholder(predefined(*scope, "AWG_VORLINK_TRIGGER_INDEX")));
      break;
    default:  // CASTRA and the LI types reach the link through the map trigger
      result->addAssembler(asmCommands->asmWtrigLSPlaceholder(predefined(*scope, "AWG_MAP_TRIGGER_INDEX")));
      break;
  }
  return result;
}

Result CustomFunctions::waitCntTrigger(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("waitCntTrigger", kCastra);
  if (args.size() != 1)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsSingleValue, "waitCntTrigger"));
  if (!isConstant(args[0])) throw expectsConst("waitCntTrigger");
  auto result = newResult(VarType::eVOID);
  if (isPlaceholder(args[0])) return result;
  // Compared unsigned: a negative counter is out of range as well.
  const auto counter = static_cast<unsigned int>(args[0].value.toInt());
  // As an example, -1 turns into 4294967295 and is refused here; a signed test against 1 would let
  // it through to index the table at -1.
  if (counter > 1) throw CustomFunctionsException(indexMustBe("waitCntTrigger", "either 0 or 1"));
  result->addAssembler(asmCommands->asmWtrigLSPlaceholder(predefined(*scope, kCntTriggerIndices[counter])));
  return result;
}

Result CustomFunctions::waitDemodOscPhase(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("waitDemodOscPhase", kVelkoLi);
  if (args.empty() || args.size() > 2) throw expectsConst("waitDemodOscPhase");
  // The second argument is never read, so its type does not matter. The warning is given before
  // the first argument is checked, so a call that then fails has warned as well.
  if (args.size() == 2) warningCallback("second argument to waitDemodOscPhase is deprecated and will be ignored");
  if (!isConstant(args[0])) throw expectsConst("waitDemodOscPhase");
  auto result = newResult(VarType::eVOID);
  const int demodulator = numbered(args[0].value.toInt(), 8);
  if (demodulator == 0) {
    if (isPlaceholder(args[0])) return result;
    // The trailing 0 is the zero-based position of the offending argument.
    throw CustomFunctionsValueException(indexMustBe("waitDemodOscPhase", "between 1 and 8"), 0);
  }
  // Demodulator 1 reads entry 0 and demodulator 8 entry 7; the range test above keeps the
  // subtraction inside the table.
  waitMaskSet(*asmCommands, *result, predefined(*scope, kDemodTriggers[demodulator - 1]));
  return result;
}

Result CustomFunctions::waitSineOscPhase(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("waitSineOscPhase", kSineGenerators);
  // Refused for two or more grouped devices before the arguments are looked at, so the message
  // names the grouping mode even if the arguments are wrong too.
  if (config.deviceCount >= 2)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::unsupportedInGrouping, "waitSineOscPhase",
                                                         config.getChannelGroupingModeString()));
  auto result = newResult(VarType::eVOID);
  // The LI types keep trigger index 0 and take any arguments.
  int index = 0;
  switch (config.deviceType) {
    case AwgDeviceType::pontra: {
      if (args.size() != 1 || !isConstant(args[0])) throw expectsConst("waitSineOscPhase");
      const int generator = numbered(args[0].value.toInt(), 2);
      if (generator == 0) {
        // Leaves the function from inside the switch, so the wait after it is not added either and
        // the result stays empty.
        if (isPlaceholder(args[0])) return result;
        throw CustomFunctionsValueException(indexMustBe("waitSineOscPhase", "1 or 2"), 0);
      }
      // Generators 1 and 2 borrow the index constants of demodulator triggers 1 and 2.
      index = predefined(*scope, kSineTriggerIndices[generator - 1]);
      break;
    }
    case AwgDeviceType::taldrumSg:
    case AwgDeviceType::taldrumQcSg:
      // These types have no generator to choose: any argument is refused, and the first trigger
      // index is used.
      if (!args.empty()) throw expectsNoArgs("waitSineOscPhase");
      index = predefined(*scope, kSineTriggerIndices[0]);
      break;
    default:
      break;
  }
  // Each case that gets here has settled the index, so one entry serves all the device types.
  result->addAssembler(asmCommands->asmWtrigLSPlaceholder(index));
  return result;
}

Result CustomFunctions::waitDemodSample(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("waitDemodSample", kVelkoLi);
  if (args.size() != 1 || !isConstant(args[0])) throw expectsConst("waitDemodSample");
  auto result = newResult(VarType::eVOID);
  const int demodulator = numbered(args[0].value.toInt(), 8);
  if (demodulator == 0) {
    if (isPlaceholder(args[0])) return result;
    throw CustomFunctionsValueException(indexMustBe("waitDemodSample", "between 1 and 8"), 0);
  }
  const int bits = predefined(*scope, kDemodRateTriggers[demodulator - 1]);
  // One sample period: the rate trigger goes high, then low again.
  const AsmRegister maskRegister = freshRegister();
  // Mask and high level hold the same bits, so the first wait ends when all of the rate trigger's
  // bits are set.
  asmCommands->addi(result->asmList, maskRegister, R0, bits);
  const AsmRegister high = freshRegister();
  asmCommands->addi(result->asmList, high, R0, bits);
  const AsmRegister low = freshRegister();
  asmCommands->addi(result->asmList, low, R0, 0);
  // The order matters: the high wait has to come first so that the low wait ends on the fall that
  // follows it. The other way round, the pair would finish when the trigger rises.
  result->addAssembler(asmCommands->wtrig(maskRegister, high));
  result->addAssembler(asmCommands->wtrig(maskRegister, low));
  return result;
}

// ---- trigger signals ---------------------------------------------------------------------

namespace {

// setTrigger and setInternalTrigger: one value stored by `store`, refused with `refusal`.
template <typename Store>
Result storeTrigger(CustomFunctions& registry, const CustomFunctions::Arguments& args, ErrorMessageT refusal,
                    Store store) {
  // A wrong count and a wrong type give the same refusal, so the message passed in has to cover
  // both.
  if (args.size() != 1) throw CustomFunctionsException(errMsg[refusal]);
  const AsmCommands& asmCommands = *registry.asmCommands;
  auto result = registry.newResult(VarType::eVOID);
  const EvalResultValue& value = args[0];
  if (value.type == VarType::eVAR) {
    // A run-time variable already sits in a register, which is stored directly without a copy.
    result->addAssembler(store(value.reg));
  } else if (isConstant(value)) {
    // The store takes a register, so a constant has to be loaded into one first.
    const AsmRegister r = freshRegister();
    asmCommands.addi(result->asmList, r, R0, value.value.toInt());
    result->addAssembler(store(r));
  } else {
    throw CustomFunctionsException(errMsg[refusal]);
  }
  return result;
}

// The trigger word under `bits` into a fresh register; returns it and the entries in `result`.
AsmRegister readTriggerWord(const AsmCommands& asmCommands, EvalResults& result, int bits) {
  const AsmRegister value = freshRegister();
  const AsmRegister maskRegister = freshRegister();
  asmCommands.addi(result.asmList, maskRegister, R0, bits);
  result.addAssembler(asmCommands.ltrig(value));
  // The mask is applied in place, so value ends up holding only the selected bits: a word of 0x0b
  // under a mask of 0x06 leaves 0x02.
  asmCommands.andr(result.asmList, value, maskRegister);
  return value;
}

// The trigger word under `bits`, reduced to 0 or 1.
Result readTriggerInput(const AsmCommands& asmCommands, int bits, const char* labelBase) {
  auto result = std::make_shared<EvalResults>();
  const AsmRegister value = readTriggerWord(asmCommands, *result, bits);
  // Each read asks for a label of its own, since a program may read triggers many times and every
  // branch needs its own target.
  const std::string zero = Resources::newLabel(labelBase);
  // A zero word jumps over the next entry and stays 0; anything else falls through and is
  // overwritten with 1. A masked word of 0x02 thus gives 1. The label must follow asmOne, or the
  // skip would not work.
  result->addAssembler(asmCommands.brz(value, zero, false));
  result->addAssembler(asmCommands.asmOne(value));
  result->addAssembler(asmCommands.asmLabel(zero));
  // The result is a run-time variable named by its register number; the reduced value stays in
  // that register.
  result->setValue(VarType::eVAR, value.number);
  return result;
}

}  // namespace

Result CustomFunctions::setTrigger(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("setTrigger", kTriggerWord);
  return storeTrigger(*this, args, ErrorMessageT::setTriggerArgs,
                      [this](AsmRegister r) { return asmCommands->strig(r); });
}

Result CustomFunctions::setInternalTrigger(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("setInternalTrigger", kLi);
  return storeTrigger(*this, args, ErrorMessageT::setInternalTriggerArgs,
                      [this](AsmRegister r) { return asmCommands->sinttrig(r); });
}

Result CustomFunctions::getTrigger(const Arguments& args, std::shared_ptr<Resources>) {
  // There is no device check here, unlike in getAnaTrigger, so the call is accepted for every
  // device type.
  if (args.size() != 1 || !isConstant(args[0])) throw expectsConst("getTrigger");
  auto result = newResult();
  const AsmRegister value = readTriggerWord(*asmCommands, *result, args[0].value.toInt());
  // The masked bits are returned as they are, not reduced to 0 or 1: with a mask of 6 and a word
  // of 0x0b the program sees 2.
  result->setValue(VarType::eVAR, value.number);
  return result;
}

Result CustomFunctions::getAnaTrigger(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("getAnaTrigger", kVelko);
  if (args.size() != 1 || !isConstant(args[0])) throw expectsConst("getAnaTrigger");
  const int input = numbered(args[0].value.toInt(), 2);
  // A placeholder parameter reads under an empty mask: the body still gets its run-time value.
  if (input == 0 && !isPlaceholder(args[0]))
    throw CustomFunctionsException(indexMustBe("getAnaTrigger", "1 or 2"));
  // Input 0 gets this far only for a placeholder. The conditional keeps it from looking up entry
  // -1, and ANDing with 0 makes the read give 0.
  const int bits = input == 0 ? 0 : predefined(*scope, kAnaTriggers[input - 1]);
  return readTriggerInput(*asmCommands, bits, "atzero");
}

Result CustomFunctions::getDigTrigger(const Arguments& args, std::shared_ptr<Resources> scope) {
  if (args.size() != 1 || !isConstant(args[0])) throw expectsConst("getDigTrigger");
  const int n = args[0].value.toInt();
  const bool castra = config.deviceType == AwgDeviceType::pontra;
  // CASTRA takes the inputs 3 to 8 as well; no trigger bit is known for them, so they read 0.
  const int input = numbered(n, castra ? 8 : 2);
  if (input == 0 && !isPlaceholder(args[0]))
    throw CustomFunctionsException(indexMustBe("getDigTrigger", castra ? "between 1 and 8" : "1 or 2"));
  // Only inputs 1 and 2 have a name in kDigTriggers. Input 5 on a pontra passes the range test,
  // gets an empty mask here and reads 0; on other types it has already thrown.
  const int bits = input == 1 || input == 2 ? predefined(*scope, kDigTriggers[input - 1]) : 0;
  return readTriggerInput(*asmCommands, bits, "dtzero");
}

}  // namespace kavr
