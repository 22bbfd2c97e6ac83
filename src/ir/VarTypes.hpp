// The language type of every value the lowering handles, its refinement, their printed names
// and the rules that give the type of an operation's result from its operands' types.
#pragma once

#include <cstdint>
#include <string>

#include "common/StageException.hpp"

namespace kavr {

// Declaration keywords map onto 1..6 in this order.
enum class VarType : std::int32_t { eNOTYPE = 0, eVOID = 1, eVAR = 2, eSTRING = 3, eCONST = 4, eWAVE = 5, eCVAR = 6 };

enum class VarSubType : std::int32_t { eNONE = 0, eBOOL = 1, eARG = 2, eVECT = 3 };

class VarTypeException : public StageException {
public:
  explicit VarTypeException(const std::string& message) : StageException(message, "VarType Exception") {}
};

// Printed names; anything out of range prints as "notype" / "none".
std::string str(VarType type);
std::string str(VarSubType subType);

// Result type of `first op second`; order matters. Throws VarTypeException for a type outside 0..6.
VarType combine(VarType first, VarType second);
VarSubType combine(VarSubType first, VarSubType second);

}  // namespace kavr
