// The lowering entry and the helpers every evaluate shares: the line step with its stack guard,
// splicing of instruction lists, linking of node chains and message reporting.
#include "lowering/FrontEndLoweringFacade.hpp"

#include <pthread.h>

#include <typeinfo>

#include <boost/container/small_vector.hpp>

#include "asm/AsmCommands.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/CompilerException.hpp"
#include "common/CompilerMessageCollection.hpp"
#include "frontend/OcelAstNodes.hpp"
#include "ir/EvalResults.hpp"
#include "ir/Node.hpp"
#include "lowering/FrontendLoweringContext.hpp"
#include "lowering/LoweringSupport.hpp"
#include "values/Resources.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

namespace {

// Stack kept free below the walk's deepest frame for the services it calls (formatting a
// message, generating a waveform) and for unwinding.
constexpr std::uintptr_t kStackReserve = std::uintptr_t{1} << 20;
// Used when the thread's stack cannot be asked for: the walk may use this much below its entry.
constexpr std::uintptr_t kFallbackBudget = std::uintptr_t{2} << 20;

std::uintptr_t currentStackAddress() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

// Lowest address the walk may reach on this thread's stack (stacks grow downwards here).
struct StackBounds {
  std::uintptr_t bottom = 0;
  std::size_t size = 0;
};

// A thread's stack never moves, so its bounds are read once per thread: on the main thread
// reading them means parsing /proc/self/maps, a large share of a short compile.
const StackBounds& stackBoundsOfThisThread() {
  thread_local const StackBounds bounds = [] {
    StackBounds b;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* low = nullptr;
      std::size_t size = 0;
      if (pthread_attr_getstack(&attr, &low, &size) == 0 && low != nullptr && size != 0) {
        b.bottom = reinterpret_cast<std::uintptr_t>(low);
        b.size = size;
      }
      pthread_attr_destroy(&attr);
    }
    return b;
  }();
  return bounds;
}

std::uintptr_t stackFloorOfThisThread() {
  const std::uintptr_t here = currentStackAddress();
  const StackBounds& bounds = stackBoundsOfThisThread();
  if (bounds.size != 0) {
    const std::uintptr_t reserve = std::min<std::uintptr_t>(kStackReserve, bounds.size / 4);
    if (here > bounds.bottom + reserve) return bounds.bottom + reserve;
    return here;  // already nearly exhausted: refuse every nesting level
  }
  return here > kFallbackBudget ? here - kFallbackBudget : 0;
}

const char* const kTooDeep = "the program is nested too deeply to be compiled";
const char* const kTooMuchInlining =
    "too much work inlining user functions: their calls, each of which lowers a copy of the function's body, "
    "call other functions too many times";
const char* const kTooMuchUnrolling =
    "too much work unrolling loops at compile time: the iterations of cvar loops together lower more than "
    "4000000 statements and expressions";
const char* const kTooManyWaveforms =
    "too many waveforms at compile time: the program creates more than 1048576 waveforms";

}  // namespace

FrontendLoweringContext::FrontendLoweringContext(CompilerMessageCollection& messages,
                                                 std::shared_ptr<AsmCommands> asmCommands,
                                                 std::shared_ptr<CustomFunctions> customFunctions,
                                                 std::shared_ptr<WaveformGenerator> waveformGenerator,
                                                 std::shared_ptr<WavetableFront> wavetable, std::int32_t maxUnroll,
                                                 std::uint64_t maxInstructions)
    : messages(&messages),
      asmCommands(std::move(asmCommands)),
      customFunctions(std::move(customFunctions)),
      waveformGenerator(std::move(waveformGenerator)),
      wavetable(std::move(wavetable)),
      maxUnroll(maxUnroll),
      maxInstructions(maxInstructions) {}

FrontendLoweringState::FrontendLoweringState() = default;
FrontendLoweringState::~FrontendLoweringState() = default;

LeafResult::LeafResult(FrontendLoweringState& state) : state_(state) {
  if (state.leafResultsInUse == state.leafResults.size()) state.leafResults.push_back(std::make_unique<EvalResults>());
  result_ = state.leafResults[state.leafResultsInUse++].get();
}

// Left fresh for the next operand: the operator may have taken over what the result held.
LeafResult::~LeafResult() {
  result_->clear();
  --state_.leafResultsInUse;
}


namespace {

std::pair<std::shared_ptr<Node>, std::shared_ptr<EvalResults>> lowerTree(
    std::shared_ptr<Resources> globalScope, const OcelAstNode& root, bool releaseStatements,
    CompilerMessageCollection& messages, std::shared_ptr<AsmCommands> asmCommands,
    std::shared_ptr<CustomFunctions> customFunctions, std::shared_ptr<WaveformGenerator> waveformGenerator,
    std::shared_ptr<WavetableFront> wavetable, std::int32_t maxUnroll, std::uint64_t maxInstructions,
    bool rootValuesRead) {
  FrontendLoweringContext context(messages, std::move(asmCommands), std::move(customFunctions),
                                  std::move(waveformGenerator), std::move(wavetable), maxUnroll, maxInstructions);
  FrontendLoweringState state;
  // The built-ins take their results from the walk's spares while it runs, and only then.
  struct LentSpares {
    CustomFunctions* functions;
    ~LentSpares() {
      if (functions) functions->spareResults = nullptr;
    }
  } lent{context.customFunctions.get()};
  if (lent.functions) lent.functions->spareResults = &state.spareResults;
  state.stackFloor = stackFloorOfThisThread();
  state.wantTexts = false;  // the root's text is read by nobody
  const bool rootIsList = typeid(root) == typeid(OcelStmtList);
  state.listValuesUnread = !rootValuesRead && rootIsList;
  if (releaseStatements && rootIsList) state.releasedList = &root;
  std::shared_ptr<EvalResults> result = root.evaluate(std::move(globalScope), context, state);
  return {state.mainNode, result};
}

}  // namespace

std::pair<std::shared_ptr<Node>, std::shared_ptr<EvalResults>> FrontEndLoweringFacade::lower(
    std::shared_ptr<Resources> globalScope, const OcelAstNode& root, CompilerMessageCollection& messages,
    std::shared_ptr<AsmCommands> asmCommands, std::shared_ptr<CustomFunctions> customFunctions,
    std::shared_ptr<WaveformGenerator> waveformGenerator, std::shared_ptr<WavetableFront> wavetable,
    std::int32_t maxUnroll, std::uint64_t maxInstructions, bool rootValuesRead) {
  return lowerTree(std::move(globalScope), root, false, messages, std::move(asmCommands), std::move(customFunctions),
                   std::move(waveformGenerator), std::move(wavetable), maxUnroll, maxInstructions, rootValuesRead);
}

std::pair<std::shared_ptr<Node>, std::shared_ptr<EvalResults>> FrontEndLoweringFacade::lower(
    std::shared_ptr<Resources> globalScope, std::unique_ptr<OcelAstNode> root, CompilerMessageCollection& messages,
    std::shared_ptr<AsmCommands> asmCommands, std::shared_ptr<CustomFunctions> customFunctions,
    std::shared_ptr<WaveformGenerator> waveformGenerator, std::shared_ptr<WavetableFront> wavetable,
    std::int32_t maxUnroll, std::uint64_t maxInstructions, bool rootValuesRead) {
  return lowerTree(std::move(globalScope), *root, true, messages, std::move(asmCommands), std::move(customFunctions),
                   std::move(waveformGenerator), std::move(wavetable), maxUnroll, maxInstructions, rootValuesRead);
}

namespace {

// The refusals are kept out of line, so the checks that every node's line step makes inline.
[[noreturn]] void refuse(const char* text) { throw CompilerException(text); }
[[noreturn]] void refuseLimit(const char* text) { throw LoweringLimitException(text); }

inline void checkDepth(const FrontendLoweringState& state) {
  if (state.stackFloor != 0 && currentStackAddress() < state.stackFloor) refuse(kTooDeep);
}

inline void setLines(FrontendLoweringContext& context, int line) {
  if (context.messages) context.messages->setLineNr(line);
  if (context.asmCommands) context.asmCommands->currentLine = line;
  if (context.wavetable) context.wavetable->setLineNr(line);
}

}  // namespace

void checkLoweringDepth(const FrontendLoweringState& state) { checkDepth(state); }

void checkListLength(std::size_t entries, const FrontendLoweringContext& context) {
  if (context.maxInstructions == 0 || entries <= kListFactor * context.maxInstructions) return;
  throw LoweringLimitException(msg(ErrorMessageT::programTooLarge, entries, context.maxInstructions));
}

void lineStep(const OcelAstNode& node, FrontendLoweringContext& context, FrontendLoweringState& state) {
  checkDepth(state);
  if (state.insideFunctionCall && ++state.inlinedSteps > kMaxInlinedSteps) refuseLimit(kTooMuchInlining);
  if (state.unrolling != 0 && ++state.unrolledSteps > kMaxUnrolledSteps) refuseLimit(kTooMuchUnrolling);
  if (context.wavetable && context.wavetable->size() > kMaxWaveforms) refuseLimit(kTooManyWaveforms);
  setLines(context, node.line);
}

void setCurrentLine(FrontendLoweringContext& context, int line) { setLines(context, line); }

namespace {
bool declaresName(const OcelVariable& name) {
  return (name.assignedType != VarType::eNOTYPE ? name.assignedType : name.varType) != VarType::eNOTYPE;
}

// An assignment declares when it or an assignment on its left carries a type; one whose final
// target is not a plain name is taken to declare.
bool assignmentDeclares(const OcelAssign& assign) {
  const OcelAstNode* target = &assign;
  while (target && typeid(*target) == typeid(OcelAssign)) {
    const auto& inner = static_cast<const OcelAssign&>(*target);
    if (inner.varType != VarType::eNOTYPE) return true;
    target = inner.lhs();
  }
  return !target || typeid(*target) != typeid(OcelVariable) || declaresName(static_cast<const OcelVariable&>(*target));
}

// Statements a body is searched through for a declaration; a longer body is taken to declare,
// as its scope then costs little beside its statements and the search would cost more.
constexpr std::size_t kSearchedStatements = 8;
}  // namespace

bool mayDeclare(const OcelAstNode* body) {
  // Nested blocks are walked with a list of their own: a program nests them as deep as it likes.
  boost::container::small_vector<const OcelAstNode*, kSearchedStatements> pending{body};
  for (std::size_t searched = 0; !pending.empty(); ++searched) {
    if (searched == kSearchedStatements) return true;
    const OcelAstNode* node = pending.back();
    pending.pop_back();
    if (!node) continue;
    // The common statements by their exact class first: a failed dynamic_cast costs as much as
    // the scope this search may save.
    const std::type_info& type = typeid(*node);
    if (type == typeid(OcelAssign)) {
      if (assignmentDeclares(static_cast<const OcelAssign&>(*node))) return true;
    } else if (type == typeid(OcelVariable)) {
      if (declaresName(static_cast<const OcelVariable&>(*node))) return true;
    } else if (type == typeid(OcelStmtList)) {
      for (const OcelAstNode* statement : node->children()) pending.push_back(statement);
    } else if (type != typeid(OcelFunctionCall) && !dynamic_cast<const OcelOperator*>(node) &&
               !dynamic_cast<const OcelCommand*>(node) && !dynamic_cast<const OcelValue*>(node)) {
      return true;
    } else if (static_cast<const OcelOperation&>(*node).varType != VarType::eNOTYPE) {
      return true;  // written with a type, as a declaration is
    }
  }
  return false;
}

std::shared_ptr<Resources> bodyScope(const std::shared_ptr<Resources>& scope, std::string_view name, bool declares) {
  return declares ? scope->createSubScope(name) : scope;
}

// Compared by address, as the walk's other exact class tests are.
bool takesLoans(const OcelAstNode& node) {
  const std::type_info* const type = &typeid(node);
  return type == &typeid(OcelStmtList) || type == &typeid(OcelFunctionCall) || type == &typeid(OcelIfElse) ||
         type == &typeid(OcelIfCondition) || type == &typeid(OcelForLoop) || type == &typeid(OcelRepeat) ||
         type == &typeid(OcelWhileLoop) || type == &typeid(OcelDoWhile) || type == &typeid(OcelSwitchCase);
}

std::shared_ptr<EvalResults> lowerChild(const OcelAstNode* child, const std::shared_ptr<Resources>& scope,
                                        FrontendLoweringContext& context, FrontendLoweringState& state) {
  return child ? child->evaluate(scope, context, state) : nullptr;
}

std::shared_ptr<EvalResults> lowerInto(AsmList& into, const OcelAstNode* child,
                                       const std::shared_ptr<Resources>& scope, FrontendLoweringContext& context,
                                       FrontendLoweringState& state) {
  if (!child) return nullptr;
  if (!takesLoans(*child)) return child->evaluate(scope, context, state);
  // The list takes the loan down first thing; a refusal before that must not leave it to another.
  struct Loan {
    FrontendLoweringState& state;
    ~Loan() { state.lentTo = nullptr; }
  } loan{state};
  state.lentTo = child;
  state.lentCode = &into;
  return child->evaluate(scope, context, state);
}

void splice(EvalResults& into, const EvalResults& from) {
  into.asmList.append(from.asmList);
}

void splice(EvalResults& into, const std::shared_ptr<EvalResults>& from) { splice(into.asmList, from); }

void splice(AsmList& into, const std::shared_ptr<EvalResults>& from) {
  if (from.use_count() != 1) {
    into.append(from->asmList);
    return;
  }
  into.append(std::move(from->asmList));
}

bool handedOver(const EvalResults& operand, const FrontendLoweringContext& context) {
  return &operand == context.handedOver[0] || &operand == context.handedOver[1];
}

void takeCode(EvalResults& into, const EvalResults& operand, const FrontendLoweringContext& context) {
  if (operand.asmList.entries.empty()) return;  // a number or a name: nothing to join
  if (!handedOver(operand, context)) {
    splice(into, operand);
    return;
  }
  // Created non-const by the walk, and held by the driver alone.
  into.asmList.append(std::move(const_cast<EvalResults&>(operand).asmList));
}

Node* linkNode(std::shared_ptr<Node>& head, const std::shared_ptr<Node>& chain, Node* tail) {
  if (!chain) return tail;
  if (!head) {
    head = chain;
  } else {
    if (!tail) tail = head.get();
    while (tail->next) tail = tail->next.get();
    tail->next = chain;
  }
  tail = chain.get();
  while (tail->next) tail = tail->next.get();
  return tail;
}

void reportError(FrontendLoweringContext& context, const std::string& text, int line) {
  context.messages->errorMessage(text, line);
}

void reportWarning(FrontendLoweringContext& context, const std::string& text, int line) {
  context.messages->warningMessage(text, line);
}

}  // namespace kavr
