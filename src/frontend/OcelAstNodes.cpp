// Construction, copying, printing and the name queries of the syntax-tree classes. The
// lowering's evaluate bodies are elsewhere; only the two the tree itself fixes are here.
#include "frontend/OcelAstNodes.hpp"

#include <iostream>
#include <iterator>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "frontend/RecordArena.hpp"

namespace kavr {

// ---- root -------------------------------------------------------------------------------

namespace {

// The chunk being filled stays with the thread, so the next compile starts in warm memory;
// the others leave once their last node has gone. A plain pointer, so that a node's allocation
// reads it without the call that checks a thread_local object's construction; the holder
// below, constructed once per thread, releases it.
constinit thread_local RecordArena* nodeArena = nullptr;

// Ties the arena's life to the thread: construction publishes it in nodeArena and thread exit
// gives it up again. The owner's claim is released rather than the arena deleted, because chunks
// leave only when their last node has gone.
struct ThreadNodeArena {
  ThreadNodeArena() { nodeArena = RecordArena::create(); }
  ~ThreadNodeArena() {
    nodeArena->releaseOwner();
    // The plain pointer has no destructor and can still be read after this holder has died, so it
    // must not keep the old address.
    nodeArena = nullptr;
  }
};

// The first call on a thread constructs the holder, whose constructor sets nodeArena, so the
// pointer may be read only after that declaration. Kept out of line so that the construction check
// stays off the path every allocation takes.
[[gnu::noinline]] RecordArena* firstNodeArena() {
  thread_local ThreadNodeArena holder;
  return nodeArena;
}

// Blocks of the arena are aligned to a pointer only.
static_assert(alignof(OcelValue) <= RecordArena::kAlign && alignof(OcelVariable) <= RecordArena::kAlign &&
              alignof(OcelFunction) <= RecordArena::kAlign);
// A long program holds a tree of these for every statement while it is lowered.
static_assert(sizeof(void*) != 8 || (sizeof(OcelPlus) <= 32 && sizeof(OcelVariable) <= 24 && sizeof(OcelValue) <= 24),
              "a field that widens the common nodes");

}  // namespace

// After a thread's first call this costs one load and one test; only a null pointer leads to the
// slow path. Callers that build many nodes, such as convert, fetch the reference once and pass it
// on.
RecordArena& OcelAstNode::threadArena() {
  RecordArena* arena = nodeArena;
  if (!arena) arena = firstNodeArena();
  return *arena;
}

// A plain new expression puts the node in the calling thread's arena; the converter's placement
// form names its arena and skips this lookup.
void* OcelAstNode::operator new(std::size_t bytes) { return threadArena().allocate(bytes); }

// Copies the scalar fields and no children, so the result is an incomplete node until
// copySubtreesOf has filled its slots.
OcelAstNode::OcelAstNode(const OcelAstNode& other, ShallowCopyTag)
    : varType(other.varType),
      assignedType(other.assignedType),
      valueCategory(other.valueCategory),
      direction(other.direction),
      line(other.line) {}

// Each child gives up its own children before it dies; below the last level the walk takes over.
void OcelAstNode::releaseNested(int levels) noexcept {
  // Recursion is bounded by the level count: releaseNested(2) calls releaseNested(1) on the
  // children and releaseNested(0) on the grandchildren, and whatever inner nodes lie below those
  // go to releaseByWalk. Shallow trees thus avoid the walk's stack, and deep ones cannot exhaust
  // the call stack.
  KidSlots own = kids();
  for (auto& kid : own) {
    // An absent child, or one without room for children, has nothing nested to give up.
    if (!kid || kid->kidPlace_ == 0) continue;
    if (levels == 0)
      kid->releaseByWalk();
    else
      kid->releaseNested(levels - 1);
  }
  // Must follow the loop: only now has each child emptied itself, so letting go of them here
  // starts no deep chain of destructors.
  own.release();
}

void OcelAstNode::releaseByWalk() noexcept {
  // Each node taken off the stack hands its inner children over before it dies, so no
  // destructor below this one has more than leaves to release.
  KidSlots own = kids();
  // Holds the nodes still to be taken apart, so depth costs heap instead of call stack. It starts
  // with this node's own children, leaves and absent ones included.
  ChildSlots<OcelAstNode> doomed;
  doomed.takeFrom(own);
  while (!doomed.empty()) {
    // Moved out before the pop, so the node stays alive until the end of this round, while its
    // children are handed over.
    std::unique_ptr<OcelAstNode> last = std::move(doomed.back());
    doomed.pop_back();
    if (!last) continue;
    KidSlots lastKids = last->kids();
    for (auto& kid : lastKids) {
      // Only children that have children themselves go on the stack; leaves stay behind in their
      // slots. In a chain where each node has one inner child, the stack therefore never holds
      // more than one entry from that chain.
      if (kid && !kid->kids().empty()) doomed.push_back(std::move(kid));
    }
    // What is left here is leaves and emptied slots, so clearing them cannot recurse.
    lastKids.clear();
  }
}

// A class that does not override this yields a null result pointer.
std::shared_ptr<EvalResults> OcelAstNode::evaluate(const std::shared_ptr<Resources>&, FrontendLoweringContext&,
                                                   FrontendLoweringState&) const {
  return {};
}

// One empty string, not an empty vector: a node without a name still counts as one element, so the
// positions in a flattened list stay right.
std::vector<std::string> OcelAstNode::getListElements() const { return {std::string()}; }

// The pointers do not own the nodes and hold only while the tree keeps them. An absent child
// appears as null, so an index here is the slot's index.
std::vector<const OcelAstNode*> OcelAstNode::children() const {
  std::vector<const OcelAstNode*> out;
  const KidSlots slots = kids();
  out.reserve(slots.size());
  for (const auto& kid : slots) out.push_back(kid.get());
  return out;
}

// Copies the root's fields first and then everything below it with an explicit stack, so a deep
// tree needs no deep recursion.
std::unique_ptr<OcelAstNode> OcelAstNode::clone() const {
  std::unique_ptr<OcelAstNode> copy = shallowClone();
  copy->copySubtreesOf(*this);
  return copy;
}

// Appends copies of the other node's children, so this node must start without any, as a fresh
// shallow clone does. Each work entry pairs a source node with its shallow copy whose children are
// still to be made.
void OcelAstNode::copySubtreesOf(const OcelAstNode& other) {
  std::vector<std::pair<const OcelAstNode*, OcelAstNode*>> work{{&other, this}};
  while (!work.empty()) {
    // The pair is copied out, since the pop and the later pushes would invalidate a reference into
    // the vector.
    auto [from, to] = work.back();
    work.pop_back();
    // In a node with fixed slots the position gives a child its role: an if-else without an if
    // body must keep the gap at 1, or its else body would slide from slot 2 into it. A list has no
    // such roles, so its absent elements are dropped from the copy.
    const bool keepAbsent = !from->isListNode();
    const KidSlots fromKids = from->kids();
    KidSlots toKids = to->kids();
    toKids.reserve(fromKids.size());
    for (const auto& kid : fromKids) {
      if (!kid) {
        if (keepAbsent) toKids.emplace_back();
        continue;
      }
      toKids.push_back(kid->shallowClone());
      // The entry points at the new node itself, not at its slot, so it stays valid when the slots
      // are moved. The stack order changes only when a node is filled, not the order of its
      // children.
      work.emplace_back(kid.get(), toKids.back().get());
    }
  }
}

namespace {

// Bit-fields bind to no reference, so std::swap cannot take them.
#define OCEL_SWAP_BITS(a, b, field) \
  do {                              \
    const auto held = (a).field;    \
    (a).field = (b).field;          \
    (b).field = held;               \
  } while (false)

}  // namespace

// Exchanges only these three fields. The type goes with the OcelOperation overload and the
// assigned type with the OcelVariable one, each of which calls the overload of its base first or
// builds on it.
void swap(OcelAstNode& a, OcelAstNode& b) noexcept {
  OCEL_SWAP_BITS(a, b, valueCategory);
  std::swap(a.line, b.line);
  OCEL_SWAP_BITS(a, b, direction);
}

// ---- OcelOperation and the leaves -----------------------------------------------------------

OcelOperation::OcelOperation(const OcelOperation& other, ShallowCopyTag tag) : OcelAstNode(other, tag) {}

// One entry for a single operation; OcelParamList answers with one per parameter instead.
std::vector<std::string> OcelOperation::getVarTypes() const { return {str(varType)}; }

void swap(OcelOperation& a, OcelOperation& b) noexcept {
  OCEL_SWAP_BITS(a, b, varType);
  // Nodes of one class: both have a room, or neither has children.
  if (a.kidPlace_ == 0 && b.kidPlace_ == 0) return;
  // Children change hands by swapping the slots, so no node below is copied.
  auto aKids = a.kids();
  auto bKids = b.kids();
  aKids.swap(bKids);
}

OcelVariable::OcelVariable(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,
                           const std::string& name)
    : OcelOperation(valueCategory, line, direction, varType), name(name) {}

std::vector<std::string> OcelVariable::getListElements() const { return {name}; }

void swap(OcelVariable& a, OcelVariable& b) noexcept {
  // The casts select the base overload; without them this call would choose this very function
  // again and never end.
  swap(static_cast<OcelOperation&>(a), static_cast<OcelOperation&>(b));
  a.name.swap(b.name);
  OCEL_SWAP_BITS(a, b, assignedType);
}

OcelValue::OcelValue(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,
                     std::string value)
    : OcelOperation(valueCategory, line, direction, varType), value(std::move(value)) {}

void swap(OcelValue& a, OcelValue& b) noexcept {
  swap(static_cast<OcelOperation&>(a), static_cast<OcelOperation&>(b));
  a.value.swap(b.value);
}

OcelFunction::OcelFunction(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,
                           std::unique_ptr<OcelFunctionCall> call, std::unique_ptr<OcelAstNode> params,
                           std::unique_ptr<OcelAstNode> body, std::unique_ptr<OcelVariableType> retType)
    : OcelOperation(valueCategory, line, direction, varType) {
  // The order fixes the slots: call 0, parameters 1, body 2, return type 3, the same order in
  // which buildNode takes them from the record. The casts give all four arguments the common base
  // type.
  adoptChildren(std::unique_ptr<OcelAstNode>(std::move(call)), std::move(params), std::move(body),
                std::unique_ptr<OcelAstNode>(std::move(retType)));
}

OcelArray::OcelArray(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,
                     std::unique_ptr<OcelVariable> array, std::unique_ptr<OcelAstNode> index)
    : OcelOperation(valueCategory, line, direction, varType) {
  // The array's variable sits in slot 0 and the index in slot 1.
  adoptChildren(std::unique_ptr<OcelAstNode>(std::move(array)), std::move(index));
}

// ---- lists --------------------------------------------------------------------------------

namespace {

// Concatenates the names of a list's elements, flattening nested lists without recursion.
// An absent element (never built by the parser) counts as an unnamed argument.
template <typename Query>
std::vector<std::string> flattenList(const std::vector<const OcelAstNode*>& elements, Query query,
                                     bool (*isList)(const OcelAstNode*)) {
  std::vector<std::string> out;
  // Reversed, so the first element is on top of the stack. For [a, [b, c], d] the walk pops a,
  // then opens the inner list and pushes c and b, and so yields a, b, c, d.
  std::vector<const OcelAstNode*> work(elements.rbegin(), elements.rend());
  while (!work.empty()) {
    const OcelAstNode* node = work.back();
    work.pop_back();
    // A null element is not opened but goes to the query, which must accept null. An empty nested
    // list adds nothing.
    if (node && isList(node)) {
      const auto nested = node->children();
      work.insert(work.end(), nested.rbegin(), nested.rend());
      continue;
    }
    for (std::string& name : query(node)) out.push_back(std::move(name));
  }
  return out;
}

// Covers all the classes whose getListElements flattens, so the query is never asked of a list and
// cannot start a nested flattening.
bool isAnyList(const OcelAstNode* node) {
  return dynamic_cast<const OcelArgList*>(node) || dynamic_cast<const OcelDeclList*>(node) ||
         dynamic_cast<const OcelParamList*>(node) || dynamic_cast<const OcelStmtList*>(node);
}

// Narrower than isAnyList: for types, only parameter lists are opened, and another kind of list
// answers with its own getVarTypes.
bool isParamList(const OcelAstNode* node) { return dynamic_cast<const OcelParamList*>(node) != nullptr; }

std::vector<std::string> listElementsOf(const OcelAstNode* node) {
  return node ? node->getListElements() : std::vector<std::string>{std::string()};
}

// The cast gives null both for a null node and for one that is no operation; either counts as a
// single untyped entry, so each element keeps its place.
std::vector<std::string> varTypesOf(const OcelAstNode* node) {
  const auto* operation = dynamic_cast<const OcelOperation*>(node);
  return operation ? operation->getVarTypes() : std::vector<std::string>{str(VarType::eNOTYPE)};
}

}  // namespace

// Both constructors move the elements out. The span form takes them straight from the converter's
// stack and leaves null slots there, which convert then cuts off with its resize.
#define OCEL_AST_LIST_IMPL(Class)                                                                        \
  Class::Class(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,   \
               OcelNodeList elements)                                                                    \
      : OcelOperation(valueCategory, line, direction, varType) {                                         \
    kids().assign(std::make_move_iterator(elements.begin()), std::make_move_iterator(elements.end()));   \
  }                                                                                                      \
  Class::Class(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,    \
               std::span<OcelNodePtr> elements)                                                          \
      : OcelOperation(valueCategory, line, direction, varType) {                                         \
    kids().assign(std::make_move_iterator(elements.begin()), std::make_move_iterator(elements.end()));   \
  }                                                                                                      \
  std::vector<std::string> Class::getListElements() const {                                              \
    return flattenList(children(), listElementsOf, isAnyList);                                           \
  }

OCEL_AST_LIST_IMPL(OcelArgList)
OCEL_AST_LIST_IMPL(OcelDeclList)
OCEL_AST_LIST_IMPL(OcelParamList)
OCEL_AST_LIST_IMPL(OcelStmtList)
#undef OCEL_AST_LIST_IMPL

std::vector<std::string> OcelParamList::getVarTypes() const {
  // Gives one entry per parameter in source order, with nested parameter lists spliced in where
  // they stand.
  return flattenList(children(), varTypesOf, isParamList);
}

// ---- commands -----------------------------------------------------------------------------

#define OCEL_AST_COMMAND_IMPL(Class, Params, Args)                                                       \
  Class::Class(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,   \
               OCEL_UNPACK Params)                                                                       \
      : OcelCommand(valueCategory, line, direction, varType) {                                           \
    adoptChildren(OCEL_UNPACK Args);                                                                     \
  }
// Parameter and argument lists reach the macro in parentheses so that their commas do not split
// them; OCEL_UNPACK followed by (OcelNodePtr expr) leaves just OcelNodePtr expr.
#define OCEL_UNPACK(...) __VA_ARGS__

// The argument order of each entry fixes the child slots that other code reads by index, such as
// slot 1 for a switch's body. OcelDoWhile takes its condition first, which is why buildCommand
// swaps the record's two children.
OCEL_AST_COMMAND_IMPL(OcelIfCondition, (OcelNodePtr cond, OcelNodePtr ifBody), (std::move(cond), std::move(ifBody)))
OCEL_AST_COMMAND_IMPL(OcelIfElse, (OcelNodePtr cond, OcelNodePtr ifBody, OcelNodePtr elseBody),
                      (std::move(cond), std::move(ifBody), std::move(elseBody)))
OCEL_AST_COMMAND_IMPL(OcelSwitchCase, (OcelNodePtr cond, OcelNodePtr body), (std::move(cond), std::move(body)))
OCEL_AST_COMMAND_IMPL(OcelCaseEntry, (OcelNodePtr label, OcelNodePtr body), (std::move(label), std::move(body)))
OCEL_AST_COMMAND_IMPL(OcelForLoop, (OcelNodePtr init, OcelNodePtr cond, OcelNodePtr incr, OcelNodePtr body),
                      (std::move(init), std::move(cond), std::move(incr), std::move(body)))
OCEL_AST_COMMAND_IMPL(OcelWhileLoop, (OcelNodePtr cond, OcelNodePtr body), (std::move(cond), std::move(body)))
OCEL_AST_COMMAND_IMPL(OcelDoWhile, (OcelNodePtr cond, OcelNodePtr body), (std::move(cond), std::move(body)))
OCEL_AST_COMMAND_IMPL(OcelRepeat, (OcelNodePtr cond, OcelNodePtr body), (std::move(cond), std::move(body)))
OCEL_AST_COMMAND_IMPL(OcelCondExpr, (OcelNodePtr cond, OcelNodePtr ifBody, OcelNodePtr elseBody),
                      (std::move(cond), std::move(ifBody), std::move(elseBody)))
OCEL_AST_COMMAND_IMPL(OcelReturnStatement, (OcelNodePtr expr), (std::move(expr)))
OCEL_AST_COMMAND_IMPL(OcelNeg, (OcelNodePtr expr), (std::move(expr)))
OCEL_AST_COMMAND_IMPL(OcelPos, (OcelNodePtr expr), (std::move(expr)))
OCEL_AST_COMMAND_IMPL(OcelInv, (OcelNodePtr expr), (std::move(expr)))
OCEL_AST_COMMAND_IMPL(OcelNotExpr, (OcelNodePtr expr), (std::move(expr)))
#undef OCEL_AST_COMMAND_IMPL
#undef OCEL_UNPACK

// A switch's body is a list of cases or a single one.
const OcelStmtList* OcelSwitchCase::cases() const { return nodeOfClass<OcelStmtList, OcelCaseEntry>(kid(1)); }

// Asks the same slot as cases(), with the two classes in opposite roles.
const OcelCaseEntry* OcelSwitchCase::singleCase() const { return nodeOfClass<OcelCaseEntry, OcelStmtList>(kid(1)); }

// ---- operators ----------------------------------------------------------------------------

std::shared_ptr<EvalResults> OcelOperator::evaluate(const std::shared_ptr<Resources>&, FrontendLoweringContext&,
                                                    FrontendLoweringState&, const EvalResults&,
                                                    const EvalResults&) const {
  // Default for an operator that does not combine its two operand results: a null pointer.
  return {};
}

namespace {

// Every declaration's assignment asks this of its target: a comparison of types answers it,
// where a cast that fails searches the whole class tree. Only for a class nothing derives from.
template <typename T>
T* exactly(OcelAstNode* node) {
  // Comparing types matches the exact class only, so a subclass object would be missed without
  // notice; this turns that into a compile error.
  static_assert(std::is_final_v<T>, "a subclass would not compare equal");
  // The null test must come first, since typeid of a dereferenced null pointer throws.
  return node && typeid(*node) == typeid(T) ? static_cast<T*>(node) : nullptr;
}

}  // namespace

// Passes this assignment's type down its left side in a loop. With an outer assignment whose left
// operand is an assignment to x, the inner node gets varType and x gets assignedType. Slot 0 must
// exist in every assignment on the way, though it may hold null.
void OcelAssign::typeTarget() {
  // An assignment on the left takes the type too and hands it on to its own target.
  OcelAstNode* target = kids()[0].get();
  while (auto* inner = exactly<OcelAssign>(target)) {
    inner->varType = varType;
    target = inner->kids()[0].get();
  }
  // Any other target, such as an array element or an absent one, is left unchanged.
  if (auto* name = exactly<OcelVariable>(target)) name->assignedType = varType;
}

// ---- print --------------------------------------------------------------------------------

#define OCEL_AST_PRINT(Class, Text) \
  void Class::print() const { std::cout << Text; }

// Each entry prints a bare tag without a line break; printOcelAst adds the source line and ends
// the line.
OCEL_AST_PRINT(OcelOperation, "Operation")
OCEL_AST_PRINT(OcelVariableType, "VariableType")
OCEL_AST_PRINT(OcelLabel, "Label")
OCEL_AST_PRINT(OcelFunction, "Function")
OCEL_AST_PRINT(OcelFunctionCall, "FunctionCall")
OCEL_AST_PRINT(OcelArray, "Array")
OCEL_AST_PRINT(OcelArgList, "ArgList")
OCEL_AST_PRINT(OcelDeclList, "DeclList")
OCEL_AST_PRINT(OcelParamList, "ParamList")
OCEL_AST_PRINT(OcelStmtList, "StmtList")
OCEL_AST_PRINT(OcelCommand, "Command")
OCEL_AST_PRINT(OcelIfCondition, "IfCondition")
OCEL_AST_PRINT(OcelIfElse, "IfElse")
OCEL_AST_PRINT(OcelSwitchCase, "SwitchCase")
OCEL_AST_PRINT(OcelCaseEntry, "CaseEntry")
OCEL_AST_PRINT(OcelForLoop, "ForLoop")
OCEL_AST_PRINT(OcelWhileLoop, "WhileLoop")
OCEL_AST_PRINT(OcelDoWhile, "DoWhile")
OCEL_AST_PRINT(OcelRepeat, "Repeat")
OCEL_AST_PRINT(OcelCondExpr, "CondExpr")
OCEL_AST_PRINT(OcelContinueStatement, "ContinueStatement")
OCEL_AST_PRINT(OcelBreakStatement, "BreakStatement")
OCEL_AST_PRINT(OcelReturnStatement, "ReturnStatement")
OCEL_AST_PRINT(OcelNeg, "Neg")
OCEL_AST_PRINT(OcelPos, "Pos")
OCEL_AST_PRINT(OcelInv, "Inv")
OCEL_AST_PRINT(OcelNotExpr, "NotExpr")
OCEL_AST_PRINT(OcelNoCmd, "NoCmd")
OCEL_AST_PRINT(OcelOperator, "Operator")
OCEL_AST_PRINT(OcelPlus, "Plus")
OCEL_AST_PRINT(OcelMinus, "Minus")
OCEL_AST_PRINT(OcelMult, "Mult")
OCEL_AST_PRINT(OcelDiv, "Div")
OCEL_AST_PRINT(OcelMod, "Mod")
OCEL_AST_PRINT(OcelShiftR, "ShiftR")
OCEL_AST_PRINT(OcelShiftL, "ShiftL")
OCEL_AST_PRINT(OcelGreater, "Greater")
OCEL_AST_PRINT(OcelLower, "Lower")
OCEL_AST_PRINT(OcelLEqual, "LEqual")
OCEL_AST_PRINT(OcelGEqual, "GEqual")
OCEL_AST_PRINT(OcelEqual, "Equal")
OCEL_AST_PRINT(OcelNEqual, "NEqual")
OCEL_AST_PRINT(OcelInc, "Inc")
OCEL_AST_PRINT(OcelDec, "Dec")
OCEL_AST_PRINT(OcelAndExpr, "AndExpr")
OCEL_AST_PRINT(OcelOrExpr, "OrExpr")
OCEL_AST_PRINT(OcelXorExpr, "XorExpr")
OCEL_AST_PRINT(OcelLogAnd, "LogAnd")
OCEL_AST_PRINT(OcelLogOr, "LogOr")
OCEL_AST_PRINT(OcelAssign, "Assign")
OCEL_AST_PRINT(OcelNoOp, "NoOp")
#undef OCEL_AST_PRINT

void OcelVariable::print() const {
  std::cout << "Variable: " << name;
  // An untyped variable shows no parentheses at all, while the direction is always printed.
  if (varType != VarType::eNOTYPE) std::cout << " (" << str(varType) << ")";
  std::cout << " [" << str(direction) << "]";
}

void OcelValue::print() const {
  // A value holds either text or a number: text() is null for a number, and only then is number()
  // read.
  if (const std::string* text = value.text()) {
    std::cout << "Value = " << *text;
  } else {
    std::cout << "Value = " << std::to_string(*value.number());
  }
}

}  // namespace kavr
