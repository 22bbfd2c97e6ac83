// Lowering of control flow: if, if/else, ?:, switch, for, while, do/while and repeat. A condition
// known at compile time selects or unrolls during the walk; a var condition gives labels,
// branches and a branch or loop placeholder whose schedule node collects the bodies' chains.
#include "lowering/EvaluateControlFlow.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "asm/AsmCommands.hpp"
#include "common/CompilerException.hpp"
#include "common/CompilerMessageCollection.hpp"
#include "common/ErrorMessages.hpp"
#include "frontend/OcelAstNodes.hpp"
#include "ir/Assembler.hpp"
#include "ir/EvalResults.hpp"
#include "ir/Immediate.hpp"
#include "ir/Node.hpp"
#include "lowering/FrontendLoweringContext.hpp"
#include "lowering/LoweringSupport.hpp"
#include "support/FloatCompare.hpp"
#include "values/ConstantNames.hpp"
#include "values/Resources.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

namespace {

// Lowers each control-flow statement into an instruction list plus a chain of schedule nodes, both
// returned in one result. A compile-time condition may select one body or repeat it through
// Unroll; otherwise labels and jumps go around the bodies, and a branch or loop placeholder stands
// for them in the schedule. Code that must not take effect is lowered with inactiveBranch set, for
// its messages or to learn its kind. Results are spliced in the order the device is to run them,
// which can differ from the order they were lowered in.
bool isCvar(const EvalResults& r) { return isSingle(r) && r.values.front().type == VarType::eCVAR; }

// Whether this scope or one it lies in is lowered as a trial, whose effects do not count. A
// loop there never sees its counter advance, so it lowers its body once, for the messages.
bool lowersTrial(const std::shared_ptr<Resources>& scope) { return scope && scope->inInactiveBranch(); }

// The last value of a result; a result without values reads as an int 0 in the unroll tests.
Value lastValueOrZero(const EvalResults& r) { return r.values.empty() ? Value(0) : r.values.back().value; }

// State of one unroll: the node chains of the bodies in iteration order (the tail kept, so many
// iterations do not walk the whole chain for every body), the last lowered body and the counter.
struct Unroll {
  // `base`: entries of the result's list in front of the loop's own (an owner's, lent to it).
  Unroll(FrontendLoweringState& state, std::size_t base) : state(state), base(base) { ++state.unrolling; }
  // Runs on every way out, a throw included, so the nesting count in state stays balanced and the
  // last body's result is given back.
  ~Unroll() {
    --state.unrolling;
    recycle(state, lastBody);
  }
  Unroll(const Unroll&) = delete;
  Unroll& operator=(const Unroll&) = delete;

  FrontendLoweringState& state;
  const std::size_t base;
  std::shared_ptr<Node> chain;
  // Points into the nodes that chain owns; linkNode returns the new tail for the next pass.
  Node* chainTail = nullptr;
  std::shared_ptr<EvalResults> lastBody;
  std::int32_t count = 0;

  // Takes one lowered body into the result; true when it returned, which ends the unroll.
  // `spliced`: the body's instructions are in the result already.
  bool take(EvalResults& result, const std::shared_ptr<EvalResults>& body, const FrontendLoweringContext& context,
            bool spliced = false) {
    // Kept only after the splice, so that a body held nowhere else gives its code up.
    recycle(state, lastBody);
    // A body that lowered to nothing adds nothing, and the unroll goes on.
    if (!body) return false;
    chainTail = linkNode(chain, body->node, chainTail);
    if (!spliced) splice(result, body);
    // Only this loop's own entries count: with 100 lent entries in front and 140 in the list, 40
    // are checked.
    checkListLength(result.asmList.entries.size() - base, context);
    lastBody = body;
    // A pass that returned makes later passes unreachable; its value becomes the loop's value and
    // the caller's loop stops.
    if (body->returned) {
      result.setValue(body->getValue());
      return true;
    }
    return false;
  }
  // The counter check after a body: false (with error 123) once the limit is passed.
  bool withinLimit(FrontendLoweringContext& context) {
    // The test precedes the step, so a limit of 2 lets through the calls made at count 0, 1 and 2
    // and refuses the fourth.
    if (count > context.maxUnroll) {
      reportError(context, msg(ErrorMessageT::tooManyIterations));
      return false;
    }
    ++count;
    return true;
  }
  void normalExit(EvalResults& result) const {
    // Only a normal end hands over the node chain; a caller that stops at the limit returns
    // without calling this.
    result.node = chain;
    result.returned = lastBody && lastBody->returned;
  }
};

// Adds the loop's schedule placeholder to `result`, whose node the loop node becomes.
std::shared_ptr<Node> addLoopPlaceholder(EvalResults& result, bool bodyRunsAtLeastOnce,
                                         FrontendLoweringContext& context) {
  AsmList::Asm placeholder = context.asmCommands->asmLoopNode();
  // The node is taken out before the move below empties the placeholder.
  std::shared_ptr<Node> loop = placeholder.node;
  result.node = loop;
  loop->loopBodyRunsAtLeastOnce = bodyRunsAtLeastOnce;
  result.asmList.append(std::move(placeholder));
  return loop;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared helpers

bool jumpIfZero(AsmList& into, const std::shared_ptr<EvalResults>& condition, const std::string& label,
                FrontendLoweringContext& context) {
  // True means a jump was emitted. The for and while loops read false as a body entered without a
  // way round it and mark their node so; a condition without values, as in an endless for, is such
  // a case.
  if (!condition || condition->values.empty()) return false;
  if (!isSingle(*condition)) {
    reportError(context, msg(ErrorMessageT::invalidBranchArg));
    return false;
  }
  const EvalResultValue& v = condition->values.front();
  if (v.type == VarType::eVAR) {
    context.asmCommands->brz(into, v.reg, label, false);
    return true;
  }
  if (isConstLike(v.type)) {
    // A constant needs no test at run time: 5 falls through with no code at all, 0 becomes a plain
    // jump.
    if (v.value.toInt() != 0) return false;
    context.asmCommands->br(into, label, false);
    return true;
  }
  reportError(context, msg(ErrorMessageT::invalidBranchArg));
  return false;
}

void loopArgNodeAppend(const std::shared_ptr<Node>& loopNode, const std::shared_ptr<Node>& chain) {
  if (!loopNode || !chain) return;
  // The first chain takes the loop's own asmId, and a later one that of the node it is hung
  // behind. Only the head of each chain is changed: with a loop of asmId 7 the init head gets 7,
  // and the condition head gets the asmId of init's last node.
  if (!loopNode->loop) {
    loopNode->loop = chain;
    chain->asmId = loopNode->asmId;
    return;
  }
  Node* last = loopNode->loop.get();
  while (last->next) last = last->next.get();
  chain->asmId = last->asmId;
  last->next = chain;
}

void loopBodyNodeAppend(const std::shared_ptr<Node>& loopNode, const std::shared_ptr<Node>& chain) {
  if (!loopNode || !chain) return;
  // Callers append the argument chains first, so the body follows the init, condition and
  // increment nodes.
  linkNode(loopNode->loop, chain);
}

// ---------------------------------------------------------------------------------------------
// if, if/else, ?:

std::shared_ptr<EvalResults> OcelIfCondition::evaluate(const std::shared_ptr<Resources>& scope,
                                                       FrontendLoweringContext& context,
                                                       FrontendLoweringState& state) const {
  AsmList* const lent = takeLoan(this, state);
  lineStep(*this, context, state);
  auto result = freshResult(state);
  const BorrowedCode borrowed(lent, result->asmList);
  // Taken before the condition is lowered, even if a constant condition leaves it unused; moving
  // it would change the order in which labels are handed out.
  const std::string endLabel = Resources::newLabel("end");

  // Conditions and the operands of ?: are expressions, which declare nothing: they are lowered in
  // the enclosing scope, as a sub-scope would only lengthen every name lookup in them.
  std::shared_ptr<EvalResults> c = lowerChild(cond(), scope, context, state);
  const RecycledOnExit recycledCondition(state, c);
  if (!c) {
    reportError(context, msg(ErrorMessageT::expectsVarOrConst, "if"));
    return result;
  }
  if (state.wantTexts) result->text = "if (" + c->text + ")";
  std::shared_ptr<Resources> ifScope = scope->createSubScope("if");
  if (!isSingle(*c) || !isConditionType(c->values.front().type)) {
    reportError(context, msg(ErrorMessageT::expectsVarOrConst, "if"), cond()->line);
    return result;
  }

  if (isConstLike(c->values.front().type)) {
    // Unlike in if/else, a body that is not taken is not lowered at all, so it gives no messages
    // either.
    if (c->values.front().value.toInt() == 0 || !ifBody()) return result;
    std::shared_ptr<EvalResults> body = lowerInto(result->asmList, ifBody(), ifScope, context, state);
    if (body) {
      splice(*result, body);
      // A return inside the body has to reach the enclosing code, so its value, its returned flag
      // and its nodes all pass on to this result.
      result->setValue(VarType::eCONST, body->getValue());
      result->node = body->node;
      result->returned = body->returned;
      recycle(state, body);
    }
    return result;
  }

  // The condition's code must stand in front of the jump, which tests the register it fills.
  splice(*result, c);
  AsmList::Asm placeholder = context.asmCommands->asmBranchNode();
  std::shared_ptr<Node> branch = placeholder.node;
  result->node = branch;
  // Without an else part, a zero condition runs no body.
  branch->branchMaySkipAllBodies = true;
  result->asmList.append(std::move(placeholder));
  jumpIfZero(result->asmList, c, endLabel, context);
  context.asmCommands->asmLabel(result->asmList, Resources::newLabel("if"));
  // Whether the body runs is known only on the device, so its scope is marked as a branch before
  // anything in it is lowered.
  ifScope->setState(Resources::eBRANCH);
  if (ifBody()) {
    std::shared_ptr<EvalResults> body =
        lowerInto(result->asmList, ifBody(), bodyScope(ifScope, "if-body", mayDeclare(ifBody())), context, state);
    if (body) splice(*result, body);
    // An empty chain is still recorded as null, so the branch node keeps one entry for its body.
    branch->branches.push_back(body ? body->node : nullptr);
    recycle(state, body);
  }
  context.asmCommands->asmLabel(result->asmList, endLabel);
  return result;
}

std::shared_ptr<EvalResults> OcelIfElse::evaluate(const std::shared_ptr<Resources>& scope,
                                                  FrontendLoweringContext& context,
                                                  FrontendLoweringState& state) const {
  AsmList* const lent = takeLoan(this, state);
  lineStep(*this, context, state);
  auto result = freshResult(state);
  const BorrowedCode borrowed(lent, result->asmList);
  std::shared_ptr<EvalResults> c = lowerChild(cond(), scope, context, state);
  const RecycledOnExit recycledCondition(state, c);
  if (!c) {
    reportError(context, msg(ErrorMessageT::expectsVarOrConst, "if"));
    return result;
  }
  if (state.wantTexts) result->text = "if (" + c->text + ")";
  if (!isSingle(*c) || !isConditionType(c->values.front().type)) {
    reportError(context, msg(ErrorMessageT::expectsVarOrConst, "if"), cond()->line);
    return result;
  }

  if (isConstLike(c->values.front().type)) {
    const bool takeTrue = c->values.front().value.toInt() != 0;
    const OcelAstNode* taken = takeTrue ? ifBody() : elseBody();
    const OcelAstNode* notTaken = takeTrue ? elseBody() : ifBody();
    const char* takenName = takeTrue ? "if-true" : "if-false";
    const char* notTakenName = takeTrue ? "if-false" : "if-true";

    // The branch not taken is lowered for its messages only; its effects must not count.
    std::shared_ptr<EvalResults> trial;
    // The guard watches the variable, not its present value: trial is still null here and is
    // filled below.
    const RecycledOnExit recycledTrial(state, trial);
    if (notTaken) {
      // The flag is restored at the end of this block, before the taken branch is lowered, so that
      // one's effects count.
      FlagScope inactive(scope->inactiveBranch, true);
      trial = notTaken->evaluate(bodyScope(scope, notTakenName, mayDeclare(notTaken)), context, state);
    }
    std::shared_ptr<EvalResults> chosen;
    const RecycledOnExit recycledChosen(state, chosen);
    if (taken) {
      chosen = lowerInto(result->asmList, taken, bodyScope(scope, takenName, mayDeclare(taken)), context, state);
      if (chosen) {
        splice(*result, chosen);
        result->setValue(VarType::eCONST, chosen->getValue());
        result->returned = chosen->returned;
        result->node = chosen->node;
      }
    }
    // While a function body is checked, a constant condition must not decide: the statement
    // returns only if both parts do, so a condition of 1 with a returning true part and an else
    // part that does not return counts as not returning. This replaces the flag taken from the
    // chosen part.
    if (state.checkingFunctionBody) result->returned = trial && chosen && trial->returned && chosen->returned;
    return result;
  }

  splice(*result, c);
  const std::string ifLabel = Resources::newLabel("if");
  const std::string elseLabel = Resources::newLabel("else");
  const std::string endLabel = Resources::newLabel("end");
  AsmList::Asm placeholder = context.asmCommands->asmBranchNode();
  std::shared_ptr<Node> branch = placeholder.node;
  result->node = branch;
  result->asmList.append(std::move(placeholder));
  // The target is the else label even when there is no else part; that label then stands right
  // before the end label.
  jumpIfZero(result->asmList, c, elseLabel, context);

  std::shared_ptr<Resources> trueScope = scope->createSubScope("if-true");
  trueScope->setState(Resources::eBRANCH);
  // Both bodies are lowered into lists of their own before either is placed, as the result's list
  // needs their sizes for one growth.
  std::shared_ptr<EvalResults> t = lowerChild(
      ifBody(), ifBody() ? bodyScope(trueScope, "if-true-body", mayDeclare(ifBody())) : nullptr, context, state);
  const RecycledOnExit recycledTrue(state, t);
  std::shared_ptr<Resources> falseScope = scope->createSubScope("if-false");
  falseScope->setState(Resources::eBRANCH);
  std::shared_ptr<EvalResults> f =
      lowerChild(elseBody(), elseBody() ? bodyScope(falseScope, "if-false-body", mayDeclare(elseBody())) : nullptr,
                 context, state);
  const RecycledOnExit recycledFalse(state, f);

  // Room for both bodies and the four entries around them, so the list grows once, not at each.
  const std::size_t bodies = (ifBody() && t ? t->asmList.entries.size() : 0) +
                             (elseBody() && f ? f->asmList.entries.size() : 0);
  // The four are the if label, the jump to the end, the else label and the end label.
  result->asmList.entries.roomAtBack(bodies + 4);
  context.asmCommands->asmLabel(result->asmList, ifLabel);
  if (ifBody()) {
    if (t) splice(*result, t);
    branch->branches.push_back(t ? t->node : nullptr);
  } else {
    branch->branchMaySkipAllBodies = true;
  }
  // The jump over the else part carries the condition's line.
  context.asmCommands->currentLine = cond()->line;
  // Keeps the true part from running on into the else part.
  context.asmCommands->br(result->asmList, endLabel, false);
  context.asmCommands->asmLabel(result->asmList, elseLabel);
  if (elseBody()) {
    if (f) splice(*result, f);
    branch->branches.push_back(f ? f->node : nullptr);
  } else {
    branch->branchMaySkipAllBodies = true;
  }
  context.asmCommands->asmLabel(result->asmList, endLabel);
  // Both parts have to return; a part that gave no result counts as not returning.
  result->returned = t && f && t->returned && f->returned;
  return result;
}

namespace {

// One operand of a run-time ?: moved into the result register; false when it cannot be.
bool moveOperand(EvalResults& result, const std::shared_ptr<EvalResults>& operand, AsmRegister target,
                 FrontendLoweringContext& context) {
  // An absent operand counts as eNOTYPE and so ends in the error below.
  const VarType type = operand ? resultType(*operand) : VarType::eNOTYPE;
  if (type == VarType::eVAR) {
    splice(result, *operand);
    // Adding 0 is the register copy; the operand's own code is spliced first because it fills the
    // source register.
    context.asmCommands->addi(result.asmList, target, operand->values.front().reg, Immediate(0));
    return true;
  }
  if (isConstLike(type)) {
    const Immediate value(operand->values.front().value.toInt());
    // Adding to the zero register loads the constant.
    context.asmCommands->addi(result.asmList, target, kZeroRegister, value);
    return true;
  }
  reportError(context, msg(ErrorMessageT::modifyDependingOnVar, str(type)));
  return false;
}

std::string condExprText(const EvalResults& c, const std::shared_ptr<EvalResults>& a,
                         const std::shared_ptr<EvalResults>& b) {
  return "(" + c.text + ") ? " + (a ? a->text : std::string()) + " : " + (b ? b->text : std::string());
}

}  // namespace

std::shared_ptr<EvalResults> OcelCondExpr::evaluate(const std::shared_ptr<Resources>& scope,
                                                    FrontendLoweringContext& context,
                                                    FrontendLoweringState& state) const {
  lineStep(*this, context, state);
  auto result = freshResult(state);
  std::shared_ptr<EvalResults> c = lowerChild(cond(), scope, context, state);
  const RecycledOnExit recycledCondition(state, c);
  if (!c || !isSingle(*c) || !isConditionType(c->values.front().type)) {
    reportError(context, msg(ErrorMessageT::badConditionArg));
    return result;
  }

  if (isConstLike(c->values.front().type)) {
    const bool takeTrue = c->values.front().value.toInt() != 0;
    std::shared_ptr<EvalResults> a;
    const RecycledOnExit recycledTrue(state, a);
    std::shared_ptr<EvalResults> b;
    const RecycledOnExit recycledFalse(state, b);
    // The operand not taken comes first and only for its messages, as the if/else trial.
    {
      // The operands have no scope of their own, so the flag goes on the enclosing scope itself
      // and must be lifted again before the taken operand is lowered.
      FlagScope inactive(scope->inactiveBranch, true);
      if (takeTrue) b = lowerChild(elseBody(), scope, context, state);
      else a = lowerChild(ifBody(), scope, context, state);
    }
    if (takeTrue) a = lowerChild(ifBody(), scope, context, state);
    else b = lowerChild(elseBody(), scope, context, state);

    const std::shared_ptr<EvalResults>& taken = takeTrue ? a : b;
    if (taken && isSingle(*taken)) {
      const EvalResultValue& v = taken->values.front();
      if (v.type == VarType::eVAR) {
        splice(*result, *taken);
        const int reg = Resources::getRegisterNumber();
        result->setValue(VarType::eVAR, reg);
        // The value is copied into a new register, so that the result does not share the operand's
        // register.
        context.asmCommands->addi(result->asmList, AsmRegister(reg), v.reg, Immediate(0));
      } else {
        // A compile-time operand costs no instruction; type, subtype and value pass through.
        result->setValue(v.type, v.subType, v.value);
      }
    } else {
      // Anything but a single value makes the result typeless, though it still carries the
      // operand's value if there is one.
      result->setValue(VarType::eNOTYPE, VarSubType::eNONE, taken ? taken->getValue() : Value());
    }
    if (state.wantTexts) result->text = condExprText(*c, a, b);
    return result;
  }

  const std::string elseLabel = Resources::newLabel("else");
  const std::string endLabel = Resources::newLabel("end");
  splice(*result, c);
  AsmList::Asm placeholder = context.asmCommands->asmBranchNode();
  result->node = placeholder.node;
  result->asmList.append(std::move(placeholder));
  jumpIfZero(result->asmList, c, elseLabel, context);
  std::shared_ptr<EvalResults> a = lowerChild(ifBody(), scope, context, state);
  const RecycledOnExit recycledTrue(state, a);
  std::shared_ptr<EvalResults> b = lowerChild(elseBody(), scope, context, state);
  const RecycledOnExit recycledFalse(state, b);
  // One register serves both paths: each writes its operand there, so code behind the end label
  // reads it without knowing the path taken.
  const int reg = Resources::getRegisterNumber();
  result->setValue(VarType::eVAR, reg);
  // On failure an empty result is returned, so the half-built branch and its jumps are dropped.
  if (!moveOperand(*result, a, AsmRegister(reg), context)) return freshResult();
  context.asmCommands->br(result->asmList, endLabel, false);
  context.asmCommands->asmLabel(result->asmList, elseLabel);
  if (!moveOperand(*result, b, AsmRegister(reg), context)) return freshResult();
  context.asmCommands->asmLabel(result->asmList, endLabel);
  if (state.wantTexts) result->text = condExprText(*c, a, b);
  return result;
}

// ---------------------------------------------------------------------------------------------
// switch

std::shared_ptr<EvalResults> OcelCaseEntry::evaluate(const std::shared_ptr<Resources>& scope,
                                                     FrontendLoweringContext& context,
                                                     FrontendLoweringState& state) const {
  // Errors in a label are thrown, not reported: in a list of cases evalCases catches them, reports
  // them and goes on with the next entry.
  if (!state.insideSwitch) throw CompilerException(msg(ErrorMessageT::caseOutsideSwitch));
  lineStep(*this, context, state);
  auto result = freshResult(state);
  std::shared_ptr<EvalResults> l = label() ? label()->evaluate(scope, context, state) : nullptr;
  const RecycledOnExit recycledLabel(state, l);
  // A default leaves with no value, and that is how the switch later tells it from a case. The
  // body is not lowered here; evalCaseBody does that after it has looked at the label.
  if (!hasLabel()) return result;
  if (!validLabel()) throw CompilerException(msg(ErrorMessageT::caseNotConst));
  if (!l || !isSingle(*l) || l->values.front().type != VarType::eCONST) throw CompilerException(msg(ErrorMessageT::caseNotConst));
  const Value& v = l->values.front().value;
  const double d = v.toDouble();
  const int i = v.toInt();
  // A label such as 2.5 only warns; its integer form then goes into the check for negative labels.
  if (!floatEqual(d, static_cast<double>(i))) reportWarning(context, msg(ErrorMessageT::caseRounded, d, i));
  if (i < 0) throw CompilerException(msg(ErrorMessageT::caseNotNatural, i));
  // The value is stored unrounded; evalCaseBody and the run-time compare take its integer form
  // themselves.
  result->setValue(VarType::eCONST, v);
  return result;
}

namespace {

struct SwitchEntry {
  std::shared_ptr<EvalResults> result;
  // Set for the entry whose code and effects count: every entry of a run-time switch, just the
  // selected one of a compile-time switch.
  bool live = false;
};

// Gives the entries' results back to the spares when the switch is done with them, on every way out.
class RecycledEntries {
public:
  RecycledEntries(FrontendLoweringState& state, std::vector<SwitchEntry>& entries) : state_(state), entries_(entries) {}
  ~RecycledEntries() {
    for (SwitchEntry& e : entries_) recycle(state_, e.result);
  }
  RecycledEntries(const RecycledEntries&) = delete;
  RecycledEntries& operator=(const RecycledEntries&) = delete;

private:
  FrontendLoweringState& state_;
  std::vector<SwitchEntry>& entries_;
};

// The labels met so far in one switch, so that each entry is checked for a repeat at once.
struct SeenLabels {
  std::unordered_set<int> cases;
  bool defaultSeen = false;
};

// The entry a compile-time switch selects, found from the literal labels before anything is
// lowered, so that only that entry is lowered with its effects: the last case whose label equals
// the value, else the last default. Mirrors which entries evaluate to a result at all.
const OcelCaseEntry* selectedEntry(const OcelSwitchCase& sw, const Value& value) {
  std::vector<const OcelCaseEntry*> entries;
  if (const OcelCaseEntry* single = sw.singleCase()) {
    entries.push_back(single);
  } else if (const OcelStmtList* list = sw.cases()) {
    bool anyResult = false;
    for (const OcelAstNode* stmt : list->stmts()) {
      const auto* entry = dynamic_cast<const OcelCaseEntry*>(stmt);
      if (!entry) {
        if (!anyResult) break;  // the rest of the body is not lowered
        continue;
      }
      // A default has a result without a label check; a case has one only for a number literal
      // whose integer form is not negative, since evaluate throws for a negative one.
      bool hasResult = !entry->hasLabel();
      if (entry->validLabel()) {
        const double* number = entry->label()->value.number();
        try {
          hasResult = number && Value(*number).toInt() >= 0;
        } catch (...) {
          hasResult = false;
        }
      }
      if (hasResult) {
        entries.push_back(entry);
        anyResult = true;
      }
    }
  }
  const OcelCaseEntry* match = nullptr;
  const OcelCaseEntry* fallback = nullptr;
  for (const OcelCaseEntry* entry : entries) {
    if (!entry->hasLabel()) {
      // A later default replaces an earlier one, just as a later equal case replaces match below;
      // the match wins over the default wherever the two stand.
      fallback = entry;
      continue;
    }
    // A label that is not a number literal selects nothing; its entry reports it when lowered.
    if (!entry->validLabel()) continue;
    const double* number = entry->label()->value.number();
    if (!number) continue;
    try {
      // A comparison that throws ValueException counts as no match, and the scan goes on.
      if (valuesEqual(Value(*number), value)) match = entry;
    } catch (const ValueException&) {
    }
  }
  return match ? match : fallback;
}

void evalCaseBody(const OcelCaseEntry& entry, std::vector<SwitchEntry>& results, SeenLabels& seen,
                  const std::shared_ptr<Resources>& sw, const EvalResults& value, const OcelCaseEntry* selected,
                  FrontendLoweringContext& context, FrontendLoweringState& state) {
  // This gives the label only; the body is lowered below with its own activity flag.
  std::shared_ptr<EvalResults> r = entry.evaluate(sw, context, state);
  const bool isCase = isCompileTime(*r);
  const int label = isCase ? r->values.front().value.toInt() : 0;
  // A repeat is reported, but the entry is still lowered and kept, so its body gives its messages
  // too.
  if (isCase && seen.cases.count(label)) reportError(context, msg(ErrorMessageT::redefinedCase, label), entry.line);
  if (!isCase && seen.defaultSeen) reportError(context, msg(ErrorMessageT::redefinedDefault), entry.line);

  // The selected entry is matched by address, so of two cases with the same label only the one
  // selectedEntry chose is live.
  const bool live = !isCompileTime(value) || &entry == selected;
  if (live && isCompileTime(value)) sw->caseMatched = true;
  std::shared_ptr<EvalResults> body;
  if (entry.body()) {
    // The caller has set the whole switch inactive when its value is known; the live entry lifts
    // that for its own body, and the others keep the flag as it is.
    FlagScope lifted(sw->inactiveBranch, live ? false : sw->inactiveBranch);
    body = entry.body()->evaluate(sw, context, state);
  }
  if (body) {
    // Code and nodes of an entry that is not live are dropped here; its returned flag is kept for
    // the check of a function body.
    if (live) {
      splice(*r, body);
      r->node = body->node;
    }
    r->returned = body->returned;
    recycle(state, body);
  }
  results.push_back({std::move(r), live});
  // An entry counts for the check only once it has a result, as one whose body threw has none.
  if (isCase) seen.cases.insert(label);
  else seen.defaultSeen = true;
}

std::vector<SwitchEntry> evalCases(const OcelSwitchCase& node, const std::shared_ptr<Resources>& sw,
                                   const EvalResults& value, FrontendLoweringContext& context,
                                   FrontendLoweringState& state) {
  std::vector<SwitchEntry> results;
  SeenLabels seen;
  const OcelCaseEntry* selected =
      isCompileTime(value) ? selectedEntry(node, value.values.front().value) : nullptr;
  // An exception from a lone case passes on to the caller; in the list below a CompilerException
  // is reported and the next entry tried.
  if (const OcelCaseEntry* single = node.singleCase()) {
    evalCaseBody(*single, results, seen, sw, value, selected, context, state);
    return results;
  }
  // A body that is neither a case nor a list becomes a list of one, so it meets the same error for
  // a statement before the first case.
  std::vector<const OcelAstNode*> statements;
  if (const OcelStmtList* list = node.cases()) statements = list->stmts();
  else statements.push_back(node.children()[1]);
  for (const OcelAstNode* stmt : statements) {
    if (!stmt) continue;
    if (const auto* entry = dynamic_cast<const OcelCaseEntry*>(stmt)) {
      try {
        evalCaseBody(*entry, results, seen, sw, value, selected, context, state);
      } catch (const LoweringLimitException&) {
        // The limit has to end the whole lowering; the handler below would report it and carry on.
        throw;
      } catch (const CompilerException& e) {
        reportError(context, e.what());
      }
      continue;
    }
    // A statement with no case in front ends the walk; selectedEntry mirrors this rule in its
    // scan, so the two must change together.
    if (results.empty()) {
      reportError(context, msg(ErrorMessageT::statementBeforeCase));
      break;
    }
    // A statement after the first of a case belongs to that case: live exactly when it is.
    SwitchEntry& last = results.back();
    std::shared_ptr<EvalResults> r;
    {
      FlagScope lifted(sw->inactiveBranch, last.live ? false : sw->inactiveBranch);
      r = stmt->evaluate(sw, context, state);
    }
    if (!r) continue;
    splice(*last.result, r);
    // The statement's nodes go behind those the case has so far, in the same order as its code.
    linkNode(*last.result, r->node);
    last.result->returned = last.result->returned && r->returned;
    recycle(state, r);
  }
  return results;
}

}  // namespace

std::shared_ptr<EvalResults> OcelSwitchCase::evaluate(const std::shared_ptr<Resources>& scope,
                                                      FrontendLoweringContext& context,
                                                      FrontendLoweringState& state) const {
  AsmList* const lent = takeLoan(this, state);
  lineStep(*this, context, state);
  auto result = freshResult(state);
  const BorrowedCode borrowed(lent, result->asmList);
  // Lets the case entries below evaluate; the old value comes back on exit, so a switch nested in
  // a case leaves the outer one intact.
  FlagScope inside(state.insideSwitch, true);
  std::shared_ptr<Resources> sw = scope->createSubScope("switch");
  std::shared_ptr<EvalResults> v = lowerChild(cond(), sw, context, state);
  const RecycledOnExit recycledValue(state, v);
  if (!v) {
    reportError(context, msg(ErrorMessageT::expectsVarOrConst, "switch"));
    return result;
  }
  if (state.wantTexts) result->text = "switch (" + v->text + ")";
  if (!isSingle(*v) || !isConditionType(v->values.front().type)) {
    reportError(context, msg(ErrorMessageT::expectsVarOrConst, "switch"));
    return result;
  }

  if (isCompileTime(*v)) {
    std::vector<SwitchEntry> entries;
    const RecycledEntries recycledEntries(state, entries);
    {
      // Everything starts as a trial; evalCases lifts the flag for the one selected entry. The
      // block ends before the results are joined, so the flag is back by then.
      FlagScope inactive(sw->inactiveBranch, true);
      if (!hasCases()) {
        reportWarning(context, msg(ErrorMessageT::switchWithoutCases));
        return result;
      }
      entries = evalCases(*this, sw, *v, context, state);
    }
    // Starts true only during a function check, where the loop below narrows it with each case;
    // otherwise it stays false until a chosen entry returns.
    result->returned = state.checkingFunctionBody;
    bool lastDefaultReturned = false;
    const SwitchEntry* chosen = nullptr;
    for (const SwitchEntry& e : entries) {
      // A result with a value is a case; defaults are noted apart because the last one counts, as
      // in selectedEntry.
      if (isCompileTime(*e.result)) result->returned = result->returned && e.result->returned;
      else lastDefaultReturned = e.result->returned;
      if (e.live) chosen = &e;
    }
    if (chosen) {
      splice(*result, chosen->result);
      if (chosen->result->returned) {
        result->setValue(VarType::eCONST, sw->getReturnValue());
        if (!state.checkingFunctionBody) {
          result->returned = true;
          return result;
        }
      }
      result->node = chosen->result->node;
    }
    // A function check needs a returning default as well: without one, a value that no case
    // matches would run on past the switch.
    if (state.checkingFunctionBody) result->returned = result->returned && lastDefaultReturned;
    return result;
  }

  sw->setState(Resources::eBRANCH);
  if (!hasCases()) {
    reportWarning(context, msg(ErrorMessageT::switchWithoutCases));
    return result;
  }
  std::vector<SwitchEntry> entries = evalCases(*this, sw, *v, context, state);
  const RecycledEntries recycledEntries(state, entries);
  const int n = static_cast<int>(entries.size());
  // The cases were lowered before the value's code is placed, which works because their code waits
  // in their own results.
  splice(*result, v);
  AsmList::Asm placeholder = context.asmCommands->asmBranchNode();
  std::shared_ptr<Node> branch = placeholder.node;
  result->node = branch;
  branch->branchMaySkipAllBodies = true;
  result->asmList.append(std::move(placeholder));

  // Every value takes the same number of cycles to reach its body: the compare chain is walked
  // whole and the device waits out the difference, announced by the count stored at 26. The
  // chain goes straight into the result; the bodies, made alongside it, wait in lists of their own.
  AsmList& dispatch = result->asmList;
  AsmList bodies;
  AsmList defaults;
  // Each list is sized once for all it will hold (a case adds two compare entries and four around
  // its code, a default three): joined at the end, the bodies then move once and nothing regrows.
  std::size_t caseEntries = 0, bodyEntries = 0, defaultEntries = 0;
  for (const SwitchEntry& e : entries) {
    const EvalResults& r = *e.result;
    if (!isSingle(r) || r.values.front().type == VarType::eNOTYPE) {
      defaultEntries += r.asmList.entries.size() + 3;
    } else if (isCompileTime(r)) {
      ++caseEntries;
      bodyEntries += r.asmList.entries.size() + 4;
    }
  }
  constexpr std::size_t kFrameEntries = 8;  // the count and its store, the closing jumps and labels
  defaults.entries.reserve(defaultEntries);
  const std::size_t joined = bodyEntries + defaultEntries + kFrameEntries;
  bodies.entries.reserve(joined);
  dispatch.entries.roomAtBack(2 * caseEntries + kFrameEntries + joined);
  const AsmRegister valueReg = v->values.front().reg;
  // The count covers the whole chain: n includes defaults, so three entries give the cost of four
  // addi/brz pairs less 4 cycles.
  const int cycles = (n + 1) * (Assembler::getCycles(Assembler::Command::addi) +
                                Assembler::getCycles(Assembler::Command::brz)) - 4;
  const AsmRegister total(Resources::getRegisterNumber());
  context.asmCommands->addi(dispatch, total, kZeroRegister, Immediate(cycles));
  dispatch.append(context.asmCommands->suser(total, AsmCommands::Address(26u)));
  // Starts true so each case can only take it away; the line after the joining does the same for
  // the default.
  result->returned = true;
  const std::string endLabel = Resources::newLabel("end");
  bool lastDefaultReturned = false;
  // A predefined constant, which no program can shadow or change: read once, at the first entry.
  std::optional<int> trigger;
  auto waitTrigger = [&](AsmList& into) {
    const AsmRegister reg(Resources::getRegisterNumber());
    if (!trigger) trigger = scope->readConst(constAwgWaitTrigger, eIN).value.toInt();
    context.asmCommands->addi(into, reg, kZeroRegister, Immediate(*trigger));
    into.append(context.asmCommands->wtrig(reg, reg));
  };
  // An entry's result is held by `entries` alone as a rule: its code then moves over.
  auto takeCode = [](AsmList& into, const std::shared_ptr<EvalResults>& from) {
    if (from.use_count() == 1) into.append(std::move(from->asmList));
    else into.append(from->asmList);
  };
  for (const SwitchEntry& e : entries) {
    const EvalResults& r = *e.result;
    if (!isSingle(r) || r.values.front().type == VarType::eNOTYPE) {
      // With a default, some body runs for every value.
      branch->branchMaySkipAllBodies = false;
      waitTrigger(defaults);
      // All defaults gather in one list, so they end up under a single label behind the cases.
      takeCode(defaults, e.result);
      // The zero register always tests as zero, so this branch is always taken.
      context.asmCommands->brz(defaults, kZeroRegister, endLabel, true);
      branch->branches.push_back(r.node);
      lastDefaultReturned = r.returned;
    } else if (isCompileTime(r)) {
      const AsmRegister test(Resources::getRegisterNumber());
      const std::string caseLabel = Resources::newLabel("case");
      // Equality is tested by subtraction: value 5 against case 5 leaves 0 and branches, against
      // case 3 leaves 2 and goes on to the next compare.
      context.asmCommands->addi(dispatch, test, valueReg, Immediate(-r.values.front().value.toInt()));
      context.asmCommands->brz(dispatch, test, caseLabel, false);
      context.asmCommands->asmLabel(bodies, caseLabel);
      waitTrigger(bodies);
      takeCode(bodies, e.result);
      branch->branches.push_back(r.node);
      result->returned = result->returned && r.returned;
      context.asmCommands->brz(bodies, kZeroRegister, endLabel, true);
    } else {
      reportError(context, msg(ErrorMessageT::caseNotConst));
    }
  }
  // Reached only when no compare branched; what follows leads to the default or, with none, to the
  // end.
  dispatch.append(context.asmCommands->nop());
  if (!defaults.entries.empty()) {
    const std::string defaultLabel = Resources::newLabel("default");
    context.asmCommands->brz(dispatch, kZeroRegister, defaultLabel, false);
    context.asmCommands->asmLabel(bodies, defaultLabel);
    bodies.append(std::move(defaults));
  } else {
    context.asmCommands->brz(dispatch, kZeroRegister, endLabel, false);
  }
  context.asmCommands->asmLabel(bodies, endLabel);
  // Joined last, so the whole compare chain stands in front of the bodies and no case code is
  // entered by falling out of the chain.
  result->asmList.append(std::move(bodies));
  // Without a default the flag is false, as an unmatched value runs on.
  result->returned = result->returned && lastDefaultReturned;
  return result;
}

// ---------------------------------------------------------------------------------------------
// for, while, do/while

std::shared_ptr<EvalResults> OcelForLoop::evaluate(const std::shared_ptr<Resources>& scope,
                                                   FrontendLoweringContext& context,
                                                   FrontendLoweringState& state) const {
  AsmList* const lent = takeLoan(this, state);
  lineStep(*this, context, state);
  auto result = freshResult(state);
  const BorrowedCode borrowed(lent, result->asmList);
  std::shared_ptr<Resources> f1 = scope->createSubScope("for");
  std::shared_ptr<EvalResults> initResult = lowerChild(init(), f1, context, state);
  const RecycledOnExit recycledInit(state, initResult);
  // An empty result in place of null spares the code below null checks on its entries, node and
  // text.
  if (!initResult) initResult = freshResult();
  splice(*result, initResult);
  const std::string forLabel = Resources::newLabel("for");
  // Stands behind the init code, so the jump back repeats the condition and not the init.
  context.asmCommands->asmLabel(result->asmList, forLabel);
  std::shared_ptr<EvalResults> c = lowerChild(cond(), f1, context, state);
  const RecycledOnExit recycledCondition(state, c);
  if (!c) c = freshResult();
  const bool unrolled = isCvar(*c);
  // An unrolled loop lowers the increment again after every body; this first lowering only
  // numbers its labels and registers and reports its messages, it must not step the counter.
  std::shared_ptr<EvalResults> i;
  const RecycledOnExit recycledIncrement(state, i);
  {
    FlagScope trial(f1->inactiveBranch, unrolled ? true : f1->inactiveBranch);
    i = lowerChild(incr(), f1, context, state);
  }
  if (!i) i = freshResult();
  if (state.wantTexts) result->text = "for (" + initResult->text + "; " + c->text + "; " + i->text + ")";

  if (unrolled) {
    AsmList::Entries& entries = result->asmList.entries;
    // The unroll starts again from nothing: init code and label are removed, but the owner's lent
    // entries in front, borrowed.base() of them, must stay.
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(borrowed.base()), entries.end());
    std::shared_ptr<Resources> f2 = scope->createSubScope("for");
    // Init runs again in a new scope, so the counter starts afresh from its first value; only that
    // effect is wanted, and the code is not added.
    std::shared_ptr<EvalResults> init2 = lowerChild(init(), f2, context, state);
    recycle(state, init2);
    Unroll unroll(state, borrowed.base());
    // Each pass declares afresh in a scope of its own, when the body declares at all.
    const bool bodyDeclares = mayDeclare(body());
    const bool once = lowersTrial(scope);
    for (;;) {
      // The first test uses the condition lowered in f1, later ones the condition lowered again in
      // f2. A counter that starts at 0 and runs while below 2 passes at 0 and 1 and stops at 2,
      // giving two bodies.
      if (floatEqual(lastValueOrZero(*c).toDouble(), 0.0)) break;
      std::shared_ptr<Resources> pass = bodyScope(f2, "unroll", bodyDeclares);
      if (unroll.take(*result, lowerInto(result->asmList, body(), pass, context, state), context)) break;
      // Lowered for its effect on the counter; its code is not added.
      std::shared_ptr<EvalResults> step = lowerChild(incr(), f2, context, state);
      recycle(state, step);
      if (once) break;
      if (!unroll.withinLimit(context)) return result;
      recycle(state, c);
      c = lowerChild(cond(), f2, context, state);
      if (!c) return result;
    }
    unroll.normalExit(*result);
    return result;
  }

  const std::string bodyLabel = Resources::newLabel("body");
  const std::string endLabel = Resources::newLabel("end");
  splice(*result, c);
  // Also true for a condition that is absent or a non-zero constant: there is no way out at the
  // top, so the body is entered at least once.
  const bool noJump = !jumpIfZero(result->asmList, c, endLabel, context);
  context.asmCommands->asmLabel(result->asmList, bodyLabel);
  // Set only now, after init, condition and increment are lowered, so it covers the body alone.
  f1->setState(Resources::eLOOP);
  std::shared_ptr<Node> loop = addLoopPlaceholder(*result, !cond() || noJump, context);
  std::shared_ptr<EvalResults> b =
      lowerInto(result->asmList, body(), body() ? bodyScope(f1, "for-body", mayDeclare(body())) : nullptr, context,
                state);
  const RecycledOnExit recycledBody(state, b);
  if (b) splice(*result, b);
  // Lowered before the body but placed behind it, where it runs after each pass.
  splice(*result, i);
  context.asmCommands->br(result->asmList, forLabel, false);
  context.asmCommands->asmLabel(result->asmList, endLabel);
  // The order matters: later chains hang behind earlier ones, giving init, condition, increment
  // and then body.
  loopArgNodeAppend(loop, initResult->node);
  loopArgNodeAppend(loop, c->node);
  loopArgNodeAppend(loop, i->node);
  if (b) loopBodyNodeAppend(loop, b->node);
  result->returned = b && b->returned;
  return result;
}

std::shared_ptr<EvalResults> OcelWhileLoop::evaluate(const std::shared_ptr<Resources>& scope,
                                                     FrontendLoweringContext& context,
                                                     FrontendLoweringState& state) const {
  AsmList* const lent = takeLoan(this, state);
  lineStep(*this, context, state);
  auto result = freshResult(state);
  const BorrowedCode borrowed(lent, result->asmList);
  std::shared_ptr<Resources> w = scope->createSubScope("while");
  std::shared_ptr<EvalResults> c = lowerChild(cond(), w, context, state);
  const RecycledOnExit recycledCondition(state, c);
  if (!c) {
    reportError(context, msg(ErrorMessageT::expectsVarOrConst, "while"));
    return result;
  }
  const std::string whileLabel = Resources::newLabel("while");
  // The condition is already lowered but not yet placed, so the label can still go in front of its
  // code; the jump back then tests afresh.
  context.asmCommands->asmLabel(result->asmList, whileLabel);
  splice(*result, c);
  if (state.wantTexts) result->text = "while (" + c->text + ")";

  if (isCvar(*c)) {
    Unroll unroll(state, borrowed.base());
    // Each pass declares afresh in a scope of its own, when the body declares at all.
    const bool bodyDeclares = mayDeclare(body());
    const bool once = lowersTrial(scope);
    for (;;) {
      if (lastValueOrZero(*c).toInt() == 0) break;
      std::shared_ptr<Resources> pass = bodyScope(w, "unroll", bodyDeclares);
      if (unroll.take(*result, lowerInto(result->asmList, body(), pass, context, state), context)) break;
      if (once) break;
      recycle(state, c);
      // Lowered again in w, the scope in which the body's passes lie, so it sees what the last
      // pass changed.
      c = lowerChild(cond(), w, context, state);
      if (!c) {
        reportError(context, msg(ErrorMessageT::expectsVarOrConst, "while"), cond()->line);
        return result;
      }
      if (!unroll.withinLimit(context)) return result;
    }
    unroll.normalExit(*result);
    return result;
  }

  const std::string loopLabel = Resources::newLabel("loop");
  const std::string endLabel = Resources::newLabel("end");
  // For a constant, zero gives a plain jump over the loop and anything else gives none, and then
  // the body runs at least once.
  const bool noJump = !jumpIfZero(result->asmList, c, endLabel, context);
  std::shared_ptr<Node> loop = addLoopPlaceholder(*result, noJump, context);
  context.asmCommands->asmLabel(result->asmList, loopLabel);
  w->setState(Resources::eLOOP);
  std::shared_ptr<EvalResults> b =
      lowerInto(result->asmList, body(), body() ? bodyScope(w, "while-body", mayDeclare(body())) : nullptr, context,
                state);
  const RecycledOnExit recycledBody(state, b);
  if (b) splice(*result, b);
  // Goes back to the label before the condition, not to the one at the body.
  context.asmCommands->br(result->asmList, whileLabel, false);
  context.asmCommands->asmLabel(result->asmList, endLabel);
  loopArgNodeAppend(loop, c->node);
  if (b) loopBodyNodeAppend(loop, b->node);
  result->returned = b && b->returned;
  return result;
}

std::shared_ptr<EvalResults> OcelDoWhile::evaluate(const std::shared_ptr<Resources>& scope,
                                                   FrontendLoweringContext& context,
                                                   FrontendLoweringState& state) const {
  AsmList* const lent = takeLoan(this, state);
  lineStep(*this, context, state);
  auto result = freshResult(state);
  const BorrowedCode borrowed(lent, result->asmList);
  const std::string doLabel = Resources::newLabel("do");
  const std::string whileLabel = Resources::newLabel("while");
  const std::string endLabel = Resources::newLabel("end");
  context.asmCommands->asmLabel(result->asmList, doLabel);
  std::shared_ptr<Resources> d = scope->createSubScope("dowhile");

  // The condition's kind decides the loop's before the body runs; the trial changes nothing.
  std::shared_ptr<EvalResults> t;
  const RecycledOnExit recycledTrial(state, t);
  {
    FlagScope trial(d->inactiveBranch, true);
    t = lowerChild(cond(), d, context, state);
    if (!t) {
      reportError(context, msg(ErrorMessageT::expectsVarOrConst, "do/while"));
      return result;
    }
    // Set before the body is lowered, which is why the kind must be known this early: a run-time
    // loop marks its scope, an unrolled one is left unmarked.
    if (!isCvar(*t)) d->setState(Resources::eLOOP);
  }
  // This body is lowered once for both kinds of loop: it is the whole body of a run-time loop, or
  // the first pass of an unrolled one.
  std::shared_ptr<EvalResults> first =
      lowerInto(result->asmList, body(), body() ? bodyScope(d, "dowhile-body", mayDeclare(body())) : nullptr, context,
                state);
  const RecycledOnExit recycledFirst(state, first);
  if (first) splice(*result, first);
  // Lowered with effects and after the body, so that the first test of an unrolled loop sees the
  // values the body left.
  std::shared_ptr<EvalResults> c = lowerChild(cond(), d, context, state);
  const RecycledOnExit recycledCondition(state, c);
  context.asmCommands->asmLabel(result->asmList, whileLabel);

  if (isCvar(*t)) {
    Unroll unroll(state, borrowed.base());
    // Each pass declares afresh in a scope of its own, when the body declares at all.
    const bool bodyDeclares = mayDeclare(body());
    // The first body was spliced above, so take only links its nodes, checks the length and looks
    // for a return.
    bool done = unroll.take(*result, first, context, true);
    if (!done) {
      if (!c) {
        reportError(context, msg(ErrorMessageT::expectsVarOrConst, "do/while"));
        return result;
      }
      // The body has run once by now, so a zero condition ends the loop after that single pass,
      // and a trial never goes further.
      done = floatEqual(lastValueOrZero(*c).toDouble(), 0.0) || lowersTrial(scope);
    }
    while (!done) {
      std::shared_ptr<Resources> pass = bodyScope(d, "unroll", bodyDeclares);
      if (unroll.take(*result, lowerInto(result->asmList, body(), pass, context, state), context)) break;
      recycle(state, c);
      c = lowerChild(cond(), d, context, state);
      if (!c) {
        reportError(context, msg(ErrorMessageT::expectsVarOrConst, "do/while"));
        return result;
      }
      if (!unroll.withinLimit(context)) return result;
      done = floatEqual(lastValueOrZero(*c).toDouble(), 0.0);
    }
    if (c && state.wantTexts) result->text = "while (" + c->text + ")";
    unroll.normalExit(*result);
    return result;
  }

  // The code comes from the trial t, not from c, and stands behind the body, so the loop tests at
  // its foot.
  splice(*result, t);
  // The test comes last, so the body runs at least once whatever the condition is.
  std::shared_ptr<Node> loop = addLoopPlaceholder(*result, true, context);
  if (isSingle(*t) && t->values.front().type == VarType::eVAR) {
    context.asmCommands->brnz(result->asmList, t->values.front().reg, doLabel, false);
  } else if (isCompileTime(*t)) {
    // A non-zero constant jumps back without a test; zero emits no jump, so the body runs once.
    if (t->values.front().value.toInt() != 0) context.asmCommands->br(result->asmList, doLabel, false);
  } else if (!t->values.empty()) {
    reportError(context, msg(ErrorMessageT::invalidBranchArg));
  }
  context.asmCommands->asmLabel(result->asmList, endLabel);
  loopArgNodeAppend(loop, t->node);
  if (first) loopBodyNodeAppend(loop, first->node);
  result->returned = first && first->returned;
  if (state.wantTexts) result->text = "while (" + t->text + ")";
  return result;
}

// ---------------------------------------------------------------------------------------------
// repeat

std::shared_ptr<EvalResults> OcelRepeat::evaluate(const std::shared_ptr<Resources>& scope,
                                                  FrontendLoweringContext& context,
                                                  FrontendLoweringState& state) const {
  AsmList* const lent = takeLoan(this, state);
  lineStep(*this, context, state);
  auto result = freshResult(state);
  const BorrowedCode borrowed(lent, result->asmList);
  std::shared_ptr<Resources> r = scope->createSubScope("repeat");
  std::shared_ptr<EvalResults> n = lowerChild(cond(), r, context, state);
  const RecycledOnExit recycledCount(state, n);
  if (!n || !isSingle(*n) || !isConditionType(n->values.front().type)) {
    reportError(context, msg(ErrorMessageT::expectsVarOrConst, "repeat"));
    return result;
  }
  const EvalResultValue& count = n->values.front();
  // Only a constant can be refused here; a negative run-time count is caught by the brgz test in
  // runTimeLoop.
  if (isConstLike(count.type) && count.value.toInt() < 0) {
    reportError(context, msg(ErrorMessageT::negativeRepeat));
    return result;
  }
  splice(*result, n);
  if (state.wantTexts) result->text = "repeat(" + n->text + ")";
  const AsmRegister counter(Resources::getRegisterNumber());

  auto unrollTimes = [&](int m) {
    if (lowersTrial(scope)) m = std::min(m, 1);
    Unroll unroll(state, borrowed.base());
    // Each pass declares afresh in a scope of its own, when the body declares at all.
    const bool bodyDeclares = mayDeclare(body());
    // A count of 0 skips the loop, and normalExit then leaves an empty chain and a false returned
    // flag.
    for (; m > 0; --m) {
      std::shared_ptr<Resources> pass = bodyScope(r, "unroll", bodyDeclares);
      if (unroll.take(*result, lowerInto(result->asmList, body(), pass, context, state), context)) break;
    }
    unroll.normalExit(*result);
    return result;
  };
  auto runTimeLoop = [&](bool zeroTest) {
    const std::string loopLabel = Resources::newLabel("loop");
    std::string endLabel;
    // Needed for a run-time count only; the constants that come here are at least 2.
    if (zeroTest) {
      endLabel = Resources::newLabel("end");
      // A count of zero or below runs the body no times; there is no branch on "not above zero".
      context.asmCommands->brgz(result->asmList, counter, loopLabel, false);
      context.asmCommands->brz(result->asmList, kZeroRegister, endLabel, false);
    }
    context.asmCommands->asmLabel(result->asmList, loopLabel);
    std::shared_ptr<Node> loop = addLoopPlaceholder(*result, !zeroTest, context);
    r->setState(Resources::eLOOP);
    // The scope r serves the body directly; it is lowered once, so passes need no scopes of their
    // own.
    std::shared_ptr<EvalResults> b = lowerInto(result->asmList, body(), r, context, state);
    const RecycledOnExit recycledBody(state, b);
    if (b) {
      splice(*result, b);
      result->setValue(b->getValue());
    }
    // Counts down and tests at the foot: 3 becomes 2, 1 and 0, and the branch is taken twice, for
    // three passes.
    context.asmCommands->addi(result->asmList, counter, counter, Immediate(-1));
    context.asmCommands->brgz(result->asmList, counter, loopLabel, false);
    if (zeroTest) context.asmCommands->asmLabel(result->asmList, endLabel);
    loopArgNodeAppend(loop, n->node);
    if (b) loopBodyNodeAppend(loop, b->node);
    result->returned = b && b->returned;
    return result;
  };

  if (count.type == VarType::eVAR) {
    // The count is copied so that counting down leaves the program's variable as it was.
    context.asmCommands->addi(result->asmList, counter, count.reg, Immediate(0));
    return runTimeLoop(true);
  }
  const int m = count.value.toInt();
  if (m < 2) return unrollTimes(m);
  // Too many passes to unroll, so the counted loop is chosen without a trial, and unrollTimes
  // needs no limit check for the counts that reach it from below.
  if (m > context.maxUnroll) {
    context.asmCommands->addi(result->asmList, counter, kZeroRegister, Immediate(m));
    return runTimeLoop(false);
  }
  // A body that emits nothing only changes compile-time values: unroll it. One that emits
  // instructions becomes a counted loop, so the trial must leave no effect behind.
  const int line = context.messages->lineNr();
  std::shared_ptr<EvalResults> trial;
  {
    FlagScope inactive(r->inactiveBranch, true);
    trial = lowerChild(body(), bodyScope(r, "maybe_unroll", mayDeclare(body())), context, state);
  }
  // The trial may have moved the line along; messages and code that follow belong to the repeat
  // again.
  setCurrentLine(context, line);
  const bool emitsNothing = !trial || trial->asmList.entries.empty();
  recycle(state, trial);
  if (emitsNothing) return unrollTimes(m);
  context.asmCommands->addi(result->asmList, counter, kZeroRegister, Immediate(m));
  return runTimeLoop(false);
}

}  // namespace kavr
