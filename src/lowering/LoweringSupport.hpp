// The small helpers every evaluate of the lowering shares, each defined here once: message
// texts and their reporting, single results and the kinds of their values, operator spellings,
// lowering a child, splicing instruction lists and linking schedule-node chains.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/AsmRegister.hpp"
#include "common/ErrorMessages.hpp"
#include "frontend/Expression.hpp"
#include "ir/EvalResults.hpp"
#include "ir/Value.hpp"
#include "ir/VarTypes.hpp"

namespace kavr {

class Node;
class OcelAstNode;
class Resources;
struct FrontendLoweringContext;
struct FrontendLoweringState;

// R0 always reads zero: the source register of every constant load.
inline const AsmRegister kZeroRegister{0};

// ---- messages --------------------------------------------------------------------------------

// The catalogue text of `id`: as stored when no arguments are given, else with "%1%".. filled
// by the arguments in order, e.g. msg(ErrorMessageT::expectsVarOrConst, "if").
inline const std::string& msg(ErrorMessageT id) { return errMsg[id]; }
template <typename First, typename... Rest>
std::string msg(ErrorMessageT id, First first, Rest... rest) {
  return ErrorMessages::format(id, std::move(first), std::move(rest)...);
}

// Compile-time equality as the program means it: numbers of different kinds (an int from a
// shift or a comparison, a double literal) compare by value.
inline bool valuesEqual(const Value& a, const Value& b) {
  auto numeric = [](const Value& v) {
    return v.kind == Value::eINT || v.kind == Value::eBOOL || v.kind == Value::eDOUBLE;
  };
  if (numeric(a) && numeric(b) && a.kind != b.kind) return Value(a.toDouble()) == Value(b.toDouble());
  return a == b;
}

// Messages about the program; line -1 is the collection's current line.
void reportError(FrontendLoweringContext& context, const std::string& text, int line = -1);
void reportWarning(FrontendLoweringContext& context, const std::string& text, int line = -1);

// ---- results and their values ----------------------------------------------------------------

// Every member has an initialiser of its own: the block is not zeroed first as well.
inline std::shared_ptr<EvalResults> freshResult() { return std::make_shared_for_overwrite<EvalResults>(); }

// A result is single when it holds exactly one value; its type is that value's type, notype
// otherwise (so an operand that already failed yields "notype" in later type messages).
inline bool isSingle(const EvalResults& r) { return r.values.size() == 1; }
inline VarType resultType(const EvalResults& r) { return isSingle(r) ? r.values.front().type : VarType::eNOTYPE; }
inline VarSubType resultSubType(const EvalResults& r) {
  return isSingle(r) ? r.values.front().subType : VarSubType::eNONE;
}

// The last value of a result read in place, an unspecified value when there is none: what
// EvalResults::getValue returns, without the copy.
// Made at load time: a local static would be checked on every call, and kept it from inlining.
inline const Value kNoValue;
inline const Value& valueOf(const EvalResults& r) { return r.values.empty() ? kNoValue : r.values.back().value; }

// A number known at compile time.
inline bool isConstLike(VarType t) { return t == VarType::eCONST || t == VarType::eCVAR; }
// What a condition, a loop count or a switch value may be: a var or a number.
inline bool isConditionType(VarType t) { return t == VarType::eVAR || isConstLike(t); }
// A single number known at compile time: it selects or unrolls during the walk.
inline bool isCompileTime(const EvalResults& r) { return isSingle(r) && isConstLike(r.values.front().type); }
// The stand-in value of a parameter while a function definition is checked: no value is known,
// so nothing is computed, generated or looked up for it.
inline bool isPlaceholder(const EvalResults& r) { return isSingle(r) && r.values.front().subType == VarSubType::eARG; }

// ---- operator spellings ---------------------------------------------------------------------

// How each operator is written in the text of the expression it stands for, in EOperator order;
// the two-operand operators with the spaces that stand around them.
struct OperatorSpelling {
  EOperator op;
  const char* text;
};
inline constexpr OperatorSpelling kOperatorSpellings[] = {
    {ePLUS, " + "},     {eMINUS, " - "},    {eMULT, " * "},    {eDIV, " / "},       {eMOD, " % "},
    {eSHIFTR, " >> "},  {eSHIFTL, " << "},  {eGREATER, " > "}, {eLOWER, " < "},     {eLEQUAL, " <= "},
    {eGEQUAL, " >= "},  {eEQUAL, " == "},   {eNEQUAL, " != "}, {eINC, "++"},        {eDEC, "--"},
    {eANDEXPR, " & "},  {eOREXPR, " | "},   {eXOREXPR, " ^ "}, {eLOGAND, " && "},   {eLOGOR, " || "},
    {eASSIGN, " = "},   {eNOOP, ""},
};
constexpr bool spellingsInOperatorOrder() {
  int i = 0;
  for (const OperatorSpelling& s : kOperatorSpellings)
    if (s.op != i++) return false;
  return i == eNOOP + 1;
}
static_assert(spellingsInOperatorOrder(), "kOperatorSpellings lists every operator in EOperator order");

inline const char* spelling(EOperator op) { return kOperatorSpellings[op].text; }

// ---- the walk --------------------------------------------------------------------------------

// The result of lowering `child`; null for an absent child.
std::shared_ptr<EvalResults> lowerChild(const OcelAstNode* child, const std::shared_ptr<Resources>& scope,
                                        FrontendLoweringContext& context, FrontendLoweringState& state);

// The same for a child whose code goes at the end of `into` right after: a statement list, the
// inlined body of a user function's call and the control-flow statements append their code there
// themselves (see FrontendLoweringState::lentTo) and return with an empty list; any other child
// returns its code as lowerChild does.
std::shared_ptr<EvalResults> lowerInto(AsmList& into, const OcelAstNode* child,
                                       const std::shared_ptr<Resources>& scope, FrontendLoweringContext& context,
                                       FrontendLoweringState& state);
// Whether lowerInto lends `into` to `node`: the kinds of node that append to a lent list.
bool takesLoans(const OcelAstNode& node);

// Whether lowering `body` in a scope may declare a name there. Declarations are statements of a
// list: the grammar has none inside an expression, and a statement that opens scopes of its own
// declares in those. A statement not known to declare nothing counts as declaring.
bool mayDeclare(const OcelAstNode* body);

// The scope to lower a body in: a new sub-scope of `scope` named `name` when the body may declare
// a name (`declares`, from mayDeclare), else `scope` itself, which an empty sub-scope of no state
// of its own would only lengthen every name lookup through.
std::shared_ptr<Resources> bodyScope(const std::shared_ptr<Resources>& scope, std::string_view name, bool declares);

// Makes `line` the current line of the message collection, the instruction factory and the
// waveform table.
void setCurrentLine(FrontendLoweringContext& context, int line);

// ---- instruction lists and node chains -------------------------------------------------------

// Appends the child's instructions at the end of the parent's, keeping program order.
void splice(EvalResults& into, const EvalResults& from);
// The same for a child result the caller holds alone and reads no instructions of afterwards:
// they are moved over instead of copied. A result held elsewhere too is copied as above.
void splice(EvalResults& into, const std::shared_ptr<EvalResults>& from);
void splice(AsmList& into, const std::shared_ptr<EvalResults>& from);

// Appends an operand's instructions at the end of `into`: moved when the operator driver handed
// the operand over (it reads no instructions of it afterwards), copied otherwise.
void takeCode(EvalResults& into, const EvalResults& operand, const FrontendLoweringContext& context);
bool handedOver(const EvalResults& operand, const FrontendLoweringContext& context);

// Appends `chain` at the end of the node chain that starts at `head` (through Node::next) and
// returns the chain's new last node. Pass the last node returned before as `tail` when linking
// many chains in a row, so the walk to the end is not repeated; null searches from the head.
Node* linkNode(std::shared_ptr<Node>& head, const std::shared_ptr<Node>& chain, Node* tail = nullptr);
// The same for the node chain of a result.
inline Node* linkNode(EvalResults& into, const std::shared_ptr<Node>& chain, Node* tail = nullptr) {
  return linkNode(into.node, chain, tail);
}

}  // namespace kavr
