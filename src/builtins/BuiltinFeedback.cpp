// Feedback data: what arrives over the Vorlink link (raw or processed) and, on the combined
// instrument, its own readout data, loaded into a register; and the configuration of how the
// processed data forms. Reading feedback makes the program Vorlink triggered.
#include <cstdint>
#include <string>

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

constexpr AwgDeviceType kProcessing = mask(0x1f2);  // the types with processed feedback data

// The data kinds in the order they are compared, each with the address it loads from; the
// raw link data comes through the DIO-trigger load of the instruction-set variant.
struct DataKind {
  const char* constant;
  unsigned int address;
};
constexpr unsigned int kThroughDioTrigger = 0;
constexpr DataKind kLinkKinds[] = {
    {"VORLINK_DATA_RAW", kThroughDioTrigger},
    {"VORLINK_DATA_PROCESSED_A", 107},
    {"VORLINK_DATA_PROCESSED_B", 108},
};
constexpr DataKind kReadoutKinds[] = {
    {"QA_DATA_RAW", 192},
    {"QA_DATA_PROCESSED", 193},
};
constexpr unsigned int kOmbrelQaRaw = 106;

//  fb word:  | 23 0 | 22 .. 21 processed-data code | 20 .. 16 a | 15 .. 12 b - 1 | 11 .. 0 c |
constexpr unsigned int kCodeShift = 21;
constexpr unsigned int kAShift = 16;
constexpr unsigned int kBShift = 12;
constexpr int kMaxA = 31;
constexpr int kMaxB = 16;
constexpr int kMaxC = 4095;

bool hasProcessedData(AwgDeviceType type) {
  return (static_cast<std::uint32_t>(type) & static_cast<std::uint32_t>(kProcessing)) != 0;
}

}  // namespace

void CustomFunctions::registerFeedback(Table& table) {
  addHandler<&CustomFunctions::getVorlinkData>(table, "getVorlinkData");
  addHandler<&CustomFunctions::getFeedback>(table, "getFeedback");
  addHandler<&CustomFunctions::configureFeedbackProcessing>(table, "configureFeedbackProcessing");
}

Result CustomFunctions::getVorlinkData(const Arguments& args, std::shared_ptr<Resources> scope) {
  return feedbackData(args, std::move(scope), "getVorlinkData", false);
}

Result CustomFunctions::getFeedback(const Arguments& args, std::shared_ptr<Resources> scope) {
  return feedbackData(args, std::move(scope), "getFeedback", true);
}

Result CustomFunctions::feedbackData(const Arguments& args, std::shared_ptr<Resources> scope, const char* name,
                                     bool readoutKinds) {
  checkFunctionSupported(name, kAllButVelkoLi);
  recordExternalTriggering(ExternalTriggering::Vorlink);
  if (config.deviceType == AwgDeviceType::morvent) {
    if (args.size() != 1)
      throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::waveformArgCount, name, 1, args.size()));
  } else if (args.size() != 1 && args.size() != 2) {
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argCountEither, name, 1, 2, args.size()));
  }
  if (args[0].type != VarType::eCONST)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConst, name));

  // Each constant is read when it is compared: a device type lacking one refuses there. A
  // parameter stand-in names no kind yet; the call checks the bound one.
  const int kind = args[0].value.toInt();
  const DataKind* found = isPlaceholder(args[0]) ? &kLinkKinds[0] : nullptr;
  const std::size_t linkKinds = hasProcessedData(config.deviceType) ? std::size(kLinkKinds) : 1;
  for (std::size_t i = 0; i < linkKinds && !found; ++i)
    if (predefined(*scope, kLinkKinds[i].constant) == kind) found = &kLinkKinds[i];
  if (readoutKinds && config.deviceType == AwgDeviceType::taldrumQcSg)
    for (const DataKind& k : kReadoutKinds)
      if (!found && predefined(*scope, k.constant) == kind) found = &k;
  if (!found)
    throw CustomFunctionsException(
        errMsg[readoutKinds ? ErrorMessageT::invalidFeedbackType : ErrorMessageT::invalidVorlinkType]);

  auto result = setWaitCyclesReg(args, newResult(), scope);
  const AsmRegister r = freshRegister();
  if (config.deviceType == AwgDeviceType::taldrumQa)
    result->addAssembler(asmCommands->ld(r, kOmbrelQaRaw));
  else if (found->address == kThroughDioTrigger)
    result->addAssembler(asmCommands->ldiotrig(r));
  else
    result->addAssembler(asmCommands->ld(r, found->address));
  result->setValue(VarType::eVAR, r.number);
  return result;
}

Result CustomFunctions::configureFeedbackProcessing(const Arguments& args, std::shared_ptr<Resources>) {
  const char* name = "configureFeedbackProcessing";
  checkFunctionSupported(name, kProcessing);
  if (args.size() != 4)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argCount, name, 4, args.size()));
  auto result = newResult(VarType::eVOID);
  for (std::size_t i = 1; i < 4; ++i)
    if (args[i].type == VarType::eVAR)
      throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConstConstConst, name));
  const auto invalid = [name](int number) {
    return CustomFunctionsValueException(
        ErrorMessages::format(ErrorMessageT::invalidArgValue, number, std::string(name)), 0);
  };

  // The processed kinds follow the raw kind's bit; the scope is not asked.
  const std::int64_t raw = std::int64_t{1} << deviceConstants.vorlinkDataShift;
  int code = -1;
  if (isPlaceholder(args[0])) {
    code = 0;
  } else if (isConstant(args[0])) {
    const std::int64_t kind = args[0].value.toInt();
    if (kind == raw + 1) code = 0;
    if (kind == raw + 2) code = 1;
    if (kind == raw + 4 && config.deviceType == AwgDeviceType::taldrumQcSg) code = 2;
  }
  // A var holds no kind known here.
  if (code < 0) throw invalid(0);

  const int limits[3][2] = {{0, kMaxA}, {1, kMaxB}, {0, kMaxC}};
  int field[3] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    const EvalResultValue& arg = args[static_cast<std::size_t>(i) + 1];
    if (isPlaceholder(arg)) continue;
    field[i] = arg.value.toInt();
    if (field[i] < limits[i][0] || field[i] > limits[i][1]) throw invalid(i + 1);
  }
  const auto word = (static_cast<unsigned int>(code) << kCodeShift) | (static_cast<unsigned int>(field[0]) << kAShift) |
                    (static_cast<unsigned int>(field[1] - 1) << kBShift) | static_cast<unsigned int>(field[2]);
  result->addAssembler(asmCommands->fb(static_cast<int>(word)));
  return result;
}

}  // namespace kavr
