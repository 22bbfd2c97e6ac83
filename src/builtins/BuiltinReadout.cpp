// The readout units of the two quantum-analyser types and the real-time logger's time stamp.
// VELKOQA starts a readout through the trigger word, OMBRELQA through two user registers.
#include <cstdint>
#include <string>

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

constexpr AwgDeviceType kVelkoQa = mask(0x004);
constexpr AwgDeviceType kReadout = mask(0x00c);         // VELKOQA, OMBRELQA
// Clears bits 0x001 and 0x008 of the nine type bits 0x1ff; 0x008 is also the bit that kReadout
// adds to kVelkoQa.
constexpr AwgDeviceType kLoggerTimestamp = mask(0x1f6);  // all but VELKOLI and OMBRELQA

constexpr unsigned int kResultAddress = 97;
constexpr unsigned int kVelkoQaTimestampReset = 98;
constexpr unsigned int kTimestampReset = 109;

//  VELKOQA strig word:  | 31 .. 16 integration mask | ... | 5 monitor | 4 integration | 7 .. 0 trigger |
// The trigger value shares bits 4 and 5 with the start bits; the fields are ORed, so a trigger
// value never carries into a neighbouring field.
constexpr unsigned int kIntegrationMaskShift = 16;
constexpr unsigned int kIntegrationStart = 1u << 4;
constexpr unsigned int kMonitorStart = 1u << 5;

//  OMBRELQA user register 120:  | 31 .. 24 trigger | 23 .. 0 generator mask |
//  OMBRELQA user register 121:  | 31 monitor | 30 integration on | 26 .. 22 result address |
//                               | 21 .. 0 integration mask |
constexpr unsigned int kGeneratorWord = 120;
constexpr unsigned int kIntegrationWord = 121;
// Puts the trigger in the top byte, so its maximum of 255 fills bits 31 to 24 exactly.
constexpr unsigned int kTriggerShift = 24;
constexpr unsigned int kMonitorOn = 1u << 31;
constexpr unsigned int kIntegrationOn = 1u << 30;
// The five bits from 22 to 26 hold addresses up to kMaxResultAddress: 31 << 22 ends at bit 26,
// below the integration flag.
constexpr unsigned int kResultAddressShift = 22;

constexpr int kMaxResultAddress = 31;
constexpr int kMaxTrigger = 255;

// For handlers without parameters; name is what the user sees in the message.
void expectNoArguments(const CustomFunctions::Arguments& args, const char* name) {
  if (!args.empty()) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsNoArgs, name));
}

// Message 110 names the argument counted from 1.
CustomFunctionsException invalidArgument(std::size_t number, const char* name) {
  return CustomFunctionsException(ErrorMessages::format(ErrorMessageT::invalidArgValue, number, std::string(name)));
}

// A trigger value of the start words: 0 to 255. A negative one would set every start and mask
// bit above it.
unsigned int triggerValue(const EvalResultValue& v, std::size_t number, const char* name) {
  const int t = v.value.toInt();
  if (isPlaceholder(v)) return 0;
  if (t < 0 || t > kMaxTrigger) throw invalidArgument(number, name);
  return static_cast<unsigned int>(t);
}

}  // namespace

// Ties each sequencer function name to its handler. The handlers repeat the name in their own
// checks and messages, so a renaming has to cover both places.
void CustomFunctions::registerReadout(Table& table) {
  addHandler<&CustomFunctions::waitQAResultTrigger>(table, "waitQAResultTrigger");
  addHandler<&CustomFunctions::getQAResult>(table, "getQAResult");
  addHandler<&CustomFunctions::startQAResult>(table, "startQAResult");
  addHandler<&CustomFunctions::startQAMonitor>(table, "startQAMonitor");
  addHandler<&CustomFunctions::startQA>(table, "startQA");
  addHandler<&CustomFunctions::resetRTLoggerTimestamp>(table, "resetRTLoggerTimestamp");
}

// Loads the predefined trigger constant into a register and passes that register as both operands
// of the wait. The constant is looked up through scope, which must not be null.
Result CustomFunctions::waitQAResultTrigger(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("waitQAResultTrigger", kVelkoQa);
  expectNoArguments(args, "waitQAResultTrigger");
  auto result = newResult(VarType::eVOID);
  const int trigger = predefined(*scope, "AWG_DEMOD_TRIGGER2");
  const AsmRegister r = freshRegister();
  asmCommands->addi(result->asmList, r, R0, Immediate(trigger));
  result->addAssembler(asmCommands->wtrig(r, r));
  return result;
}

// Loads from the result address into a fresh register and returns it as a variable, so each call
// in a program reads anew.
Result CustomFunctions::getQAResult(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("getQAResult", kVelkoQa);
  expectNoArguments(args, "getQAResult");
  auto result = newResult();
  const AsmRegister r = freshRegister();
  result->addAssembler(asmCommands->ld(r, kResultAddress));
  result->setValue(VarType::eVAR, r.number);
  return result;
}

// Sends two trigger words: the first starts the integration, the second repeats only the trigger
// value, which takes the mask and the start bit away again. Mask 3 with trigger 1 sends 0x30011
// and then 0x1.
Result CustomFunctions::startQAResult(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("startQAResult", kVelkoQa);
  if (args.size() > 2)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::tooManyArgs, "startQAResult", 2, args.size()));
  for (const EvalResultValue& arg : args)
    if (!isConstant(arg))
      throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConst, "startQAResult"));
  // Without arguments the predefined mask of all integration units is used.
  auto integration = static_cast<unsigned int>(args.empty() ? predefined(*scope, "QA_INT_ALL") : args[0].value.toInt());
  // The 2 is the argument's position counted from 1, for the error message.
  const unsigned int trigger = args.size() == 2 ? triggerValue(args[1], 2, "startQAResult") : 0;

  auto result = newResult();
  const AsmRegister r = freshRegister();
  asmCommands->addi(result->asmList, r, R0,
                    Immediate(static_cast<int>((integration << kIntegrationMaskShift) | kIntegrationStart | trigger)));
  result->addAssembler(asmCommands->strig(r));
  asmCommands->addi(result->asmList, r, R0, Immediate(static_cast<int>(trigger)));
  result->addAssembler(asmCommands->strig(r));
  return result;
}

// Works like startQAResult with the monitor bit and no mask: trigger 2 sends 32 | 2 = 34 and then
// 2. Without an argument the trigger is 0.
Result CustomFunctions::startQAMonitor(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("startQAMonitor", kVelkoQa);
  if (args.size() > 1)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::tooManyArgs, "startQAMonitor", 1, args.size()));
  if (!args.empty() && !isConstant(args[0]))
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConst, "startQAMonitor"));
  const unsigned int trigger = args.empty() ? 0 : triggerValue(args[0], 1, "startQAMonitor");

  auto result = newResult();
  const AsmRegister r = freshRegister();
  asmCommands->addi(result->asmList, r, R0, Immediate(static_cast<int>(kMonitorStart | trigger)));
  result->addAssembler(asmCommands->strig(r));
  asmCommands->addi(result->asmList, r, R0, Immediate(static_cast<int>(trigger)));
  result->addAssembler(asmCommands->strig(r));
  return result;
}

// Checks all arguments first and only then emits code, along one of two paths by device type.
// After the optional generator mask come integration mask, monitor, result address and trigger,
// each of which may be left out from the end.
Result CustomFunctions::startQA(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("startQA", kReadout);
  // OMBRELQA takes the generator mask first; the other arguments follow on both types.
  const std::size_t first = config.deviceType == AwgDeviceType::taldrumQa ? 1 : 0;
  if ((first == 1 && args.empty()) || args.size() > first + 4)
    throw CustomFunctionsException(
        ErrorMessages::format(ErrorMessageT::argCountRange, "startQA", first, first + 4, args.size()));
  for (const EvalResultValue& arg : args)
    if (!isConstant(arg)) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConst, "startQA"));
  auto result = newResult(VarType::eVOID);

  // Whether argument k (from 0) is given, and may be checked: a parameter stand-in is not.
  const auto given = [&](std::size_t k) { return k < args.size(); };
  const auto checked = [&](std::size_t k) { return given(k) && !isPlaceholder(args[k]); };

  unsigned int generators = 0;
  if (first == 1) {
    const auto all = static_cast<unsigned int>(predefined(*scope, "QA_GEN_ALL"));
    generators = static_cast<unsigned int>(args[0].value.toInt());
    // Refuses a mask with a bit outside the predefined one: if all were 0x3, a mask of 0x4 would
    // leave 0x4 and throw.
    if (checked(0) && (generators & ~all) != 0) throw invalidArgument(1, "startQA");
  }
  // Doubles as the default when no mask is given and as the limit for one that is.
  auto integration = static_cast<unsigned int>(predefined(*scope, "QA_INT_ALL"));
  if (given(first)) {
    const auto all = integration;
    integration = static_cast<unsigned int>(args[first].value.toInt());
    if (checked(first) && (integration & ~all) != 0) throw invalidArgument(first + 1, "startQA");
  }
  // Any nonzero value switches the monitor on; a missing argument leaves it off.
  const unsigned int monitor = given(first + 1) && args[first + 1].value.toInt() != 0 ? 1 : 0;
  unsigned int address = 0;
  if (given(first + 2)) {
    const int a = args[first + 2].value.toInt();
    // Error positions count from 1, so the address at index first + 2 is reported as first + 3.
    if (checked(first + 2) && (a < 0 || a > kMaxResultAddress)) throw invalidArgument(first + 3, "startQA");
    address = static_cast<unsigned int>(a);
  }
  const unsigned int trigger = given(first + 3) ? triggerValue(args[first + 3], first + 4, "startQA") : 0;

  if (first == 1) {
    const AsmRegister r = freshRegister();
    // Trigger 1 with generator mask 0x3 gives 0x01000003.
    asmCommands->addi(result->asmList, r, R0, Immediate(static_cast<int>((trigger << kTriggerShift) | generators)));
    result->addAssembler(asmCommands->suser(r, kGeneratorWord));
    // The integration flag follows from the mask, so an explicit mask of 0 leaves integration off.
    // Address 3, mask 1 and the monitor on give 0x00C00000 | 0x1 | 0x80000000 | 0x40000000 =
    // 0xC0C00001.
    const unsigned int word = (address << kResultAddressShift) | integration | (monitor ? kMonitorOn : 0u) |
                              (integration != 0 ? kIntegrationOn : 0u);
    const AsmRegister r2 = freshRegister();
    asmCommands->addi(result->asmList, r2, R0, Immediate(word));
    result->addAssembler(asmCommands->suser(r2, kIntegrationWord));
    return result;
  }

  const AsmRegister r = freshRegister();
  asmCommands->addi(result->asmList, r, R0, Immediate(static_cast<int>(address)));
  // The result address is emitted ahead of the word with the start bits, so it is in place when
  // the readout starts.
  result->addAssembler(asmCommands->sid(r, false));
  // Here a mask of 0 omits the integration start bit, whereas startQAResult sets it regardless.
  // Mask 3 with the monitor on and trigger 0 gives 0x30030.
  const unsigned int word = (integration << kIntegrationMaskShift) | (integration != 0 ? kIntegrationStart : 0u) |
                            (monitor ? kMonitorStart : 0u) | trigger;
  asmCommands->addi32(result->asmList, r, R0, Immediate(static_cast<int>(word)));
  result->addAssembler(asmCommands->strig(r));
  // The second word keeps the trigger value but drops the mask and the start bits. The register
  // can be reused because the first strig has been emitted already.
  asmCommands->addi(result->asmList, r, R0, Immediate(static_cast<int>(trigger)));
  result->addAssembler(asmCommands->strig(r));
  return result;
}

// Emits a single store of R0, so no register is taken. The address is the only thing that depends
// on the device type.
Result CustomFunctions::resetRTLoggerTimestamp(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("resetRTLoggerTimestamp", kLoggerTimestamp);
  expectNoArguments(args, "resetRTLoggerTimestamp");
  auto result = newResult(VarType::eVOID);
  result->addAssembler(asmCommands->st(
      R0, config.deviceType == AwgDeviceType::morvent ? kVelkoQaTimestampReset : kTimestampReset));
  return result;
}

}  // namespace kavr
