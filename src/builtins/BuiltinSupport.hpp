// What the handler files share: the device masks of the built-in table, named by the types they
// let through, and the small steps every handler takes (fresh register, predefined constant,
// result shapes, argument tests).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "builtins/CustomFunctions.hpp"
#include "common/AsmRegister.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AwgDeviceType.hpp"
#include "frontend/Expression.hpp"
#include "ir/EvalResults.hpp"
#include "values/Resources.hpp"

namespace kavr::builtin {

using Result = std::shared_ptr<EvalResults>;

constexpr AwgDeviceType mask(std::uint32_t bits) { return static_cast<AwgDeviceType>(bits); }
constexpr AwgDeviceType kNoDevice = mask(0x000);
constexpr AwgDeviceType kVelkoLi = mask(0x001);
constexpr AwgDeviceType kCastra = mask(0x002);
constexpr AwgDeviceType kVelko = mask(0x005);            // VELKOLI, VELKOQA
constexpr AwgDeviceType kTriggerWord = mask(0x03f);      // all but the LI types
constexpr AwgDeviceType kLi = mask(0x1c0);
constexpr AwgDeviceType kSineGenerators = mask(0x1f2);
constexpr AwgDeviceType kAllButVelkoLi = mask(0x1fe);
constexpr AwgDeviceType kAllButOmbrelQa = mask(0x1f7);
constexpr AwgDeviceType kAllDevices = mask(0x1ff);

inline const AsmRegister R0(0);

// The 14-bit suppress field of a play: every output silent, and the auxiliary plays' own mask.
constexpr unsigned int kAllSuppressed = 0x3fff;
constexpr unsigned int kAuxSuppress = 0x3fc3;
// The auxiliary outputs count rates two steps below the plain ones; 5 is their fastest.
constexpr std::int32_t kFastestAuxRate = 5;

inline AsmRegister freshRegister() { return AsmRegister(Resources::getRegisterNumber()); }
inline int predefined(Resources& scope, const char* name) { return scope.readConst(name, eOUT).value.toInt(); }
// A predefined constant that some device types lack (the data-kind constants): empty there.
inline std::optional<int> predefinedIfDefined(Resources& scope, const char* name) {
  try {
    return predefined(scope, name);
  } catch (const ResourcesException&) {
    return std::nullopt;
  }
}
inline Result voidResult() { return std::make_shared<EvalResults>(VarType::eVOID); }

inline bool isConstant(const EvalResultValue& v) { return v.type == VarType::eCONST || v.type == VarType::eCVAR; }
// A count or index: known at compile time or held in a register.
inline bool isNumber(const EvalResultValue& v) { return v.type == VarType::eVAR || isConstant(v); }
inline bool isDravonaVariant(AwgDeviceType type) {
  return type == AwgDeviceType::dravona || type == AwgDeviceType::morvent;
}
// Argument i must be a count or index: a string, wave or void value read as a number would fail
// deep in the conversion, or turn a waveform's name into a count.
inline void expectNumber(const CustomFunctions::Arguments& args, std::size_t i, const char* name) {
  if (!isNumber(args[i]))
    throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::invalidArgType, str(args[i].type), name,
                                                              i + 1, std::string("const, cvar or var")),
                                        i);
}
// A parameter of a user function whose body is lowered at its definition: its value is a
// stand-in, so a handler checks no value of it and emits nothing for it.
inline bool isPlaceholder(const EvalResultValue& v) { return v.subType == VarSubType::eARG; }

// A placeholder entry: its schedule node heads the (fresh) result's chain.
inline void appendPlaceholder(EvalResults& result, AsmList::Asm entry) {
  result.node = entry.node;
  result.addAssembler(std::move(entry));
}

// The immediate of wvft, the play of a command-table entry: below the device's data shift a
// constant table index, from the shift up the code of the source that selects the entry.
enum TableEntryCode : std::uint32_t {
  kVorlinkRawCode = 1,
  kRegisterIndexCode = 2,
  kVorlinkProcessedACode = 9,
  kVorlinkProcessedBCode = 13,
  kQaProcessedCode = 16,
};
struct DataSource {
  const char* constant;  // the predefined constant a program names the source by
  std::uint32_t code;
};
inline constexpr DataSource kVorlinkSources[] = {{"VORLINK_DATA_RAW", kVorlinkRawCode},
                                                 {"VORLINK_DATA_PROCESSED_A", kVorlinkProcessedACode},
                                                 {"VORLINK_DATA_PROCESSED_B", kVorlinkProcessedBCode}};
// The user register a table-entry or feedback play reads its wait-cycle count from.
constexpr unsigned int kTableEntryWaitCycles = 111;

}  // namespace kavr::builtin

namespace kavr {

// Takes a trailing string argument (a name) off the list; the list is left alone otherwise.
std::optional<std::string> parseOptionalString(CustomFunctions::Arguments& list);

}  // namespace kavr
