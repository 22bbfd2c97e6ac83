// Type names and the two combination rules. The type table is not symmetric: what a
// mixed operation yields depends on which side each operand stands.
#include "ir/VarTypes.hpp"

#include <array>

#include "common/ErrorMessages.hpp"

namespace kavr {

namespace {

constexpr std::uint32_t typeCount = 7;
constexpr std::uint32_t subTypeCount = 4;

constexpr std::array<const char*, typeCount> typeNames = {"notype", "void", "var", "string", "const", "wave", "cvar"};
constexpr std::array<const char*, subTypeCount> subTypeNames = {"none", "bool", "arg", "vect"};

using T = VarType;
// Rows: first operand; columns: second operand, both in VarType order.
constexpr std::array<std::array<VarType, typeCount>, typeCount> combined = {{
    //           notype      void      var      string      const      wave      cvar
    /* notype */ {T::eNOTYPE, T::eVOID, T::eVAR, T::eSTRING, T::eCONST, T::eWAVE, T::eCVAR},
    /* void   */ {T::eVOID, T::eVOID, T::eVAR, T::eSTRING, T::eVAR, T::eWAVE, T::eVAR},
    /* var    */ {T::eVAR, T::eVOID, T::eVAR, T::eSTRING, T::eVAR, T::eWAVE, T::eVAR},
    /* string */ {T::eSTRING, T::eVOID, T::eVAR, T::eSTRING, T::eSTRING, T::eWAVE, T::eSTRING},
    /* const  */ {T::eCONST, T::eVOID, T::eVAR, T::eWAVE, T::eCONST, T::eWAVE, T::eCVAR},
    /* wave   */ {T::eWAVE, T::eVOID, T::eVAR, T::eWAVE, T::eWAVE, T::eWAVE, T::eWAVE},
    /* cvar   */ {T::eCVAR, T::eVOID, T::eVAR, T::eWAVE, T::eCVAR, T::eWAVE, T::eCVAR},
}};

// Negative values compare as large unsigned ones, so one test covers both ends.
constexpr std::uint32_t index(VarType t) { return static_cast<std::uint32_t>(t); }

}  // namespace

std::string str(VarType type) {
  const std::uint32_t i = index(type);
  return i < typeCount ? typeNames[i] : typeNames[0];
}

std::string str(VarSubType subType) {
  const auto i = static_cast<std::uint32_t>(subType);
  return i < subTypeCount ? subTypeNames[i] : subTypeNames[0];
}

namespace {
// Out of line: the message's text would otherwise cost every call a frame.
[[noreturn, gnu::noinline, gnu::cold]] void throwCantCombine(VarType first, VarType second) {
  throw VarTypeException(ErrorMessages::format(ErrorMessageT::cantCombine, str(first), str(second)));
}
}  // namespace

VarType combine(VarType first, VarType second) {
  if (index(first) >= typeCount || index(second) >= typeCount) [[unlikely]]
    throwCantCombine(first, second);
  return combined[index(first)][index(second)];
}

VarSubType combine(VarSubType first, VarSubType second) {
  using S = VarSubType;
  if (first == S::eNONE) return second;
  if (second == S::eNONE) return first;
  if (first == S::eARG || second == S::eARG) return S::eARG;
  if (first == S::eBOOL || second == S::eBOOL) return S::eBOOL;
  return S::eNONE;
}

}  // namespace kavr
