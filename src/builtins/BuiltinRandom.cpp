// The sequencer's hardware pseudo-random generator, programmed and read through four user
// registers. Unrelated to the compile-time engine behind randomSeed and the random waveforms.
#include <functional>

#include "asm/AsmCommands.hpp"
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/ErrorMessages.hpp"
#include "support/FloatCompare.hpp"
#include "values/Resources.hpp"

namespace kavr {

using namespace builtin;
namespace {

// CASTRA, OMBRELSG, OMBRELQC (SG), OMBRELLI, BORRILLI, KETOROLI: the types with the generator.

constexpr unsigned kSeedAddress = 116;
constexpr unsigned kLowerBoundAddress = 117;
constexpr unsigned kRangeCountAddress = 118;  // upper - lower + 1
constexpr unsigned kValueAddress = 119;

// The largest seed that fits in 16 bits.
constexpr int kMaxSeed = 0xFFFF;
// One below 0xFFFF so that the count stays within 16 bits: the widest range, 0 to 65534, holds
// 65534 - 0 + 1 = 65535 values.
constexpr int kMaxBound = 65534;



}  // namespace

void CustomFunctions::registerRandom(Table& table) {
  addHandler<&CustomFunctions::setPRNGSeed>(table, "setPRNGSeed");
  addHandler<&CustomFunctions::getPRNGValue>(table, "getPRNGValue");
  addHandler<&CustomFunctions::setPRNGRange>(table, "setPRNGRange");
}

// Takes exactly one number. A constant is checked and loaded into a register, while a variable's
// register is written directly.
std::shared_ptr<EvalResults> CustomFunctions::setPRNGSeed(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("setPRNGSeed", kSineGenerators);
  // One error serves both a wrong number of arguments and a wrong type.
  const auto wrongArguments = [] {
    return CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsSingleValue, std::string("setPRNGSeed")));
  };
  if (args.size() != 1) throw wrongArguments();
  const EvalResultValue& seed = args[0];
  if (seed.type != VarType::eVAR && seed.type != VarType::eCONST && seed.type != VarType::eCVAR)
    throw wrongArguments();

  auto result = newResult(VarType::eVOID);
  if (isPlaceholder(seed)) return result;
  if (seed.type == VarType::eVAR) {
    // The value exists only at run time, so none of the range checks below apply to a variable
    // seed.
    result->addAssembler(asmCommands->suser(seed.reg, kSeedAddress));
    return result;
  }

  const double d = seed.value.toDouble();
  // The range is tested on the double, before the conversion to int, so a value too large for an
  // int is refused here. NaN fails all these comparisons and is caught by the tests on the
  // integer.
  if (d < 0) throw CustomFunctionsValueException(errMsg[ErrorMessageT::prngSeedNotPositive], 0);
  if (floatEqual(d, 0.0)) throw CustomFunctionsValueException(errMsg[ErrorMessageT::prngSeedZero], 0);
  if (d > kMaxSeed) throw CustomFunctionsValueException(errMsg[ErrorMessageT::prngSeedTooLarge], 0);
  // What gets written is the truncated integer: a fraction below one would load the invalid
  // seed 0, and NaN the lowest integer.
  const int written = seed.value.toInt();
  if (written < 0) throw CustomFunctionsValueException(errMsg[ErrorMessageT::prngSeedNotPositive], 0);
  if (written == 0) throw CustomFunctionsValueException(errMsg[ErrorMessageT::prngSeedZero], 0);

  const AsmRegister r(Resources::getRegisterNumber());
  asmCommands->addi(result->asmList, r, R0, Immediate(written));
  result->addAssembler(asmCommands->suser(r, kSeedAddress));
  return result;
}

// Programs the range as a lower bound and a count, both worked out at compile time, which is why
// variables are refused.
std::shared_ptr<EvalResults> CustomFunctions::setPRNGRange(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("setPRNGRange", kSineGenerators);
  if (args.size() != 2) throw CustomFunctionsException(errMsg[ErrorMessageT::prngRangeInvalid]);
  auto result = newResult(VarType::eVOID);
  if (args[0].type == VarType::eVAR || args[1].type == VarType::eVAR)
    throw CustomFunctionsException(errMsg[ErrorMessageT::prngRangeInvalid]);
  if (isPlaceholder(args[0]) || isPlaceholder(args[1])) return result;

  const int lo = args[0].value.toInt();
  const int hi = args[1].value.toInt();
  if (lo < 0 || hi < 0 || lo > kMaxBound || hi > kMaxBound)
    throw CustomFunctionsValueException(errMsg[ErrorMessageT::prngRangeInvalid], 0);
  // Equal bounds make a range of one value.
  if (lo > hi) throw CustomFunctionsException(errMsg[ErrorMessageT::prngRangeInvalid]);

  // One register serves both writes, so the first suser must be emitted before the second addi
  // overwrites it. Bounds 10 and 19 write 10 and then 19 - 10 + 1 = 10.
  const AsmRegister r(Resources::getRegisterNumber());
  asmCommands->addi(result->asmList, r, R0, Immediate(lo));
  result->addAssembler(asmCommands->suser(r, kLowerBoundAddress));
  asmCommands->addi(result->asmList, r, R0, Immediate(hi - lo + 1));
  result->addAssembler(asmCommands->suser(r, kRangeCountAddress));
  return result;
}

// Reads the generator into a fresh register and returns it as a variable.
std::shared_ptr<EvalResults> CustomFunctions::getPRNGValue(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("getPRNGValue", kSineGenerators);
  if (!args.empty())
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsNoArgs, std::string("getPRNGValue")));
  auto result = newResult();
  const AsmRegister r(Resources::getRegisterNumber());
  result->addAssembler(asmCommands->luser(r, kValueAddress));
  // A variable result carries its register number, so later code reads the random value from that
  // register.
  result->setValue(VarType::eVAR, r.number);
  return result;
}

}  // namespace kavr
