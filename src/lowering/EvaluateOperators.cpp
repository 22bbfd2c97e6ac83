// Lowering of the operators: unary minus, plus, complement and not, the arithmetic operators,
// shifts, comparisons, increment and decrement, the bitwise and logical operators. Operands
// known at compile time fold here; var operands get short sequences in fresh virtual registers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asm/AsmCommands.hpp"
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

// ---- operand queries -------------------------------------------------------------------

bool isVar(VarType t) { return t == VarType::eVAR; }
// The register of an operand is that of its last value.
AsmRegister regOf(const EvalResults& r) { return r.values.empty() ? AsmRegister(-1) : r.values.back().reg; }
ResultPtr copyOf(const EvalResults& r) { return std::make_shared<EvalResults>(r); }

std::string joined(const EvalResults& lhs, const char* op, const EvalResults& rhs) {
  return lhs.text + op + rhs.text;
}

// 32-bit two's-complement arithmetic of immediates: never undefined, wraps like the registers.
int wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// ---- register sequences shared by the operators ------------------------------------------

using RegisterForm = AsmList::Asm (AsmCommands::*)(AsmRegister, AsmRegister) const;

// A fresh register takes `left`, then the register form folds `right` into it.
int appendRegisterPair(EvalResults& result, AsmRegister left, AsmRegister right, RegisterForm form, Ctx& ctx) {
  auto& cmd = *ctx.asmCommands;
  const int n = Resources::getRegisterNumber();
  result.asmList.append(cmd.addi(n, left, Immediate(0)));
  result.asmList.append((cmd.*form)(n, right));
  return n;
}

// A var operand's code, then its register plus `v` in a fresh register that holds the result.
template <typename V>
void appendAddImmediate(EvalResults& result, const EvalResults& var, const V& v, Ctx& ctx) {
  result.asmList.append(var.asmList);
  const int n = Resources::getRegisterNumber();
  result.setValue(VarType::eVAR, n);
  result.asmList.append(ctx.asmCommands->addi(n, regOf(var), v));
}

// The constant `c` minus register `x`, in a fresh register.
template <typename V>
int appendConstantMinus(EvalResults& result, const V& c, AsmRegister x, Ctx& ctx) {
  const int n = Resources::getRegisterNumber();
  result.asmList.append(ctx.asmCommands->addi(n, kZeroRegister, c));
  result.asmList.append(ctx.asmCommands->subr(n, x));
  return n;
}

// ---- waveform arithmetic through the generator ---------------------------------------------

ResultPtr callGenerator(const std::string& function, const std::vector<Value>& args, Ctx& ctx) {
  try {
    ResultPtr generated = ctx.waveformGenerator->eval(function, args);
    if (generated) return generated;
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
  return callGenerator(function, {a.getValue(), b.getValue()}, ctx);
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

ResultPtr scaleWaveform(const ResultPtr& factor, const ResultPtr& wave, Ctx& ctx) {
  if (isPlaceholder(*wave)) return wave;
  return callGenerator("scale", {wave->getValue(), factor->getValue()}, ctx);
}

ResultPtr scaleWaveform(int factor, const ResultPtr& wave, Ctx& ctx) {
  auto f = freshResult();
  f->setValue(static_cast<double>(factor));
  return scaleWaveform(f, wave, ctx);
}

int waveLength(const EvalResults& wave, Ctx& ctx) {
  return ctx.wavetable->getWaveformSampleLength(wave.getValue().toString());
}

// ---- addition and subtraction ------------------------------------------------------------

void foldNumbers(EvalResults& result, const EvalResults& lhs, const EvalResults& rhs, double value) {
  result.setValue(combine(resultType(lhs), resultType(rhs)), combine(resultSubType(lhs), resultSubType(rhs)),
                  Value(value));
}

ResultPtr evalPlus(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx) {
  const VarType tL = resultType(lhs), tR = resultType(rhs);
  auto result = freshResult();
  if (!isSingle(lhs) || !isSingle(rhs)) {
    reportError(ctx, msg(ErrorMessageT{115}, str(tL), str(tR)));
  } else if (isVar(tL) && isConstLike(tR)) {
    appendAddImmediate(*result, lhs, rhs.getValue(), ctx);
  } else if (isConstLike(tL) && isVar(tR)) {
    appendAddImmediate(*result, rhs, lhs.getValue(), ctx);
  } else if (isVar(tL) && isVar(tR)) {
    result->asmList.append(lhs.asmList);
    result->asmList.append(rhs.asmList);
    result->setValue(VarType::eVAR, appendRegisterPair(*result, regOf(lhs), regOf(rhs), &AsmCommands::addr, ctx));
  } else if (isConstLike(tL) && isConstLike(tR)) {
    foldNumbers(*result, lhs, rhs, lhs.getValue().toDouble() + rhs.getValue().toDouble());
  } else if (tL == VarType::eSTRING && tR == VarType::eSTRING) {
    result->setValue(VarType::eSTRING, combine(resultSubType(lhs), resultSubType(rhs)),
                     Value(lhs.getValue().toString() + rhs.getValue().toString()));
  } else if (tL == VarType::eWAVE && tR == VarType::eWAVE) {
    result = combineWaveforms("add", lhs, rhs, ctx);
  } else if (tL == VarType::eWAVE && isConstLike(tR)) {
    if (isPlaceholder(lhs)) return copyOf(lhs);
    auto c = constWaveform(waveLength(lhs, ctx), rhs.getValue().toDouble(), ctx);
    result = addGenerated(lhs, *c, ctx);
  } else if (isConstLike(tL) && tR == VarType::eWAVE) {
    if (isPlaceholder(rhs)) return copyOf(rhs);
    auto c = constWaveform(waveLength(rhs, ctx), lhs.getValue().toDouble(), ctx);
    result = addGenerated(*c, rhs, ctx);
  } else {
    reportError(ctx, msg(ErrorMessageT{115}, str(tL), str(tR)));
  }
  return result;
}

ResultPtr evalMinus(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx) {
  const VarType tL = resultType(lhs), tR = resultType(rhs);
  auto result = freshResult();
  if (!isSingle(lhs) || !isSingle(rhs)) {
    reportError(ctx, msg(ErrorMessageT{116}, str(tL), str(tR)));
  } else if (isVar(tL) && isConstLike(tR)) {
    appendAddImmediate(*result, lhs, Immediate(wrap32(-std::int64_t{rhs.getValue().toInt()})), ctx);
  } else if (isConstLike(tL) && isVar(tR)) {
    result->asmList.append(rhs.asmList);
    result->setValue(VarType::eVAR, appendConstantMinus(*result, lhs.getValue(), regOf(rhs), ctx));
  } else if (isVar(tL) && isVar(tR)) {
    result->asmList.append(lhs.asmList);
    result->asmList.append(rhs.asmList);
    result->setValue(VarType::eVAR, appendRegisterPair(*result, regOf(lhs), regOf(rhs), &AsmCommands::subr, ctx));
  } else if (isConstLike(tL) && isConstLike(tR)) {
    foldNumbers(*result, lhs, rhs, lhs.getValue().toDouble() - rhs.getValue().toDouble());
  } else if (tL == VarType::eWAVE && tR == VarType::eWAVE) {
    auto negated = scaleWaveform(-1, copyOf(rhs), ctx);
    result = addGenerated(lhs, *negated, ctx);
  } else if (tL == VarType::eWAVE && isConstLike(tR)) {
    if (isPlaceholder(lhs)) return copyOf(lhs);
    auto c = constWaveform(waveLength(lhs, ctx), -rhs.getValue().toDouble(), ctx);
    result = addGenerated(lhs, *c, ctx);
  } else if (isConstLike(tL) && tR == VarType::eWAVE) {
    if (isPlaceholder(rhs)) return copyOf(rhs);
    auto c = constWaveform(waveLength(rhs, ctx), lhs.getValue().toDouble(), ctx);
    if (isSingle(*c)) {
      auto negated = scaleWaveform(-1, copyOf(rhs), ctx);
      result = addGenerated(*c, *negated, ctx);
    }
  } else {
    reportError(ctx, msg(ErrorMessageT{116}, str(tL), str(tR)));
  }
  return result;
}

// ---- multiplication, division, remainder ---------------------------------------------------

// A var times a natural-number constant: binary multiplication, most significant bit first.
ResultPtr computeMult(const ResultPtr& a, const ResultPtr& b, Ctx& ctx) {
  auto result = freshResult();
  const double c = b->getValue().toDouble();
  if (!floatEqual(c, std::floor(c)) || c < 0) {
    reportError(ctx, msg(ErrorMessageT{138}));
    return result;
  }
  if (isPlaceholder(*a) || isPlaceholder(*b)) return a;

  const auto k = static_cast<std::uint32_t>(b->getValue().toInt());
  const int n = Resources::getRegisterNumber();
  result->setValue(VarType::eVAR, n);
  result->asmList.append(a->asmList);
  auto& cmd = *ctx.asmCommands;
  if (k == 0) {
    result->asmList.append(cmd.asmZero(n));
    return result;
  }
  const AsmRegister source = regOf(*a);
  bool started = false;
  for (int bit = 31; bit >= 0; --bit) {
    if (started) result->asmList.append(cmd.ssl(n));
    if (((k >> bit) & 1U) == 0) continue;
    if (!started) {
      result->asmList.append(cmd.addi(n, source, Immediate(0)));
      started = true;
    } else {
      result->asmList.append(cmd.addr(n, source));
    }
  }
  return result;
}

ResultPtr evalMult(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx) {
  const VarType tL = resultType(lhs), tR = resultType(rhs);
  const bool both = isSingle(lhs) && isSingle(rhs);
  if (both && isVar(tL) && isConstLike(tR)) return computeMult(copyOf(lhs), copyOf(rhs), ctx);
  if (both && isConstLike(tL) && isVar(tR)) return computeMult(copyOf(rhs), copyOf(lhs), ctx);
  auto result = freshResult();
  if (both && isConstLike(tL) && isConstLike(tR)) {
    foldNumbers(*result, lhs, rhs, lhs.getValue().toDouble() * rhs.getValue().toDouble());
  } else if (both && tL == VarType::eWAVE && tR == VarType::eWAVE) {
    result = combineWaveforms("multiply", lhs, rhs, ctx);
  } else if (both && isConstLike(tL) && tR == VarType::eWAVE) {
    result = scaleWaveform(copyOf(lhs), copyOf(rhs), ctx);
  } else if (both && tL == VarType::eWAVE && isConstLike(tR)) {
    result = scaleWaveform(copyOf(rhs), copyOf(lhs), ctx);
  } else {
    reportError(ctx, msg(ErrorMessageT{140}, str(tL), str(tR)));
  }
  return result;
}

// Reports a zero divisor; true when `d` may divide.
bool dividesBy(double d, Ctx& ctx) {
  if (!floatEqual(d, 0.0)) return true;
  reportError(ctx, msg(ErrorMessageT{41}));
  return false;
}

// A divisor that stands for a parameter under a definition check is not known to be zero:
// the check hands it through instead of reporting a division by zero the call may never make.
ResultPtr evalDiv(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx) {
  const VarType tL = resultType(lhs), tR = resultType(rhs);
  auto divisor = copyOf(rhs);
  auto result = freshResult();
  if (isVar(tL) || isVar(tR)) {
    reportError(ctx, msg(ErrorMessageT{225}));
  } else if (isConstLike(tL) && isConstLike(tR)) {
    if (isPlaceholder(rhs)) return divisor;
    const double d = rhs.getValue().toDouble();
    if (dividesBy(d, ctx)) foldNumbers(*result, lhs, rhs, lhs.getValue().toDouble() / d);
  } else if (isConstLike(tL) && tR == VarType::eWAVE) {
    reportError(ctx, msg(ErrorMessageT{42}));
  } else if (tL == VarType::eWAVE && isConstLike(tR)) {
    if (isPlaceholder(rhs)) return copyOf(lhs);
    const double d = rhs.getValue().toDouble();
    if (dividesBy(d, ctx)) {
      divisor->setValue(1.0 / d);
      result = scaleWaveform(copyOf(*divisor), copyOf(lhs), ctx);
    }
  } else {
    reportError(ctx, msg(ErrorMessageT{141}, str(tL), str(tR)));
  }
  return result;
}

// A zero divisor is refused like that of a division rather than folding to NaN.
ResultPtr evalMod(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx) {
  const VarType tL = resultType(lhs), tR = resultType(rhs);
  auto result = freshResult();
  if (isConstLike(tL) && isConstLike(tR)) {
    if (isPlaceholder(rhs)) return copyOf(rhs);
    const double d = rhs.getValue().toDouble();
    if (dividesBy(d, ctx)) foldNumbers(*result, lhs, rhs, std::fmod(lhs.getValue().toDouble(), d));
  } else {
    reportError(ctx, msg(ErrorMessageT{142}, str(tL), str(tR)));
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
  auto step = [&](bool towardRight, int reg) { return towardRight ? cmd.ssr(reg) : cmd.ssl(reg); };
  const std::string shiftLabel = Resources::newLabel("shift");
  const std::string endLabel = Resources::newLabel("end");
  result.asmList.append(cmd.addi(n, source, Immediate(0)));
  result.asmList.append(cmd.brgz(count, shiftLabel, false));
  result.asmList.append(cmd.brz(count, endLabel, false));
  const int t = Resources::getRegisterNumber();
  result.asmList.append(cmd.asmZero(t));
  result.asmList.append(cmd.subr(t, count));
  result.asmList.append(cmd.andi(t, t, Immediate(31)));
  result.asmList.append(cmd.brz(t, endLabel, false));
  const std::string backLoop = Resources::newLabel("iloop");
  result.asmList.append(cmd.asmLabel(backLoop));
  result.asmList.append(step(!right, n));
  result.asmList.append(cmd.addi(t, t, Immediate(-1)));
  result.asmList.append(cmd.brgz(t, backLoop, false));
  result.asmList.append(cmd.brz(kZeroRegister, endLabel, false));
  result.asmList.append(cmd.asmLabel(shiftLabel));
  result.asmList.append(cmd.andi(t, count, Immediate(31)));
  result.asmList.append(cmd.brz(t, endLabel, false));
  const std::string loop = Resources::newLabel("loop");
  result.asmList.append(cmd.asmLabel(loop));
  result.asmList.append(step(right, n));
  result.asmList.append(cmd.addi(t, t, Immediate(-1)));
  result.asmList.append(cmd.brgz(t, loop, false));
  result.asmList.append(cmd.asmLabel(endLabel));
}

ResultPtr evalShift(const EvalResults& lhs, const EvalResults& rhs, bool right, Ctx& ctx) {
  const VarType tL = resultType(lhs), tR = resultType(rhs);
  auto result = freshResult();
  auto& cmd = *ctx.asmCommands;

  if (isConstLike(tL) && isConstLike(tR)) {
    const int a = lhs.getValue().toInt();
    const ShiftCount c = shiftCount(rhs.getValue().toInt(), right);
    const int shifted = c.goesRight ? (a >> c.steps) : wrap32(std::int64_t{static_cast<std::uint32_t>(a)} << c.steps);
    result->setValue(combine(tL, tR), combine(resultSubType(lhs), resultSubType(rhs)), Value(shifted));
    return result;
  }
  if (!isVar(tL) && !isVar(tR)) {
    reportError(ctx, msg(ErrorMessageT{214}, str(tL), str(tR)));
    return result;
  }

  result->asmList.append(lhs.asmList);
  if (isVar(tR)) result->asmList.append(rhs.asmList);
  const int n = Resources::getRegisterNumber();
  result->setValue(VarType::eVAR, combine(resultSubType(lhs), resultSubType(rhs)), Value(), n);
  if (!isSingle(lhs)) {
    reportError(ctx, msg(ErrorMessageT{214}, str(tL), str(tR)));
    return result;
  }
  AsmRegister source;
  if (isVar(tL)) {
    source = regOf(lhs);
  } else if (isConstLike(tL)) {
    const int m = Resources::getRegisterNumber();
    result->asmList.append(cmd.addi(m, kZeroRegister, lhs.getValue()));
    source = m;
  } else {
    reportError(ctx, msg(ErrorMessageT{214}, str(tL), str(tR)));
    return result;
  }

  if (isVar(tL) && isConstLike(tR)) {
    const ShiftCount c = shiftCount(rhs.getValue().toInt(), right);
    result->asmList.append(cmd.addi(n, source, Immediate(0)));
    for (int i = 0; i < c.steps; ++i) result->asmList.append(c.goesRight ? cmd.ssr(n) : cmd.ssl(n));
  } else if (isVar(tR)) {
    appendShiftLoops(*result, n, source, regOf(rhs), right, ctx);
  } else {
    reportError(ctx, msg(ErrorMessageT{214}, str(tL), str(tR)));
  }
  return result;
}

// ---- truth values and the bitwise operators -----------------------------------------------

ResultPtr valueToBool(const ResultPtr& input, Ctx& ctx) {
  if (!input) return freshResult();
  if (isSingle(*input) && resultSubType(*input) == VarSubType::eBOOL) return input;
  auto result = freshResult();
  result->asmList = input->asmList;
  if (!isSingle(*input)) {
    reportError(ctx, msg(ErrorMessageT{17}, str(VarType::eNOTYPE)));
    return result;
  }
  const VarType t = resultType(*input);
  auto& cmd = *ctx.asmCommands;
  if (isVar(t)) {
    const int reg = Resources::getRegisterNumber();
    const std::string label = Resources::newLabel("bool");
    result->asmList.append(cmd.asmZero(reg));
    result->asmList.append(cmd.brz(regOf(*input), label, false));
    result->asmList.append(cmd.asmOne(reg));
    result->asmList.append(cmd.asmLabel(label));
    result->setValue(VarType::eVAR, VarSubType::eBOOL, Value(), reg);
  } else if (isConstLike(t)) {
    result->setValue(t, VarSubType::eNONE, Value(input->getValue().toInt() != 0 ? 1 : 0));
  } else if (t == VarType::eSTRING) {
    result->setValue(VarType::eCONST, VarSubType::eNONE, Value(input->getValue().toString().empty() ? 0 : 1));
  } else {
    reportError(ctx, msg(ErrorMessageT{17}, str(t)));
  }
  return result;
}

// & and | share every case; they differ in the instruction, the folding and which bool
// constant decides the result alone.
struct BitwiseOp {
  bool isAnd;
  ErrorMessageT failure;
  int fold(int a, int b) const { return isAnd ? (a & b) : (a | b); }
  RegisterForm registerForm() const { return isAnd ? &AsmCommands::andr : &AsmCommands::orr; }
  // The constant that leaves the other operand's truth value as the result.
  bool neutral() const { return isAnd; }
};

ResultPtr evalBitwise(const BitwiseOp& op, const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx) {
  const VarType tL = resultType(lhs), tR = resultType(rhs);
  const VarSubType sL = resultSubType(lhs), sR = resultSubType(rhs);
  auto result = freshResult();
  auto& cmd = *ctx.asmCommands;
  auto immediateForm = [&](int t, AsmRegister x, const Value& v) { return op.isAnd ? cmd.andi(t, x, v) : cmd.ori(t, x, v); };

  // One var and one bool constant: the constant either decides alone or yields the var's truth
  // value. A deciding constant still keeps the var operand's own code: it may have effects (x++,
  // a call), and there is no short circuit to skip them.
  auto withBoolConstant = [&](const EvalResults& variable, const EvalResults& constant) {
    if (constant.getValue().toBool() == op.neutral()) {
      auto truth = valueToBool(copyOf(variable), ctx);
      result->asmList = truth->asmList;
      result->setValue(VarType::eVAR, VarSubType::eBOOL, Value(), regOf(*truth));
    } else {
      result->asmList = variable.asmList;
      result->setValue(resultType(constant), VarSubType::eBOOL, constant.getValue());
    }
  };
  auto withConstant = [&](const EvalResults& variable, const EvalResults& constant) {
    result->asmList.append(variable.asmList);
    const VarSubType sub = combine(sL, sR);
    const int t = Resources::getRegisterNumber();
    result->asmList.append(immediateForm(t, regOf(variable), constant.getValue()));
    result->setValue(VarType::eVAR, sub, Value(), t);
  };

  if (isVar(tL) && isConstLike(tR)) {
    if (sR == VarSubType::eBOOL) withBoolConstant(lhs, rhs);
    else withConstant(lhs, rhs);
  } else if (isConstLike(tL) && isVar(tR)) {
    if (sL == VarSubType::eBOOL) withBoolConstant(rhs, lhs);
    else withConstant(rhs, lhs);
  } else if (isVar(tL) && isVar(tR)) {
    result->asmList.append(lhs.asmList);
    result->asmList.append(rhs.asmList);
    const int t = appendRegisterPair(*result, regOf(lhs), regOf(rhs), op.registerForm(), ctx);
    result->setValue(VarType::eVAR, combine(sL, sR), Value(), t);
  } else if (isConstLike(tL) && isConstLike(tR)) {
    const int a = lhs.getValue().toInt();
    const int b = rhs.getValue().toInt();
    if (a < 0 || b < 0) reportError(ctx, msg(ErrorMessageT{256}, a, b));
    result->setValue(combine(tL, tR), combine(sL, sR), Value(op.fold(a, b)));
  } else {
    reportError(ctx, msg(op.failure, str(tL), str(tR)));
  }
  return result;
}

const BitwiseOp andOp{true, ErrorMessageT{143}};
const BitwiseOp orOp{false, ErrorMessageT{144}};

ResultPtr evalLogical(const BitwiseOp& op, const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx) {
  auto left = valueToBool(copyOf(lhs), ctx);
  auto right = valueToBool(copyOf(rhs), ctx);
  return evalBitwise(op, *left, *right, ctx);
}

// ---- comparisons ---------------------------------------------------------------------------

enum class CompareCase { varConst, constVar, varVar, constConst, none };

CompareCase compareCase(VarType tL, VarType tR) {
  if (isVar(tL) && isConstLike(tR)) return CompareCase::varConst;
  if (isConstLike(tL) && isVar(tR)) return CompareCase::constVar;
  if (isVar(tL) && isVar(tR)) return CompareCase::varVar;
  if (isConstLike(tL) && isConstLike(tR)) return CompareCase::constConst;
  return CompareCase::none;
}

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

// Numbers of different kinds (an int from a shift, a double literal) compare by value.
bool valuesEqual(const Value& a, const Value& b) {
  auto numeric = [](const Value& v) {
    return v.kind == Value::eINT || v.kind == Value::eBOOL || v.kind == Value::eDOUBLE;
  };
  if (numeric(a) && numeric(b) && a.kind != b.kind) return Value(a.toDouble()) == Value(b.toDouble());
  return a == b;
}

// How a run-time comparison ends: b keeps its first value when the branch on r is taken.
struct CompareTail {
  bool testsZero;          // brz r, else brgz r
  bool trueFirst;          // asmOne b first ("true" label), else asmZero b ("false" label)
};

ResultPtr compareFrame(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx, CompareCase& which) {
  auto result = freshResult();
  result->asmList.append(lhs.asmList);
  result->asmList.append(rhs.asmList);
  which = compareCase(resultType(lhs), resultType(rhs));
  if (which == CompareCase::none) reportError(ctx, msg(ErrorMessageT{146}, str(resultType(lhs)), str(resultType(rhs))));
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
ResultPtr evalOrdered(const EvalResults& lhs, const EvalResults& rhs, bool greater, Ctx& ctx) {
  CompareCase which;
  auto result = compareFrame(lhs, rhs, ctx, which);
  auto& cmd = *ctx.asmCommands;
  const CompareTail isTrue{false, true};
  const CompareTail isFalse{false, false};
  // var > k: var - k > 0;  var < k: not var + 1 - k > 0; the constant stands on either side.
  auto againstConstant = [&](const EvalResults& var, const Value& constant, bool varGreater) {
    const int k = integerBound(constant, varGreater ? Rounding::down : Rounding::up);
    const int r = Resources::getRegisterNumber();
    const int b = Resources::getRegisterNumber();
    result->asmList.append(cmd.addi(r, regOf(var), Immediate(wrap32((varGreater ? 0 : 1) - std::int64_t{k}))));
    appendCompareTail(*result, r, b, varGreater ? isTrue : isFalse, ctx);
  };
  switch (which) {
    case CompareCase::varConst: againstConstant(lhs, rhs.getValue(), greater); break;
    case CompareCase::constVar: againstConstant(rhs, lhs.getValue(), !greater); break;
    case CompareCase::varVar: {  // x > y: x - y > 0;  x < y: y - x > 0
      const EvalResults& above = greater ? lhs : rhs;
      const EvalResults& below = greater ? rhs : lhs;
      const int r = appendRegisterPair(*result, regOf(above), regOf(below), &AsmCommands::subr, ctx);
      appendCompareTail(*result, r, Resources::getRegisterNumber(), isTrue, ctx);
      break;
    }
    case CompareCase::constConst: {
      const double a = lhs.getValue().toDouble();
      const double c = rhs.getValue().toDouble();
      setCompileTimeTruth(*result, combine(resultType(lhs), resultType(rhs)), greater ? a > c : a < c);
      break;
    }
    case CompareCase::none: break;
  }
  return result;
}

ResultPtr evalGreater(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx) {
  return evalOrdered(lhs, rhs, true, ctx);
}

ResultPtr evalLower(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx) {
  return evalOrdered(lhs, rhs, false, ctx);
}

ResultPtr evalEqual(const EvalResults& lhs, const EvalResults& rhs, Ctx& ctx) {
  CompareCase which;
  auto result = compareFrame(lhs, rhs, ctx, which);
  auto& cmd = *ctx.asmCommands;
  const CompareTail isZero{true, true};
  auto neverEqual = [&]() {  // an integer register never equals a fractional constant
    const int b = Resources::getRegisterNumber();
    result->asmList.append(cmd.asmZero(b));
    result->setValue(VarType::eVAR, VarSubType::eBOOL, Value(), b);
  };
  switch (which) {
    case CompareCase::varConst: {
      const Value k = rhs.getValue();
      if (isFractional(k)) {
        neverEqual();
        break;
      }
      const double c = k.toDouble();
      const int r = Resources::getRegisterNumber();
      if (c > 2147483647.0 && c < 4294967295.0) {
        result->asmList.append(cmd.addi(r, regOf(lhs), Immediate(0)));
        const int k2 = Resources::getRegisterNumber();
        result->asmList.append(cmd.addi(k2, kZeroRegister, Immediate(k.toInt())));
        result->asmList.append(cmd.subr(r, k2));
      } else {
        result->asmList.append(cmd.addi(r, regOf(lhs), Immediate(wrap32(-std::int64_t{k.toInt()}))));
      }
      appendCompareTail(*result, r, Resources::getRegisterNumber(), isZero, ctx);
      break;
    }
    case CompareCase::constVar: {
      const Value k = lhs.getValue();
      if (isFractional(k)) {
        neverEqual();
        break;
      }
      const int r = Resources::getRegisterNumber();
      const int b = Resources::getRegisterNumber();
      result->asmList.append(cmd.addi(r, regOf(rhs), Immediate(wrap32(-std::int64_t{k.toInt()}))));
      appendCompareTail(*result, r, b, isZero, ctx);
      break;
    }
    case CompareCase::varVar: {
      const int r = appendRegisterPair(*result, regOf(lhs), regOf(rhs), &AsmCommands::subr, ctx);
      appendCompareTail(*result, r, Resources::getRegisterNumber(), isZero, ctx);
      break;
    }
    case CompareCase::constConst:
      setCompileTimeTruth(*result, VarType::eCVAR, valuesEqual(lhs.getValue(), rhs.getValue()));
      break;
    case CompareCase::none: break;
  }
  return result;
}

ResultPtr invertBool(ResultPtr result, Ctx& ctx) {
  if (!result) return freshResult();
  if (!(isSingle(*result) && resultSubType(*result) == VarSubType::eBOOL)) result = valueToBool(result, ctx);
  if (!isSingle(*result)) {
    reportError(ctx, msg(ErrorMessageT{16}, str(VarType::eNOTYPE)));
    return result;
  }
  const VarType t = resultType(*result);
  if (isVar(t)) {
    const int k = Resources::getRegisterNumber();
    result->asmList.append(ctx.asmCommands->xnori(k, regOf(*result), Immediate(-2)));
    result->setValue(VarType::eVAR, VarSubType::eNONE, Value(), k);
  } else if (isConstLike(t)) {
    result->setValue(t, VarSubType::eNONE, Value(result->getValue().toInt() ^ 1));
  } else {
    reportError(ctx, msg(ErrorMessageT{16}, str(t)));
  }
  return result;
}

// ---- increment and decrement ---------------------------------------------------------------

ResultPtr evalStep(const EvalResults& lhs, const EvalResults& rhs, int step, std::shared_ptr<Resources> scope,
                   Ctx& ctx) {
  const ErrorMessageT refused = step > 0 ? ErrorMessageT{111} : ErrorMessageT{112};
  auto result = freshResult();
  auto& cmd = *ctx.asmCommands;
  auto updateCvar = [&](const EvalResults& operand, double value) {
    try {
      scope->updateCvar(operand.text, value, VarSubType::eNONE);
    } catch (const ResourcesException&) {
      reportError(ctx, msg(refused, str(VarType::eCVAR), operand.text));
    }
  };
  const VarType tL = resultType(lhs), tR = resultType(rhs);
  if (isVar(tL)) {
    result->asmList = lhs.asmList;
    const AsmRegister x = regOf(lhs);
    const int t = Resources::getRegisterNumber();
    result->asmList.append(cmd.addi(t, x, Immediate(0)));
    result->asmList.append(cmd.addi(x, x, Immediate(step)));
    result->setValue(VarType::eVAR, t);
  } else if (isVar(tR)) {
    result->asmList = rhs.asmList;
    const AsmRegister x = regOf(rhs);
    result->asmList.append(cmd.addi(x, x, Immediate(step)));
    result->setValue(VarType::eVAR, static_cast<int>(x));
  } else if (tL == VarType::eCVAR) {
    const double old = lhs.getValue().toDouble();
    result->setValue(VarType::eCVAR, VarSubType::eNONE, Value(old));
    updateCvar(lhs, old + step);
  } else if (tR == VarType::eCVAR) {
    const double updated = rhs.getValue().toDouble() + step;
    updateCvar(rhs, updated);
    result->setValue(VarType::eCVAR, VarSubType::eNONE, Value(updated));
  } else if (tL != VarType::eNOTYPE) {
    reportError(ctx, msg(refused, str(tL), lhs.text));
  } else if (tR != VarType::eNOTYPE) {
    reportError(ctx, msg(refused, str(tR), rhs.text));
  }
  return result;
}

// ---- unary operators -------------------------------------------------------------------------

// A unary node's line step, then the value of its operand (never null).
template <typename UnaryNode>
ResultPtr evaluateOperand(const UnaryNode& node, std::shared_ptr<Resources> scope, Ctx& ctx,
                          FrontendLoweringState& state) {
  lineStep(node, ctx, state);
  const OcelAstNode* expr = node.expr();
  ResultPtr r = expr ? expr->evaluate(std::move(scope), ctx, state) : nullptr;
  return r ? r : freshResult();
}

// An operator's result carries the text of the expression it stands for.
ResultPtr spelled(ResultPtr result, std::string text) {
  result->text = std::move(text);
  return result;
}

}  // namespace

// ---- node entry points -----------------------------------------------------------------------

#define OCEL_OPERATOR_EVALUATE(Class)                                                                  \
  std::shared_ptr<EvalResults> Class::evaluate(std::shared_ptr<Resources> scope, FrontendLoweringContext& context, \
                                               FrontendLoweringState& state, const EvalResults& lhs,     \
                                               const EvalResults& rhs) const

OCEL_OPERATOR_EVALUATE(OcelPlus) { return spelled(evalPlus(lhs, rhs, context), joined(lhs, " + ", rhs)); }

OCEL_OPERATOR_EVALUATE(OcelMinus) { return spelled(evalMinus(lhs, rhs, context), joined(lhs, " - ", rhs)); }

OCEL_OPERATOR_EVALUATE(OcelMult) { return spelled(evalMult(lhs, rhs, context), joined(lhs, " * ", rhs)); }

OCEL_OPERATOR_EVALUATE(OcelDiv) { return spelled(evalDiv(lhs, rhs, context), joined(lhs, " / ", rhs)); }

OCEL_OPERATOR_EVALUATE(OcelMod) { return spelled(evalMod(lhs, rhs, context), joined(lhs, " % ", rhs)); }

OCEL_OPERATOR_EVALUATE(OcelShiftR) { return spelled(evalShift(lhs, rhs, true, context), joined(lhs, " >> ", rhs)); }

OCEL_OPERATOR_EVALUATE(OcelShiftL) { return spelled(evalShift(lhs, rhs, false, context), joined(lhs, " << ", rhs)); }

OCEL_OPERATOR_EVALUATE(OcelGreater) { return spelled(evalGreater(lhs, rhs, context), joined(lhs, " > ", rhs)); }

OCEL_OPERATOR_EVALUATE(OcelLower) { return spelled(evalLower(lhs, rhs, context), joined(lhs, " < ", rhs)); }

OCEL_OPERATOR_EVALUATE(OcelGEqual) {
  return spelled(invertBool(evalLower(lhs, rhs, context), context), joined(lhs, " >= ", rhs));
}

OCEL_OPERATOR_EVALUATE(OcelLEqual) {
  return spelled(invertBool(evalGreater(lhs, rhs, context), context), joined(lhs, " <= ", rhs));
}

OCEL_OPERATOR_EVALUATE(OcelEqual) { return spelled(evalEqual(lhs, rhs, context), joined(lhs, " == ", rhs)); }

OCEL_OPERATOR_EVALUATE(OcelNEqual) {
  return spelled(invertBool(evalEqual(lhs, rhs, context), context), joined(lhs, " != ", rhs));
}

OCEL_OPERATOR_EVALUATE(OcelInc) {
  return spelled(evalStep(lhs, rhs, 1, std::move(scope), context), lhs.text + rhs.text + "++");
}

OCEL_OPERATOR_EVALUATE(OcelDec) {
  return spelled(evalStep(lhs, rhs, -1, std::move(scope), context), lhs.text + rhs.text + "--");
}

OCEL_OPERATOR_EVALUATE(OcelAndExpr) {
  return spelled(evalBitwise(andOp, lhs, rhs, context), joined(lhs, " & ", rhs));
}

OCEL_OPERATOR_EVALUATE(OcelOrExpr) { return spelled(evalBitwise(orOp, lhs, rhs, context), joined(lhs, " | ", rhs)); }

// The sequencer has no exclusive or of registers worth a sequence; ^ is refused, not dropped.
OCEL_OPERATOR_EVALUATE(OcelXorExpr) {
  reportError(context, msg(ErrorMessageT{245}));
  return spelled(freshResult(), joined(lhs, " ^ ", rhs));
}

OCEL_OPERATOR_EVALUATE(OcelLogAnd) {
  return spelled(evalLogical(andOp, lhs, rhs, context), joined(lhs, " && ", rhs));
}

OCEL_OPERATOR_EVALUATE(OcelLogOr) { return spelled(evalLogical(orOp, lhs, rhs, context), joined(lhs, " || ", rhs)); }

OCEL_OPERATOR_EVALUATE(OcelNoOp) { return freshResult(); }

#undef OCEL_OPERATOR_EVALUATE

std::shared_ptr<EvalResults> OcelPos::evaluate(std::shared_ptr<Resources> scope, FrontendLoweringContext& context,
                                               FrontendLoweringState& state) const {
  return evaluateOperand(*this, std::move(scope), context, state);
}

std::shared_ptr<EvalResults> OcelNoCmd::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext& context,
                                                 FrontendLoweringState& state) const {
  lineStep(*this, context, state);
  return freshResult();
}

std::shared_ptr<EvalResults> OcelNeg::evaluate(std::shared_ptr<Resources> scope, FrontendLoweringContext& context,
                                               FrontendLoweringState& state) const {
  auto r = evaluateOperand(*this, std::move(scope), context, state);
  const VarType t = resultType(*r);
  if (isVar(t)) {
    const AsmRegister x = regOf(*r);
    const int n = Resources::getRegisterNumber();
    r->asmList.append(context.asmCommands->asmZero(n));
    r->asmList.append(context.asmCommands->subr(n, x));
    r->setValue(VarType::eVAR, n);
  } else if (isConstLike(t)) {
    r->setValue(-r->getValue().toDouble());
  } else if (t == VarType::eWAVE) {
    return scaleWaveform(-1, r, context);
  } else {
    reportError(context, msg(ErrorMessageT{124}, str(t)));
  }
  return r;
}

std::shared_ptr<EvalResults> OcelInv::evaluate(std::shared_ptr<Resources> scope, FrontendLoweringContext& context,
                                               FrontendLoweringState& state) const {
  auto r = evaluateOperand(*this, std::move(scope), context, state);
  const VarType t = resultType(*r);
  if (isVar(t)) {
    r->setValue(VarType::eVAR, appendConstantMinus(*r, Immediate(-1), regOf(*r), context));
  } else if (isConstLike(t)) {
    const int i = r->getValue().toInt();
    if (i < 0) reportError(context, msg(ErrorMessageT{257}, i));
    r->setValue(Value(~i));
  } else {
    reportError(context, msg(ErrorMessageT{119}, str(t)));
  }
  return r;
}

std::shared_ptr<EvalResults> OcelNotExpr::evaluate(std::shared_ptr<Resources> scope, FrontendLoweringContext& context,
                                                   FrontendLoweringState& state) const {
  auto r = evaluateOperand(*this, std::move(scope), context, state);
  const VarType t = resultType(*r);
  auto& cmd = *context.asmCommands;
  if (isVar(t)) {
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
  } else if (isConstLike(t)) {
    r->setValue(Value(r->getValue().toInt() == 0 ? 1 : 0));
  } else if (t == VarType::eSTRING || t == VarType::eWAVE) {
    r->setValue(Value(r->getValue().toString().empty() ? 1 : 0));
  } else {
    reportError(context, msg(ErrorMessageT{134}, str(t)));
  }
  return r;
}

}  // namespace kavr
