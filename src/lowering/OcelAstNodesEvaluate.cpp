// Lowering of names, literals, lists, indexing, function definitions and calls, return, break,
// continue and assignment, and the driver every operator node uses. Each evaluate starts with
// the line step and returns a fresh result; a parent takes over only what it states.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <sstream>
#include <system_error>
#include <typeinfo>
#include <utility>

#include "asm/AsmCommands.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/CompilerException.hpp"
#include "common/CompilerMessageCollection.hpp"
#include "common/ErrorMessages.hpp"
#include "frontend/OcelAstNodes.hpp"
#include "ir/Node.hpp"
#include "lowering/FrontEndLoweringFacade.hpp"
#include "lowering/FrontendLoweringContext.hpp"
#include "lowering/LoweringSupport.hpp"
#include "values/Resources.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

namespace {

// Marks a user function as being lowered (its definition check or an inlined call), so that a
// call of it from inside is refused as recursion instead of being inlined without end.
class ActiveCall {
public:
  ActiveCall(FrontendLoweringState& state, const void* function) : state_(state) {
    state_.activeCalls.push_back(function);
  }
  ~ActiveCall() { state_.activeCalls.pop_back(); }
  ActiveCall(const ActiveCall&) = delete;
  ActiveCall& operator=(const ActiveCall&) = delete;

private:
  FrontendLoweringState& state_;
};

bool isActive(const FrontendLoweringState& state, const void* function) {
  return std::find(state.activeCalls.begin(), state.activeCalls.end(), function) != state.activeCalls.end();
}

std::string recursionMessage(const std::string& name) {
  return "function '" + name + "' calls itself, directly or through other functions; recursion is not supported";
}

// Five significant digits as the shortest of fixed and exponent form ("%.5g"); a
// literal is lowered so often that a stream per literal showed in every compile.
std::string numberText(double d) {
  char text[32];
  // A whole number below 10^5 reads as its digits in that form too, and most literals are one:
  // the integer conversion costs a fraction of the precision-bound one. -0 keeps its sign there.
  const double magnitude = d < 0 ? -d : d;
  if (magnitude < 1e5 && d == static_cast<double>(static_cast<std::int32_t>(d)) && !(d == 0 && std::signbit(d))) {
    const auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<std::int32_t>(d));
    return std::string(text, end);
  }
  const auto [end, ec] = std::to_chars(text, text + sizeof text, d, std::chars_format::general, 5);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

// "(" type, type ")" of a definition's parameters or of a call's evaluated arguments.
std::string typeListText(const std::vector<std::string>& types) {
  std::string text = "(";
  for (std::size_t i = 0; i < types.size(); ++i) text += (i ? ", " : "") + types[i];
  return text + ")";
}

// The code of a statement list's statements, moved into the result as each statement comes and
// each statement's own list freed at once, so a long program's entries are held about once.
// When the room runs out it is sized for the statements still to come at the mean length so
// far (bounded by the length at which lowering stops), and grows by half at least: a list of
// like statements is allocated about twice instead of doubling up to its size. A little room
// stays in front for a short run that an enclosing list puts before it.
class StatementCode {
public:
  // Code already in `list` (an owner's, lent to the statements) stays in front of theirs.
  StatementCode(AsmList& list, std::size_t statements, const FrontendLoweringContext& context)
      : list_(list), statements_(statements), base_(list.entries.size()), context_(context) {}

  // Entries the statements added.
  std::size_t added() const { return list_.entries.size() - base_; }

  void take(const std::shared_ptr<EvalResults>& r) {
    ++taken_;
    AsmList& piece = r->asmList;
    if (piece.entries.empty()) return;
    AsmList::Entries& entries = list_.entries;
    // Swapped rather than moved: the piece keeps this list's empty room for its next use as a
    // spare result.
    if (entries.empty() && r.use_count() == 1) {
      entries.swap(piece.entries);
      return;
    }
    // A long piece after a short run (a program's declarations before its statements) is taken
    // whole, the run going into the room in front of it.
    if (r.use_count() == 1 && piece.entries.size() > entries.size() &&
        piece.entries.front_free_capacity() >= entries.size() + kProgramFrameFront) {
      piece.entries.insert(piece.entries.begin(), std::make_move_iterator(entries.begin()),
                           std::make_move_iterator(entries.end()));
      entries.swap(piece.entries);
      piece = AsmList();
      return;
    }
    if (entries.back_free_capacity() < piece.entries.size()) grow(piece.entries.size());
    if (r.use_count() == 1) {
      for (AsmList::Asm& entry : piece.entries) entries.Base::push_back(std::move(entry));
      piece.entries.clear();
    } else {
      for (const AsmList::Asm& entry : piece.entries) entries.Base::push_back(entry);
    }
  }

  // Before a statement that appends to the list itself (see lowerInto): room for one more of
  // the statements' average, made for all that are left at once, so that the list does not
  // double under the statement again and again. The room asked for is what grow makes: the
  // rest at the mean so far, up to the length at which lowering stops. Asking for more would
  // regrow the list at every statement.
  void roomForNext() {
    if (taken_ == 0) return;
    const std::size_t mean = added() / taken_;
    const std::size_t left = statements_ > taken_ ? statements_ - taken_ : 1;
    const std::size_t size = list_.entries.size();
    const std::size_t bound = boundOf(size);
    const std::size_t wanted = std::max(std::min(mean * left, bound > size ? bound - size : 0), mean + 1);
    if (list_.entries.back_free_capacity() < wanted) grow(mean + 1);
  }

private:
  void grow(std::size_t more) {
    AsmList::Entries& entries = list_.entries;
    const std::size_t need = entries.size() + more;
    const std::size_t left = statements_ > taken_ ? statements_ - taken_ : 0;
    std::size_t room = need + (need - base_) / taken_ * left;
    const std::size_t bound = boundOf(need);
    room = std::max(std::min(room, std::max(bound, need)), need + need / 2);
    AsmList::Entries grown(kProgramFrameFront + room / 64, room + kProgramFrameBack, boost::container::reserve_only_tag_t());
    for (AsmList::Asm& entry : entries) grown.Base::push_back(std::move(entry));
    entries.swap(grown);
  }

  // The length at which lowering stops, or twice `need` without a limit.
  std::size_t boundOf(std::size_t need) const {
    return context_.maxInstructions != 0 ? static_cast<std::size_t>(kListFactor * context_.maxInstructions) : 2 * need;
  }

  AsmList& list_;
  const std::size_t statements_;
  const std::size_t base_;
  std::size_t taken_ = 0;
  const FrontendLoweringContext& context_;
};

// Shortest statement list of a handed-over tree that lets its statements go one by one.
constexpr std::size_t kReleasedListMin = 64;

const OcelAstNode* leafOperand(const OcelAstNode* node);
const EvalResults& lowerLeaf(const OcelAstNode& leaf, EvalResults& result, const std::shared_ptr<Resources>& scope,
                             FrontendLoweringContext& context, FrontendLoweringState& state);

// The argument and declarator lists: elements lowered in order, instructions spliced, values
// appended; node chains of the elements (plays inside an argument) are kept in order too.
// The elements are the list's own child slots: no list of them is built per lowering. A name
// or a literal is lowered into a leaf result, which the list holds alone.
std::shared_ptr<EvalResults> evaluateList(const OcelAstNode& list, std::span<const std::unique_ptr<OcelAstNode>> elements,
                                          const char* kind, const std::shared_ptr<Resources>& scope,
                                          FrontendLoweringContext& context, FrontendLoweringState& state) {
  lineStep(list, context, state);
  auto result = freshResult(state);
  Node* tail = nullptr;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    std::optional<LeafResult> leafResult;
    std::shared_ptr<EvalResults> held;
    EvalResults* r = nullptr;
    if (const OcelAstNode* leaf = leafOperand(elements[i].get())) {
      r = &leafResult.emplace(state).result();
      lowerLeaf(*leaf, *r, scope, context, state);
    } else {
      held = lowerChild(elements[i].get(), scope, context, state);
      r = held.get();
    }
    if (!r) {
      reportError(context, msg(ErrorMessageT::brokenList, kind));
      return result;
    }
    // An element result held alone gives up its values and code; texts and strings move, not copy.
    const bool alone = leafResult || held.use_count() == 1;
    if (alone) {
      result->asmList.append(std::move(r->asmList));
      result->values.insert(result->values.end(), std::make_move_iterator(r->values.begin()),
                            std::make_move_iterator(r->values.end()));
    } else {
      splice(*result, *r);
      result->values.insert(result->values.end(), r->values.begin(), r->values.end());
    }
    if (r->returned) result->returned = true;
    tail = linkNode(*result, r->node, tail);
    if (state.wantTexts) {
      if (i) result->text += ", ";
      result->text += r->text;
    }
    recycle(state, held);
  }
  return result;
}


}  // namespace

// ---------------------------------------------------------------------------------------------
// Bases and classes that lower to nothing

std::shared_ptr<EvalResults> OcelOperation::evaluate(const std::shared_ptr<Resources>&, FrontendLoweringContext&,
                                                     FrontendLoweringState&) const {
  return {};
}

std::shared_ptr<EvalResults> OcelCommand::evaluate(const std::shared_ptr<Resources>&, FrontendLoweringContext&,
                                                   FrontendLoweringState&) const {
  return {};
}

std::shared_ptr<EvalResults> OcelVariableType::evaluate(const std::shared_ptr<Resources>&,
                                                        FrontendLoweringContext& context,
                                                        FrontendLoweringState& state) const {
  lineStep(*this, context, state);
  return freshResult();
}

std::shared_ptr<EvalResults> OcelLabel::evaluate(const std::shared_ptr<Resources>&, FrontendLoweringContext&,
                                                 FrontendLoweringState&) const {
  return freshResult();
}

std::shared_ptr<EvalResults> OcelParamList::evaluate(const std::shared_ptr<Resources>&, FrontendLoweringContext&,
                                                     FrontendLoweringState&) const {
  throw CompilerException("Internal compiler error: type param list should never need to be evaluated.");
}

// ---------------------------------------------------------------------------------------------
// Names and literals

namespace {

// A name or a literal into `result`, a fresh result that the caller owns: operators and lists
// lower their leaf operands into the lowering state's leaf results instead of onto the heap.
void lowerName(const OcelVariable& node, EvalResults& result, const std::shared_ptr<Resources>& scope,
               FrontendLoweringContext& context, FrontendLoweringState& state) {
  const std::string& name = node.name;
  const int line = node.line;
  const EDirection direction = node.direction;
  lineStep(node, context, state);
  try {
    switch (node.assignedType != VarType::eNOTYPE ? node.assignedType : node.varType) {
      case VarType::eNOTYPE: {
        // A misspelt name in a loop body is reported once per unrolled pass: no throw for it.
        Resources::Variable* known = scope->getVariable(name);
        if (!known) {
          reportError(context, msg(ErrorMessageT::unknownVariable, name), line);
          break;
        }
        // Every kind is read from the record just found: the lookup that found a predefined
        // constant has warned of a deprecated one already. The fresh result holds no value yet,
        // so the one read moves in.
        switch (known->type) {
          case VarType::eVAR:
            if (direction != eIN && !scope->inInactiveBranch()) Resources::checkVar(*known);
            result.setValue(VarType::eVAR, Resources::getRegister(*known));
            break;
          case VarType::eSTRING: result.values.push_back(Resources::readString(*known, direction)); break;
          case VarType::eCONST: result.values.push_back(Resources::readConst(*known, direction)); break;
          case VarType::eWAVE: result.values.push_back(Resources::readWave(*known, direction)); break;
          case VarType::eCVAR: Resources::readCvar(*known, direction, result); break;
          default: break;
        }
        break;
      }
      case VarType::eVAR:
        scope->addVar(name, VarSubType::eNONE);
        result.setValue(VarType::eVAR, scope->getRegister(name));
        break;
      case VarType::eSTRING:
        scope->addString(name, VarSubType::eNONE);
        result.setValue(VarType::eSTRING);
        break;
      case VarType::eCONST:
        scope->addConst(name, VarSubType::eNONE);
        result.setValue(VarType::eCONST);
        break;
      case VarType::eCVAR:
        scope->addCvar(name, VarSubType::eNONE);
        result.setValue(VarType::eCVAR);
        break;
      case VarType::eWAVE: {
        std::shared_ptr<WaveformFront> waveform = context.wavetable->newEmptyWaveform(name);
        scope->addWave(name, waveform->name);
        result.setValue(VarType::eWAVE, waveform->name);
        break;
      }
      default: reportError(context, msg(ErrorMessageT::assignTypeless, name), line); break;
    }
  } catch (const ResourcesException& e) {
    reportError(context, e.what(), line);
  }
  if (state.wantTexts) result.text = name;
}

void lowerLiteral(const OcelValue& node, EvalResults& result, FrontendLoweringContext& context,
                  FrontendLoweringState& state) {
  lineStep(node, context, state);
  if (const double* number = node.value.number()) {
    result.setValue(*number);
    if (state.wantTexts) result.text = numberText(*number);
    return;
  }
  // Read in place: the value holds the one copy of the text between the quotes.
  std::string_view text = *node.value.text();
  if (!text.empty() && (text.front() == '\'' || text.front() == '"') && text.back() == text.front())
    text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
  if (result.values.empty()) {
    EvalResultValue& value = result.values.emplace_back();
    value.type = VarType::eSTRING;
    value.value = Value(std::string(text));
  } else {
    result.setValue(VarType::eSTRING, std::string(text));
  }
  if (state.wantTexts) result.text.assign(text);
}

// An operand that is a name or a literal (exactly those classes) lowers into a result its
// operator owns; null when it is none. The type records are compared by address: equality of
// type_info compares names for a mismatch, which showed per operand, and a record that is not
// unique only sends the operand the general way.
const OcelAstNode* leafOperand(const OcelAstNode* node) {
  if (!node) return nullptr;
  const std::type_info* type = &typeid(*node);
  return type == &typeid(OcelVariable) || type == &typeid(OcelValue) ? node : nullptr;
}

// The operand as its own evaluate lowers it, into the fresh `result`.
const EvalResults& lowerLeaf(const OcelAstNode& leaf, EvalResults& result, const std::shared_ptr<Resources>& scope,
                             FrontendLoweringContext& context, FrontendLoweringState& state) {
  if (&typeid(leaf) == &typeid(OcelVariable))
    lowerName(static_cast<const OcelVariable&>(leaf), result, scope, context, state);
  else
    lowerLiteral(static_cast<const OcelValue&>(leaf), result, context, state);
  return result;
}

}  // namespace

std::shared_ptr<EvalResults> OcelVariable::evaluate(const std::shared_ptr<Resources>& scope,
                                                    FrontendLoweringContext& context,
                                                    FrontendLoweringState& state) const {
  auto result = freshResult(state);
  lowerName(*this, *result, scope, context, state);
  return result;
}

std::shared_ptr<EvalResults> OcelValue::evaluate(const std::shared_ptr<Resources>&, FrontendLoweringContext& context,
                                                 FrontendLoweringState& state) const {
  auto result = freshResult(state);
  lowerLiteral(*this, *result, context, state);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Lists and indexing

std::shared_ptr<EvalResults> OcelArgList::evaluate(const std::shared_ptr<Resources>& scope,
                                                   FrontendLoweringContext& context,
                                                   FrontendLoweringState& state) const {
  return evaluateList(*this, {kids().begin(), kids().size()}, "argument", scope, context, state);
}

std::shared_ptr<EvalResults> OcelDeclList::evaluate(const std::shared_ptr<Resources>& scope,
                                                    FrontendLoweringContext& context,
                                                    FrontendLoweringState& state) const {
  return evaluateList(*this, {kids().begin(), kids().size()}, "declaration", scope, context, state);
}

std::shared_ptr<EvalResults> OcelStmtList::evaluate(const std::shared_ptr<Resources>& scope,
                                                    FrontendLoweringContext& context,
                                                    FrontendLoweringState& state) const {
  // A list whose values go unread but for the last (which a return takes) would hold a value per
  // statement for nobody: it keeps the last only, and so do the lists among its statements.
  const bool keepValues = !std::exchange(state.listValuesUnread, false);
  AsmList* const lent = takeLoan(this, state);
  // Taken down here, so the lists among the statements keep theirs.
  const bool release = std::exchange(state.releasedList, nullptr) == this;
  // A short list's statements go with it: taking them down one by one would cost more than
  // the little memory it frees early. Until a long list among them comes: the statements before
  // it would keep the first chunk of nodes, and so the first of that list's statements, alive.
  bool releaseOwn = release && kids().size() >= kReleasedListMin;
  lineStep(*this, context, state);
  auto result = freshResult(state);
  // The statements are the node's own child slots: an unrolled body builds no list of them per pass.
  const std::span<const std::unique_ptr<OcelAstNode>> slots(kids().begin(), kids().size());
  const auto statements = [&](std::size_t i) { return slots[i].get(); };
  const auto handOver = [&](std::size_t i, const OcelAstNode* list) {
    state.releasedList = list;
    if (releaseOwn || static_cast<const OcelStmtList*>(list)->kids().size() < kReleasedListMin) return;
    releaseOwn = true;
    for (std::size_t j = 0; j < i; ++j) const_cast<std::unique_ptr<OcelAstNode>&>(slots[j]).reset();
  };
  const BorrowedCode borrowed(lent, result->asmList);
  StatementCode code(result->asmList, slots.size(), context);
  // Nearly every statement yields one value: the list is sized once instead of growing.
  if (keepValues && slots.size() > 1) result->values.reserve(slots.size());
  Node* tail = nullptr;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!statements(i)) {
      reportError(context, msg(ErrorMessageT::brokenList, "statement"));
      return result;
    }
    // Compared by address, as leafOperand does: a record that is not unique only keeps the values.
    if (!keepValues || release) {
      const OcelAstNode& statement = *statements(i);
      const std::type_info& kind = typeid(statement);
      if (&kind == &typeid(OcelStmtList)) {
        if (!keepValues) state.listValuesUnread = true;
        // A list among released statements is lowered once too: its own statements go as well.
        if (release) handOver(i, statements(i));
      } else if (release && &kind == &typeid(OcelFunction)) {
        // A definition lowers its body once in place (calls lower a copy made before).
        const OcelAstNode* body = static_cast<const OcelFunction*>(statements(i))->body();
        if (body && &typeid(*body) == &typeid(OcelStmtList)) handOver(i, body);
      }
    }
    // Calls and control flow append to the list themselves: their code moves no more. A list
    // among the statements keeps its own, which a long run then hands over whole (see take).
    const OcelAstNode* const statement = statements(i);
    const bool lends = &typeid(*statement) != &typeid(OcelStmtList) && takesLoans(*statement);
    if (lends) code.roomForNext();
    std::shared_ptr<EvalResults> r = lends ? lowerInto(result->asmList, statement, scope, context, state)
                                           : statement->evaluate(scope, context, state);
    if (!r) r = freshResult();
    code.take(r);
    checkListLength(code.added(), context);
    // A statement's result held alone gives up its values, unless a return reads them below.
    if (!keepValues) {
      if (!r->values.empty()) result->values.assign(1, r->values.back());
    } else if (r.use_count() == 1 && !r->returned)
      result->values.insert(result->values.end(), std::make_move_iterator(r->values.begin()),
                            std::make_move_iterator(r->values.end()));
    else
      result->values.insert(result->values.end(), r->values.begin(), r->values.end());
    // A returning statement's plays are real plays: its node chain stays in program order.
    tail = linkNode(*result, r->node, tail);
    if (r->returned) {
      if (dynamic_cast<const OcelReturnStatement*>(statements(i)) && i + 1 < slots.size() && statements(i + 1))
        reportWarning(context, msg(ErrorMessageT::unreachableCommand), statements(i + 1)->line);
      scope->setReturnValue(r->values.empty() ? Value() : r->values.back().value);
      result->returned = true;
      recycle(state, r);
      return result;
    }
    if (state.wantTexts) result->text += (i ? ", " : "") + r->text;
    recycle(state, r);
    // Nothing reads a released statement again once lowered.
    if (releaseOwn) const_cast<std::unique_ptr<OcelAstNode>&>(slots[i]).reset();
  }
  return result;
}

std::shared_ptr<EvalResults> OcelArray::evaluate(const std::shared_ptr<Resources>& scope,
                                                 FrontendLoweringContext& context, FrontendLoweringState& state) const {
  lineStep(*this, context, state);
  auto result = freshResult(state);
  if (!array()) return result;
  std::shared_ptr<EvalResults> a = array()->evaluate(scope, context, state);
  const RecycledOnExit recycledArray(state, a);
  std::shared_ptr<EvalResults> i = lowerChild(index(), scope, context, state);
  const RecycledOnExit recycledIndex(state, i);
  // Code of the operands (an index computed by a call that plays) stays, in program order.
  Node* tail = nullptr;
  for (const std::shared_ptr<EvalResults>& operand : {a, i}) {
    if (!operand) continue;
    splice(*result, *operand);
    tail = linkNode(*result, operand->node, tail);
  }
  if (!a || resultType(*a) != VarType::eWAVE) {
    reportError(context, msg(ErrorMessageT::arraysOnlyWave));
    return result;
  }
  if (!i || !isConstLike(resultType(*i))) {
    reportError(context, msg(ErrorMessageT::arrayIndexNotConst));
    return result;
  }
  const std::string waveName = a->values.front().value.toString();
  std::shared_ptr<WaveformFront> waveform = context.wavetable->getWaveformByName(waveName);
  if (!waveform) {
    reportError(context, msg(ErrorMessageT::waveformNotFound, waveName));
    return result;
  }
  const int k = i->values.front().value.toInt();
  Signal& signal = waveform->signal;
  const std::size_t count = std::size_t{signal.channels} * signal.length;
  if (k < 0 || static_cast<std::size_t>(k) >= count) {
    reportError(context, msg(ErrorMessageT::arrayIndexOutOfRange));
    return result;
  }
  auto element = freshResult();
  element->setValue(VarType::eWAVE, VarSubType::eVECT, Value(k));
  element->waveform = waveform;
  result->element = element;
  signal.checkAllocation();
  const double sample = static_cast<std::size_t>(k) < signal.data.size() ? signal.data[k] : 0.0;
  result->setValue(VarType::eCVAR, Value(sample));
  return result;
}

// ---------------------------------------------------------------------------------------------
// Function definitions

std::shared_ptr<EvalResults> OcelFunction::evaluate(const std::shared_ptr<Resources>& scope,
                                                    FrontendLoweringContext& context,
                                                    FrontendLoweringState& state) const {
  lineStep(*this, context, state);
  auto result = freshResult(state);
  if (!call()) {
    reportError(context, msg(ErrorMessageT::unnamedFunction));
    return result;
  }
  if (!call()->funName()) throw CompilerException("Internal compiler exception, malformed function AST");
  const std::string name = call()->funName()->name;
  if (context.customFunctions->functionExists(name)) {
    reportError(context, msg(ErrorMessageT::redefinedPredefined, name));
    return result;
  }

  std::string argText;
  if (const auto* parameters = dynamic_cast<const OcelOperation*>(params())) argText = typeListText(parameters->getVarTypes());
  const VarType returnType = retType() ? retType()->varType : VarType::eVOID;

  std::shared_ptr<Resources::Function> function;
  try {
    function = scope->addFunction(name, argText, returnType);
  } catch (const ResourcesException& e) {
    reportError(context, e.what());
    return result;
  }
  if (params()) {
    try {
      function->addArguments(*params());
    } catch (const ResourcesException& e) {
      reportError(context, e.what(), params()->line);
      return result;
    }
  }
  if (!body()) {
    reportWarning(context, msg(ErrorMessageT::emptyFunction, str(returnType), name, argText));
    return result;
  }

  std::shared_ptr<Resources> functionScope = function->scope;
  functionScope->updateParent(scope);
  std::shared_ptr<EvalResults> bodyResult;
  const RecycledOnExit recycledBody(state, bodyResult);
  {
    ActiveCall active(state, function.get());
    if (name == "main") {
      bodyResult = body()->evaluate(functionScope, context, state);
      if (!bodyResult) bodyResult = freshResult();
      state.mainNode = bodyResult->node;
      splice(*result, bodyResult);
    } else {
      function->addBody(*body());
      FlagScope checking(state.checkingFunctionBody, true);
      bodyResult = body()->evaluate(functionScope, context, state);
      if (!bodyResult) bodyResult = freshResult();
    }
  }
  if (returnType != VarType::eVOID && !bodyResult->returned) {
    reportError(context, msg(ErrorMessageT::missingReturn, name, str(returnType)), line);
    return freshResult();
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Function calls

namespace {

std::string callText(const std::string& name, const EvalResults* args) {
  std::string text;
  text.reserve(name.size() + (args ? args->text.size() : 0) + 2);
  text += name;
  text += '(';
  if (args) text += args->text;
  text += ')';
  return text;
}

// Binds one parameter of a call; false after error 70, which ends the binding.
bool bindParameter(const Resources::Variable& parameter, const EvalResultValue& v, const std::string& functionName,
                   const std::shared_ptr<Resources>& functionScope, EvalResults& into,
                   FrontendLoweringContext& context) {
  const char* expected = nullptr;
  try {
    switch (parameter.type) {
      case VarType::eVAR: {
        const AsmRegister r(functionScope->getRegister(parameter.name));
        if (isConstLike(v.type))
          context.asmCommands->addi(into.asmList, r, kZeroRegister, v.value);
        else
          context.asmCommands->addi(into.asmList, r, v.reg, Immediate(0));
        break;
      }
      case VarType::eSTRING:
        if (v.type == VarType::eSTRING)
          functionScope->updateString(parameter.name, v.value.toString(), v.subType);
        else
          expected = "string";
        break;
      case VarType::eCONST:
        if (isConstLike(v.type))
          functionScope->updateConst(parameter.name, v.value.toDouble(), v.subType, true);
        else
          expected = "const";
        break;
      case VarType::eCVAR:
        if (isConstLike(v.type))
          functionScope->updateCvar(parameter.name, v.value.toDouble(), v.subType);
        else
          expected = "const";
        break;
      case VarType::eWAVE:
        if (v.type == VarType::eWAVE)
          functionScope->updateWave(parameter.name, v.value.toString(), v.subType);
        else
          expected = "wave";
        break;
      default: break;
    }
  } catch (const ResourcesException& e) {
    reportError(context, e.what());
    return true;
  }
  if (!expected) return true;
  reportError(context, msg(ErrorMessageT::invalidArgType, str(v.type), functionName, parameter.name, std::string(expected)));
  return false;
}

// `lent`: the list the call's code goes to, at its end, when its owner lent one (see
// FrontendLoweringState::lentTo); the result then holds the code only of a call that failed
// before its body.
std::shared_ptr<EvalResults> callUserFunction(const OcelFunctionCall& node, const std::string& name,
                                              const std::shared_ptr<Resources>& scope, FrontendLoweringContext& context,
                                              FrontendLoweringState& state, AsmList* lent) {
  auto result = freshResult(state);
  state.returnLabels.push_back(Resources::newLabel("ret"));

  std::shared_ptr<EvalResults> args;
  const RecycledOnExit recycledArgs(state, args);
  if (node.arguments()) {
    args = node.arguments()->evaluate(scope, context, state);
    if (!args) args = freshResult();
  }
  std::string argText;
  if (args) {
    argText = "(";
    for (std::size_t i = 0; i < args->values.size(); ++i) {
      if (i) argText += ", ";
      argText += str(args->values[i].type);
    }
    argText += ")";
  }

  std::shared_ptr<Resources::Function> function = scope->getFunction(name, argText);
  if (!function) {
    reportError(context, msg(ErrorMessageT::functionNotFoundAlternatives, name + argText));
    for (const std::string& candidate : scope->getPossibleFunctions(name)) reportError(context, "\t" + candidate);
    return result;
  }
  if (isActive(state, function.get())) {
    reportError(context, recursionMessage(name), node.line);
    return result;
  }
  if (!function->body && name == "main") {
    reportError(context, "function 'main' can't be called", node.line);
    return result;
  }

  function->resetScope();
  std::shared_ptr<Resources> functionScope = function->scope;
  const VarType returnType = function->returnType;
  Node* tail = nullptr;
  // Parameters bound so far: all of them once the body is lowered.
  std::size_t bound = 0;
  if (args) {
    splice(*result, args);
    tail = linkNode(*result, args->node, tail);
    if (args->values.size() != function->arguments.size()) {
      reportError(context, msg(ErrorMessageT::userFunctionArgCount, name, function->arguments.size(), args->values.size()));
      return freshResult();
    }
    for (std::size_t i = 0; i < function->arguments.size(); ++i) {
      if (!bindParameter(function->arguments[i], args->values[i], name, functionScope, *result, context))
        return freshResult();
      bound = i + 1;
    }
  }
  if (returnType == VarType::eVAR) functionScope->setReturnReg(Resources::getRegisterNumber());

  const int callLine = context.messages->lineNr();
  // The arguments' code and the bindings go first; a refusal from inside the body leaves them
  // there, as it leaves them in the result otherwise.
  AsmList& code = lent ? *lent : result->asmList;
  const std::size_t before = lent ? lent->entries.size() : 0;
  if (lent) lent->append(std::move(result->asmList));
  std::shared_ptr<EvalResults> bodyResult;
  const RecycledOnExit recycledBody(state, bodyResult);
  try {
    FlagScope inside(state.insideFunctionCall, true);
    ActiveCall active(state, function.get());
    // Lowering only reads the body, and `function` keeps it alive, so every call lowers the one copy.
    bodyResult = lowerInto(code, function->body.get(), functionScope, context, state);
    if (!bodyResult) bodyResult = freshResult();
  } catch (CustomFunctionsValueException& e) {
    // A built-in refused a value that came in through one of this call's parameters: report it
    // where the value entered, as far out as plain variables carry it.
    const std::vector<std::string> argumentNames =
        node.arguments() ? node.arguments()->getListElements() : std::vector<std::string>{};
    const auto parameters = function->arguments.begin();
    const auto parameter = std::find_if(parameters, parameters + bound,
                                        [&](const Resources::Variable& p) { return p.name == e.varName; });
    if (parameter == parameters + bound) {
      reportError(context, e.what());
      return result;
    }
    const std::size_t k = static_cast<std::size_t>(parameter - parameters);
    if (state.insideFunctionCall && k < argumentNames.size() && !argumentNames[k].empty()) {
      e.setVarName(argumentNames[k]);
      throw;
    }
    context.messages->setLineNr(callLine);
    reportError(context, e.what());
    return result;
  }

  splice(code, bodyResult);
  checkListLength(code.entries.size() - before, context);
  linkNode(*result, bodyResult->node, tail);
  if (state.wantTexts) result->text = callText(name, args.get());
  if (state.returnLabels.empty()) throw CompilerException(msg(ErrorMessageT::noReturnLabel));
  context.asmCommands->asmLabel(code, std::move(state.returnLabels.back()));
  state.returnLabels.pop_back();
  if (returnType == VarType::eVOID || bodyResult->returned)
    result->setValue(returnType, functionScope->getReturnValue(), functionScope->getReturnReg());
  return result;
}

std::shared_ptr<EvalResults> callBuiltin(const OcelFunctionCall& node, const std::string& name,
                                         const CustomFunctions::Dispatch* dispatch,
                                         const std::shared_ptr<Resources>& scope, FrontendLoweringContext& context,
                                         FrontendLoweringState& state) {
  auto result = freshResult(state);
  std::shared_ptr<EvalResults> args;
  // The values go to the built-in in a list the state lends, which keeps its room from call to
  // call; a call among the arguments has given it back before this one takes it, and a built-in
  // lowers nothing, so only one call holds it at a time.
  std::vector<EvalResultValue> ownValues;
  std::vector<EvalResultValue>& argumentValues = state.argumentValuesLent ? ownValues : state.argumentValues;
  argumentValues.clear();
  Node* tail = nullptr;
  // A single argument that is a name or a literal (most calls) is lowered into a leaf result:
  // it leaves no code or plays, and its record is the walk's, not a heap block per call.
  std::optional<LeafResult> leafArgument;
  const EvalResults* argumentsRead = nullptr;
  if (node.arguments()) {
    // A waveform the call generates keeps the call's text; a call that makes none builds it only
    // for an enclosing text.
    FlagScope texts(state.wantTexts, state.wantTexts || context.customFunctions->mayGenerateWaveform(name, dispatch));
    // In the caller's scope: an expression declares nothing, so a scope of their own would only
    // lengthen every name lookup in them.
    if (const OcelAstNode* leaf = leafOperand(node.arguments())) {
      EvalResults& r = leafArgument.emplace(state).result();
      lowerLeaf(*leaf, r, scope, context, state);
      argumentValues.assign(std::make_move_iterator(r.values.begin()), std::make_move_iterator(r.values.end()));
      argumentsRead = &r;
    } else {
      args = node.arguments()->evaluate(scope, context, state);
      if (!args) args = freshResult();
      // The list is this call's alone: its code and values move over; only its text is read later.
      splice(*result, args);
      tail = linkNode(*result, args->node, tail);
      if (args.use_count() == 1)
        argumentValues.assign(std::make_move_iterator(args->values.begin()),
                              std::make_move_iterator(args->values.end()));
      else
        argumentValues.assign(args->values.begin(), args->values.end());
      argumentsRead = args.get();
    }
  }
  // Inside a user function's body, a refused argument goes out to the call that passed it in,
  // named as this call spells it.
  const auto nameArgument = [&](CustomFunctionsValueException& e) {
    const std::vector<std::string> argumentNames =
        node.arguments() ? node.arguments()->getListElements() : std::vector<std::string>{};
    e.setVarName(e.argumentIndex < argumentNames.size() ? argumentNames[e.argumentIndex] : std::string());
  };
  CustomFunctions::Refusal refusal;
  const FlagScope lent(state.argumentValuesLent, true);
  try {
    if (std::shared_ptr<EvalResults> res = context.customFunctions->call(name, dispatch, argumentValues, scope, refusal)) {
      // Arguments that left no code or plays in front (names and numbers, nearly always) let the
      // built-in's own result stand for the call, instead of one more record copied into and
      // the built-in's freed.
      if (res.use_count() == 1 && result->asmList.entries.empty() && !result->node && res->text.empty() &&
          !res->returned && !res->element) {
        recycle(state, result);
        result = std::move(res);
      } else {
        linkNode(*result, res->node, tail);
        if (res.use_count() == 1) {
          result->waveform = std::move(res->waveform);
          result->values = std::move(res->values);
        } else {
          result->waveform = res->waveform;
          result->values = res->values;
        }
        splice(*result, res);
      }
    }
  } catch (const CustomFunctionsException& e) {
    reportError(context, e.what(), node.funName()->line);
  } catch (CustomFunctionsValueException& e) {
    if (!state.insideFunctionCall) {
      reportError(context, e.what(), node.line);
    } else {
      nameArgument(e);
      throw;
    }
  } catch (const WavetableException& e) {
    reportError(context, e.what());
  }
  if (!refusal.text.empty()) {
    if (!refusal.aboutArgument) {
      reportError(context, refusal.text, node.funName()->line);
    } else if (!state.insideFunctionCall) {
      reportError(context, refusal.text, node.line);
    } else {
      CustomFunctionsValueException e(refusal.text, refusal.argumentIndex);
      nameArgument(e);
      throw e;
    }
  }
  // Read by an enclosing text and by a generated waveform only.
  if (state.wantTexts || result->waveform) result->text = callText(name, argumentsRead);
  if (result->waveform) {
    const std::string& text = result->text;
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0, commas = 0; i < text.size(); ++i) {
      if (text[i] == ',' && ++commas == 10) {
        cut = i;
        break;
      }
    }
    result->waveform->functionArgs = cut == std::string::npos ? text : text.substr(0, cut) + " ...)";
  }
  // The argument list was this call's alone: its record serves a later result.
  recycle(state, args);
  return result;
}

}  // namespace

std::shared_ptr<EvalResults> OcelFunctionCall::evaluate(const std::shared_ptr<Resources>& scope,
                                                        FrontendLoweringContext& context,
                                                        FrontendLoweringState& state) const {
  // Taken down before anything else is lowered; only an inlined body appends to a lent list.
  AsmList* const lent = takeLoan(this, state);
  lineStep(*this, context, state);
  if (!funName()) throw CompilerException("Internal compiler exception, malformed function AST");
  const std::string& name = funName()->name;
  const CustomFunctions::Dispatch* dispatch = CustomFunctions::dispatchOf(name);
  if (!CustomFunctions::isBuiltin(dispatch) && scope->functionExists(name, std::string()))
    return callUserFunction(*this, name, scope, context, state, lent);
  return callBuiltin(*this, name, dispatch, scope, context, state);
}

// ---------------------------------------------------------------------------------------------
// Return, break and continue

std::shared_ptr<EvalResults> OcelBreakStatement::evaluate(const std::shared_ptr<Resources>&, FrontendLoweringContext& context,
                                                          FrontendLoweringState&) const {
  reportError(context, msg(ErrorMessageT::unsupportedStatement, "break"), line);
  return freshResult();
}

std::shared_ptr<EvalResults> OcelContinueStatement::evaluate(const std::shared_ptr<Resources>&,
                                                             FrontendLoweringContext& context,
                                                             FrontendLoweringState&) const {
  reportError(context, msg(ErrorMessageT::unsupportedStatement, "continue"), line);
  return freshResult();
}

std::shared_ptr<EvalResults> OcelReturnStatement::evaluate(const std::shared_ptr<Resources>& scope,
                                                           FrontendLoweringContext& context,
                                                           FrontendLoweringState& state) const {
  lineStep(*this, context, state);
  auto result = freshResult(state);
  if (!expr()) {
    const VarType type = scope->getReturnType();
    if (type != VarType::eVOID) {
      reportError(context, msg(ErrorMessageT::missingReturnValue, str(type)));
      return freshResult();
    }
    if (state.wantTexts) result->text = "return";
  } else {
    std::shared_ptr<EvalResults> v = expr()->evaluate(scope, context, state);
    const RecycledOnExit recycledValue(state, v);
    if (!v) {
      reportError(context, msg(ErrorMessageT::invalidReturnArg));
      return result;
    }
    splice(*result, v);
    linkNode(*result, v->node);
    if (state.wantTexts) result->text = "return " + v->text;
    const VarType type = scope->getReturnType();
    const VarType given = resultType(*v);
    const bool single = isSingle(*v);
    auto wrongType = [&] {
      reportError(context, msg(ErrorMessageT::wrongReturnType, str(type), str(given)));
      return freshResult();
    };
    switch (type) {
      case VarType::eVAR: {
        const AsmRegister returnReg(scope->getReturnReg());
        if (single && given == VarType::eVAR)
          context.asmCommands->addi(result->asmList, returnReg, v->values.front().reg, Immediate(0));
        else if (single && isConstLike(given))
          context.asmCommands->addi(result->asmList, returnReg, kZeroRegister, v->values.front().value);
        else
          return wrongType();
        break;
      }
      case VarType::eCONST:
      case VarType::eCVAR:
      case VarType::eSTRING:
        if (!single || (type == VarType::eSTRING ? given != VarType::eSTRING : !isConstLike(given))) return wrongType();
        result->setValue(v->values.front().value);
        scope->setReturnValue(v->getValue());
        break;
      case VarType::eWAVE:
        if (single && given == VarType::eWAVE) {
          result->setValue(v->values.front().value);
          scope->setReturnValue(v->getValue());
        } else if (single && given == VarType::eSTRING) {
          const EvalResultValue& value = v->values.front();
          if (!isPlaceholder(*v)) {
            const std::string waveName = value.value.toString();
            if (context.wavetable->waveformExists(waveName)) {
              result->setValue(VarType::eWAVE, value.subType, value.value);
              scope->setReturnValue(value.value);
            } else {
              reportError(context, msg(ErrorMessageT::waveformNotFound, waveName));
            }
          }
        } else {
          return wrongType();
        }
        break;
      case VarType::eVOID:
        reportError(context, msg(ErrorMessageT::unexpectedReturnValue, str(given)));
        return freshResult();
      default: return wrongType();
    }
  }
  if (!state.returnLabels.empty()) result->addAssembler(context.asmCommands->br(state.returnLabels.back(), false));
  result->returned = true;
  return result;
}

// ---------------------------------------------------------------------------------------------
// The operator driver and assignment

std::shared_ptr<EvalResults> OcelOperator::evaluate(const std::shared_ptr<Resources>& scope,
                                                    FrontendLoweringContext& context,
                                                    FrontendLoweringState& state) const {
  lineStep(*this, context, state);
  // Names and literals, the operands of nearly every operator, are lowered into the state's leaf
  // results; the other operands come as their evaluate returns them.
  std::optional<LeafResult> leftLeaf, rightLeaf;
  std::shared_ptr<EvalResults> left, right;
  const EvalResults* l = nullptr;
  const EvalResults* r = nullptr;
  {
    // The operands are read once: each read goes through the child slots.
    const OcelAstNode* const lhsNode = lhs();
    const OcelAstNode* const rhsNode = rhs();
    // ++ and -- name their operand by its text. They always have an absent side, which is asked
    // first: comparing the classes compares their names.
    const bool oneSided = !lhsNode || !rhsNode;
    const bool namesOperand = oneSided && (typeid(*this) == typeid(OcelInc) || typeid(*this) == typeid(OcelDec));
    FlagScope texts(state.wantTexts, state.wantTexts || namesOperand);
    // The absent side of ++ and -- is an empty leaf result.
    if (const OcelAstNode* leaf = leafOperand(lhsNode)) {
      l = &lowerLeaf(*leaf, leftLeaf.emplace(state).result(), scope, context, state);
    } else if (lhsNode) {
      left = lhsNode->evaluate(scope, context, state);
      l = left.get();
    } else {
      l = &leftLeaf.emplace(state).result();
    }
    if (const OcelAstNode* leaf = leafOperand(rhsNode)) {
      r = &lowerLeaf(*leaf, rightLeaf.emplace(state).result(), scope, context, state);
    } else if (rhsNode) {
      right = rhsNode->evaluate(scope, context, state);
      r = right.get();
    } else {
      r = &rightLeaf.emplace(state).result();
    }
  }
  if (!l || !r) return freshResult(state);
  try {
    static_cast<void>(combine(resultType(*l), resultType(*r)));  // throws for types that never combine
  } catch (const VarTypeException& e) {
    reportError(context, e.what(), line);
    return freshResult(state);
  }
  std::shared_ptr<EvalResults> result;
  {
    // Nothing else holds a fresh operand: the operator may take its code over.
    const HandOver handOver(context, leftLeaf || left.use_count() == 1 ? l : nullptr,
                            rightLeaf || right.use_count() == 1 ? r : nullptr);
    result = evaluate(scope, context, state, *l, *r);
  }
  recycle(state, left);
  recycle(state, right);
  return result;
}

namespace {

// The name an assignment writes: a plain name, or the name indexed by w[i]; empty otherwise.
// The node's own text, not a copy of it per assignment.
const std::string& targetName(const OcelAstNode* target) {
  static const std::string none;
  // Nearly always a plain name, which the exact class tells at once (nothing derives from it).
  if (target && typeid(*target) == typeid(OcelVariable)) return static_cast<const OcelVariable*>(target)->name;
  if (const auto* name = dynamic_cast<const OcelVariable*>(target)) return name->name;
  if (const auto* element = dynamic_cast<const OcelArray*>(target))
    if (element->array()) return element->array()->name;
  return none;
}

// One more wave variable is bound to the waveform: an element write through any of them must
// then copy it first, so the others keep their samples.
void countBinding(FrontendLoweringContext& context, const std::string& waveName) {
  if (std::shared_ptr<WaveformFront> waveform = context.wavetable->getWaveformByName(waveName)) ++waveform->useCount;
}

void writeElement(const EvalResults& target, const EvalResultValue& r, const std::string& name,
                  const std::shared_ptr<Resources>& scope, FrontendLoweringContext& context) {
  std::shared_ptr<WaveformFront> waveform = target.waveform;
  if (!waveform) return;
  if (waveform->useCount >= 2) {
    std::shared_ptr<WaveformFront> copy = context.wavetable->copyWaveform(waveform);
    --waveform->useCount;
    scope->updateWave(name, copy->name, r.subType);
    waveform = copy;
  }
  const int k = target.values.front().value.toInt();
  Signal& signal = waveform->signal;
  signal.checkAllocation();
  if (k < 0 || static_cast<std::size_t>(k) >= signal.data.size() || static_cast<std::size_t>(k) >= signal.marker.size())
    return;
  signal.data[k] = r.value.toDouble();
  signal.marker[k] = 0;
  waveform->modified = true;
}

}  // namespace

std::shared_ptr<EvalResults> OcelAssign::evaluate(const std::shared_ptr<Resources>& scope,
                                                  FrontendLoweringContext& context,
                                                  FrontendLoweringState& state, const EvalResults& lhsResult,
                                                  const EvalResults& rhsResult) const {
  auto result = freshResult(state);
  const EvalResults& target = lhsResult.element ? *lhsResult.element : lhsResult;
  if (!isSingle(target)) return result;
  const EvalResultValue& l = target.values.front();
  const bool single = isSingle(rhsResult);
  const VarType rt = resultType(rhsResult);
  const VarSubType rs = resultSubType(rhsResult);
  const std::string& name = targetName(lhs());
  const bool element = l.subType == VarSubType::eVECT;

  // Whatever the value's expression did at run time (a call that plays, then returns a const)
  // happens before the assignment, whichever row applies. Room for the two entries a var
  // assignment adds: a list handed over with that room is taken whole, else the room is made
  // exactly, so a statement's list has no slack while it waits to be joined.
  const AsmList::Entries& valueCode = rhsResult.asmList.entries;
  if (!valueCode.empty() && !(handedOver(rhsResult, context) && valueCode.back_free_capacity() >= 2))
    result->asmList.entries.reserve(valueCode.size() + 2);
  takeCode(*result, rhsResult, context);
  Node* tail = linkNode(*result, rhsResult.node);

  const auto setText = [&] {
    if (state.wantTexts) result->text = target.text + spelling(eASSIGN) + rhsResult.text;
  };
  const auto cantAssign = [&](const std::string& what, const std::string& to) {
    reportError(context, msg(ErrorMessageT::cantAssign, what, to));
  };
  const bool namedTarget = !name.empty();

  try {
    switch (l.type) {
      case VarType::eNOTYPE: return result;
      case VarType::eVAR:
        if (!single || rt == VarType::eNOTYPE) return result;
        if (!isConstLike(rt) && rt != VarType::eVAR) {
          cantAssign(str(rt), str(l.type));
          return result;
        }
        if (!namedTarget) break;
        scope->updateVar(name);
        if (isConstLike(rt))
          context.asmCommands->addi(result->asmList, l.reg, kZeroRegister, rhsResult.values.front().value);
        else
          context.asmCommands->addi(result->asmList, l.reg, rhsResult.values.front().reg, Immediate(0));
        tail = linkNode(*result, context.asmCommands->asmSetVarPlaceholder(result->asmList, l.reg).node, tail);
        // The assignment yields the assigned value, so a = b = 5 assigns both.
        result->setValue(VarType::eVAR, int(l.reg));
        setText();
        return result;
      case VarType::eCONST:
      case VarType::eCVAR:
        if (!single || rt == VarType::eNOTYPE) return result;
        if (!isConstLike(rt)) {
          cantAssign(str(rt), str(l.type));
          return result;
        }
        if (!namedTarget) break;
        if (l.type == VarType::eCONST)
          scope->updateConst(name, rhsResult.values.front().value.toDouble(), rs, false);
        else
          scope->updateCvar(name, rhsResult.values.front().value.toDouble(), rs);
        // The result is still fresh: its one value is made in place, on a default element, which
        // holds no register already.
        {
          EvalResultValue& assigned = result->values.emplace_back();
          assigned.type = l.type;
          assigned.subType = rs;
          assigned.value = rhsResult.values.front().value;
        }
        setText();
        return result;
      case VarType::eSTRING:
        if (!single || rt == VarType::eNOTYPE) return result;
        if (rt != VarType::eSTRING) {
          cantAssign(str(rt), str(l.type));
          return result;
        }
        if (!namedTarget) break;
        if (const std::string* text = rhsResult.values.front().value.text())
          scope->updateString(name, *text, rs);
        else
          scope->updateString(name, rhsResult.values.front().value.toString(), rs);
        result->setValue(VarType::eSTRING, rs, rhsResult.values.front().value);
        setText();
        return result;
      case VarType::eWAVE:
        if (!single || rt == VarType::eNOTYPE) return result;
        if (rt == VarType::eWAVE) {
          if (element) {
            cantAssign("wave", "const");
            return result;
          }
          if (rs == VarSubType::eVECT) {
            cantAssign("const", "wave");
            return result;
          }
          if (!namedTarget) break;
          scope->updateWave(name, rhsResult.values.front().value.toString(), rs);
          countBinding(context, rhsResult.values.front().value.toString());
          result->setValue(VarType::eWAVE, rs, rhsResult.values.front().value);
          setText();
          return result;
        }
        if (rt == VarType::eSTRING) {
          if (element) {
            cantAssign("string", "const");
            return result;
          }
          if (!namedTarget) break;
          if (isPlaceholder(rhsResult)) {
            std::shared_ptr<WaveformFront> waveform = context.wavetable->newEmptyWaveform(name);
            scope->updateWave(name, waveform->name, VarSubType::eNONE);
            result->setValue(VarType::eWAVE, VarSubType::eARG, Value(waveform->name));
          } else {
            const std::string waveName = rhsResult.values.front().value.toString();
            if (context.wavetable->waveformExists(waveName)) {
              scope->updateWave(name, waveName, rs);
              countBinding(context, waveName);
              result->setValue(VarType::eWAVE, rs, rhsResult.values.front().value);
            } else {
              reportError(context, msg(ErrorMessageT::waveformNotFound, waveName));
            }
          }
          setText();
          return result;
        }
        if (isConstLike(rt)) {
          if (!element) {
            cantAssign(str(rt), str(l.type));
            return result;
          }
          if (!namedTarget) break;
          writeElement(target, rhsResult.values.front(), name, scope, context);
          setText();
          return result;
        }
        cantAssign(str(rt), str(l.type));
        return result;
      default:
        if (single && rt != VarType::eNOTYPE) cantAssign(str(rt), str(resultType(target)));
        return result;
    }
  } catch (const ResourcesException& e) {
    reportError(context, e.what());
    if (single)
      result->setValue(rt, rs, rhsResult.getValue());
    else
      result->setValue(VarType::eNOTYPE, VarSubType::eNONE, rhsResult.getValue());
    setText();
    return result;
  }
  // Only a target without a name gets here: a literal or a call on the left of '='.
  reportError(context, "the left side of '=' is not a variable that can be assigned", line);
  return result;
}

}  // namespace kavr
