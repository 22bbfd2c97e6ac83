// The scope tree of one compilation: variables of the five kinds, user functions with their
// kept bodies, the return slot of the function being inlined, the predefined scope with the
// device-dependent constants, and the global scope that restarts the per-thread counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/AsmRegister.hpp"
#include "common/StageException.hpp"
#include "ir/EvalResults.hpp"
#include "ir/Value.hpp"
#include "ir/VarTypes.hpp"
#include "support/NameIndex.hpp"
#include "support/TextHash.hpp"
#include "values/Random.hpp"

namespace kavr {

struct Expression;  // the parser tree of a function's parameter list
enum EDirection : std::int32_t;

class OcelAstNode;
struct AWGCompilerConfig;
struct DeviceConstants;

class ResourcesException : public StageException {
public:
  explicit ResourcesException(const std::string& message) : StageException(message, "Resource Exception") {}
};

// Longest string the compile-time string operations may build: doubling a string in a loop
// would otherwise take the machine's memory within a few dozen steps.
inline constexpr std::size_t kMaxStringLength = std::size_t{1} << 20;

// Always owned by std::shared_ptr: sub-scopes and functions link back through shared_from_this().
class Resources : public std::enable_shared_from_this<Resources> {
public:
  enum State : std::int32_t { eNONE = 0, eLOOP = 1, eBRANCH = 2, eCOMBINED = 3 };

  struct Variable {
    VarType type = VarType::eNOTYPE;
    VarSubType subType = VarSubType::eNONE;
    Value value;
    AsmRegister reg{-1};
    std::string name;
    bool isSet = false;
    // Refreshed by every lookup; while set, compile-time assignments keep the old value.
    bool inactiveBranch = false;
  };

  class Function;

  Resources(const std::string& name, std::weak_ptr<Resources> parent);
  virtual ~Resources();
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  // Visible record of `name` (this scope, the parents, the predefined scope), null when unknown.
  virtual Variable* getVariable(const std::string& name);

  // Takes a view: callers name sub-scopes with literals, built into the new scope's name once.
  std::shared_ptr<Resources> createSubScope(std::string_view name);
  void updateParent(std::shared_ptr<Resources> newParent);
  void setState(State s);
  bool hasMain() const;
  // Whether this scope or one it lies in is lowering code whose effects must not count; walks out
  // without taking a reference on each scope on the way.
  bool inInactiveBranch() const;

  bool variableExists(const std::string& name) const;
  bool variableExistsInScope(const std::string& name) const;
  // True when a run-time loop or branch lies between this scope and the one defining `name`.
  bool variableDependsOnVar(const std::string& name) const;

  // Return slot; all of them throw returnOutsideFunction outside a function scope.
  VarType getReturnType() const;
  void setReturnType(VarType type) { returnType = type; }
  void setReturnValue(const Value& v);
  void setReturnValue(double v) { setReturnValue(Value(v)); }
  Value getReturnValue() const;
  void setReturnReg(int reg);
  int getReturnReg() const;

  // Declarations; alreadyDefined for a name this scope or the predefined scope already holds.
  void addVar(const std::string& name, VarSubType sub);
  void addString(const std::string& name, VarSubType sub);
  void addString(const std::string& name, const std::string& text);
  void addWave(const std::string& name, const std::string& waveform);
  void addWave(const std::string& name, VarSubType sub);
  void addConst(const std::string& name, double v, VarSubType sub);
  void addConst(const std::string& name, VarSubType sub);
  void addCvar(const std::string& name, double v, VarSubType sub);
  void addCvar(const std::string& name, VarSubType sub);

  // Assignments; every check runs before anything is stored.
  void updateVar(const std::string& name);
  void updateString(const std::string& name, const std::string& text, VarSubType sub);
  void updateWave(const std::string& name, const std::string& waveform, VarSubType sub);
  void updateConst(const std::string& name, double v, VarSubType sub, bool force);
  void updateCvar(const std::string& name, double v, VarSubType sub);

  // Reads; a direction other than eIN requires the variable to be set.
  EvalResultValue readString(const std::string& name, EDirection direction);
  EvalResultValue readWave(const std::string& name, EDirection direction);
  EvalResultValue readConst(const std::string& name, EDirection direction);
  EvalResultValue readCvar(const std::string& name, EDirection direction);

  void checkVar(const std::string& name);
  int getRegister(const std::string& name);

  // The same reads and checks on a record that getVariable has just handed out, without searching
  // for it again. A predefined constant's lookup has effects of its own (a deprecation warning):
  // the one that found the record has had them.
  static EvalResultValue readString(const Variable& found, EDirection direction);
  static EvalResultValue readConst(const Variable& found, EDirection direction);
  static EvalResultValue readWave(const Variable& found, EDirection direction);
  static EvalResultValue readCvar(const Variable& found, EDirection direction);
  // The same read made in place at the end of `into`'s values; a refused read adds nothing.
  static void readCvar(const Variable& found, EDirection direction, EvalResults& into);
  static void checkVar(const Variable& found);
  static int getRegister(Variable& found);
  VarType getVariableType(const std::string& name);
  VarSubType getVariableSubType(const std::string& name);
  bool constIsSet(const std::string& name);

  // User functions, searched in definition order from this scope outward.
  std::shared_ptr<Function> addFunction(const std::string& name, const std::string& argString, VarType returnType);
  bool functionExistsInScope(const std::string& name, const std::string& argString) const;
  std::shared_ptr<Function> getFunction(const std::string& name, const std::string& argString) const;
  bool functionExists(const std::string& name, const std::string& argString) const;
  std::vector<std::string> getPossibleFunctions(const std::string& name) const;

  // Per-thread counters, restarted by every GlobalResources.
  static int getRegisterNumber();
  static std::string newLabel(std::string_view base);

  // The name with those of the enclosing scopes, joined by ':'.
  std::string fullName() const;

  // Debug dumps to standard output.
  std::string toString() const;
  void print() const;
  void printScopes() const;
  void printAll() const;

  // A sub-scope holds only its own part; fullName() joins the parts of the scopes it lies in.
  std::string name;
  std::weak_ptr<Resources> parent;
  std::shared_ptr<Resources> predefinedScope;
  State state = eNONE;
  VarType returnType = VarType::eNOTYPE;  // non-zero marks a function scope
  Value returnValue{0};
  AsmRegister returnReg{0};
  bool inactiveBranch = false;
  bool caseMatched = false;
  std::vector<Variable> variables;
  std::vector<std::shared_ptr<Function>> userFunctions;
  std::vector<std::shared_ptr<Resources>> children;

  // The read-only records of one device type's constants, shared by every compile of that type.
  struct SharedConstants;

protected:
  // The shared records are found too; the writable form copies a shared record into
  // `variables` (which init reserved room for) before handing it out, so no compile writes to
  // the table and records handed out stay in place.
  Variable* ownVariable(const std::string& name);
  const Variable* ownVariable(const std::string& name) const;

  // Only the records in `variables`.
  const Variable* listedVariable(const std::string& name) const;

  const SharedConstants* sharedConstants_ = nullptr;  // set on the predefined scope only
  bool predefined_ = false;                           // getVariable is its own there
  std::list<Variable> adoptedPastRoom_;                // shared records adopted past the reserved room

private:

  bool subScope_ = false;  // `name` continues the parent's
  // The scope `parent` was last linked to here, and a second handle on its owner: a walk up
  // the chain reads the enclosing scope through them without taking a reference on each step,
  // for as long as `parent` still names that owner.
  mutable Resources* linkedParent_ = nullptr;
  mutable std::weak_ptr<Resources> linkedOwner_;
  void linkParent(Resources* up) const;
  // The enclosing scope while it is alive, null at the root or once it is gone. Nothing on a
  // walk releases a scope, so one found alive stays so until the walk ends.
  Resources* liveParent() const {
    if (!parent.owner_before(linkedOwner_) && !linkedOwner_.owner_before(parent))
      return parent.expired() ? nullptr : linkedParent_;
    return relinkParent();
  }
  // Linked from outside: taken once, then read as above.
  Resources* relinkParent() const;
  // The nearest function scope outward; returnOutsideFunction when there is none.
  const Resources& functionScope() const;
  // Positions of this scope's own functions of one name, in definition order; null when none.
  const std::vector<std::size_t>* ownFunctions(const std::string& name) const;
  // Whether this scope defines a function of that name, whatever its parameters.
  bool definesFunction(const std::string& name) const;

  // Name indexes over `variables` and `userFunctions`, so a scope with many thousands of names
  // is searched in constant time; extended or rebuilt on the next lookup after the lists change.
  // Made only when a scope first needs one: most scopes (a branch, a loop body) never do, and
  // they are opened and closed by the hundred per compile.
  struct NameIndexes {
    NameIndex variables;
    std::size_t indexedVariables = 0;
    std::unordered_map<std::string, std::vector<std::size_t>, TextHash> functions;
    std::size_t indexedFunctions = 0;
  };
  mutable std::unique_ptr<NameIndexes> indexes_;
  NameIndexes& indexes() const;
  const Variable* indexedVariable(const std::string& name) const;
  // ownVariable's search, defined where the lookups are; past this scope's own list, the
  // shared records, adopted on first use.
  inline Variable* ownOrAdopted(const std::string& name);
  Variable* adoptedVariable(const std::string& name);
  void declare(Variable record);
  Variable& lookupForWrite(const std::string& name, VarType expected, bool checkDependency);
  // getVariable's walk; when `dependsOnVar` is given it also answers variableDependsOnVar on the
  // way, so a write searches the scopes once.
  Variable* findVariable(const std::string& name, bool* dependsOnVar);
  Variable& lookupForRead(const std::string& name, EDirection direction);
};

// One user function: parameter kinds, its own scope and a private copy of the body, which every
// inlined call lowers (lowering reads the body and never changes it).
class Resources::Function : public std::enable_shared_from_this<Resources::Function> {
public:
  Function(const std::string& name, const std::string& argString, VarType returnType,
           std::weak_ptr<Resources> parent);
  ~Function();
  Function(const Function&) = delete;
  Function& operator=(const Function&) = delete;

  void addArgument(const std::string& argName, VarType type);
  void addArguments(const OcelAstNode& params);
  void addArguments(std::shared_ptr<Expression> params);
  void addBody(const OcelAstNode& node);
  std::unique_ptr<OcelAstNode> getBody() const;
  void resetScope();

  // A definition without parameters matches every call; the caller checks the count.
  bool sameArgString(const std::string& other) const;
  bool isSame(const std::string& otherName, const std::string& otherArgString) const;

  std::string name;
  std::string argString;
  VarType returnType;
  std::vector<Variable> arguments;
  std::shared_ptr<Resources> scope;
  std::unique_ptr<OcelAstNode> body;
};

// The device-dependent predefined constants; reached last by every lookup.
class StaticResources : public Resources {
public:
  explicit StaticResources(std::function<void(const std::string&)> warning);

  // The device's constants come from a table built once per process; a configuration that
  // changes one of them (other than the sample rate) gets records of its own.
  void init(const AWGCompilerConfig& config, const DeviceConstants& constants);
  Variable* getVariable(const std::string& name) override;
  // Every record in installation order: the own ones (the sample rate), then the shared ones.
  std::vector<Variable> records() const;

  bool deviceSampleRateUsed = false;
  std::function<void(const std::string&)> warningCallback;
};

class GlobalResources : public Resources {
public:
  explicit GlobalResources(std::shared_ptr<Resources> predefined);

  static thread_local std::int32_t regNumber;
  static thread_local std::int32_t labelIndex;
  static thread_local Random random;
};

}  // namespace kavr
