// Scopes: lookup along the parent chain, variables by kind, the return slot, the user-function
// registry, the predefined constants per device type and the per-thread counters.
// Chains are walked with loops, not recursion: nesting depth comes from the user's program.
#include "values/Resources.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <iostream>
#include <limits>
#include <sstream>
#include <utility>

#include <boost/container/small_vector.hpp>

#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "frontend/OcelAstNodes.hpp"
#include "values/ConstantNames.hpp"

namespace kavr {

namespace {

template <typename... Args>
[[noreturn]] void fail(ErrorMessageT id, Args... args) {
  throw ResourcesException(ErrorMessages::format(id, std::move(args)...));
}

// Debug output must not throw for a record whose value was never given (a parameter before
// its call binds it).
std::string doubleText(const Value& v) {
  if (v.kind == Value::eUNSPECIFIED) return "unspecified";
  try {
    std::ostringstream os;
    os << v.toDouble();
    return os.str();
  } catch (const std::exception&) {
    return v.toString();
  }
}

std::string valueText(const Value& v) { return v.kind == Value::eUNSPECIFIED ? "unspecified" : v.toString(); }

}  // namespace

struct Resources::SharedConstants {
  std::vector<Variable> records;
  std::unordered_map<std::string_view, std::size_t, TextHash> index;
  std::uint32_t vorlinkDataShift = 0;

  const Variable* find(const std::string& n) const {
    const auto it = index.find(n);
    return it == index.end() ? nullptr : &records[it->second];
  }
};

// ---------------------------------------------------------------------------------------------
// Scope tree

Resources::Resources(const std::string& scopeName, std::weak_ptr<Resources> parentScope)
    : name(scopeName), parent(std::move(parentScope)) {
  const std::shared_ptr<Resources> up = parent.lock();
  if (up) predefinedScope = up->predefinedScope;
  linkParent(up.get());
}

void Resources::linkParent(Resources* up) const {
  linkedParent_ = up;
  linkedOwner_ = parent;
}

Resources* Resources::relinkParent() const {
  const std::shared_ptr<Resources> up = parent.lock();
  linkParent(up.get());
  return up.get();
}

// Hands the subtree to a work list so that a deeply nested tree is released without
// one destructor frame per level.
Resources::~Resources() {
  std::vector<std::shared_ptr<Resources>> pending = std::move(children);
  while (!pending.empty()) {
    std::shared_ptr<Resources> s = std::move(pending.back());
    pending.pop_back();
    if (s.use_count() == 1) {
      for (auto& c : s->children) pending.push_back(std::move(c));
      s->children.clear();
    }
  }
}

namespace {
// Names in one scope mostly differ in their length or first character: those are compared
// before the rest is, and a one-letter name needs no more.
[[gnu::always_inline]] inline bool sameName(const std::string& a, const std::string& b) {
  const std::size_t size = a.size();
  return size == b.size() &&
         (size == 0 || (a[0] == b[0] && (size == 1 || std::memcmp(a.data() + 1, b.data() + 1, size - 1) == 0)));
}

// Inlined into every lookup: a call per scope on the way costs more than scanning its handful
// of names.
[[gnu::always_inline]] inline const Resources::Variable* scanned(const std::vector<Resources::Variable>& variables,
                                                                 const std::string& n) {
  for (const auto& v : variables)
    if (sameName(v.name, n)) return &v;
  return nullptr;
}

// The first record of a name wins, as in a search from the front. Most scopes hold a handful
// of names: those are scanned, as building a hash index per scope costs more than it saves.
constexpr std::size_t kScannedScopeSize = 16;
}  // namespace

// Inlined into the walk, which asks it once per scope on the way.
[[gnu::always_inline]] inline Resources::Variable* Resources::ownOrAdopted(const std::string& n) {
  if (variables.size() <= kScannedScopeSize) {
    if (const Variable* v = scanned(variables, n)) return const_cast<Variable*>(v);
  } else if (const Variable* v = indexedVariable(n)) {
    return const_cast<Variable*>(v);
  }
  return sharedConstants_ ? adoptedVariable(n) : nullptr;
}

Resources::Variable* Resources::ownVariable(const std::string& n) { return ownOrAdopted(n); }

Resources::Variable* Resources::adoptedVariable(const std::string& n) {
  for (Variable& v : adoptedPastRoom_)
    if (v.name == n) return &v;
  const Variable* shared = sharedConstants_->find(n);
  if (!shared) return nullptr;
  // Records handed out must stay in place: once the room init reserved is used up (only if
  // something else was declared here), copies go where nothing moves.
  if (variables.size() < variables.capacity()) return &variables.emplace_back(*shared);
  return &adoptedPastRoom_.emplace_back(*shared);
}

const Resources::Variable* Resources::ownVariable(const std::string& n) const {
  if (const Variable* v = listedVariable(n)) return v;
  if (!sharedConstants_) return nullptr;
  for (const Variable& v : adoptedPastRoom_)
    if (v.name == n) return &v;
  return sharedConstants_->find(n);
}

const Resources::Variable* Resources::listedVariable(const std::string& n) const {
  return variables.size() <= kScannedScopeSize ? scanned(variables, n) : indexedVariable(n);
}

// Kept apart, so the scan above inlines into the lookups. A hit is confirmed against the
// record's name, so an entry left from a list since replaced is never taken for it.
const Resources::Variable* Resources::indexedVariable(const std::string& n) const {
  NameIndexes& ix = indexes();
  const auto nameAt = [this](std::size_t position) -> const std::string& { return variables[position].name; };
  if (ix.indexedVariables > variables.size()) {
    ix.variables.clear();
    ix.indexedVariables = 0;
  }
  for (; ix.indexedVariables < variables.size(); ++ix.indexedVariables)
    ix.variables.emplace(variables[ix.indexedVariables].name, ix.indexedVariables, nameAt);
  const std::size_t position = ix.variables.find(n, nameAt);
  return position == NameIndex::npos ? nullptr : &variables[position];
}

Resources::NameIndexes& Resources::indexes() const {
  if (!indexes_) indexes_ = std::make_unique<NameIndexes>();
  return *indexes_;
}

const std::vector<std::size_t>* Resources::ownFunctions(const std::string& n) const {
  // Nothing to find, and no index worth making, in a scope that defines no function; an index
  // left from a list since emptied is dropped, as the rebuild below would.
  if (userFunctions.empty()) {
    if (indexes_) {
      indexes_->functions.clear();
      indexes_->indexedFunctions = 0;
    }
    return nullptr;
  }
  NameIndexes& ix = indexes();
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1 || ix.indexedFunctions > userFunctions.size()) {
      ix.functions.clear();
      ix.indexedFunctions = 0;
    }
    for (; ix.indexedFunctions < userFunctions.size(); ++ix.indexedFunctions)
      ix.functions[userFunctions[ix.indexedFunctions]->name].push_back(ix.indexedFunctions);
    const auto it = ix.functions.find(n);
    if (it == ix.functions.end()) return nullptr;
    bool current = true;
    for (const std::size_t at : it->second) current = current && at < userFunctions.size() && userFunctions[at]->name == n;
    if (current) return &it->second;
  }
  return nullptr;
}

// A found record carries the mark of its scope OR'ed with the marks of every scope between it
// and the asking one; a predefined record is returned as the predefined scope leaves it.
Resources::Variable* Resources::getVariable(const std::string& n) { return findVariable(n, nullptr); }

// The dependency as variableDependsOnVar finds it: the marks of the scopes below the defining
// one and its own; for a name no scope on the way defines, those of every scope but the root.
Resources::Variable* Resources::findVariable(const std::string& n, bool* dependsOnVar) {
  // Most names are found in the asking scope: the walk and its parent references come after.
  if (Variable* v = ownOrAdopted(n)) {
    v->inactiveBranch = inactiveBranch;
    if (dependsOnVar) *dependsOnVar = state != eNONE;
    return v;
  }
  bool below = false;
  bool loopOrBranchBelow = false;
  Resources* s = this;
  for (;;) {
    below = below || s->inactiveBranch;
    Resources* const up = s->liveParent();
    if (!up) {
      if (dependsOnVar) *dependsOnVar = loopOrBranchBelow;
      return s->predefinedScope ? s->predefinedScope->getVariable(n) : nullptr;
    }
    loopOrBranchBelow = loopOrBranchBelow || s->state != eNONE;
    s = up;
    if (Variable* v = s->ownOrAdopted(n)) {
      v->inactiveBranch = s->inactiveBranch || below;
      if (dependsOnVar) *dependsOnVar = loopOrBranchBelow || s->state != eNONE;
      return v;
    }
  }
}

bool Resources::inInactiveBranch() const {
  for (const Resources* s = this; s; s = s->liveParent())
    if (s->inactiveBranch) return true;
  return false;
}

std::shared_ptr<Resources> Resources::createSubScope(std::string_view childName) {
  // The child links back weakly: no strong reference to this scope need be taken and dropped.
  std::weak_ptr<Resources> self = weak_from_this();
  if (self.expired()) throw std::bad_weak_ptr();
  // Linked after construction: the constructor would lock the parent only to read what is at hand.
  auto child = std::make_shared<Resources>(std::string(), std::weak_ptr<Resources>());
  child->name.assign(childName);
  child->parent = std::move(self);
  child->linkParent(this);
  child->predefinedScope = predefinedScope;
  child->subScope_ = true;
  // A statement opens a few sub-scopes of one scope (an if its condition and both branches):
  // room for them at once instead of growing through one, two and four.
  if (children.empty()) children.reserve(4);
  children.push_back(child);
  return child;
}

// Built only for the debug dumps: nearly every scope's full name goes unread.
std::string Resources::fullName() const {
  std::vector<const Resources*> chain{this};
  std::vector<std::shared_ptr<const Resources>> hold;
  for (const Resources* s = this; s->subScope_;) {
    std::shared_ptr<const Resources> up = s->parent.lock();
    if (!up) break;
    s = up.get();
    chain.push_back(s);
    hold.push_back(std::move(up));
  }
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) out += ':';
    out += (*it)->name;
  }
  return out;
}

void Resources::updateParent(std::shared_ptr<Resources> newParent) {
  parent = newParent;
  linkParent(newParent.get());
}

void Resources::setState(State s) { state = state == eNONE ? s : eCOMBINED; }

bool Resources::hasMain() const {
  for (const auto& f : userFunctions)
    if (f->name == "main") return true;
  return false;
}

bool Resources::variableExists(const std::string& n) const {
  const Resources* s = this;
  for (;;) {
    if (s->ownVariable(n)) return true;
    const Resources* const up = s->liveParent();
    if (!up) return s->predefinedScope && s->predefinedScope->variableExists(n);
    s = up;
  }
}

bool Resources::variableExistsInScope(const std::string& n) const {
  return ownVariable(n) || (predefinedScope && predefinedScope->variableExists(n));
}

bool Resources::variableDependsOnVar(const std::string& n) const {
  bool below = false;
  const Resources* s = this;
  for (;;) {
    if (s->ownVariable(n)) return below || s->state != eNONE;
    const Resources* const up = s->liveParent();
    if (!up) return below;  // the root's own mark does not count for a name nobody defines
    below = below || s->state != eNONE;
    s = up;
  }
}

// ---------------------------------------------------------------------------------------------
// Return slot

VarType Resources::getReturnType() const {
  const Resources* s = this;
  for (;;) {
    if (s->returnType != VarType::eNOTYPE) return s->returnType;
    const Resources* const up = s->liveParent();
    if (!up) fail(ErrorMessageT::returnOutsideFunction);
    s = up;
  }
}

// Every scope from the return up to the function scope keeps the value; an inactive scope on
// the way stops the passing at its level, and the scopes below it still store.
void Resources::setReturnValue(const Value& v) {
  // A return lies a few scopes below its function's: the path is listed in place.
  boost::container::small_vector<Resources*, 8> path;
  Resources* s = this;
  for (;;) {
    if (s->inactiveBranch) break;
    if (s->returnType != VarType::eNOTYPE) {
      s->returnValue = v;
      break;
    }
    path.push_back(s);
    Resources* const up = s->liveParent();
    if (!up) fail(ErrorMessageT::returnOutsideFunction);
    s = up;
  }
  for (Resources* p : path) p->returnValue = v;
}

void Resources::setReturnReg(int reg) {
  boost::container::small_vector<Resources*, 8> path;
  Resources* s = this;
  for (;;) {
    path.push_back(s);
    if (s->returnType != VarType::eNOTYPE) break;
    Resources* const up = s->liveParent();
    if (!up) fail(ErrorMessageT::returnOutsideFunction);
    s = up;
  }
  for (Resources* p : path) p->returnReg = AsmRegister(reg);
}


const Resources& Resources::functionScope() const {
  const Resources* s = this;
  for (;;) {
    if (s->returnType != VarType::eNOTYPE) return *s;
    const Resources* const up = s->liveParent();
    if (!up) fail(ErrorMessageT::returnOutsideFunction);
    s = up;
  }
}

Value Resources::getReturnValue() const { return functionScope().returnValue; }

int Resources::getReturnReg() const { return int(functionScope().returnReg); }

// ---------------------------------------------------------------------------------------------
// Variables

void Resources::declare(Variable record) {
  if (ownVariable(record.name) || (predefinedScope && predefinedScope->variableExists(record.name)))
    fail(ErrorMessageT::alreadyDefined, record.name);
  variables.push_back(std::move(record));
}

void Resources::addVar(const std::string& n, VarSubType sub) {
  if (ownVariable(n) || (predefinedScope && predefinedScope->variableExists(n))) fail(ErrorMessageT::alreadyDefined, n);
  variables.push_back(Variable{VarType::eVAR, VarSubType::eNONE, Value(0), AsmRegister(getRegisterNumber()), n,
                               sub == VarSubType::eARG, false});
}

void Resources::addString(const std::string& n, VarSubType sub) {
  declare({VarType::eSTRING, sub, Value(std::string()), AsmRegister(-1), n, sub == VarSubType::eARG, false});
}

void Resources::addString(const std::string& n, const std::string& text) {
  declare({VarType::eSTRING, VarSubType::eNONE, Value(text), AsmRegister(-1), n, true, false});
}

void Resources::addWave(const std::string& n, const std::string& waveform) {
  declare({VarType::eWAVE, VarSubType::eNONE, Value(waveform), AsmRegister(-1), n, true, false});
}

void Resources::addWave(const std::string& n, VarSubType sub) {
  declare({VarType::eWAVE, sub, Value(std::string()), AsmRegister(-1), n, true, false});
}

void Resources::addConst(const std::string& n, double v, VarSubType sub) {
  declare({VarType::eCONST, sub, Value(v), AsmRegister(-1), n, true, false});
}

void Resources::addConst(const std::string& n, VarSubType sub) {
  declare({VarType::eCONST, sub, Value(0), AsmRegister(-1), n, sub == VarSubType::eARG, false});
}

void Resources::addCvar(const std::string& n, double v, VarSubType sub) {
  declare({VarType::eCVAR, sub, Value(v), AsmRegister(-1), n, true, false});
}

void Resources::addCvar(const std::string& n, VarSubType sub) {
  declare({VarType::eCVAR, sub, Value(0), AsmRegister(-1), n, sub == VarSubType::eARG, false});
}

Resources::Variable& Resources::lookupForWrite(const std::string& n, VarType expected, bool checkDependency) {
  bool depends = false;
  Variable* v = predefined_ ? getVariable(n) : findVariable(n, &depends);
  if (!v) fail(ErrorMessageT::uninitializedVariable, n);
  if (v->type != expected) fail(ErrorMessageT::cantWriteTo, str(expected), str(v->type));
  if (checkDependency && (predefined_ ? variableDependsOnVar(n) : depends))
    fail(ErrorMessageT::modifyDependingOnVar, str(expected));
  return *v;
}

void Resources::updateVar(const std::string& n) { lookupForWrite(n, VarType::eVAR, false).isSet = true; }

void Resources::updateString(const std::string& n, const std::string& text, VarSubType sub) {
  Variable& v = lookupForWrite(n, VarType::eSTRING, true);
  if (!v.inactiveBranch) {
    v.value = Value(text);
    v.subType = sub;
  }
  v.isSet = true;
}

void Resources::updateWave(const std::string& n, const std::string& waveform, VarSubType sub) {
  Variable& v = lookupForWrite(n, VarType::eWAVE, true);
  if (!v.inactiveBranch) {
    v.value = Value(waveform);
    v.subType = sub;
  }
  v.isSet = true;
}

void Resources::updateConst(const std::string& n, double value, VarSubType sub, bool force) {
  Variable& v = lookupForWrite(n, VarType::eCONST, true);
  if (!force && v.isSet) fail(ErrorMessageT::modifyConst);
  if (!v.inactiveBranch) {
    v.value = Value(value);
    v.subType = sub;
  }
  v.isSet = true;
}

void Resources::updateCvar(const std::string& n, double value, VarSubType sub) {
  Variable& v = lookupForWrite(n, VarType::eCVAR, true);
  if (!v.inactiveBranch) {
    // A cvar nearly always holds a number already: it is overwritten where it lies.
    if (double* held = boost::get<double>(&v.value.data)) {
      *held = value;
      v.value.kind = Value::eDOUBLE;
    } else {
      v.value = Value(value);
    }
    v.subType = sub;
  }
  v.isSet = true;
}

namespace {
const Resources::Variable& readable(const Resources::Variable* v, const std::string& n, EDirection direction) {
  if (!v || (direction != eIN && !v->isSet)) fail(ErrorMessageT::uninitializedVariable, n);
  return *v;
}
}  // namespace

Resources::Variable& Resources::lookupForRead(const std::string& n, EDirection direction) {
  Variable* v = getVariable(n);
  readable(v, n, direction);
  return *v;
}

EvalResultValue Resources::readString(const std::string& n, EDirection direction) {
  return readString(lookupForRead(n, direction), direction);
}

EvalResultValue Resources::readWave(const std::string& n, EDirection direction) {
  return readWave(lookupForRead(n, direction), direction);
}

EvalResultValue Resources::readConst(const std::string& n, EDirection direction) {
  return readConst(lookupForRead(n, direction), direction);
}

EvalResultValue Resources::readCvar(const std::string& n, EDirection direction) {
  return readCvar(lookupForRead(n, direction), direction);
}

EvalResultValue Resources::readString(const Variable& found, EDirection direction) {
  const Variable& v = readable(&found, found.name, direction);
  if (v.type != VarType::eSTRING) fail(ErrorMessageT::cantReadAs, str(v.type), std::string("string"));
  return {VarType::eSTRING, v.subType, v.value.text() ? v.value : Value(v.value.toString()), AsmRegister(-1)};
}

EvalResultValue Resources::readConst(const Variable& found, EDirection direction) {
  const Variable& v = readable(&found, found.name, direction);
  if (v.type != VarType::eCONST) fail(ErrorMessageT::cantWriteTo, std::string("const"), str(v.type));
  return {VarType::eCONST, v.subType, v.value, AsmRegister(-1)};
}

EvalResultValue Resources::readWave(const Variable& found, EDirection direction) {
  const Variable& v = readable(&found, found.name, direction);
  if (v.type != VarType::eWAVE) fail(ErrorMessageT::cantReadAs, str(v.type), std::string("wave"));
  return {VarType::eWAVE, v.subType, Value(v.value.toString()), AsmRegister(-1)};
}

namespace {
const Resources::Variable& readableCvar(const Resources::Variable& found, EDirection direction) {
  const Resources::Variable& v = readable(&found, found.name, direction);
  if (v.type != VarType::eCVAR) fail(ErrorMessageT::cantWriteTo, std::string("CVAR"), str(v.type));
  return v;
}
}  // namespace

EvalResultValue Resources::readCvar(const Variable& found, EDirection direction) {
  const Variable& v = readableCvar(found, direction);
  return {VarType::eCVAR, v.subType, v.value, AsmRegister(-1)};
}

void Resources::readCvar(const Variable& found, EDirection direction, EvalResults& into) {
  const Variable& v = readableCvar(found, direction);
  // Built in place: a temporary would copy the value once more and destroy it again.
  EvalResultValue& read = into.values.emplace_back();
  read.type = VarType::eCVAR;
  read.subType = v.subType;
  read.value = v.value;
}

void Resources::checkVar(const std::string& n) {
  const Variable* v = getVariable(n);
  if (!v) fail(ErrorMessageT::uninitializedVariable, n);
  checkVar(*v);
}

void Resources::checkVar(const Variable& v) {
  if (!v.isSet) fail(ErrorMessageT::uninitializedVariable, v.name);
  if (v.type == VarType::eSTRING) fail(ErrorMessageT::cantReadAs, std::string("string"), std::string("var"));
}

int Resources::getRegister(const std::string& n) {
  Variable* v = getVariable(n);
  if (!v) fail(ErrorMessageT::uninitializedVariable, n);
  return getRegister(*v);
}

int Resources::getRegister(Variable& v) {
  if (!v.reg.isValid() || int(v.reg) == 0) v.reg = AsmRegister(getRegisterNumber());
  return int(v.reg);
}

VarType Resources::getVariableType(const std::string& n) {
  const Variable* v = getVariable(n);
  if (!v) fail(ErrorMessageT::unknownVariable, n);
  return v->type;
}

VarSubType Resources::getVariableSubType(const std::string& n) {
  const Variable* v = getVariable(n);
  if (!v) fail(ErrorMessageT::unknownVariable, n);
  return v->subType;
}

bool Resources::constIsSet(const std::string& n) {
  const Variable* v = getVariable(n);
  if (!v) fail(ErrorMessageT::uninitializedVariable, n);
  return v->isSet;
}

// ---------------------------------------------------------------------------------------------
// User-function registry

std::shared_ptr<Resources::Function> Resources::addFunction(const std::string& fnName, const std::string& argString,
                                                            VarType type) {
  if (functionExistsInScope(fnName, argString)) fail(ErrorMessageT::alreadyDefined, fnName);
  auto fn = std::make_shared<Function>(fnName, argString, type, shared_from_this());
  userFunctions.push_back(fn);
  return fn;
}

bool Resources::functionExistsInScope(const std::string& fnName, const std::string& argString) const {
  if (const auto* found = ownFunctions(fnName))
    for (const std::size_t at : *found)
      if (userFunctions[at]->sameArgString(argString)) return true;
  return false;
}

std::shared_ptr<Resources::Function> Resources::getFunction(const std::string& fnName,
                                                            const std::string& argString) const {
  const Resources* s = this;
  for (;;) {
    if (const auto* found = s->ownFunctions(fnName))
      for (const std::size_t at : *found)
        if (s->userFunctions[at]->sameArgString(argString)) return s->userFunctions[at];
    const Resources* const up = s->liveParent();
    if (!up) return nullptr;
    s = up;
  }
}

// Asked before every call: a scope that defines a handful of functions is scanned, as a handful
// of names is, instead of hashing the name for its index.
bool Resources::definesFunction(const std::string& fnName) const {
  constexpr std::size_t scannedFunctions = 16;
  if (userFunctions.size() > scannedFunctions) return ownFunctions(fnName) != nullptr;
  for (const auto& f : userFunctions)
    if (sameName(f->name, fnName)) return true;
  return false;
}

bool Resources::functionExists(const std::string& fnName, const std::string& argString) const {
  if (!argString.empty()) return getFunction(fnName, argString) != nullptr;
  const Resources* s = this;
  for (;;) {
    if (s->definesFunction(fnName)) return true;
    const Resources* const up = s->liveParent();
    if (!up) return false;
    s = up;
  }
}

std::vector<std::string> Resources::getPossibleFunctions(const std::string& fnName) const {
  std::vector<std::string> found;
  const Resources* s = this;
  for (;;) {
    if (const auto* own = s->ownFunctions(fnName))
      for (const std::size_t at : *own) found.push_back(s->userFunctions[at]->name + s->userFunctions[at]->argString);
    const Resources* const up = s->liveParent();
    if (!up) return found;
    s = up;
  }
}

Resources::Function::Function(const std::string& fnName, const std::string& args, VarType type,
                              std::weak_ptr<Resources> parentScope)
    : name(fnName), argString(args), returnType(type), scope(std::make_shared<Resources>(fnName, parentScope)) {
  scope->returnType = type;
}

Resources::Function::~Function() = default;

void Resources::Function::addArgument(const std::string& argName, VarType type) {
  const auto kind = static_cast<std::int32_t>(type);
  if (kind < static_cast<std::int32_t>(VarType::eVAR) || kind > static_cast<std::int32_t>(VarType::eCVAR))
    fail(ErrorMessageT::invalidArgType, str(type), name, argName, std::string("const, cvar, string, wave or var"));
  if (type == VarType::eVAR && returnType != VarType::eVOID && returnType != VarType::eVAR)
    fail(ErrorMessageT::varArgWithReturn, name, str(returnType));
  switch (type) {
    case VarType::eVAR: scope->addVar(argName, VarSubType::eARG); break;
    case VarType::eSTRING: scope->addString(argName, VarSubType::eARG); break;
    case VarType::eCONST: scope->addConst(argName, VarSubType::eARG); break;
    case VarType::eWAVE: scope->addWave(argName, VarSubType::eARG); break;
    case VarType::eCVAR: scope->addCvar(argName, VarSubType::eARG); break;
    default: break;
  }
  // The kept record has no value and no register: each call binds its own.
  arguments.push_back(Variable{type, VarSubType::eNONE, Value(), AsmRegister(-1), argName, true, false});
}

// A parameter node is a typed name; a node of another class gives an empty name or no type,
// which addArgument refuses with its message.
void Resources::Function::addArguments(const OcelAstNode& params) {
  auto addOne = [this](const OcelAstNode& p) {
    const auto* var = dynamic_cast<const OcelVariable*>(&p);
    const auto* op = dynamic_cast<const OcelOperation*>(&p);
    addArgument(var ? var->name : std::string(), op ? op->varType : VarType::eNOTYPE);
  };
  if (const auto* list = dynamic_cast<const OcelParamList*>(&params)) {
    for (const OcelAstNode* p : list->params())
      if (p) addOne(*p);
    return;
  }
  addOne(params);
}

void Resources::Function::addArguments(std::shared_ptr<Expression> params) {
  if (!params) return;
  if (params->type != ePARAMLIST) {
    addArgument(params->text, params->varType);
    return;
  }
  for (const auto& child : params->children)
    if (child) addArgument(child->text, child->varType);
}

void Resources::Function::addBody(const OcelAstNode& node) {
  try {
    body = node.clone();
  } catch (const std::bad_cast&) {
  }
}

std::unique_ptr<OcelAstNode> Resources::Function::getBody() const { return body ? body->clone() : nullptr; }

void Resources::Function::resetScope() {
  const VarType keptType = scope->returnType;
  const Value keptValue = scope->returnValue;
  const int keptReg = int(scope->returnReg);
  std::shared_ptr<Resources> up = scope->parent.lock();
  scope.reset();
  scope = std::make_shared<Resources>(name + argString, up);
  scope->variables = arguments;
  scope->returnType = keptType;
  scope->returnValue = keptValue;
  scope->returnReg = AsmRegister(keptReg);
}

namespace {
// var, const and cvar parameters accept each other's arguments; string and wave match exactly.
// Reads a parameter text as if every "cvar" and "const" were "var", without writing that text:
// a call's lookup compares one per candidate.
class NormalisedKinds {
public:
  explicit NormalisedKinds(const std::string& text) : text_(text) {}
  // The next character, -1 at the end.
  int next() {
    if (*pending_) return *pending_++;
    if (at_ >= text_.size()) return -1;
    const char c = text_[at_];
    // Only a 'c' can start either word: every other character costs one comparison.
    if (c == 'c') {
      const std::string_view rest = std::string_view(text_).substr(at_);
      if (rest.starts_with("cvar")) {
        at_ += 4;
        pending_ = "ar";
        return 'v';
      }
      if (rest.starts_with("const")) {
        at_ += 5;
        pending_ = "ar";
        return 'v';
      }
    }
    ++at_;
    return static_cast<unsigned char>(c);
  }

private:
  const std::string& text_;
  std::size_t at_ = 0;
  const char* pending_ = "";
};

bool sameKinds(const std::string& a, const std::string& b) {
  NormalisedKinds x(a), y(b);
  for (;;) {
    const int c = x.next();
    if (c != y.next()) return false;
    if (c < 0) return true;
  }
}
}  // namespace

bool Resources::Function::sameArgString(const std::string& other) const {
  if (argString.size() < 3) return true;
  return sameKinds(argString, other);
}

bool Resources::Function::isSame(const std::string& otherName, const std::string& otherArgString) const {
  return name == otherName && sameArgString(otherArgString);
}

// ---------------------------------------------------------------------------------------------
// Debug output

std::string Resources::toString() const {
  static const char* const stateText[] = {"", "Loop", "Branch", "LoopedBranch"};
  std::ostringstream os;
  const auto st = static_cast<std::int32_t>(state);
  os << "scope " << fullName() << " (" << static_cast<const void*>(this) << ", "
     << (st >= 0 && st <= 3 ? stateText[st] : "") << (inactiveBranch ? " L" : "") << ")\n";
  os << std::string(36, '-') << "\n";
  for (const auto& v : variables) {
    switch (v.type) {
      case VarType::eVAR: os << "v: " << v.name << "(Reg: " << int(v.reg) << ")"; break;
      case VarType::eCVAR: os << "cv:" << v.name << " -> " << doubleText(v.value); break;
      case VarType::eCONST: os << "c: " << v.name << " -> " << doubleText(v.value); break;
      case VarType::eWAVE: os << "w: " << v.name << " -> " << valueText(v.value); break;
      case VarType::eSTRING: os << "s: " << v.name << " -> " << valueText(v.value); break;
      default: os << "?: " << v.name; break;
    }
    os << "\n";
  }
  for (const auto& f : userFunctions) os << "f: " << f->name << f->argString << "\n";
  os << "\n";
  return os.str();
}

// The chain from the root down to this scope, outermost first.
void Resources::print() const {
  std::vector<std::shared_ptr<const Resources>> chain;
  for (auto up = parent.lock(); up; up = up->parent.lock()) chain.push_back(up);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) std::cout << (*it)->toString();
  std::cout << toString();
}

// Depth first, pre-order, children in creation order.
void Resources::printScopes() const {
  std::vector<const Resources*> stack;
  for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const Resources* s = stack.back();
    stack.pop_back();
    std::cout << s->toString();
    for (auto it = s->children.rbegin(); it != s->children.rend(); ++it) stack.push_back(it->get());
  }
}

void Resources::printAll() const {
  if (auto up = parent.lock())
    up->print();
  else
    std::cout << toString();
  printScopes();
}

// ---------------------------------------------------------------------------------------------
// Per-thread counters and the global scope

thread_local std::int32_t GlobalResources::regNumber = 0;
thread_local std::int32_t GlobalResources::labelIndex = 0;
thread_local Random GlobalResources::random;

int Resources::getRegisterNumber() { return GlobalResources::regNumber++; }

// Every branch and loop draws labels: the text is put together on the stack and the string made
// from it once, as two appends to a string cost more than the rest of the label together.
std::string Resources::newLabel(std::string_view base) {
  const std::string_view stem = base.empty() ? std::string_view("label") : base;
  constexpr std::size_t kDigits = 11;  // the longest 32-bit index, its sign included
  char text[32];
  if (stem.size() <= sizeof text - kDigits) {
    std::memcpy(text, stem.data(), stem.size());
    char* const end = std::to_chars(text + stem.size(), text + sizeof text, GlobalResources::labelIndex++).ptr;
    return std::string(text, end);
  }
  char digits[kDigits];
  char* const end = std::to_chars(digits, digits + sizeof digits, GlobalResources::labelIndex++).ptr;
  std::string label;
  label.reserve(stem.size() + static_cast<std::size_t>(end - digits));
  label.append(stem).append(digits, end);
  return label;
}

GlobalResources::GlobalResources(std::shared_ptr<Resources> predefined) : Resources("global", {}) {
  predefinedScope = std::move(predefined);
  regNumber = 1;
  labelIndex = 0;
  // Every compile starts the generator from one seed: copying a seeded state is a fraction of
  // seeding it again.
  static const Random seeded;
  random = seeded;
}

// ---------------------------------------------------------------------------------------------
// Predefined constants

namespace {

using Dev = AwgDeviceType;

constexpr std::uint32_t bit(Dev d) { return static_cast<std::uint32_t>(d); }

struct Named {
  const char* name;
  double value;
};

// Rate selectors: value n selects the sample clock divided by 2 to the power n.
constexpr const char* rates1800[] = {
    "AWG_RATE_1800MHZ", "AWG_RATE_900MHZ", "AWG_RATE_450MHZ", "AWG_RATE_225MHZ", "AWG_RATE_112MHZ",
    "AWG_RATE_56MHZ",   "AWG_RATE_28MHZ",  "AWG_RATE_14MHZ",  "AWG_RATE_7MHZ",   "AWG_RATE_3P5MHZ",
    "AWG_RATE_1P8MHZ",  "AWG_RATE_880KHZ", "AWG_RATE_440KHZ", "AWG_RATE_220KHZ"};
constexpr const char* rates2400[] = {
    "AWG_RATE_2400MHZ",  "AWG_RATE_1200MHZ", "AWG_RATE_600MHZ", "AWG_RATE_300MHZ", "AWG_RATE_150MHZ",
    "AWG_RATE_75MHZ",    "AWG_RATE_37P5MHZ", "AWG_RATE_18P75MHZ", "AWG_RATE_9P4MHZ", "AWG_RATE_4P5MHZ",
    "AWG_RATE_2P34MHZ",  "AWG_RATE_1P2MHZ",  "AWG_RATE_586KHZ", "AWG_RATE_293KHZ"};
constexpr const char* rates2000[] = {
    "AWG_RATE_2000MHZ",  "AWG_RATE_1000MHZ", "AWG_RATE_500MHZ",  "AWG_RATE_250MHZ",  "AWG_RATE_125MHZ",
    "AWG_RATE_62P5MHZ",  "AWG_RATE_31P25MHZ", "AWG_RATE_15P63MHZ", "AWG_RATE_7P81MHZ", "AWG_RATE_3P9MHZ",
    "AWG_RATE_1P95MHZ",  "AWG_RATE_976KHZ",  "AWG_RATE_488KHZ",  "AWG_RATE_244KHZ"};

constexpr Named deprecatedTriggers[] = {
    {"AWG_MONITOR_TRIGGER", 32}, {"AWG_INTEGRATION_TRIGGER", 16}, {"AWG_INTEGRATION_ARM", 67043328}};

constexpr Named lumetaRates[] = {
    {"AWG_RATE_2000MHZ", 0}, {"AWG_RATE_1000MHZ", 1}, {"AWG_RATE_500MHZ", 2}, {"AWG_RATE_250MHZ", 3}};
constexpr Named bekovistRates[] = {
    {"AWG_RATE_6000MHZ", 0}, {"AWG_RATE_3000MHZ", 1}, {"AWG_RATE_1500MHZ", 2}, {"AWG_RATE_750MHZ", 3}};

// Trigger index constants in installation order; the mask, where there is one, is 1 << index.
struct Trigger {
  const char* index;
  const char* mask;
};
constexpr Trigger triggers[32] = {
    {"AWG_ANA_TRIGGER1_INDEX", "AWG_ANA_TRIGGER1"},
    {"AWG_ANA_TRIGGER2_INDEX", "AWG_ANA_TRIGGER2"},
    {"AWG_DIG_TRIGGER1_INDEX", "AWG_DIG_TRIGGER1"},
    {"AWG_DIG_TRIGGER2_INDEX", "AWG_DIG_TRIGGER2"},
    {"AWG_DEMOD_TRIGGER1_INDEX", "AWG_DEMOD_TRIGGER1"},
    {"AWG_DEMOD_TRIGGER2_INDEX", "AWG_DEMOD_TRIGGER2"},
    {"AWG_DEMOD_TRIGGER3_INDEX", "AWG_DEMOD_TRIGGER3"},
    {"AWG_DEMOD_TRIGGER4_INDEX", "AWG_DEMOD_TRIGGER4"},
    {"AWG_DEMOD_TRIGGER5_INDEX", "AWG_DEMOD_TRIGGER5"},
    {"AWG_DEMOD_TRIGGER6_INDEX", "AWG_DEMOD_TRIGGER6"},
    {"AWG_DEMOD_TRIGGER7_INDEX", "AWG_DEMOD_TRIGGER7"},
    {"AWG_DEMOD_TRIGGER8_INDEX", "AWG_DEMOD_TRIGGER8"},
    {"AWG_DEMODRATEMAX_TRIGGER1_INDEX", "AWG_DEMODRATEMAX_TRIGGER1"},
    {"AWG_DEMODRATE_TRIGGER1_INDEX", "AWG_DEMODRATE_TRIGGER1"},
    {"AWG_DEMODRATE_TRIGGER2_INDEX", "AWG_DEMODRATE_TRIGGER2"},
    {"AWG_DEMODRATE_TRIGGER3_INDEX", "AWG_DEMODRATE_TRIGGER3"},
    {"AWG_DEMODRATE_TRIGGER4_INDEX", "AWG_DEMODRATE_TRIGGER4"},
    {"AWG_DEMODRATE_TRIGGER5_INDEX", "AWG_DEMODRATE_TRIGGER5"},
    {"AWG_DEMODRATE_TRIGGER6_INDEX", "AWG_DEMODRATE_TRIGGER6"},
    {"AWG_DEMODRATE_TRIGGER7_INDEX", "AWG_DEMODRATE_TRIGGER7"},
    {"AWG_DEMODRATE_TRIGGER8_INDEX", "AWG_DEMODRATE_TRIGGER8"},
    {"AWG_MDS_RE_TRIGGER_INDEX", "AWG_MDS_RE_TRIGGER"},
    {"AWG_MDS_FE_TRIGGER_INDEX", "AWG_MDS_FE_TRIGGER"},
    {"AWG_MDS_LVL1_TRIGGER_INDEX", "AWG_MDS_LVL1_TRIGGER"},
    {"AWG_MDS_LVL0_TRIGGER_INDEX", "AWG_MDS_LVL0_TRIGGER"},
    {"AWG_VORLINK_TRIGGER_INDEX", nullptr},
    {"AWG_CNT_TRIGGER0_INDEX", nullptr},
    {"AWG_CNT_TRIGGER1_INDEX", nullptr},
    {"AWG_MAP_TRIGGER_INDEX", "AWG_MAP_TRIGGER"},
    {"AWG_WAIT_TRIGGER_INDEX", "AWG_WAIT_TRIGGER"},
    {"AWG_TS_TRIGGER_INDEX", "AWG_TS_TRIGGER"},
    {"AWG_TIME_TRIGGER_INDEX", "AWG_TIME_TRIGGER"},
};

constexpr Named channelMasks[] = {{"AWG_CHAN1", 1}, {"AWG_CHAN2", 2}, {"AWG_MARKER1", 1}, {"AWG_MARKER2", 2}};

constexpr Named outputMasks[] = {
    {"AWG_SUPPRESS_CHAN1_SIGOUT1", 1}, {"AWG_SUPPRESS_CHAN1_SIGOUT2", 2}, {"AWG_SUPPRESS_CHAN2_SIGOUT1", 4},
    {"AWG_SUPPRESS_CHAN2_SIGOUT2", 8}, {"AWG_ENABLE_CHAN1_SIGOUT1", 1},   {"AWG_ENABLE_CHAN1_SIGOUT2", 2},
    {"AWG_ENABLE_CHAN2_SIGOUT1", 4},   {"AWG_ENABLE_CHAN2_SIGOUT2", 8}};

constexpr Named oscillatorAndSweep[] = {{"AWG_OSC_PHASE_START", 1},
                                        {"AWG_OSC_PHASE_MIDDLE", 0},
                                        {"AWG_USERREG_SWEEP_COUNT0", 35},
                                        {"AWG_USERREG_SWEEP_COUNT1", 36}};

constexpr Named mathConstants[] = {{"M_E", M_E},         {"M_LOG2E", M_LOG2E},   {"M_LOG10E", M_LOG10E},
                                   {"M_LN2", M_LN2},     {"M_LN10", M_LN10},     {"M_PI", M_PI},
                                   {"M_PI_2", M_PI_2},   {"M_PI_4", M_PI_4},     {"M_1_PI", M_1_PI},
                                   {"M_2_PI", M_2_PI},   {"M_2_SQRTPI", M_2_SQRTPI}, {"M_SQRT2", M_SQRT2},
                                   {"M_SQRT1_2", M_SQRT1_2}};

struct Deprecated {
  const std::string& name;
  const char* replacement;
};
const Deprecated deprecatedNames[] = {
    {constAwgMonitorTrigger, "'startQA' function"},
    {constAwgIntegrationTrigger, "'startQA' function"},
    {constAwgIntegrationArm, "'startQA' function"},
    {vorlinkDataLidraRegister, "'VORLINK_DATA_PROCESSED_A'"},
    {vorlinkDataLidraDecoder, "'VORLINK_DATA_PROCESSED_B'"},
};

// Installs the blocks in their fixed order; a block bound to device types is installed only for a
// single listed type, so a combined value never installs two blocks that share names.
class ConstantInstaller {
public:
  ConstantInstaller(Resources& target, Dev type) : target_(target), type_(static_cast<std::uint32_t>(type)) {}

  bool on(std::uint32_t mask) const { return std::has_single_bit(type_) && (mask & type_) != 0; }
  bool isType(Dev d) const { return type_ == bit(d); }

  void add(const std::string& name, double value) { target_.addConst(name, value, VarSubType::eNONE); }
  void addBool(const std::string& name, double value) { target_.addConst(name, value, VarSubType::eBOOL); }
  template <std::size_t N>
  void add(const Named (&table)[N]) {
    for (const auto& c : table) add(c.name, c.value);
  }
  template <std::size_t N>
  void addRates(const char* const (&names)[N]) {
    for (std::size_t i = 0; i < N; ++i) add(names[i], static_cast<double>(i));
  }

private:
  Resources& target_;
  std::uint32_t type_;
};

}  // namespace

StaticResources::StaticResources(std::function<void(const std::string&)> warning)
    : Resources("static", {}), warningCallback(std::move(warning)) {
  predefined_ = true;
}

namespace {

void installSampleRate(ConstantInstaller& in, const AWGCompilerConfig& config, const DeviceConstants& constants) {
  if (!std::isnan(config.sampleRate))
    in.add(constDeviceSampleRate, config.sampleRate);
  else if (!in.isType(Dev::pontra))
    in.add(constDeviceSampleRate, constants.sampleClock);
}

// Every block in its fixed order; the sample-rate constant only where `withSampleRate`.
void installConstants(ConstantInstaller& in, const AWGCompilerConfig& config, const DeviceConstants& constants,
                      bool withSampleRate) {

  if (in.on(bit(Dev::dravona) | bit(Dev::morvent))) {
    in.addRates(rates1800);
    in.add(deprecatedTriggers);
  }
  if (in.on(bit(Dev::pontra))) in.addRates(rates2400);
  if (in.on(bit(Dev::taldrumQa) | bit(Dev::taldrumSg) | bit(Dev::taldrumQcSg))) in.addRates(rates2000);

  if (in.on(bit(Dev::morvent))) {
    for (int i = 0; i < 10; ++i) in.add("QA_INT_" + std::to_string(i), 1 << i);
    in.add("QA_INT_ALL", 1023);
    in.add("QA_INT_NONE", 0);
    in.add("VORLINK_DATA_RAW", 0);
  }
  if (in.on(bit(Dev::taldrumQa))) {
    for (int i = 0; i < 16; ++i) in.add("QA_INT_" + std::to_string(i), 1 << i);
    in.add("QA_INT_ALL", 65535);
    in.add("QA_INT_NONE", 0);
    for (int i = 0; i < 16; ++i) in.add("QA_GEN_" + std::to_string(i), 1 << i);
    in.add("QA_GEN_ALL", 65535);
    in.add("QA_GEN_NONE", 0);
    in.add("VORLINK_DATA_RAW", 0);
  }
  if (in.on(bit(Dev::taldrumLi) | bit(Dev::lumeta))) in.add(lumetaRates);
  if (in.on(bit(Dev::bekovist))) in.add(bekovistRates);

  if (in.on(bit(Dev::pontra) | bit(Dev::taldrumSg) | bit(Dev::taldrumQcSg))) {
    // ldexp keeps a shift count of 32 or more defined.
    const double r = std::ldexp(1.0, static_cast<int>(constants.vorlinkDataShift & 0xFFu));
    in.add("VORLINK_DATA_RAW", r);
    in.add(vorlinkDataLidraRegister, r + 1);
    in.add("VORLINK_DATA_PROCESSED_A", r + 1);
    in.add(vorlinkDataLidraDecoder, r + 2);
    in.add("VORLINK_DATA_PROCESSED_B", r + 2);
    if (in.isType(Dev::taldrumQcSg)) {
      in.add("QA_DATA_RAW", r + 3);
      in.add("QA_DATA_PROCESSED", r + 4);
    }
  }

  if (withSampleRate) installSampleRate(in, config, constants);

  for (std::size_t i = 0; i < std::size(triggers); ++i) in.add(triggers[i].index, static_cast<double>(i));

  if (in.on(bit(Dev::taldrumLi) | bit(Dev::bekovist) | bit(Dev::lumeta))) in.add("AWG_GRID_TRIGGER", 32);

  for (int i = 0; i < 8; ++i) in.add("AWG_TRIGGER" + std::to_string(i + 1), 1 << i);
  for (std::size_t i = 0; i < std::size(triggers); ++i)
    if (triggers[i].mask)
      in.add(triggers[i].mask, static_cast<std::int32_t>(std::uint32_t{1} << i));  // bit 31 is negative

  const bool qa = in.isType(Dev::taldrumQa);
  if (!qa) in.add(channelMasks);
  in.add(outputMasks);
  if (!qa) in.add(oscillatorAndSweep);

  in.add(mathConstants);
  in.addBool("true", 1);
  in.addBool("false", 0);
}


constexpr Dev kTabledTypes[] = {Dev::dravona,   Dev::pontra,    Dev::morvent, Dev::taldrumQa, Dev::taldrumSg,
                                Dev::taldrumQcSg, Dev::taldrumLi, Dev::bekovist, Dev::lumeta};

// The constants of one device type but the sample rate, with that type's own device constants.
// A value outside the list installs only the blocks every type shares, as `none` does.
Resources::SharedConstants buildSharedConstants(Dev type) {
  StaticResources scratch([](const std::string&) {});
  AWGCompilerConfig config{};
  config.deviceType = type;
  const DeviceConstants constants = type == Dev::none ? DeviceConstants{} : getDeviceConstants(type);
  ConstantInstaller in(scratch, type);
  installConstants(in, config, constants, false);
  Resources::SharedConstants table;
  table.records = std::move(scratch.variables);
  table.vorlinkDataShift = constants.vorlinkDataShift;
  // The first record of a name wins, as in the scopes' own search.
  for (std::size_t i = 0; i < table.records.size(); ++i) table.index.emplace(table.records[i].name, i);
  return table;
}

// Built once per process, on first use, and only read from then on by every thread.
const Resources::SharedConstants& sharedConstantsOf(Dev type) {
  static const auto tables = [] {
    std::array<Resources::SharedConstants, std::size(kTabledTypes) + 1> all;
    for (std::size_t i = 0; i < std::size(kTabledTypes); ++i) all[i] = buildSharedConstants(kTabledTypes[i]);
    all.back() = buildSharedConstants(Dev::none);
    return all;
  }();
  for (std::size_t i = 0; i < std::size(kTabledTypes); ++i)
    if (kTabledTypes[i] == type) return tables[i];
  return tables.back();
}

}  // namespace

void StaticResources::init(const AWGCompilerConfig& config, const DeviceConstants& constants) {
  ConstantInstaller in(*this, config.deviceType);
  const SharedConstants& shared = sharedConstantsOf(config.deviceType);
  const bool sharedShift = std::find(std::begin(kTabledTypes), std::end(kTabledTypes), config.deviceType) ==
                               std::end(kTabledTypes) ||
                           shared.vorlinkDataShift == constants.vorlinkDataShift;
  if (!sharedShift || sharedConstants_ || !variables.empty()) {
    installConstants(in, config, constants, true);
    return;
  }
  installSampleRate(in, config, constants);
  sharedConstants_ = &shared;
  // Room for a copy of every shared record, so that adopting one never moves the others.
  variables.reserve(variables.size() + shared.records.size());
}

std::vector<Resources::Variable> StaticResources::records() const {
  std::vector<Variable> all = variables;
  all.insert(all.end(), adoptedPastRoom_.begin(), adoptedPastRoom_.end());
  if (sharedConstants_)
    for (const Variable& v : sharedConstants_->records)
      if (!listedVariable(v.name) && std::none_of(adoptedPastRoom_.begin(), adoptedPastRoom_.end(),
                                                  [&](const Variable& a) { return a.name == v.name; }))
        all.push_back(v);
  return all;
}

StaticResources::Variable* StaticResources::getVariable(const std::string& n) {
  if (n == constDeviceSampleRate) deviceSampleRateUsed = true;
  Variable* found = ownVariable(n);
  if (!found) return nullptr;
  for (const auto& d : deprecatedNames)
    if (n == d.name)
      warningCallback(ErrorMessages::format(ErrorMessageT::deprecatedConstant, n, std::string(d.replacement)));
  return found;
}

}  // namespace kavr
