// What every evaluate of the lowering receives: the services of the run (context, fixed for the
// whole walk) and its mutable state, and the prologue every evaluate starts with. The helpers the
// evaluate bodies share are in LoweringSupport.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "builtins/SpareResults.hpp"
#include "common/CompilerException.hpp"
#include "ir/EvalResults.hpp"

namespace kavr {

class AsmCommands;
class AsmList;
class CompilerMessageCollection;
class CustomFunctions;
class Node;
class OcelAstNode;
class Resources;
class WaveformGenerator;
class WavetableFront;

struct FrontendLoweringContext {
  FrontendLoweringContext(CompilerMessageCollection& messages, std::shared_ptr<AsmCommands> asmCommands,
                          std::shared_ptr<CustomFunctions> customFunctions,
                          std::shared_ptr<WaveformGenerator> waveformGenerator,
                          std::shared_ptr<WavetableFront> wavetable, std::int32_t maxUnroll,
                          std::uint64_t maxInstructions = 0);

  // Members are released in reverse order: wavetable first, asmCommands last.
  CompilerMessageCollection* messages;
  std::shared_ptr<AsmCommands> asmCommands;
  std::shared_ptr<CustomFunctions> customFunctions;
  std::shared_ptr<WaveformGenerator> waveformGenerator;
  std::shared_ptr<WavetableFront> wavetable;
  std::int32_t maxUnroll;
  // The device's instruction memory in words; 0 leaves the length of the lowered lists unchecked.
  std::uint64_t maxInstructions;
  // While one operator is applied: the operand results that the operator driver holds alone and
  // drops right after, whose code the operator may move instead of copying (see takeCode).
  const EvalResults* handedOver[2] = {nullptr, nullptr};
};

// Hands two operand results over to the operator applied within its lifetime; the earlier
// hand-over comes back on every way out.
class HandOver {
public:
  HandOver(FrontendLoweringContext& context, const EvalResults* lhs, const EvalResults* rhs)
      : context_(context), saved_{context.handedOver[0], context.handedOver[1]} {
    context_.handedOver[0] = lhs;
    context_.handedOver[1] = rhs;
  }
  ~HandOver() {
    context_.handedOver[0] = saved_[0];
    context_.handedOver[1] = saved_[1];
  }
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

private:
  FrontendLoweringContext& context_;
  const EvalResults* saved_[2];
};

struct FrontendLoweringState {
  FrontendLoweringState();
  ~FrontendLoweringState();
  FrontendLoweringState(const FrontendLoweringState&) = delete;
  FrontendLoweringState& operator=(const FrontendLoweringState&) = delete;

  std::shared_ptr<Node> mainNode;
  bool checkingFunctionBody = false;
  std::vector<std::string> returnLabels;
  bool insideFunctionCall = false;
  bool insideSwitch = false;
  // Whether the texts of the results (the source spelling of an expression) are read: only
  // messages about the operand of ++ or --, a call's arguments (a generated waveform keeps
  // them) and the texts that contain those read them. Without, results leave `text` empty.
  bool wantTexts = true;
  // Set for the statement list about to be lowered when only its last value is read (the root,
  // when the caller reads none of its values, and the lists among such a list's statements); the
  // list takes it down before it lowers its statements, so no other list sees it.
  bool listValuesUnread = false;
  // Set for the statement list about to be lowered when its owner handed the tree over and the
  // list is lowered once (the root, the lists among its statements, the body of a function it
  // defines): a long list's statements go once lowered, so a long program does not hold its
  // whole tree beside the code made from it. Taken down as listValuesUnread is.
  const OcelAstNode* releasedList = nullptr;
  // Set for the statement list, the call or the control-flow statement about to be lowered when
  // its owner splices their code right after its own and reads none of it apart: a list appends
  // its statements' code to `lentCode` directly, and so do an inlined call and a statement, so a
  // loop pass, an inlined body or a statement is not moved once more into its owner. Taken down
  // as listValuesUnread is.
  const OcelAstNode* lentTo = nullptr;
  AsmList* lentCode = nullptr;

  // Guards of the walk itself. The user functions whose bodies are being inlined, innermost
  // last (identified by their registry records): a call of one of them again is recursion.
  std::vector<const void*> activeCalls;
  // Lowest stack address the walk may reach before it refuses to go deeper; 0 = unchecked.
  std::uintptr_t stackFloor = 0;
  // Line steps taken inside inlined calls, against the bound on the total work of inlining.
  std::uint64_t inlinedSteps = 0;
  // Compile-time loops being unrolled, and the line steps taken while any is: nested loops
  // multiply their counts, and a body that emits nothing never meets the program-size bound.
  std::uint32_t unrolling = 0;
  std::uint64_t unrolledSteps = 0;

  // Results of the names and literals that operators are lowering as operands, innermost last,
  // each fresh when taken (see LeafResult). Kept here rather than in the walk's frames, which
  // would then take more stack per nesting level; reused, so a leaf costs no allocation, and the
  // first few are listed in place.
  boost::container::small_vector<std::unique_ptr<EvalResults>, 8> leafResults;
  std::size_t leafResultsInUse = 0;

  // Operator, statement and call results that the walk held alone and has done with, cleared:
  // the next fresh result of an operator or a built-in is one of them instead of a heap block
  // made and freed per operator or call.
  SpareResults spareResults;

  // The argument values a built-in call hands over, lent to one call at a time (see callBuiltin).
  std::vector<EvalResultValue> argumentValues;
  bool argumentValuesLent = false;
};

// A fresh result: a spare one when the state has one, else a new one.
// Inline: every operator, statement and call takes one and gives one or two back, most of them
// null (an absent operand, a call without arguments).
inline std::shared_ptr<EvalResults> freshResult(FrontendLoweringState& state) { return state.spareResults.take(); }
// Gives `r` back to the state's spares when nothing else holds it; leaves `r` null either way.
inline void recycle(FrontendLoweringState& state, std::shared_ptr<EvalResults>& r) {
  if (r) state.spareResults.give(r);
}

// Gives a result back to the state's spares (see recycle) when the scope that lowered it ends,
// on every way out; a result handed on by then is held elsewhere or null, and stays.
class RecycledOnExit {
public:
  RecycledOnExit(FrontendLoweringState& state, std::shared_ptr<EvalResults>& r) : state_(state), r_(r) {}
  ~RecycledOnExit() { recycle(state_, r_); }
  RecycledOnExit(const RecycledOnExit&) = delete;
  RecycledOnExit& operator=(const RecycledOnExit&) = delete;

private:
  FrontendLoweringState& state_;
  std::shared_ptr<EvalResults>& r_;
};

// The list lent to `node` (see FrontendLoweringState::lentTo), null when none is; taken down at
// once, so that nothing the node lowers sees the loan.
inline AsmList* takeLoan(const OcelAstNode* node, FrontendLoweringState& state) {
  return std::exchange(state.lentTo, nullptr) == node ? state.lentCode : nullptr;
}

// A list lent to a statement (see FrontendLoweringState::lentTo) for its code, held by the
// statement's result while it lowers and given back on every way out; after a refusal with only
// the code it had, as the owner's list stays when a body it lowers apart fails.
class BorrowedCode {
public:
  BorrowedCode(AsmList* lent, AsmList& list) : lent_(lent), list_(list) {
    if (!lent_) return;
    list_.entries.swap(lent_->entries);
    base_ = list_.entries.size();
    exceptions_ = std::uncaught_exceptions();
  }
  ~BorrowedCode() {
    if (!lent_) return;
    if (std::uncaught_exceptions() > exceptions_)
      list_.entries.erase(list_.entries.begin() + static_cast<std::ptrdiff_t>(base_), list_.entries.end());
    list_.entries.swap(lent_->entries);
  }
  BorrowedCode(const BorrowedCode&) = delete;
  BorrowedCode& operator=(const BorrowedCode&) = delete;

  // Entries of the list that came before the statement's own: the owner's code.
  std::size_t base() const { return base_; }

private:
  AsmList* lent_;
  AsmList& list_;
  std::size_t base_ = 0;
  int exceptions_ = 0;
};

// A fresh result out of the state's leaf results for one operand, given back on every way out.
class LeafResult {
public:
  explicit LeafResult(FrontendLoweringState& state);
  ~LeafResult();
  LeafResult(const LeafResult&) = delete;
  LeafResult& operator=(const LeafResult&) = delete;
  EvalResults& result() const { return *result_; }

private:
  FrontendLoweringState& state_;
  EvalResults* result_;
};

// Ends the lowering at once when a program asks for more work or memory than any program that
// fits the device could need; the handlers of the walk that turn a CompilerException into a
// message and go on let this one pass.
class LoweringLimitException : public CompilerException {
public:
  using CompilerException::CompilerException;
};

// Lowered code this many times the device's instruction memory is taken to be beyond what the
// optimiser can shrink to fit: the list's length is checked where lists grow without the source
// growing (unrolled loops, inlined calls) and where statements are gathered.
inline constexpr std::uint64_t kListFactor = 4;
// Line steps inside inlined calls that one compilation may take; each call lowers a fresh copy
// of its function's body, so calls that call others several times grow exponentially.
inline constexpr std::uint64_t kMaxInlinedSteps = 2'000'000;
// Line steps that the unrolled iterations of compile-time loops may take in one compilation:
// the largest loop a single unroll allows (131072 iterations) with a body of 30 steps fits.
inline constexpr std::uint64_t kMaxUnrolledSteps = 4'000'000;
// Waveforms one compilation may hold: every wave declaration and waveform function lowered makes
// one, also in each unrolled pass, and a record costs hundreds of bytes even when empty. The
// largest unroll may make eight per pass.
inline constexpr std::size_t kMaxWaveforms = std::size_t{1} << 20;

// Throws LoweringLimitException (the program-size message) when `entries` lowered list entries
// exceed what the device could hold after any optimisation.
void checkListLength(std::size_t entries, const FrontendLoweringContext& context);

// Sets a flag (of the state, or a scope's inactive mark) for a stretch of the walk and restores
// its earlier value on every way out, so nested stretches unwind in order.
class FlagScope {
public:
  FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~FlagScope() { flag_ = saved_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

private:
  bool& flag_;
  bool saved_;
};

// The prologue of every evaluate: the node's line becomes the current line of the message
// collection, the instruction factory and the waveform table. It also refuses (CompilerException)
// to go deeper when the walk's stack is close to exhausted, so any nesting the user writes ends
// in an error rather than a crash.
void lineStep(const OcelAstNode& node, FrontendLoweringContext& context, FrontendLoweringState& state);

// The same depth guard without touching the current lines; for walks that recurse without a line
// step of their own.
void checkLoweringDepth(const FrontendLoweringState& state);

}  // namespace kavr
