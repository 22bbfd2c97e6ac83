// Waits, timing and counters: the sequencer waits cycles, the end of a play, grid, sync and time
// events, and reads a hardware counter. The Dravona generation waits through a trigger wait on
// its wait-cycles trigger; the Pontra generation has a wait-cycles register.
#include <cstdint>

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



// Fixed sequencer addresses.
constexpr unsigned int kDravonaWaitCycles = 26;
// Reached with st, not suser, and fed only R0: waitTimestamp passes no value of its own.
constexpr unsigned int kTimestampWait = 27;
// now writes this address and at writes the one below it. Swapping the two would still compile, so
// keep each paired with its built-in.
constexpr unsigned int kTimeReference = 28;
constexpr unsigned int kTimeTarget = 29;
// wait uses this address for every device that isDravonaVariant rejects, not for one device type
// alone.
constexpr unsigned int kPontraWaitCycles = 105;
constexpr unsigned int kSyncWait = 146;



// The name is only text for the message. Callers with a device check run it first, so on an
// unsupported device that error wins over a wrong argument count.
void expectNoArguments(const CustomFunctions::Arguments& args, const char* name) {
  if (!args.empty()) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsNoArgs, name));
}

// Checks the count alone. The caller still has to sort out whether args[0] is a register, a
// constant or neither.
void expectSingleArgument(const CustomFunctions::Arguments& args, const char* name) {
  if (args.size() != 1) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsSingleValue, name));
}

}  // namespace

// Runs while builtins() fills its table. The strings are the names a program calls; device support
// is not recorded here, because each handler that is limited to some devices checks that itself.
void CustomFunctions::registerWaits(Table& table) {
  addHandler<&CustomFunctions::wait>(table, "wait");
  addHandler<&CustomFunctions::waitWave>(table, "waitWave");
  addHandler<&CustomFunctions::waitOnGrid>(table, "waitOnGrid");
  addHandler<&CustomFunctions::waitOnSync>(table, "waitOnSync");
  addHandler<&CustomFunctions::waitTimestamp>(table, "waitTimestamp");
  addHandler<&CustomFunctions::waitPlayQueueEmpty>(table, "waitPlayQueueEmpty");
  addHandler<&CustomFunctions::now>(table, "now");
  addHandler<&CustomFunctions::at>(table, "at");
  addHandler<&CustomFunctions::sync>(table, "sync");
  addHandler<&CustomFunctions::getCnt>(table, "getCnt");
}

// Produces one of three shapes: a single register store outside the Dravona generation, a run of
// nops for a short constant there, or a count store followed by a trigger wait. An invalid
// constant throws before any instruction is added.
Result CustomFunctions::wait(const Arguments& args, std::shared_ptr<Resources> scope) {
  expectSingleArgument(args, "wait");
  auto result = newResult(VarType::eVOID);
  const EvalResultValue& cycles = args[0];
  // A placeholder parameter carries no real count yet, so it leaves with an empty void result
  // before the type and range checks could reject it.
  if (cycles.subType == VarSubType::eARG) return result;
  if (cycles.subType == VarSubType::eBOOL)
    warningCallback(ErrorMessages::format(ErrorMessageT::logicalInsteadOfCycles, "wait"));
  const bool dravona = isDravonaVariant(config.deviceType);

  // A count known only at run time cannot be compared with the overhead, so it is stored as it
  // stands: no nops and no subtraction, unlike the constant path below.
  if (cycles.type == VarType::eVAR) {
    if (!dravona) {
      result->addAssembler(asmCommands->suser(cycles.reg, kPontraWaitCycles));
      return result;
    }
    const AsmRegister trigger = freshRegister();
    asmCommands->addi(result->asmList, trigger, R0, predefined(*scope, "AWG_WAIT_TRIGGER"));
    // The count has to be stored before wtrig starts waiting on it. Loading the trigger constant
    // first leaves nothing between the store and the wait.
    result->addAssembler(asmCommands->suser(cycles.reg, kDravonaWaitCycles));
    result->addAssembler(asmCommands->wtrig(trigger, trigger));
    return result;
  }
  if (!isConstant(cycles))
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsSingleValue, "wait"));

  // Tested as a double, before truncation: -0.5 is refused here although its integer would be 0,
  // while 0.5 passes and counts as 0.
  const double count = cycles.value.toDouble();
  // NaN is no count either: it would become the most negative integer, a wait of 2^31 cycles.
  if (!(count >= 0)) throw CustomFunctionsValueException(errMsg[ErrorMessageT::waitNotPositive], 0);
  // No overhead is taken off on this path, and zero is stored like any other count.
  if (!dravona) {
    const AsmRegister r = freshRegister();
    asmCommands->addi(result->asmList, r, R0, cycles.value.toInt());
    result->addAssembler(asmCommands->suser(r, kPontraWaitCycles));
    return result;
  }
  // A short wait is cheaper as nops than as the trigger wait and its overhead.
  if (count <= deviceConstants.waitOverheadCycles) {
    // With an overhead of 5, for example, wait(3) adds three nops and wait(5) adds five, since the
    // limit itself belongs here. wait(0) adds nothing.
    for (int i = cycles.value.toInt(); i > 0; --i) result->addAssembler(asmCommands->nop());
    return result;
  }
  const AsmRegister trigger = freshRegister();
  asmCommands->addi(result->asmList, trigger, R0, predefined(*scope, "AWG_WAIT_TRIGGER"));
  const AsmRegister remaining = freshRegister();
  // The trigger wait costs the overhead itself, so only the rest is stored: with an overhead of 5,
  // wait(20) stores 15.
  asmCommands->addi(result->asmList, remaining, R0, cycles.value.toInt() - deviceConstants.waitOverheadCycles);
  result->addAssembler(asmCommands->suser(remaining, kDravonaWaitCycles));
  result->addAssembler(asmCommands->wtrig(trigger, trigger));
  return result;
}

Result CustomFunctions::waitWave(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("waitWave", kAllButOmbrelQa);
  expectNoArguments(args, "waitWave");
  auto result = newResult(VarType::eVOID);
  result->addAssembler(asmCommands->wwvf());
  return result;
}

Result CustomFunctions::waitPlayQueueEmpty(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("waitPlayQueueEmpty", kCastra);
  expectNoArguments(args, "waitPlayQueueEmpty");
  auto result = newResult(VarType::eVOID);
  result->addAssembler(asmCommands->wwvfq());
  return result;
}

Result CustomFunctions::waitOnGrid(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("waitOnGrid", kLi);
  expectNoArguments(args, "waitOnGrid");
  auto result = newResult(VarType::eVOID);
  // The trigger constant comes from the scope, as in wait and at, but goes into one placeholder
  // entry instead of a register load and a wtrig.
  result->addAssembler(asmCommands->asmWtrigLSPlaceholder(predefined(*scope, "AWG_GRID_TRIGGER")));
  return result;
}

Result CustomFunctions::waitOnSync(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("waitOnSync", kLi);
  expectNoArguments(args, "waitOnSync");
  auto result = newResult(VarType::eVOID);
  result->addAssembler(asmCommands->st(R0, kSyncWait));
  return result;
}

// Takes whatever arguments it is given and ignores them.
Result CustomFunctions::waitTimestamp(const Arguments&, std::shared_ptr<Resources>) {
  checkFunctionSupported("waitTimestamp", kCastra);
  auto result = newResult();
  result->addAssembler(asmCommands->st(R0, kTimestampWait));
  return result;
}

Result CustomFunctions::now(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("now", kVelko);
  expectNoArguments(args, "now");
  auto result = newResult();
  result->addAssembler(asmCommands->suser(R0, kTimeReference));
  return result;
}

// Takes a register or a constant, stores it as the time target, then waits on the time trigger.
// Unlike wait, it takes no overhead off the constant and has no nop form.
Result CustomFunctions::at(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("at", kVelko);
  expectSingleArgument(args, "at");
  const EvalResultValue& time = args[0];
  if (time.subType == VarSubType::eBOOL)
    warningCallback(ErrorMessages::format(ErrorMessageT::logicalInsteadOfCycles, "at"));
  auto result = newResult();
  if (time.type == VarType::eVAR) {
    result->addAssembler(asmCommands->suser(time.reg, kTimeTarget));
  } else if (isConstant(time)) {
    const AsmRegister r = freshRegister();
    asmCommands->addi(result->asmList, r, R0, time.value.toInt());
    result->addAssembler(asmCommands->suser(r, kTimeTarget));
  } else {
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsSingleValue, "at"));
  }
  // Shared by both branches above: the target must already be stored when the trigger wait begins.
  const AsmRegister trigger = freshRegister();
  asmCommands->addi(result->asmList, trigger, R0, predefined(*scope, "AWG_TIME_TRIGGER"));
  result->addAssembler(asmCommands->wtrig(trigger, trigger));
  return result;
}

Result CustomFunctions::sync(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("sync", kAllButOmbrelQa);
  expectNoArguments(args, "sync");
  // The instruction depends wholly on addSyncCommand; for a device type it has no case for, the
  // call is accepted and the result stays empty.
  return addSyncCommand(newResult(VarType::eVOID), std::move(scope));
}

Result CustomFunctions::getCnt(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("getCnt", kCastra);
  expectSingleArgument(args, "getCnt");
  auto result = newResult();
  const EvalResultValue& counter = args[0];
  if (!isConstant(counter)) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConst, "getCnt"));
  // The range is tested after truncation, so 2.7 selects counter 2. With a counterCount of 4, the
  // indices 0 to 3 pass.
  const int n = counter.value.toInt();
  // A placeholder parameter still loads a counter, so that the body sees a run-time value.
  const bool inRange = n >= 0 && n < deviceConstants.counterCount;
  if (!inRange && counter.subType != VarSubType::eARG)
    throw CustomFunctionsValueException(errMsg[ErrorMessageT::getCntRange], 0);
  const AsmRegister value = freshRegister();
  result->addAssembler(asmCommands->lcnt(value, inRange ? static_cast<unsigned int>(n) : 0U));
  // The result is the register's number typed as eVAR, so the caller reads the counter value at
  // run time.
  result->setValue(VarType::eVAR, value.number);
  return result;
}

}  // namespace kavr
