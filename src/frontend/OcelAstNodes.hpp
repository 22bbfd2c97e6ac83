// The owned, typed syntax tree that the lowering walks: one class per construct, children
// owned by their parent alone. Copying, cloning and destruction work without recursion, so
// a tree as deep as the program is long (a + b + c + ...) is handled like a shallow one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "frontend/ChildSlots.hpp"
#include "frontend/Expression.hpp"
#include "frontend/LiteralValue.hpp"
#include "frontend/NodeName.hpp"
#include "frontend/RecordArena.hpp"
#include "ir/VarTypes.hpp"

namespace kavr {

// Lowering side; the evaluate bodies live with the lowering.
class Resources;
class EvalResults;
struct FrontendLoweringContext;
struct FrontendLoweringState;

// Selects the copy constructors that copy a node's own fields but none of its children.
struct ShallowCopyTag {};

class OcelAstNode {
  // The grammar builds nodes in place and types them after the fact, as it did records.
  friend struct ParseActions;

protected:
  // The child slots, in the order children() lists them. Two live in the node itself: most
  // nodes are operators or leaves, and a block of their own per operator showed in every compile.
  // Their count byte is in this header; their room is the first field of each class that has
  // children (OCEL_AST_KID_ROOM), right behind the header, so a leaf carries none. The small
  // fields of every class are bits of the header, kept here (a subclass's own would start a word
  // of their own) and made public by the classes they belong to: an operator then takes 32
  // bytes, a name 24, and a long program holds its whole tree while it is lowered.
  using KidSlots = ChildSlotsRef<OcelAstNode>;
  using KidRoom = ChildSlotRoom<OcelAstNode>;
  std::uint8_t kidPlace_ = 0;
  // OcelOperation's type, and OcelVariable's type of the declaration that writes it.
  VarType varType : 4;
  VarType assignedType : 4 = VarType::eNOTYPE;

public:
  OcelAstNode(EValueCategory valueCategory, std::int32_t line, EDirection direction)
      : OcelAstNode(valueCategory, line, direction, VarType::eNOTYPE) {}
  virtual ~OcelAstNode() = default;

  // Nodes live in chunks of the thread that makes them: a program's nodes are made and freed
  // together by the thread compiling it, and a heap block per node showed in every compile.
  static void* operator new(std::size_t bytes);
  // Inline, so that a node's deleting destructor gives its block back without a call.
  static void operator delete(void* memory, std::size_t bytes) noexcept { RecordArena::deallocate(memory, bytes); }
  // The thread's node arena, for a caller that builds many nodes and fetches it once; nodes
  // made with `new (arena) T(...)` come from it, as `new T(...)` would take them.
  static RecordArena& threadArena();
  static void* operator new(std::size_t bytes, RecordArena& arena) { return arena.allocate(bytes); }
  // Only for a constructor that throws; every node is far below the arena's largest block.
  static void operator delete(void* memory, RecordArena&) noexcept { RecordArena::deallocate(memory, 1); }
  // The blocks of children past the two in place come from the same arena: a command of three
  // or four children, and every list, took one from the heap each. They live and die with their
  // node, on its thread.
  static void* allocateSlots(std::size_t bytes) { return threadArena().allocate(bytes); }
  static void freeSlots(void* block, std::size_t bytes) noexcept { RecordArena::deallocate(block, bytes); }

  virtual std::shared_ptr<EvalResults> evaluate(const std::shared_ptr<Resources>& scope,
                                                FrontendLoweringContext& context, FrontendLoweringState& state) const;
  virtual std::vector<std::string> getListElements() const;
  // Every child slot in order; an absent child is a null entry.
  virtual std::vector<const OcelAstNode*> children() const;
  // The node's own text on standard output, without a line end.
  virtual void print() const = 0;
  // Deep copy of the subtree with the node's own class.
  virtual std::unique_ptr<OcelAstNode> clone() const;

  friend void swap(OcelAstNode& a, OcelAstNode& b) noexcept;

  EValueCategory valueCategory : 3;
  EDirection direction : 3;
  std::int32_t line;

protected:
  OcelAstNode(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType)
      : varType(varType), valueCategory(valueCategory), direction(direction), line(line) {}
  OcelAstNode(const OcelAstNode& other, ShallowCopyTag);
  OcelAstNode(const OcelAstNode& other) = delete;
  OcelAstNode& operator=(const OcelAstNode&) = delete;

  virtual std::unique_ptr<OcelAstNode> shallowClone() const = 0;
  // List classes drop absent elements when copied and are flattened by the name queries.
  virtual bool isListNode() const { return false; }
  // Fills this node (which has no children yet) with a deep copy of other's subtree.
  void copySubtreesOf(const OcelAstNode& other);
  // Only a class with OCEL_AST_KID_ROOM adds children; a leaf's slots stay empty, read only.
  KidSlots kids() {
    return KidSlots(*reinterpret_cast<KidRoom*>(reinterpret_cast<unsigned char*>(this) + sizeof(OcelAstNode)),
                    kidPlace_);
  }
  const KidSlots kids() const { return const_cast<OcelAstNode*>(this)->kids(); }
  // Every accessor the lowering reads a child by: inlined, a child costs a few instructions, not
  // a call.
  [[gnu::always_inline]] const OcelAstNode* kid(std::size_t i) const {
    const KidSlots slots = kids();
    return i < slots.size() ? slots[i].get() : nullptr;
  }
  template <typename... Nodes>
  void adoptChildren(Nodes... nodes) {
    kids().fill(std::move(nodes)...);
  }
  // Frees the subtree below, without recursion; the destructor of a class with a room calls it
  // while the room is still its own. Inline: the children of most nodes are gone by then.
  void releaseKids() noexcept {
    if (kidPlace_ != 0) releaseNested(kNestedReleaseLevels);
  }

private:
  // A statement's tree is a few levels deep: those go by recursion, which costs less per node
  // than the walk's stack.
  static constexpr int kNestedReleaseLevels = 16;
  void releaseNested(int levels) noexcept;
  void releaseByWalk() noexcept;
};

// The room of the child slots, declared by each class that has children before any field of
// its own, so that it sits right behind the header, where kids() finds it.
#define OCEL_AST_KID_ROOM(Class)                                                                \
public:                                                                                       \
  ~Class() override { releaseKids(); }                                                        \
                                                                                              \
protected:                                                                                    \
  KidRoom kidRoom_;                                                                           \
                                                                                              \
private:                                                                                      \
  static void checkKidRoom() {                                                                \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")    \
    static_assert(offsetof(Class, kidRoom_) == sizeof(OcelAstNode), "the room sits behind the header"); \
    _Pragma("GCC diagnostic pop")                                                             \
  }                                                                                           \
                                                                                              \
public:

#define OCEL_AST_EVALUATE                                                                                     \
  std::shared_ptr<EvalResults> evaluate(const std::shared_ptr<Resources>& scope,                               \
                                        FrontendLoweringContext& context, FrontendLoweringState& state) const override;

// Copy constructor (deep), assignment by value, print and the shallow copy behind clone().
#define OCEL_AST_VALUE_OPS(Class, Base)                                                                       \
public:                                                                                                       \
  Class(const Class& other) : Class(other, ShallowCopyTag{}) { copySubtreesOf(other); }                       \
  Class& operator=(Class other) {                                                                             \
    swap(*this, other);                                                                                       \
    return *this;                                                                                             \
  }                                                                                                           \
  void print() const override;                                                                                \
                                                                                                              \
protected:                                                                                                    \
  std::unique_ptr<OcelAstNode> shallowClone() const override {                                                \
    return std::unique_ptr<OcelAstNode>(new Class(*this, ShallowCopyTag{}));                                  \
  }

#define OCEL_AST_SHALLOW_COPY(Class, Base) \
  Class(const Class& other, ShallowCopyTag tag) : Base(other, tag) {}

// A class whose own fields are children only: its swap is that of OcelOperation.
#define OCEL_AST_CHILD_SWAP(Class)                          \
public:                                                     \
  friend void swap(Class& a, Class& b) noexcept {           \
    swap(static_cast<OcelOperation&>(a), static_cast<OcelOperation&>(b)); \
  }

class OcelOperation : public OcelAstNode {
public:
  OcelOperation(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType)
      : OcelAstNode(valueCategory, line, direction, varType) {}
  OCEL_AST_EVALUATE
  virtual std::vector<std::string> getVarTypes() const;
  friend void swap(OcelOperation& a, OcelOperation& b) noexcept;

  using OcelAstNode::varType;

  OCEL_AST_VALUE_OPS(OcelOperation, OcelAstNode)
  OcelOperation(const OcelOperation& other, ShallowCopyTag tag);
};

class OcelVariable final : public OcelOperation {
public:
  OcelVariable(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,
               const std::string& name);
  // The conversion passes the text it shares among the nodes of equal names. The constructors
  // every parse calls for each of its names, numbers and operators are inline.
  OcelVariable(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,
               NodeName name)
      : OcelOperation(valueCategory, line, direction, varType), name(std::move(name)) {}
  OCEL_AST_EVALUATE
  std::vector<std::string> getListElements() const override;
  friend void swap(OcelVariable& a, OcelVariable& b) noexcept;

  // The type of the declaration whose initialising assignment writes this name (`var a = 1`),
  // given when that assignment is built; it counts over varType when the name is lowered. Kept
  // apart from varType, which stays as parsed.
  using OcelAstNode::assignedType;
  NodeName name;

  OCEL_AST_VALUE_OPS(OcelVariable, OcelOperation)
  OcelVariable(const OcelVariable& other, ShallowCopyTag tag) : OcelOperation(other, tag), name(other.name) {}
};

class OcelValue : public OcelOperation {
public:
  OcelValue(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,
            std::string value);
  OcelValue(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType, double value)
      : OcelOperation(valueCategory, line, direction, varType), value(value) {}
  OCEL_AST_EVALUATE
  friend void swap(OcelValue& a, OcelValue& b) noexcept;

  LiteralValue value;

  OCEL_AST_VALUE_OPS(OcelValue, OcelOperation)
  OcelValue(const OcelValue& other, ShallowCopyTag tag) : OcelOperation(other, tag), value(other.value) {}
};

// Field-less classes take the four common arguments only.
#define OCEL_AST_LEAF(Class, Base)                                                                         \
  class Class : public Base {                                                                              \
  public:                                                                                                  \
    Class(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType)          \
        : Base(valueCategory, line, direction, varType) {}                                                 \
    OCEL_AST_EVALUATE                                                                                      \
    OCEL_AST_VALUE_OPS(Class, Base)                                                                        \
    OCEL_AST_SHALLOW_COPY(Class, Base)                                                                     \
  };

OCEL_AST_LEAF(OcelVariableType, OcelOperation)
OCEL_AST_LEAF(OcelLabel, OcelOperation)

class OcelFunctionCall : public OcelOperation {
public:
  OcelFunctionCall(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,
                   std::unique_ptr<OcelVariable>&& funName, std::unique_ptr<OcelAstNode>&& arguments)
      : OcelOperation(valueCategory, line, direction, varType) {
    adoptChildren(std::unique_ptr<OcelAstNode>(std::move(funName)), std::move(arguments));
  }
  OCEL_AST_EVALUATE
  const OcelVariable* funName() const { return static_cast<const OcelVariable*>(kid(0)); }
  const OcelAstNode* arguments() const { return kid(1); }
  OCEL_AST_CHILD_SWAP(OcelFunctionCall)
  OCEL_AST_KID_ROOM(OcelFunctionCall)
  OCEL_AST_VALUE_OPS(OcelFunctionCall, OcelOperation)
  OCEL_AST_SHALLOW_COPY(OcelFunctionCall, OcelOperation)
};

class OcelFunction : public OcelOperation {
public:
  OcelFunction(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,
               std::unique_ptr<OcelFunctionCall> call, std::unique_ptr<OcelAstNode> params,
               std::unique_ptr<OcelAstNode> body, std::unique_ptr<OcelVariableType> retType);
  OCEL_AST_EVALUATE
  const OcelFunctionCall* call() const { return static_cast<const OcelFunctionCall*>(kid(0)); }
  const OcelAstNode* params() const { return kid(1); }
  const OcelAstNode* body() const { return kid(2); }
  const OcelVariableType* retType() const { return static_cast<const OcelVariableType*>(kid(3)); }
  OCEL_AST_CHILD_SWAP(OcelFunction)
  OCEL_AST_KID_ROOM(OcelFunction)
  OCEL_AST_VALUE_OPS(OcelFunction, OcelOperation)
  OCEL_AST_SHALLOW_COPY(OcelFunction, OcelOperation)
};

class OcelArray : public OcelOperation {
public:
  OcelArray(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,
            std::unique_ptr<OcelVariable> array, std::unique_ptr<OcelAstNode> index);
  OCEL_AST_EVALUATE
  const OcelVariable* array() const { return static_cast<const OcelVariable*>(kid(0)); }
  const OcelAstNode* index() const { return kid(1); }
  OCEL_AST_CHILD_SWAP(OcelArray)
  OCEL_AST_KID_ROOM(OcelArray)
  OCEL_AST_VALUE_OPS(OcelArray, OcelOperation)
  OCEL_AST_SHALLOW_COPY(OcelArray, OcelOperation)
};

using OcelNodeList = std::vector<std::unique_ptr<OcelAstNode>>;

#define OCEL_AST_LIST(Class, Accessor)                                                                      \
  class Class : public OcelOperation {                                                                      \
  public:                                                                                                   \
    Class(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,           \
          OcelNodeList elements);                                                                           \
    /* Takes the elements over from where the conversion keeps them, without a list between. */            \
    Class(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,           \
          std::span<std::unique_ptr<OcelAstNode>> elements);                                                \
    OCEL_AST_EVALUATE                                                                                       \
    std::vector<std::string> getListElements() const override;                                            \
    std::vector<const OcelAstNode*> Accessor() const { return children(); }                                 \
    OCEL_AST_CHILD_SWAP(Class)                                                                              \
    OCEL_AST_KID_ROOM(Class)                                                                                \
    OCEL_AST_VALUE_OPS(Class, OcelOperation)                                                                \
    OCEL_AST_SHALLOW_COPY(Class, OcelOperation)                                                             \
    bool isListNode() const override { return true; }                                                      \
    OCEL_AST_LIST_EXTRA                                                                                     \
  };

#define OCEL_AST_LIST_EXTRA
OCEL_AST_LIST(OcelArgList, params)
OCEL_AST_LIST(OcelDeclList, decls)
OCEL_AST_LIST(OcelStmtList, stmts)
#undef OCEL_AST_LIST_EXTRA
#define OCEL_AST_LIST_EXTRA \
public:                     \
  std::vector<std::string> getVarTypes() const override;
OCEL_AST_LIST(OcelParamList, params)
#undef OCEL_AST_LIST_EXTRA

OCEL_AST_LEAF(OcelCommand, OcelOperation)

// Commands whose fields are nodes only; Init lists the child slots as constructor parameters.
#define OCEL_AST_COMMAND_CTOR(Class, ...)                                                                    \
  Class(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType, __VA_ARGS__);

#define OCEL_AST_COMMAND_BODY(Class)  \
  OCEL_AST_EVALUATE                   \
  OCEL_AST_CHILD_SWAP(Class)          \
  OCEL_AST_KID_ROOM(Class)            \
  OCEL_AST_VALUE_OPS(Class, OcelCommand) \
  OCEL_AST_SHALLOW_COPY(Class, OcelCommand)

using OcelNodePtr = std::unique_ptr<OcelAstNode>;

// `node` as a T, for a child that is nearly always a T (or else an Other, when given): the node's
// type record is compared with those first, and only another class takes the search of the class
// tree that a cast makes, which also answers for a record of another module.
template <typename T, typename Other = T>
const T* nodeOfClass(const OcelAstNode* node) {
  static_assert(std::is_same_v<T, Other> || !std::is_base_of_v<T, Other>, "an Other would be a T");
  if (!node) return nullptr;
  const std::type_info& type = typeid(*node);
  if (&type == &typeid(T)) return static_cast<const T*>(node);
  if (&type == &typeid(Other)) return nullptr;
  return dynamic_cast<const T*>(node);
}

class OcelIfCondition : public OcelCommand {
public:
  OCEL_AST_COMMAND_CTOR(OcelIfCondition, OcelNodePtr cond, OcelNodePtr ifBody)
  const OcelAstNode* cond() const { return kid(0); }
  const OcelAstNode* ifBody() const { return kid(1); }
  OCEL_AST_COMMAND_BODY(OcelIfCondition)
};

class OcelIfElse : public OcelCommand {
public:
  OCEL_AST_COMMAND_CTOR(OcelIfElse, OcelNodePtr cond, OcelNodePtr ifBody, OcelNodePtr elseBody)
  const OcelAstNode* cond() const { return kid(0); }
  const OcelAstNode* ifBody() const { return kid(1); }
  const OcelAstNode* elseBody() const { return kid(2); }
  OCEL_AST_COMMAND_BODY(OcelIfElse)
};

class OcelCaseEntry;

class OcelSwitchCase : public OcelCommand {
public:
  OCEL_AST_COMMAND_CTOR(OcelSwitchCase, OcelNodePtr cond, OcelNodePtr body)
  const OcelAstNode* cond() const { return kid(0); }
  const OcelStmtList* cases() const;
  const OcelCaseEntry* singleCase() const;
  bool isSingleCase() const { return singleCase() != nullptr; }
  bool hasCases() const { return kid(1) != nullptr; }
  OCEL_AST_COMMAND_BODY(OcelSwitchCase)
};

class OcelCaseEntry : public OcelCommand {
public:
  OCEL_AST_COMMAND_CTOR(OcelCaseEntry, OcelNodePtr label, OcelNodePtr body)
  const OcelAstNode* body() const { return kid(1); }
  // The label when it is a literal; null for default and for any other expression.
  const OcelValue* label() const { return nodeOfClass<OcelValue>(kid(0)); }
  bool hasLabel() const { return kid(0) != nullptr; }
  bool validLabel() const { return label() != nullptr; }
  OCEL_AST_COMMAND_BODY(OcelCaseEntry)
};

class OcelForLoop : public OcelCommand {
public:
  OCEL_AST_COMMAND_CTOR(OcelForLoop, OcelNodePtr init, OcelNodePtr cond, OcelNodePtr incr, OcelNodePtr body)
  const OcelAstNode* init() const { return kid(0); }
  const OcelAstNode* cond() const { return kid(1); }
  const OcelAstNode* incr() const { return kid(2); }
  const OcelAstNode* body() const { return kid(3); }
  OCEL_AST_COMMAND_BODY(OcelForLoop)
};

#define OCEL_AST_COND_BODY(Class)                                              \
  class Class : public OcelCommand {                                           \
  public:                                                                      \
    OCEL_AST_COMMAND_CTOR(Class, OcelNodePtr cond, OcelNodePtr body)           \
    const OcelAstNode* cond() const { return kid(0); }                         \
    const OcelAstNode* body() const { return kid(1); }                         \
    OCEL_AST_COMMAND_BODY(Class)                                               \
  };

OCEL_AST_COND_BODY(OcelWhileLoop)
OCEL_AST_COND_BODY(OcelDoWhile)
OCEL_AST_COND_BODY(OcelRepeat)

class OcelCondExpr : public OcelCommand {
public:
  OCEL_AST_COMMAND_CTOR(OcelCondExpr, OcelNodePtr cond, OcelNodePtr ifBody, OcelNodePtr elseBody)
  const OcelAstNode* cond() const { return kid(0); }
  const OcelAstNode* ifBody() const { return kid(1); }
  const OcelAstNode* elseBody() const { return kid(2); }
  OCEL_AST_COMMAND_BODY(OcelCondExpr)
};

OCEL_AST_LEAF(OcelContinueStatement, OcelCommand)
OCEL_AST_LEAF(OcelBreakStatement, OcelCommand)

#define OCEL_AST_UNARY(Class)                                                  \
  class Class : public OcelCommand {                                           \
  public:                                                                      \
    OCEL_AST_COMMAND_CTOR(Class, OcelNodePtr expr)                             \
    const OcelAstNode* expr() const { return kid(0); }                         \
    OCEL_AST_COMMAND_BODY(Class)                                               \
  };

OCEL_AST_UNARY(OcelReturnStatement)
OCEL_AST_UNARY(OcelNeg)
OCEL_AST_UNARY(OcelPos)
OCEL_AST_UNARY(OcelInv)
OCEL_AST_UNARY(OcelNotExpr)

OCEL_AST_LEAF(OcelNoCmd, OcelCommand)

// Two-operand operators, ++ and -- (the absent side marks prefix or postfix) and assignment.
class OcelOperator : public OcelOperation {
public:
  // The children come by reference: passed by value, each operator made cost two temporaries in
  // memory and their destruction.
  OcelOperator(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,
               OcelNodePtr&& lhs, OcelNodePtr&& rhs)
      : OcelOperation(valueCategory, line, direction, varType) {
    adoptChildren(std::move(lhs), std::move(rhs));
  }
  // The operator driver: lowers both operands, then applies the operator below.
  OCEL_AST_EVALUATE
  // Applies the operator to the lowered operands.
  virtual std::shared_ptr<EvalResults> evaluate(const std::shared_ptr<Resources>& scope,
                                                FrontendLoweringContext& context,
                                                FrontendLoweringState& state, const EvalResults& lhs,
                                                const EvalResults& rhs) const;
  const OcelAstNode* lhs() const { return kid(0); }
  const OcelAstNode* rhs() const { return kid(1); }
  OCEL_AST_CHILD_SWAP(OcelOperator)
  OCEL_AST_KID_ROOM(OcelOperator)
  OCEL_AST_VALUE_OPS(OcelOperator, OcelOperation)
  OCEL_AST_SHALLOW_COPY(OcelOperator, OcelOperation)
};

#define OCEL_AST_OPERATOR(Class)                                                                            \
  class Class : public OcelOperator {                                                                       \
  public:                                                                                                   \
    Class(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType,           \
          OcelNodePtr&& lhs, OcelNodePtr&& rhs)                                                             \
        : OcelOperator(valueCategory, line, direction, varType, std::move(lhs), std::move(rhs)) {}          \
    using OcelOperator::evaluate;                                                                           \
    std::shared_ptr<EvalResults> evaluate(const std::shared_ptr<Resources>& scope,                          \
                                          FrontendLoweringContext& context, FrontendLoweringState& state,   \
                                          const EvalResults& lhs,                                           \
                                          const EvalResults& rhs) const override;                           \
    OCEL_AST_VALUE_OPS(Class, OcelOperator)                                                                 \
    OCEL_AST_SHALLOW_COPY(Class, OcelOperator)                                                              \
  };

OCEL_AST_OPERATOR(OcelPlus)
OCEL_AST_OPERATOR(OcelMinus)
OCEL_AST_OPERATOR(OcelMult)
OCEL_AST_OPERATOR(OcelDiv)
OCEL_AST_OPERATOR(OcelMod)
OCEL_AST_OPERATOR(OcelShiftR)
OCEL_AST_OPERATOR(OcelShiftL)
OCEL_AST_OPERATOR(OcelGreater)
OCEL_AST_OPERATOR(OcelLower)
OCEL_AST_OPERATOR(OcelLEqual)
OCEL_AST_OPERATOR(OcelGEqual)
OCEL_AST_OPERATOR(OcelEqual)
OCEL_AST_OPERATOR(OcelNEqual)
OCEL_AST_OPERATOR(OcelInc)
OCEL_AST_OPERATOR(OcelDec)
OCEL_AST_OPERATOR(OcelAndExpr)
OCEL_AST_OPERATOR(OcelOrExpr)
OCEL_AST_OPERATOR(OcelXorExpr)
OCEL_AST_OPERATOR(OcelLogAnd)
OCEL_AST_OPERATOR(OcelLogOr)

// Assignment. As the initialiser of a typed declaration (`var a = 1`) it carries the declared
// type, which the constructor hands on to the name it writes, also through assignments nested on
// its left, so the tree never changes while it is lowered.
class OcelAssign final : public OcelOperator {
public:
  OcelAssign(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType, OcelNodePtr&& lhs,
             OcelNodePtr&& rhs)
      : OcelOperator(valueCategory, line, direction, varType, std::move(lhs), std::move(rhs)) {
    if (varType != VarType::eNOTYPE) typeTarget();
  }
  using OcelOperator::evaluate;
  std::shared_ptr<EvalResults> evaluate(const std::shared_ptr<Resources>& scope, FrontendLoweringContext& context,
                                        FrontendLoweringState& state, const EvalResults& lhs,
                                        const EvalResults& rhs) const override;
  OCEL_AST_VALUE_OPS(OcelAssign, OcelOperator)
  OCEL_AST_SHALLOW_COPY(OcelAssign, OcelOperator)

private:
  friend struct ParseActions;
  void typeTarget();
};

// An operator record without operator: both operands absent.
class OcelNoOp : public OcelOperator {
public:
  OcelNoOp(EValueCategory valueCategory, std::int32_t line, EDirection direction, VarType varType)
      : OcelOperator(valueCategory, line, direction, varType, nullptr, nullptr) {}
  using OcelOperator::evaluate;
  std::shared_ptr<EvalResults> evaluate(const std::shared_ptr<Resources>& scope, FrontendLoweringContext& context,
                                        FrontendLoweringState& state, const EvalResults& lhs,
                                        const EvalResults& rhs) const override;
  OCEL_AST_VALUE_OPS(OcelNoOp, OcelOperator)
  OCEL_AST_SHALLOW_COPY(OcelNoOp, OcelOperator)
};

#undef OCEL_AST_EVALUATE
#undef OCEL_AST_VALUE_OPS
#undef OCEL_AST_SHALLOW_COPY
#undef OCEL_AST_CHILD_SWAP
#undef OCEL_AST_KID_ROOM
#undef OCEL_AST_LEAF
#undef OCEL_AST_LIST
#undef OCEL_AST_COMMAND_CTOR
#undef OCEL_AST_COMMAND_BODY
#undef OCEL_AST_COND_BODY
#undef OCEL_AST_UNARY
#undef OCEL_AST_OPERATOR

}  // namespace kavr
