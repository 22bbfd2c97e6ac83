// The optional wait-cycle count of the table-entry and feedback built-ins: their second
// argument, stored to a user register before the built-in's own entries.
#include "asm/AsmCommands.hpp"
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "values/Resources.hpp"

namespace kavr {

using namespace builtin;

namespace {

constexpr unsigned int kWaitCyclesRegister = 111;

}  // namespace

Result CustomFunctions::setWaitCyclesReg(const Arguments& args, std::shared_ptr<EvalResults> result,
                                         std::shared_ptr<Resources>) {
  if (isDravonaVariant(config.deviceType) || args.size() != 2) return result;
  const EvalResultValue& cycles = args[1];
  AsmRegister r = cycles.reg;
  if (cycles.type != VarType::eVAR) {
    r = freshRegister();
    result->asmList.append(asmCommands->addi(r, R0, Immediate(cycles.value.toInt())));
  }
  result->addAssembler(asmCommands->suser(r, kWaitCyclesRegister));
  return result;
}

}  // namespace kavr
