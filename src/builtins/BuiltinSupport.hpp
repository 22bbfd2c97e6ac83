// What the handler files share: the device masks of the built-in table, named by the types they
// let through, and the small steps every handler takes (fresh register, predefined constant,
// result shapes, argument tests).
#pragma once

#include <cstdint>
#include <memory>

#include "builtins/CustomFunctions.hpp"
#include "common/AsmRegister.hpp"
#include "device/AwgDeviceType.hpp"
#include "frontend/Expression.hpp"
#include "ir/EvalResults.hpp"
#include "values/Resources.hpp"

namespace kavr::builtin {

using Result = std::shared_ptr<EvalResults>;

constexpr AwgDeviceType mask(std::uint32_t bits) { return static_cast<AwgDeviceType>(bits); }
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

inline AsmRegister freshRegister() { return AsmRegister(Resources::getRegisterNumber()); }
inline int predefined(Resources& scope, const char* name) { return scope.readConst(name, eOUT).value.toInt(); }
inline Result voidResult() { return std::make_shared<EvalResults>(VarType::eVOID); }

inline bool isConstant(const EvalResultValue& v) { return v.type == VarType::eCONST || v.type == VarType::eCVAR; }
inline bool isDravonaVariant(AwgDeviceType type) {
  return type == AwgDeviceType::dravona || type == AwgDeviceType::morvent;
}
// A parameter of a user function whose body is lowered at its definition: its value is a
// stand-in, so a handler checks no value of it and emits nothing for it.
inline bool isPlaceholder(const EvalResultValue& v) { return v.subType == VarSubType::eARG; }

}  // namespace kavr::builtin
