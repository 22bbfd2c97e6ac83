// The DIO port and the sequencer's identity register. Using the DIO port makes the program DIO
// triggered. The LI types only carry these built-ins for debugging, on addresses of their own.
#include "asm/AsmCommands.hpp"
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "values/Resources.hpp"

namespace kavr {

using namespace builtin;

namespace {

bool isLi(AwgDeviceType type) {
  return type == AwgDeviceType::taldrumLi || type == AwgDeviceType::bekovist || type == AwgDeviceType::lumeta;
}

CustomFunctionsException expectsSingleValue(const char* name) {
  return CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsSingleValue, name));
}

using Load = void (AsmCommands::*)(AsmList&, AsmRegister, AsmRegister, Immediate) const;
using Store = AsmList::Asm (AsmCommands::*)(AsmRegister, bool) const;

// The one argument of setDIO and setID written by `store`: a var from its own register, a const
// through a fresh one that `load` fills; anything else is refused.
void storeSingleValue(const AsmCommands& commands, Load load, Store store, bool li, const EvalResultValue& value,
                      EvalResults& result, const char* name) {
  if (value.type == VarType::eVAR) {
    result.addAssembler((commands.*store)(value.reg, li));
  } else if (isConstant(value)) {
    const AsmRegister r = freshRegister();
    (commands.*load)(result.asmList, r, R0, Immediate(value.value.toInt()));
    result.addAssembler((commands.*store)(r, li));
  } else {
    throw expectsSingleValue(name);
  }
}

}  // namespace

void CustomFunctions::registerDio(Table& table) {
  addHandler<&CustomFunctions::setDIO>(table, "setDIO");
  addHandler<&CustomFunctions::getDIO>(table, "getDIO");
  addHandler<&CustomFunctions::getDIOTriggered>(table, "getDIOTriggered");
  addHandler<&CustomFunctions::setID>(table, "setID");
  addHandler<&CustomFunctions::setID>(table, "setReadoutRegisterAddress");
  addHandler<&CustomFunctions::setID>(table, "setSeqIndex");
}

Result CustomFunctions::setDIO(const Arguments& args, std::shared_ptr<Resources>) {
  recordExternalTriggering(ExternalTriggering::Dio);
  if (args.size() != 1) throw expectsSingleValue("setDIO");
  const bool li = isLi(config.deviceType);
  if (li) warningCallback("Executing setDIO on a LI device, which is not implemented and only present for debugging purposes");
  auto result = newResult(VarType::eVOID);
  // A const's word loads both halves always, kept from the optimiser.
  storeSingleValue(*asmCommands, &AsmCommands::addi32, &AsmCommands::sdio, li, args[0], *result, "setDIO");
  if (li) return result;
  // Only some node maps have the DIO output; elsewhere the write goes unrecorded.
  try {
    addNodeAccess(lookupNode("_/dios/0/output"), AccessMode::custom);
  } catch (const CustomFunctionsValueException&) {
  }
  return result;
}

Result CustomFunctions::getDIO(const Arguments& args, std::shared_ptr<Resources>) {
  recordExternalTriggering(ExternalTriggering::Dio);
  if (!args.empty()) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsNoArgs, "getDIO"));
  const bool li = isLi(config.deviceType);
  if (li) warningCallback("Executing getDIO on a LI device, which is not implemented and only present for debugging purposes");
  auto result = newResult();
  const AsmRegister r = freshRegister();
  result->addAssembler(asmCommands->ldio(r, li));
  result->setValue(VarType::eVAR, r.number);
  return result;
}

Result CustomFunctions::getDIOTriggered(const Arguments& args, std::shared_ptr<Resources>) {
  recordExternalTriggering(ExternalTriggering::Dio);
  if (!args.empty())
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::expectsNoArgs, "getDIOTriggered"));
  auto result = newResult();
  const AsmRegister r = freshRegister();
  result->addAssembler(asmCommands->ldiotrig(r));
  result->setValue(VarType::eVAR, r.number);
  return result;
}

Result CustomFunctions::setID(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("setID", kAllButOmbrelQa);
  const bool li = isLi(config.deviceType);
  if (li) warningCallback("Executing setID on a LI device, which is not implemented and only present for debugging purposes");
  if (args.size() != 1) throw expectsSingleValue("setID");
  auto result = newResult();
  storeSingleValue(*asmCommands, &AsmCommands::addi, &AsmCommands::sid, li, args[0], *result, "setID");
  return result;
}

}  // namespace kavr
