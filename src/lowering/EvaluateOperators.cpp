// Lowering of the operators: unary minus, plus, complement and not, the arithmetic operators,
// shifts, comparisons, increment and decrement, the bitwise and logical operators. Operands
// known at compile time fold here; var operands get short sequences in fresh virtual registers.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asm/AsmCommands.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/ErrorMessages.hpp"
#include "frontend/OcelAstNodes.hpp"
#include "ir/EvalResults.hpp"
#include "ir/Value.hpp"
#include "ir/VarTypes.hpp"
#include "lowering/FrontendLoweringContext.hpp"
#include "lowering/LoweringSupport.hpp"
#include "support/FloatCompare.hpp"
#include "values/Resources.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

namespace {

using ResultPtr = std::shared_ptr<EvalResults>;
using Ctx = FrontendLoweringContext;
using State = FrontendLoweringState;

// ---- operand kinds -------------------------------------------------------------------------

// What an operator tells apart in an operand: a value in a register, a number known at compile
// time (const or cvar), a waveform, a string, or anything else (notype, void, no or several
// values). Each operator classifies its operands once and switches on the kinds.
enum class Kind { var, number, wave, string, other };
constexpr int kKindCount = static_cast<int>(Kind::other) + 1;

Kind kindOf(VarType t) {
  switch (t) {
    case VarType::eVAR: return Kind::var;
    case VarType::eCONST:
    case VarType::eCVAR: return Kind::number;
    case VarType::eWAVE: return Kind::wave;
    case VarType::eSTRING: return Kind::string;
    default: return Kind::other;
  }
}
Kind kindOf(const EvalResults& r) { return kindOf(resultType(r)); }

// The kinds of both operands of a binary operator as one switch label.
constexpr int kinds(Kind left, Kind right) { return static_cast<int>(left) * kKindCount + static_cast<int>(right); }
int kindsOf(const EvalResults& lhs, const EvalResults& rhs) { return kinds(kindOf(lhs), kindOf(rhs)); }

// The register of an operand is that of its last value.
AsmRegister regOf(const EvalResults& r) { return r.values.empty() ? AsmRegister(-1) : r.values.back().reg; }
ResultPtr copyOf(const EvalResults& r) { return std::make_shared<EvalResults>(r); }

// The text of a binary operation: the operands' texts around the operator; empty when no one
// reads it.
std::string infix(const FrontendLoweringState& state, const EvalResults& lhs, EOperator op, const EvalResults& rhs) {
  return state.wantTexts ? lhs.text + spelling(op) + rhs.text : std::string();
}

// ++ and --: the absent operand's text is empty, so x++ and ++x both read "x++".
std::string postfix(const FrontendLoweringState& state, const EvalResults& lhs, EOperator op, const EvalResults& rhs) {
  return state.wantTexts ? lhs.text + rhs.text + spelling(op) : std::string();
}

// 32-bit two's-complement arithmetic of immediates: never undefined, wraps like the registers.
int wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// ---- register sequences shared by the operators ------------------------------------------

using RegisterForm = void (AsmCommands::*)(AsmList&, AsmRegister, AsmRegister) const;

// Room for the `own` entries an operator is about to add, made once; when it has to be made,
// also for the two that an enclosing operation or assignment adds, so that a statement such as
// `y = y + x * 3` allocates its list once instead of doubling it entry by entry.
constexpr std::size_t kEnclosingEntries = 4;
void roomFor(EvalResults& result, std::size_t own) {
  AsmList::Entries& entries = result.asmList.entries;
  if (entries.back_free_capacity() < own) entries.reserve_back(entries.size() + own + kEnclosingEntries);
}

// A fresh register takes `left`, then the register form folds `right` into it.
int appendRegisterPair(EvalResults& result, AsmRegister left, AsmRegister right, RegisterForm form, Ctx& ctx) {
  auto& cmd = *ctx.asmCommands;
  const int n = Resources::getRegisterNumber();
  roomFor(result, 2);
  cmd.addi(result.asmList, n, left, Immediate(0));
  (cmd.*form)(result.asmList, n, right);
  return n;
}

// A var operand's code, then its register plus `v` in a fresh register that holds the result.
template <typename V>
void appendAddImmediate(EvalResults& result, const EvalResults& var, const V& v, Ctx& ctx) {
  takeCode(result, var, ctx);
  const int n = Resources::getRegisterNumber();
  result.setValue(VarType::eVAR, n);
  roomFor(result, 1);
  ctx.asmCommands->addi(result.asmList, n, regOf(var), v);
}

// The constant `c` minus register `x`, in a fresh register.
template <typename V>
int appendConstantMinus(EvalResults& result, const V& c, AsmRegister x, Ctx& ctx) {
  const int n = Resources::getRegisterNumber();
  roomFor(result, 2);
  ctx.asmCommands->addi(result.asmList, n, kZeroRegister, c);
  ctx.asmCommands->subr(result.asmList, n, x);
  return n;
}

// ---- waveform arithmetic through the generator ---------------------------------------------

ResultPtr callGenerator(const std::string& function, const std::vector<Value>& args, Ctx& ctx) {
  try {
    std::shared_ptr<WaveformFront> made = ctx.waveformGenerator->call(function, args);
    // One of the walk's spare results, as the built-ins' are, rather than a heap block of its own.
    ResultPtr result = ctx.customFunctions ? ctx.customFunctions->newResult() : freshResult();
    WaveformGenerator::holdWave(*result, std::move(made));
    return result;
  } catch (const WaveformGeneratorValueException& e) {
    reportError(ctx, e.what());
  } catch (const WaveformGeneratorException& e) {
    reportError(ctx, e.what());
  }
  return freshResult();
}

ResultPtr combineWaveforms(const std::string& function, const EvalResults& a, const EvalResults& b, Ctx& ctx) {
  if (isPlaceholder(a)) return copyOf(a);
  if (isPlaceholder(b)) return copyOf(b);
  return callGenerator(function, {valueOf(a), valueOf(b)}, ctx);
}

// The last step of a wave sum whose intermediate waveforms were generated first: when one of
// them failed (already reported), the sum fails with it instead of asking the generator to add
// a value that does not exist.
ResultPtr addGenerated(const EvalResults& a, const EvalResults& b, Ctx& ctx) {
  if (!isSingle(a) || !isSingle(b)) return freshResult();
  return combineWaveforms("add", a, b, ctx);
}

ResultPtr constWaveform(int length, double value, Ctx& ctx) {
  return callGenerator("rect", {Value(length), Value(value)}, ctx);
}

// The wave times `factor`; a parameter's stand-in passes through.
ResultPtr scaleWaveform(const Value& factor, const EvalResults& wave, Ctx& ctx) {
  if (isPlaceholder(wave)) return copyOf(wave);
  return callGenerator("scale", {valueOf(wave), factor}, ctx);
}

// The waveform negated, as the generator scales it (by the double -1).
ResultPtr negatedWaveform(const EvalResults& wave, Ctx& ctx) { return scaleWaveform(Value(-1.0), wave, ctx); }

int waveLength(const EvalResults& wave, Ctx& ctx) {
  return ctx.wavetable->getWaveformSampleLength(valueOf(wave).toString());
}

// ---- addition and subtraction ------------------------------------------------------------

// A fresh result, as nearly every one is here, gets its one value made in place.
void foldNumbers(EvalResults& result, const EvalResults& lhs, const EvalResults& rhs, double value) {
  const VarType type = combine(resultType(lhs), resultType(rhs));
  const VarSubType subType = combine(resultSubType(lhs), resultSubType(rhs));
  if (result.values.empty())
    result.values.push_back(EvalResultValue{type, subType, Value(value), AsmRegister(-1)});
  else
    result.setValue(type, subType, Value(value));
}

// Both operands' code, then `form` applied to their registers in a fresh one.
void appendVarVar(EvalResults& result, const EvalResults& lhs, const EvalResults& rhs, RegisterForm form, Ctx& ctx) {
  takeCode(result, lhs, ctx);
  takeCode(result, rhs, ctx);
  result.setValue(VarType::eVAR, appendRegisterPair(result, regOf(lhs), regOf(rhs), form, ctx));
}

ResultPtr evalPlus(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx, FrontendLoweringState& state) {
  auto result = freshResult(state);
  switch (kindsOf(lhs, rhs)) {
    case kinds(Kind::var, Kind::number): appendAddImmediate(*result, lhs, valueOf(rhs), ctx); break;
    case kinds(Kind::number, Kind::var): appendAddImmediate(*result, rhs, valueOf(lhs), ctx); break;
    case kinds(Kind::var, Kind::var): appendVarVar(*result, lhs, rhs, &AsmCommands::addr, ctx); break;
    case kinds(Kind::number, Kind::number):
      foldNumbers(*result, lhs, rhs, valueOf(lhs).toDouble() + valueOf(rhs).toDouble());
      break;
    case kinds(Kind::string, Kind::string): {
      // Joined in place: a string doubled in a loop is long, and every copy of it shows.
      const Value& a = lhs.values.back().value;
      const Value& b = rhs.values.back().value;
      const std::string leftCopy = a.text() ? std::string() : a.toString();
      const std::string rightCopy = b.text() ? std::string() : b.toString();
      const std::string& left = a.text() ? *a.text() : leftCopy;
      const std::string& right = b.text() ? *b.text() : rightCopy;
      if (left.size() + right.size() > kMaxStringLength)
        throw LoweringLimitException("compile-time string of " + std::to_string(left.size() + right.size()) +
                                     " characters is too long: a string may hold at most " +
                                     std::to_string(kMaxStringLength));
      std::string joined;
      joined.reserve(left.size() + right.size());
      joined.append(left).append(right);
      result->values.push_back(EvalResultValue{VarType::eSTRING, combine(resultSubType(lhs), resultSubType(rhs)),
                                               Value(std::move(joined)), AsmRegister(-1)});
      break;
    }
    case kinds(Kind::wave, Kind::wave): return combineWaveforms("add", lhs, rhs, ctx);
    case kinds(Kind::wave, Kind::number): {
      if (isPlaceholder(lhs)) return copyOf(lhs);
      auto c = constWaveform(waveLength(lhs, ctx), valueOf(rhs).toDouble(), ctx);
      return addGenerated(lhs, *c, ctx);
    }
    case kinds(Kind::number, Kind::wave): {
      if (isPlaceholder(rhs)) return copyOf(rhs);
      auto c = constWaveform(waveLength(rhs, ctx), valueOf(lhs).toDouble(), ctx);
      return addGenerated(*c, rhs, ctx);
    }
    default: reportError(ctx, msg(ErrorMessageT::cantAdd, str(resultType(lhs)), str(resultType(rhs))));
  }
  return result;
}

ResultPtr evalMinus(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx, FrontendLoweringState& state) {
  auto result = freshResult(state);
  switch (kindsOf(lhs, rhs)) {
    case kinds(Kind::var, Kind::number):
      appendAddImmediate(*result, lhs, Immediate(wrap32(-std::int64_t{valueOf(rhs).toInt()})), ctx);
      break;
    case kinds(Kind::number, Kind::var):
      takeCode(*result, rhs, ctx);
      result->setValue(VarType::eVAR, appendConstantMinus(*result, valueOf(lhs), regOf(rhs), ctx));
      break;
    case kinds(Kind::var, Kind::var): appendVarVar(*result, lhs, rhs, &AsmCommands::subr, ctx); break;
    case kinds(Kind::number, Kind::number):
      foldNumbers(*result, lhs, rhs, valueOf(lhs).toDouble() - valueOf(rhs).toDouble());
      break;
    case kinds(Kind::wave, Kind::wave): {
      auto negated = negatedWaveform(rhs, ctx);
      return addGenerated(lhs, *negated, ctx);
    }
    case kinds(Kind::wave, Kind::number): {
      if (isPlaceholder(lhs)) return copyOf(lhs);
      auto c = constWaveform(waveLength(lhs, ctx), -valueOf(rhs).toDouble(), ctx);
      return addGenerated(lhs, *c, ctx);
    }
    case kinds(Kind::number, Kind::wave): {
      if (isPlaceholder(rhs)) return copyOf(rhs);
      auto c = constWaveform(waveLength(rhs, ctx), valueOf(lhs).toDouble(), ctx);
      if (!isSingle(*c)) break;
      auto negated = negatedWaveform(rhs, ctx);
      return addGenerated(*c, *negated, ctx);
    }
    default: reportError(ctx, msg(ErrorMessageT::cantSubtract, str(resultType(lhs)), str(resultType(rhs))));
  }
  return result;
}

// ---- multiplication, division, remainder ---------------------------------------------------

// A var times a natural-number constant: binary multiplication, most significant bit first.
ResultPtr computeMult(const EvalResults& var, const EvalResults& factor, Ctx& ctx, FrontendLoweringState& state) {
  auto result = freshResult(state);
  const double c = valueOf(factor).toDouble();
  if (!floatEqual(c, std::floor(c)) || c < 0) {
    reportError(ctx, msg(ErrorMessageT::varTimesNatural));
    return result;
  }
  if (isPlaceholder(var) || isPlaceholder(factor)) return copyOf(var);

  const auto k = static_cast<std::uint32_t>(valueOf(factor).toInt());
  const int n = Resources::getRegisterNumber();
  result->setValue(VarType::eVAR, n);
  takeCode(*result, var, ctx);
  auto& cmd = *ctx.asmCommands;
  if (k == 0) {
    result->asmList.append(cmd.asmZero(n));
    return result;
  }
  const AsmRegister source = regOf(var);
  // The highest set bit loads, every lower bit shifts, every further set bit adds.
  roomFor(*result, static_cast<std::size_t>(31 - std::countl_zero(k) + std::popcount(k)));
  const int top = 31 - std::countl_zero(k);
  cmd.addi(result->asmList, n, source, Immediate(0));
  for (int bit = top - 1; bit >= 0; --bit) {
    cmd.ssl(result->asmList, n);
    if ((k >> bit) & 1U) cmd.addr(result->asmList, n, source);
  }
  return result;
}

ResultPtr evalMult(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx, FrontendLoweringState& state) {
  switch (kindsOf(lhs, rhs)) {
    case kinds(Kind::var, Kind::number): return computeMult(lhs, rhs, ctx, state);
    case kinds(Kind::number, Kind::var): return computeMult(rhs, lhs, ctx, state);
    case kinds(Kind::number, Kind::number): {
      auto result = freshResult(state);
      foldNumbers(*result, lhs, rhs, valueOf(lhs).toDouble() * valueOf(rhs).toDouble());
      return result;
    }
    case kinds(Kind::wave, Kind::wave): return combineWaveforms("multiply", lhs, rhs, ctx);
    case kinds(Kind::number, Kind::wave): return scaleWaveform(valueOf(lhs), rhs, ctx);
    case kinds(Kind::wave, Kind::number): return scaleWaveform(valueOf(rhs), lhs, ctx);
    default:
      reportError(ctx, msg(ErrorMessageT::cantMultiply, str(resultType(lhs)), str(resultType(rhs))));
      return freshResult(state);
  }
}

// Reports a zero divisor; true when `d` may divide.
bool dividesBy(double d, Ctx& ctx) {
  if (!floatEqual(d, 0.0)) return true;
  reportError(ctx, msg(ErrorMessageT::divisionByZero));
  return false;
}

// A divisor that stands for a parameter under a definition check is not known to be zero:
// the check hands it through instead of reporting a division by zero the call may never make.
ResultPtr evalDiv(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx, State& state) {
  auto result = freshResult(state);
  const Kind kindL = kindOf(lhs), kindR = kindOf(rhs);
  if (kindL == Kind::var || kindR == Kind::var) {
    reportError(ctx, msg(ErrorMessageT::varDivision));
    return result;
  }
  switch (kinds(kindL, kindR)) {
    case kinds(Kind::number, Kind::number): {
      if (isPlaceholder(rhs)) return copyOf(rhs);
      const double d = valueOf(rhs).toDouble();
      if (dividesBy(d, ctx)) foldNumbers(*result, lhs, rhs, valueOf(lhs).toDouble() / d);
      break;
    }
    case kinds(Kind::number, Kind::wave): reportError(ctx, msg(ErrorMessageT::cantDivideConstByWave)); break;
    case kinds(Kind::wave, Kind::number): {
      if (isPlaceholder(rhs)) return copyOf(lhs);
      const double d = valueOf(rhs).toDouble();
      if (dividesBy(d, ctx)) return scaleWaveform(Value(1.0 / d), lhs, ctx);
      break;
    }
    default: reportError(ctx, msg(ErrorMessageT::cantDivide, str(resultType(lhs)), str(resultType(rhs))));
  }
  return result;
}

// A zero divisor is refused like that of a division rather than folding to NaN.
ResultPtr evalMod(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx, State& state) {
  auto result = freshResult(state);
  switch (kindsOf(lhs, rhs)) {
    case kinds(Kind::number, Kind::number): {
      if (isPlaceholder(rhs)) return copyOf(rhs);
      const double d = valueOf(rhs).toDouble();
      if (dividesBy(d, ctx)) foldNumbers(*result, lhs, rhs, std::fmod(valueOf(lhs).toDouble(), d));
      break;
    }
    default: reportError(ctx, msg(ErrorMessageT::cantModulo, str(resultType(lhs)), str(resultType(rhs))));
  }
  return result;
}

// ---- shifts ------------------------------------------------------------------------------

struct ShiftCount {
  int steps;       // magnitude modulo 32
  bool goesRight;  // a negative count reverses the operator's direction
};

ShiftCount shiftCount(int count, bool right) {
  return {static_cast<int>(std::llabs(std::int64_t{count}) % 32), right != (count < 0)};
}

// The run-time count loops. Both loops test at their end, so a count that is a multiple of 32
// leaves before its loop: otherwise it would shift once where a constant count shifts not at all.
void appendShiftLoops(EvalResults& result, int n, AsmRegister source, AsmRegister count, bool right, Ctx& ctx) {
  auto& cmd = *ctx.asmCommands;
  auto step = [&](bool towardRight, int reg) {
    if (towardRight) cmd.ssr(result.asmList, reg);
    else cmd.ssl(result.asmList, reg);
  };
  const std::string shiftLabel = Resources::newLabel("shift");
  const std::string endLabel = Resources::newLabel("end");
  cmd.addi(result.asmList, n, source, Immediate(0));
  result.asmList.append(cmd.brgz(count, shiftLabel, false));
  result.asmList.append(cmd.brz(count, endLabel, false));
  const int t = Resources::getRegisterNumber();
  result.asmList.append(cmd.asmZero(t));
  cmd.subr(result.asmList, t, count);
  cmd.andi(result.asmList, t, t, Immediate(31));
  result.asmList.append(cmd.brz(t, endLabel, false));
  const std::string backLoop = Resources::newLabel("iloop");
  result.asmList.append(cmd.asmLabel(backLoop));
  step(!right, n);
  cmd.addi(result.asmList, t, t, Immediate(-1));
  result.asmList.append(cmd.brgz(t, backLoop, false));
  result.asmList.append(cmd.brz(kZeroRegister, endLabel, false));
  result.asmList.append(cmd.asmLabel(shiftLabel));
  cmd.andi(result.asmList, t, count, Immediate(31));
  result.asmList.append(cmd.brz(t, endLabel, false));
  const std::string loop = Resources::newLabel("loop");
  result.asmList.append(cmd.asmLabel(loop));
  step(right, n);
  cmd.addi(result.asmList, t, t, Immediate(-1));
  result.asmList.append(cmd.brgz(t, loop, false));
  result.asmList.append(cmd.asmLabel(endLabel));
}

// A shift with a var operand takes the var code and its result register first; an operand that
// cannot be shifted is refused only then, so the result keeps both.
ResultPtr evalShift(const EvalResults& lhs, const EvalResults& rhs, bool right, Ctx& ctx, State& state) {
  const VarType tL = resultType(lhs), tR = resultType(rhs);
  const Kind kindL = kindOf(tL), kindR = kindOf(tR);
  auto result = freshResult(state);
  auto& cmd = *ctx.asmCommands;
  auto refuse = [&] {
    reportError(ctx, msg(ErrorMessageT::cantShift, str(tL), str(tR)));
    return result;
  };

  if (kindL == Kind::number && kindR == Kind::number) {
    const int a = valueOf(lhs).toInt();
    const ShiftCount c = shiftCount(valueOf(rhs).toInt(), right);
    const int shifted = c.goesRight ? (a >> c.steps) : wrap32(std::int64_t{static_cast<std::uint32_t>(a)} << c.steps);
    result->setValue(combine(tL, tR), combine(resultSubType(lhs), resultSubType(rhs)), Value(shifted));
    return result;
  }
  if (kindL != Kind::var && kindR != Kind::var) return refuse();

  takeCode(*result, lhs, ctx);
  if (kindR == Kind::var) takeCode(*result, rhs, ctx);
  const int n = Resources::getRegisterNumber();
  result->setValue(VarType::eVAR, combine(resultSubType(lhs), resultSubType(rhs)), Value(), n);
  switch (kinds(kindL, kindR)) {
    case kinds(Kind::var, Kind::number): {
      const ShiftCount c = shiftCount(valueOf(rhs).toInt(), right);
      cmd.addi(result->asmList, n, regOf(lhs), Immediate(0));
      for (int i = 0; i < c.steps; ++i) {
        if (c.goesRight) cmd.ssr(result->asmList, n);
        else cmd.ssl(result->asmList, n);
      }
      break;
    }
    case kinds(Kind::var, Kind::var): appendShiftLoops(*result, n, regOf(lhs), regOf(rhs), right, ctx); break;
    case kinds(Kind::number, Kind::var): {
      const int m = Resources::getRegisterNumber();
      cmd.addi(result->asmList, m, kZeroRegister, valueOf(lhs));
      appendShiftLoops(*result, n, m, regOf(rhs), right, ctx);
      break;
    }
    default: return refuse();
  }
  return result;
}

// ---- truth values and the bitwise operators -----------------------------------------------

ResultPtr valueToBool(const ResultPtr& input, Ctx& ctx, State& state) {
  if (!input) return freshResult(state);
  if (isSingle(*input) && resultSubType(*input) == VarSubType::eBOOL) return input;
  auto result = freshResult(state);
  result->asmList = input->asmList;
  const VarType t = resultType(*input);
  auto& cmd = *ctx.asmCommands;
  switch (kindOf(t)) {
    case Kind::var: {
      const int reg = Resources::getRegisterNumber();
      const std::string label = Resources::newLabel("bool");
      result->asmList.append(cmd.asmZero(reg));
      result->asmList.append(cmd.brz(regOf(*input), label, false));
      result->asmList.append(cmd.asmOne(reg));
      result->asmList.append(cmd.asmLabel(label));
      result->setValue(VarType::eVAR, VarSubType::eBOOL, Value(), reg);
      break;
    }
    case Kind::number:
      result->setValue(t, VarSubType::eNONE, Value(valueOf(*input).toInt() != 0 ? 1 : 0));
      break;
    case Kind::string:
      result->setValue(VarType::eCONST, VarSubType::eNONE, Value(valueOf(*input).toString().empty() ? 0 : 1));
      break;
    default: reportError(ctx, msg(ErrorMessageT::notBoolean, str(t)));
  }
  return result;
}

// & and | share every case; they differ in the instruction, the folding, the refusal and which
// bool constant decides the result alone.
struct BitwiseOp {
  bool isAnd;
  std::string refusal(VarType l, VarType r) const {
    return isAnd ? msg(ErrorMessageT::cantAnd, str(l), str(r)) : msg(ErrorMessageT::cantOr, str(l), str(r));
  }
  int fold(int a, int b) const { return isAnd ? (a & b) : (a | b); }
  RegisterForm registerForm() const { return isAnd ? RegisterForm(&AsmCommands::andr) : RegisterForm(&AsmCommands::orr); }
  // The constant that leaves the other operand's truth value as the result.
  bool neutral() const { return isAnd; }
};

const BitwiseOp andOp{true};
const BitwiseOp orOp{false};

ResultPtr evalBitwise(const BitwiseOp& op, const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx, State& state) {
  const VarSubType sL = resultSubType(lhs), sR = resultSubType(rhs);
  auto result = freshResult(state);
  auto& cmd = *ctx.asmCommands;
  auto immediateForm = [&](int t, AsmRegister x, const Value& v) {
    return op.isAnd ? cmd.andi(t, x, v) : cmd.ori(t, x, v);
  };

  // One var and one bool constant: the constant either decides alone or yields the var's truth
  // value. A deciding constant still keeps the var operand's own code: it may have effects (x++,
  // a call), and there is no short circuit to skip them.
  auto withBoolConstant = [&](const EvalResults& variable, const EvalResults& constant) {
    if (valueOf(constant).toBool() == op.neutral()) {
      auto truth = valueToBool(copyOf(variable), ctx, state);
      result->asmList = truth->asmList;
      result->setValue(VarType::eVAR, VarSubType::eBOOL, Value(), regOf(*truth));
    } else {
      result->asmList = variable.asmList;
      result->setValue(resultType(constant), VarSubType::eBOOL, valueOf(constant));
    }
  };
  auto withConstant = [&](const EvalResults& variable, const EvalResults& constant) {
    if (resultSubType(constant) == VarSubType::eBOOL) {
      withBoolConstant(variable, constant);
      return;
    }
    result->asmList.append(variable.asmList);
    const VarSubType sub = combine(sL, sR);
    const int t = Resources::getRegisterNumber();
    result->asmList.append(immediateForm(t, regOf(variable), valueOf(constant)));
    result->setValue(VarType::eVAR, sub, Value(), t);
  };

  switch (kindsOf(lhs, rhs)) {
    case kinds(Kind::var, Kind::number): withConstant(lhs, rhs); break;
    case kinds(Kind::number, Kind::var): withConstant(rhs, lhs); break;
    case kinds(Kind::var, Kind::var): {
      result->asmList.append(lhs.asmList);
      result->asmList.append(rhs.asmList);
      const int t = appendRegisterPair(*result, regOf(lhs), regOf(rhs), op.registerForm(), ctx);
      result->setValue(VarType::eVAR, combine(sL, sR), Value(), t);
      break;
    }
    case kinds(Kind::number, Kind::number): {
      const int a = valueOf(lhs).toInt();
      const int b = valueOf(rhs).toInt();
      if (a < 0 || b < 0) reportError(ctx, msg(ErrorMessageT::negativeOperands, a, b));
      result->setValue(combine(resultType(lhs), resultType(rhs)), combine(sL, sR), Value(op.fold(a, b)));
      break;
    }
    default: reportError(ctx, op.refusal(resultType(lhs), resultType(rhs)));
  }
  return result;
}

ResultPtr evalLogical(const BitwiseOp& op, const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx, State& state) {
  auto left = valueToBool(copyOf(lhs), ctx, state);
  auto right = valueToBool(copyOf(rhs), ctx, state);
  return evalBitwise(op, *left, *right, ctx, state);
}

// ---- comparisons ---------------------------------------------------------------------------

// A register holds an integer, so `reg > c` equals `reg > floor(c)` and `reg < c` equals
// `reg < ceil(c)`; truncating a fractional constant would get one of the two wrong.
enum class Rounding { down, up };

bool isFractional(const Value& v) {
  const double c = v.toDouble();
  return std::isfinite(c) && !floatEqual(c, std::floor(c));
}

int integerBound(const Value& v, Rounding rounding) {
  if (!isFractional(v)) return v.toInt();
  const double c = v.toDouble();
  return Value(rounding == Rounding::up ? std::ceil(c) : std::floor(c)).toInt();
}

// How a run-time comparison ends: b keeps its first value when the branch on r is taken.
struct CompareTail {
  bool testsZero;          // brz r, else brgz r
  bool trueFirst;          // asmOne b first ("true" label), else asmZero b ("false" label)
};

// Both operands' code; vars and numbers compare, any other kind is refused (the code stays).
ResultPtr compareFrame(const EvalResults& lhs, const EvalResults& rhs, int operands, Ctx& ctx, State& state) {
  auto result = freshResult(state);
  result->asmList.append(lhs.asmList);
  result->asmList.append(rhs.asmList);
  switch (operands) {
    case kinds(Kind::var, Kind::number):
    case kinds(Kind::number, Kind::var):
    case kinds(Kind::var, Kind::var):
    case kinds(Kind::number, Kind::number): break;
    default: reportError(ctx, msg(ErrorMessageT::cantCompare, str(resultType(lhs)), str(resultType(rhs))));
  }
  return result;
}

void appendCompareTail(EvalResults& result, int r, int b, CompareTail tail, Ctx& ctx) {
  auto& cmd = *ctx.asmCommands;
  const std::string label = Resources::newLabel(tail.trueFirst ? "true" : "false");
  result.asmList.append(tail.trueFirst ? cmd.asmOne(b) : cmd.asmZero(b));
  result.asmList.append(tail.testsZero ? cmd.brz(r, label, false) : cmd.brgz(r, label, false));
  result.asmList.append(tail.trueFirst ? cmd.asmZero(b) : cmd.asmOne(b));
  result.asmList.append(cmd.asmLabel(label));
  result.setValue(VarType::eVAR, VarSubType::eBOOL, Value(), b);
}

void setCompileTimeTruth(EvalResults& result, VarType type, bool truth) {
  result.setValue(type, VarSubType::eBOOL, Value(truth ? 1 : 0));
}

// `greater` true: lhs > rhs; false: lhs < rhs. Both become "r > 0" tests.
ResultPtr evalOrdered(const EvalResults& lhs, const EvalResults& rhs, bool greater, Ctx& ctx, State& state) {
  const int operands = kindsOf(lhs, rhs);
  auto result = compareFrame(lhs, rhs, operands, ctx, state);
  auto& cmd = *ctx.asmCommands;
  const CompareTail isTrue{false, true};
  const CompareTail isFalse{false, false};
  // var > k: var - k > 0;  var < k: not var + 1 - k > 0; the constant stands on either side.
  auto againstConstant = [&](const EvalResults& var, const Value& constant, bool varGreater) {
    const int k = integerBound(constant, varGreater ? Rounding::down : Rounding::up);
    const int r = Resources::getRegisterNumber();
    const int b = Resources::getRegisterNumber();
    cmd.addi(result->asmList, r, regOf(var), Immediate(wrap32((varGreater ? 0 : 1) - std::int64_t{k})));
    appendCompareTail(*result, r, b, varGreater ? isTrue : isFalse, ctx);
  };
  switch (operands) {
    case kinds(Kind::var, Kind::number): againstConstant(lhs, valueOf(rhs), greater); break;
    case kinds(Kind::number, Kind::var): againstConstant(rhs, valueOf(lhs), !greater); break;
    case kinds(Kind::var, Kind::var): {  // x > y: x - y > 0;  x < y: y - x > 0
      const EvalResults& above = greater ? lhs : rhs;
      const EvalResults& below = greater ? rhs : lhs;
      const int r = appendRegisterPair(*result, regOf(above), regOf(below), &AsmCommands::subr, ctx);
      appendCompareTail(*result, r, Resources::getRegisterNumber(), isTrue, ctx);
      break;
    }
    case kinds(Kind::number, Kind::number): {
      const double a = valueOf(lhs).toDouble();
      const double c = valueOf(rhs).toDouble();
      setCompileTimeTruth(*result, combine(resultType(lhs), resultType(rhs)), greater ? a > c : a < c);
      break;
    }
    default: break;
  }
  return result;
}

ResultPtr evalGreater(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx, State& state) {
  return evalOrdered(lhs, rhs, true, ctx, state);
}

ResultPtr evalLower(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx, State& state) {
  return evalOrdered(lhs, rhs, false, ctx, state);
}

ResultPtr evalEqual(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx, State& state) {
  const int operands = kindsOf(lhs, rhs);
  auto result = compareFrame(lhs, rhs, operands, ctx, state);
  auto& cmd = *ctx.asmCommands;
  const CompareTail isZero{true, true};
  auto neverEqual = [&]() {  // an integer register never equals a fractional constant
    const int b = Resources::getRegisterNumber();
    result->asmList.append(cmd.asmZero(b));
    result->setValue(VarType::eVAR, VarSubType::eBOOL, Value(), b);
  };
  switch (operands) {
    case kinds(Kind::var, Kind::number): {
      const Value k = valueOf(rhs);
      if (isFractional(k)) {
        neverEqual();
        break;
      }
      const double c = k.toDouble();
      const int r = Resources::getRegisterNumber();
      if (c > 2147483647.0 && c < 4294967295.0) {
        cmd.addi(result->asmList, r, regOf(lhs), Immediate(0));
        const int k2 = Resources::getRegisterNumber();
        cmd.addi(result->asmList, k2, kZeroRegister, Immediate(k.toInt()));
        cmd.subr(result->asmList, r, k2);
      } else {
        cmd.addi(result->asmList, r, regOf(lhs), Immediate(wrap32(-std::int64_t{k.toInt()})));
      }
      appendCompareTail(*result, r, Resources::getRegisterNumber(), isZero, ctx);
      break;
    }
    case kinds(Kind::number, Kind::var): {
      const Value k = valueOf(lhs);
      if (isFractional(k)) {
        neverEqual();
        break;
      }
      const int r = Resources::getRegisterNumber();
      const int b = Resources::getRegisterNumber();
      cmd.addi(result->asmList, r, regOf(rhs), Immediate(wrap32(-std::int64_t{k.toInt()})));
      appendCompareTail(*result, r, b, isZero, ctx);
      break;
    }
    case kinds(Kind::var, Kind::var): {
      const int r = appendRegisterPair(*result, regOf(lhs), regOf(rhs), &AsmCommands::subr, ctx);
      appendCompareTail(*result, r, Resources::getRegisterNumber(), isZero, ctx);
      break;
    }
    case kinds(Kind::number, Kind::number):
      setCompileTimeTruth(*result, VarType::eCVAR, valuesEqual(valueOf(lhs), valueOf(rhs)));
      break;
    default: break;
  }
  return result;
}

ResultPtr invertBool(ResultPtr result, Ctx& ctx, State& state) {
  if (!result) return freshResult(state);
  if (!(isSingle(*result) && resultSubType(*result) == VarSubType::eBOOL)) result = valueToBool(result, ctx, state);
  const VarType t = resultType(*result);
  switch (kindOf(t)) {
    case Kind::var: {
      const int k = Resources::getRegisterNumber();
      ctx.asmCommands->xnori(result->asmList, k, regOf(*result), Immediate(-2));
      result->setValue(VarType::eVAR, VarSubType::eNONE, Value(), k);
      break;
    }
    case Kind::number: result->setValue(t, VarSubType::eNONE, Value(valueOf(*result).toInt() ^ 1)); break;
    default: reportError(ctx, msg(ErrorMessageT::cantLogicallyInvert, str(t)));
  }
  return result;
}

// ---- increment and decrement ---------------------------------------------------------------

// What ++ or -- does with its operands, the first that applies: the absent side of the parsed
// operator is empty, so x++ has its operand on the left and ++x on the right.
enum class StepCase { varAfter, varBefore, cvarAfter, cvarBefore, refuseLeft, refuseRight, none };

StepCase stepCase(VarType tL, VarType tR) {
  if (tL == VarType::eVAR) return StepCase::varAfter;
  if (tR == VarType::eVAR) return StepCase::varBefore;
  if (tL == VarType::eCVAR) return StepCase::cvarAfter;
  if (tR == VarType::eCVAR) return StepCase::cvarBefore;
  if (tL != VarType::eNOTYPE) return StepCase::refuseLeft;
  if (tR != VarType::eNOTYPE) return StepCase::refuseRight;
  return StepCase::none;
}

ResultPtr evalStep(const EvalResults& lhs, const EvalResults& rhs, int step, const std::shared_ptr<Resources>& scope,
                   Ctx& ctx, State& state) {
  auto result = freshResult(state);
  auto& cmd = *ctx.asmCommands;
  auto refuse = [&](VarType type, const std::string& name) {
    reportError(ctx, step > 0 ? msg(ErrorMessageT::cantIncrement, str(type), name) : msg(ErrorMessageT::cantDecrement, str(type), name));
  };
  auto updateCvar = [&](const EvalResults& operand, double value) {
    try {
      scope->updateCvar(operand.text, value, VarSubType::eNONE);
    } catch (const ResourcesException&) {
      refuse(VarType::eCVAR, operand.text);
    }
  };
  const VarType tL = resultType(lhs), tR = resultType(rhs);
  switch (stepCase(tL, tR)) {
    case StepCase::varAfter: {  // the result is the old value, kept in a fresh register
      result->asmList = lhs.asmList;
      const AsmRegister x = regOf(lhs);
      const int t = Resources::getRegisterNumber();
      cmd.addi(result->asmList, t, x, Immediate(0));
      cmd.addi(result->asmList, x, x, Immediate(step));
      result->setValue(VarType::eVAR, t);
      break;
    }
    case StepCase::varBefore: {
      result->asmList = rhs.asmList;
      const AsmRegister x = regOf(rhs);
      cmd.addi(result->asmList, x, x, Immediate(step));
      result->setValue(VarType::eVAR, static_cast<int>(x));
      break;
    }
    case StepCase::cvarAfter: {
      const double old = valueOf(lhs).toDouble();
      result->setValue(VarType::eCVAR, VarSubType::eNONE, Value(old));
      updateCvar(lhs, old + step);
      break;
    }
    case StepCase::cvarBefore: {
      const double updated = valueOf(rhs).toDouble() + step;
      updateCvar(rhs, updated);
      result->setValue(VarType::eCVAR, VarSubType::eNONE, Value(updated));
      break;
    }
    case StepCase::refuseLeft: refuse(tL, lhs.text); break;
    case StepCase::refuseRight: refuse(tR, rhs.text); break;
    case StepCase::none: break;
  }
  return result;
}

// ---- unary operators -------------------------------------------------------------------------

// A unary node's line step, then the value of its operand (never null).
template <typename UnaryNode>
ResultPtr evaluateOperand(const UnaryNode& node, const std::shared_ptr<Resources>& scope, Ctx& ctx,
                          FrontendLoweringState& state) {
  lineStep(node, ctx, state);
  ResultPtr r = lowerChild(node.expr(), scope, ctx, state);
  return r ? r : freshResult(state);
}

// An operator's result carries the text of the expression it stands for.
ResultPtr spelled(ResultPtr result, std::string text) {
  // Texts nobody reads are empty on both sides: nothing to store.
  if (!text.empty() || !result->text.empty()) result->text = std::move(text);
  return result;
}

}  // namespace

// ---- node entry points -----------------------------------------------------------------------

#define OCEL_OPERATOR_EVALUATE(Class)                                                                  \
  std::shared_ptr<EvalResults> Class::evaluate(const std::shared_ptr<Resources>& scope,                 \
                                               FrontendLoweringContext& context,                        \
                                               FrontendLoweringState& state, const EvalResults& lhs,     \
                                               const EvalResults& rhs) const

OCEL_OPERATOR_EVALUATE(OcelPlus) { return spelled(evalPlus(lhs, rhs, context, state), infix(state, lhs, ePLUS, rhs)); }

OCEL_OPERATOR_EVALUATE(OcelMinus) {
  return spelled(evalMinus(lhs, rhs, context, state), infix(state, lhs, eMINUS, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelMult) { return spelled(evalMult(lhs, rhs, context, state), infix(state, lhs, eMULT, rhs)); }

OCEL_OPERATOR_EVALUATE(OcelDiv) { return spelled(evalDiv(lhs, rhs, context, state), infix(state, lhs, eDIV, rhs)); }

OCEL_OPERATOR_EVALUATE(OcelMod) { return spelled(evalMod(lhs, rhs, context, state), infix(state, lhs, eMOD, rhs)); }

OCEL_OPERATOR_EVALUATE(OcelShiftR) {
  return spelled(evalShift(lhs, rhs, true, context, state), infix(state, lhs, eSHIFTR, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelShiftL) {
  return spelled(evalShift(lhs, rhs, false, context, state), infix(state, lhs, eSHIFTL, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelGreater) {
  return spelled(evalGreater(lhs, rhs, context, state), infix(state, lhs, eGREATER, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelLower) {
  return spelled(evalLower(lhs, rhs, context, state), infix(state, lhs, eLOWER, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelGEqual) {
  return spelled(invertBool(evalLower(lhs, rhs, context, state), context, state), infix(state, lhs, eGEQUAL, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelLEqual) {
  return spelled(invertBool(evalGreater(lhs, rhs, context, state), context, state), infix(state, lhs, eLEQUAL, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelEqual) {
  return spelled(evalEqual(lhs, rhs, context, state), infix(state, lhs, eEQUAL, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelNEqual) {
  return spelled(invertBool(evalEqual(lhs, rhs, context, state), context, state), infix(state, lhs, eNEQUAL, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelInc) {
  return spelled(evalStep(lhs, rhs, 1, scope, context, state), postfix(state, lhs, eINC, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelDec) {
  return spelled(evalStep(lhs, rhs, -1, scope, context, state), postfix(state, lhs, eDEC, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelAndExpr) {
  return spelled(evalBitwise(andOp, lhs, rhs, context, state), infix(state, lhs, eANDEXPR, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelOrExpr) {
  return spelled(evalBitwise(orOp, lhs, rhs, context, state), infix(state, lhs, eOREXPR, rhs));
}

// The sequencer has no exclusive or of registers worth a sequence; ^ is refused, not dropped.
OCEL_OPERATOR_EVALUATE(OcelXorExpr) {
  reportError(context, msg(ErrorMessageT::xorUnsupported));
  return spelled(freshResult(state), infix(state, lhs, eXOREXPR, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelLogAnd) {
  return spelled(evalLogical(andOp, lhs, rhs, context, state), infix(state, lhs, eLOGAND, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelLogOr) {
  return spelled(evalLogical(orOp, lhs, rhs, context, state), infix(state, lhs, eLOGOR, rhs));
}

OCEL_OPERATOR_EVALUATE(OcelNoOp) { return freshResult(state); }

#undef OCEL_OPERATOR_EVALUATE

std::shared_ptr<EvalResults> OcelPos::evaluate(const std::shared_ptr<Resources>& scope,
                                               FrontendLoweringContext& context, FrontendLoweringState& state) const {
  return evaluateOperand(*this, scope, context, state);
}

std::shared_ptr<EvalResults> OcelNoCmd::evaluate(const std::shared_ptr<Resources>&, FrontendLoweringContext& context,
                                                 FrontendLoweringState& state) const {
  lineStep(*this, context, state);
  return freshResult(state);
}

std::shared_ptr<EvalResults> OcelNeg::evaluate(const std::shared_ptr<Resources>& scope,
                                               FrontendLoweringContext& context, FrontendLoweringState& state) const {
  auto r = evaluateOperand(*this, scope, context, state);
  const VarType t = resultType(*r);
  switch (kindOf(t)) {
    case Kind::var: {
      const AsmRegister x = regOf(*r);
      const int n = Resources::getRegisterNumber();
      r->asmList.append(context.asmCommands->asmZero(n));
      context.asmCommands->subr(r->asmList, n, x);
      r->setValue(VarType::eVAR, n);
      break;
    }
    case Kind::number: r->setValue(-valueOf(*r).toDouble()); break;
    case Kind::wave: return negatedWaveform(*r, context);
    default: reportError(context, msg(ErrorMessageT::cantNegate, str(t)));
  }
  return r;
}

std::shared_ptr<EvalResults> OcelInv::evaluate(const std::shared_ptr<Resources>& scope,
                                               FrontendLoweringContext& context, FrontendLoweringState& state) const {
  auto r = evaluateOperand(*this, scope, context, state);
  const VarType t = resultType(*r);
  switch (kindOf(t)) {
    case Kind::var: r->setValue(VarType::eVAR, appendConstantMinus(*r, Immediate(-1), regOf(*r), context)); break;
    case Kind::number: {
      const int i = valueOf(*r).toInt();
      if (i < 0) reportError(context, msg(ErrorMessageT::negativeOperand, i));
      r->setValue(Value(~i));
      break;
    }
    default: reportError(context, msg(ErrorMessageT::cantComplement, str(t)));
  }
  return r;
}

std::shared_ptr<EvalResults> OcelNotExpr::evaluate(const std::shared_ptr<Resources>& scope,
                                                   FrontendLoweringContext& context,
                                                   FrontendLoweringState& state) const {
  auto r = evaluateOperand(*this, scope, context, state);
  const VarType t = resultType(*r);
  auto& cmd = *context.asmCommands;
  switch (kindOf(t)) {
    case Kind::var: {
      const AsmRegister x = regOf(*r);
      const int n = Resources::getRegisterNumber();
      const std::string nonZero = Resources::newLabel("nzero");
      const std::string end = Resources::newLabel("end");
      r->asmList.append(cmd.asmZero(n));
      r->asmList.append(cmd.brz(x, nonZero, false));
      r->asmList.append(cmd.br(end, false));
      r->asmList.append(cmd.asmLabel(nonZero));
      r->asmList.append(cmd.asmOne(n));
      r->asmList.append(cmd.asmLabel(end));
      r->setValue(VarType::eVAR, n);
      break;
    }
    case Kind::number: r->setValue(Value(valueOf(*r).toInt() == 0 ? 1 : 0)); break;
    case Kind::string:
    case Kind::wave: r->setValue(Value(valueOf(*r).toString().empty() ? 1 : 0)); break;
    default: reportError(context, msg(ErrorMessageT::cantNot, str(t)));
  }
  return r;
}

}  // namespace kavr
