// User registers: setUserReg writes one and announces the write to the host like a node write,
// getUserReg reads one, getSweeperLength reads the sweeper's count register.
#include <functional>

#include "asm/AsmCommands.hpp"
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "frontend/Expression.hpp"
#include "values/Resources.hpp"

namespace kavr {

using namespace builtin;
namespace {


// Only the first sixteen user registers belong to the program; the addresses above them are
// the sequencer's own (node-write announcement, sweeper counts, pseudo-random generator).
constexpr int kLastProgramRegister = 15;

// The host learns of a write through the node-write registers: a command code, then an index.
constexpr unsigned kAnnounceCommandAddress = 16;
constexpr unsigned kAnnounceIndexAddress = 17;
constexpr int kUserRegisterWritten = 11;
// A count stored here makes the sequencer wait that many cycles; CASTRA waits after a read.
constexpr unsigned kWaitCyclesAddress = 105;




// Whether the constant's integer (toInt truncates) lies in lo..hi. Compared as a double so
// that a huge constant is refused instead of overflowing the conversion; NaN lies nowhere.
bool truncatesInto(const EvalResultValue& v, int lo, int hi) {
  const double d = v.value.toDouble();
  return d > lo - 1.0 && d < hi + 1.0;
}

}  // namespace

void CustomFunctions::registerUserRegisters(Table& table) {
  addHandler<&CustomFunctions::setUserReg>(table, "setUser");
  addHandler<&CustomFunctions::getUserReg>(table, "getUser");
  addHandler<&CustomFunctions::setUserReg>(table, "setUserReg");
  addHandler<&CustomFunctions::getUserReg>(table, "getUserReg");
  addHandler<&CustomFunctions::getSweeperLength>(table, "getSweeperLength");
}

std::shared_ptr<EvalResults> CustomFunctions::setUserReg(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("setUserReg", kAllDevices);
  if (args.size() != 2) throw CustomFunctionsException(errMsg[ErrorMessageT::setUserRegArgs]);
  const EvalResultValue& number = args[0];
  const EvalResultValue& value = args[1];
  if (!isConstant(number)) throw CustomFunctionsException(errMsg[ErrorMessageT::setUserRegFirstArg]);
  if (!isPlaceholder(number) && !truncatesInto(number, 0, kLastProgramRegister))
    throw CustomFunctionsValueException(errMsg[ErrorMessageT::setUserRegRange], 0);
  if (value.type != VarType::eVAR && !isConstant(value))
    throw CustomFunctionsException(errMsg[ErrorMessageT::setUserRegSecondArg]);

  auto result = newResult(VarType::eVOID);
  if (isPlaceholder(number) || isPlaceholder(value)) return result;

  const unsigned reg = static_cast<unsigned>(number.value.toInt());
  const AsmRegister r(Resources::getRegisterNumber());
  if (value.type == VarType::eVAR) {
    result->addAssembler(asmCommands->suser(value.reg, reg));
  } else {
    asmCommands->addi(result->asmList, r, R0, value.value);
    result->addAssembler(asmCommands->suser(r, reg));
  }
  asmCommands->addi(result->asmList, r, R0, Immediate(kUserRegisterWritten));
  result->addAssembler(asmCommands->suser(r, kAnnounceCommandAddress));
  asmCommands->addi(result->asmList, r, R0, Immediate(static_cast<int>(reg)));
  result->addAssembler(asmCommands->suser(r, kAnnounceIndexAddress));
  if (config.deviceType == AwgDeviceType::pontra) {
    // CASTRA's sequencer needs a round trip through user register 0 before the trap.
    const AsmRegister r2(Resources::getRegisterNumber());
    result->addAssembler(asmCommands->luser(r2, 0u));
    result->addAssembler(asmCommands->suser(r2, 0u));
  }
  result->addAssembler(asmCommands->trap());
  if (config.deviceCount >= 2) result = addSyncCommand(result, std::move(scope));
  return result;
}

std::shared_ptr<EvalResults> CustomFunctions::getUserReg(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("getUserReg", kAllDevices);
  if (args.size() != 1) throw CustomFunctionsException(errMsg[ErrorMessageT::getUserRegArgs]);
  const EvalResultValue& number = args[0];
  if (!isConstant(number))
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConst, std::string("getUserReg")));
  if (!isPlaceholder(number) && !truncatesInto(number, 0, kLastProgramRegister))
    throw CustomFunctionsValueException(errMsg[ErrorMessageT::getUserRegRange], 0);

  auto result = newResult();
  const AsmRegister r(Resources::getRegisterNumber());
  result->setValue(VarType::eVAR, r.number);
  if (isPlaceholder(number)) return result;

  result->addAssembler(asmCommands->luser(r, static_cast<unsigned>(number.value.toInt())));
  if (config.deviceType == AwgDeviceType::pontra) {
    const AsmRegister r2(Resources::getRegisterNumber());
    asmCommands->addi(result->asmList, r2, R0, Immediate(deviceConstants.postUserRegReadValue));
    result->addAssembler(asmCommands->suser(r2, kWaitCyclesAddress));
  }
  if (config.deviceCount >= 2) result = addSyncCommand(result, std::move(scope));
  return result;
}

std::shared_ptr<EvalResults> CustomFunctions::getSweeperLength(const Arguments& args,
                                                               std::shared_ptr<Resources> scope) {
  checkFunctionSupported("getSweeperLength", kVelko);
  if (args.size() != 1) throw CustomFunctionsException(errMsg[ErrorMessageT::getSweeperLengthArgs]);
  const EvalResultValue& sweeper = args[0];
  if (!isConstant(sweeper))
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConst, std::string("getSweeperLength")));
  if (!isPlaceholder(sweeper) && !truncatesInto(sweeper, 1, 1))
    throw CustomFunctionsValueException(errMsg[ErrorMessageT::getSweeperLengthValue], 0);

  auto result = newResult();
  const AsmRegister r(Resources::getRegisterNumber());
  result->setValue(VarType::eVAR, r.number);
  if (isPlaceholder(sweeper)) return result;

  const int address = scope->readConst("AWG_USERREG_SWEEP_COUNT0", eOUT).value.toInt();
  result->addAssembler(asmCommands->luser(r, static_cast<unsigned>(address)));
  return result;
}

}  // namespace kavr
