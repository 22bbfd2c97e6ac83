// Run-time forms of the operators: each operator is applied to hand-made operand results (x in
// R1, y in R2, each carrying a marker label as its own code), and the instruction list it
// produces is compared as text, before any optimisation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LoweringFixture.hpp"
#include "frontend/OcelAstNodes.hpp"
#include "ir/Signal.hpp"
#include "ir/Waveform.hpp"
#include "lowering/FrontendLoweringContext.hpp"

namespace kavr::test {
namespace {

using T = VarType;
using S = VarSubType;

// Each enumerator selects one AST node class in apply(), so tables can hold the operator as plain
// data. A new operator needs an enumerator here and a case there.
enum class Op { plus, minus, mult, div, mod, shl, shr, gt, lt, ge, le, eq, ne, inc, dec, band, bor, land, lor, bxor };

// Feeds single operator nodes with hand-made operands instead of lowering a program. Operands come
// from var(), number() and none(), apply() runs the node against the shared context and state, and
// the tests read the returned EvalResults and the fixture's messages.
class OperatorsCode : public LoweringFixture {
protected:
  void SetUp() override {
    // Lowering an empty program has to come first, because the context below is built from the
    // fixture members as they stand after it.
    lower("");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a null
    // context.
    ASSERT_TRUE(thrown.empty()) << thrown;
    context = std::make_unique<FrontendLoweringContext>(messages, asmCommands, customFunctions, waveformGenerator,
                                                        wavetable, maxUnroll);
    restartCounters();
  }

  // Fresh registers start at R10 and labels at 0, whatever the set-up drew.
  static void restartCounters() {
    // Starting at 10 keeps new registers clear of R1 and R2, which the hand-made operands occupy.
    // A result in R10 or above is therefore a newly drawn register, while R1 means the operand
    // itself was reused.
    GlobalResources::regNumber = 10;
    GlobalResources::labelIndex = 0;
  }

  // No code loads the register; the operand's only code is a marker label, so var(1, "x")
  // contributes "xcode:\n". The marker shows in a listing whether the operand's code was kept, and
  // where it was placed relative to the operator's own instructions.
  EvalResults var(int reg, const std::string& text, S sub = S::eNONE) const {
    EvalResults r;
    r.setValue(T::eVAR, sub, Value(), reg);
    r.text = text;
    r.addAssembler(asmCommands->asmLabel(text + "code"));
    return r;
  }
  // Constants carry no assembler code, so they add nothing to a listing by themselves. The type
  // and sub-type can be overridden to make bool constants and parameter placeholders.
  static EvalResults number(double v, const std::string& text, T type = T::eCONST, S sub = S::eNONE) {
    EvalResults r;
    r.setValue(type, sub, Value(v));
    r.text = text;
    return r;
  }
  // Stands for the absent side of an increment or decrement: it is the right operand for x++ and
  // the left one for ++x. With no values in it, it also serves as a notype operand.
  static EvalResults none() { return EvalResults{}; }

  // The node gets null pointers and the operand results go straight into evaluate(), so no source
  // text is parsed for them. The same state member is passed on each call and is not reset between
  // the cases of a test.
  template <typename Node>
  std::shared_ptr<EvalResults> applyNode(const EvalResults& lhs, const EvalResults& rhs) {
    Node node(eRVALUE, 7, eIN, T::eNOTYPE, nullptr, nullptr);
    return node.evaluate(global, *context, state, lhs, rhs);
  }

  // Turns the run-time Op into the node type that applyNode() needs at compile time. The switch
  // has no default, so compilers that check enum switches can warn when an enumerator has no case.
  std::shared_ptr<EvalResults> apply(Op op, const EvalResults& lhs, const EvalResults& rhs) {
    switch (op) {
      case Op::plus: return applyNode<OcelPlus>(lhs, rhs);
      case Op::minus: return applyNode<OcelMinus>(lhs, rhs);
      case Op::mult: return applyNode<OcelMult>(lhs, rhs);
      case Op::div: return applyNode<OcelDiv>(lhs, rhs);
      case Op::mod: return applyNode<OcelMod>(lhs, rhs);
      case Op::shl: return applyNode<OcelShiftL>(lhs, rhs);
      case Op::shr: return applyNode<OcelShiftR>(lhs, rhs);
      case Op::gt: return applyNode<OcelGreater>(lhs, rhs);
      case Op::lt: return applyNode<OcelLower>(lhs, rhs);
      case Op::ge: return applyNode<OcelGEqual>(lhs, rhs);
      case Op::le: return applyNode<OcelLEqual>(lhs, rhs);
      case Op::eq: return applyNode<OcelEqual>(lhs, rhs);
      case Op::ne: return applyNode<OcelNEqual>(lhs, rhs);
      case Op::inc: return applyNode<OcelInc>(lhs, rhs);
      case Op::dec: return applyNode<OcelDec>(lhs, rhs);
      case Op::band: return applyNode<OcelAndExpr>(lhs, rhs);
      case Op::bor: return applyNode<OcelOrExpr>(lhs, rhs);
      case Op::land: return applyNode<OcelLogAnd>(lhs, rhs);
      case Op::lor: return applyNode<OcelLogOr>(lhs, rhs);
      case Op::bxor: return applyNode<OcelXorExpr>(lhs, rhs);
    }
    // Reached only for a value outside the enumerators. Most callers assert on the returned
    // pointer, so that shows up as a test failure.
    return nullptr;
  }

  std::unique_ptr<FrontendLoweringContext> context;
  FrontendLoweringState state;
};

// One row of the run-time table: an operator, its two operands, and the exact listing, result
// register and sub-type expected. Both tests that walk codeCases build their operands from it in
// the same way.
struct CodeCase {
  const char* name;
  Op op;
  // Operands: 'x' = var R1, 'y' = var R2, 'n' = none; otherwise the const number.
  char left;
  // Read only when the operand kind is the constant one; rows with a var or an absent operand put
  // 0 here as filler.
  double leftNumber;
  char right;
  double rightNumber;
  // The whole listing is compared, operand markers included. For x << y the sign of y picks the
  // direction at run time: y = -2 falls through both branches, R11 becomes 2 and the loop shifts
  // right twice. Counts are masked with 31, so y = 32 gives 0 and jumps to the end with x
  // unchanged, matching the constant row x << 32.
  const char* code;
  // Usually the last register drawn. A comparison needs one for the difference and one for the 0
  // or 1, hence 11, and a negated comparison needs a third, hence 12. Prefix increments yield the
  // operand's own R1.
  int resultReg;  // register of the var result
  // Direct comparisons give a bool, but >=, <= and != are built by negating <, > and ==, and that
  // result has no sub-type. The negation is xnori with -2, which flips the lowest bit: 1 becomes 0
  // and 0 becomes 1.
  VarSubType subType;
};

// These letters double as operand names: the marker of kind 'x' is "xcode:". Keep them equal to
// the texts given to var(), since the hand-over test builds its expected marker from the letter.
constexpr char X = 'x';
constexpr char Y = 'y';
constexpr char K = 'k';

// Multiplication follows the bits of the constant: 5 is binary 101, so x is copied, shifted twice
// to 4x, and x is added once more. Constants too wide for one addi are built in two steps:
// 3000000000 is 732421 * 4096 + 3584. 4294967295 equals -1 in 32 bits, so comparing with it needs
// just x + 1 and a zero test.
const CodeCase codeCases[] = {
    {"x + 5", Op::plus, X, 0, K, 5, "xcode:\naddi R10, R1, 5\n", 10, S::eNONE},
    {"5 + x", Op::plus, K, 5, X, 0, "xcode:\naddi R10, R1, 5\n", 10, S::eNONE},
    {"x + 2.7 truncates", Op::plus, X, 0, K, 2.7, "xcode:\naddi R10, R1, 2\n", 10, S::eNONE},
    {"x + y", Op::plus, X, 0, Y, 0, "xcode:\nycode:\naddi R10, R1, 0\naddr R10, R2\n", 10, S::eNONE},
    {"x - 2.7", Op::minus, X, 0, K, 2.7, "xcode:\naddi R10, R1, -2\n", 10, S::eNONE},
    {"5 - x", Op::minus, K, 5, X, 0, "xcode:\naddi R10, R0, 5\nsubr R10, R1\n", 10, S::eNONE},
    {"x - y", Op::minus, X, 0, Y, 0, "xcode:\nycode:\naddi R10, R1, 0\nsubr R10, R2\n", 10, S::eNONE},
    {"x * 0", Op::mult, X, 0, K, 0, "xcode:\naddi R10, R0, 0\n", 10, S::eNONE},
    {"x * 1", Op::mult, X, 0, K, 1, "xcode:\naddi R10, R1, 0\n", 10, S::eNONE},
    {"x * 8", Op::mult, X, 0, K, 8, "xcode:\naddi R10, R1, 0\nssl R10, R0\nssl R10, R0\nssl R10, R0\n", 10, S::eNONE},
    {"x * 5", Op::mult, X, 0, K, 5, "xcode:\naddi R10, R1, 0\nssl R10, R0\nssl R10, R0\naddr R10, R1\n", 10, S::eNONE},
    {"3 * x", Op::mult, K, 3, X, 0, "xcode:\naddi R10, R1, 0\nssl R10, R0\naddr R10, R1\n", 10, S::eNONE},
    {"x << 3", Op::shl, X, 0, K, 3, "xcode:\naddi R10, R1, 0\nssl R10, R0\nssl R10, R0\nssl R10, R0\n", 10, S::eNONE},
    {"x >> 2", Op::shr, X, 0, K, 2, "xcode:\naddi R10, R1, 0\nssr R10, R0\nssr R10, R0\n", 10, S::eNONE},
    {"x >> -2", Op::shr, X, 0, K, -2, "xcode:\naddi R10, R1, 0\nssl R10, R0\nssl R10, R0\n", 10, S::eNONE},
    {"x << 0", Op::shl, X, 0, K, 0, "xcode:\naddi R10, R1, 0\n", 10, S::eNONE},
    {"x << 32", Op::shl, X, 0, K, 32, "xcode:\naddi R10, R1, 0\n", 10, S::eNONE},
    {"x << y", Op::shl, X, 0, Y, 0,
     "xcode:\nycode:\n"
     "addi R10, R1, 0\nbrgz R2, shift0\nbrz R2, end1\n"
     "addi R11, R0, 0\nsubr R11, R2\nandi R11, R11, 31\nbrz R11, end1\n"
     "iloop2:\nssr R10, R0\naddi R11, R11, -1\nbrgz R11, iloop2\njmp end1\n"
     "shift0:\nandi R11, R2, 31\nbrz R11, end1\n"
     "loop3:\nssl R10, R0\naddi R11, R11, -1\nbrgz R11, loop3\n"
     "end1:\n",
     10, S::eNONE},
    {"1 >> y", Op::shr, K, 1, Y, 0,
     "ycode:\naddi R11, R0, 1\n"
     "addi R10, R11, 0\nbrgz R2, shift0\nbrz R2, end1\n"
     "addi R12, R0, 0\nsubr R12, R2\nandi R12, R12, 31\nbrz R12, end1\n"
     "iloop2:\nssl R10, R0\naddi R12, R12, -1\nbrgz R12, iloop2\njmp end1\n"
     "shift0:\nandi R12, R2, 31\nbrz R12, end1\n"
     "loop3:\nssr R10, R0\naddi R12, R12, -1\nbrgz R12, loop3\n"
     "end1:\n",
     10, S::eNONE},
    // Comparisons leave 1 or 0 in b (the second new register).
    {"x > 5", Op::gt, X, 0, K, 5, "xcode:\naddi R10, R1, -5\naddi R11, R0, 1\nbrgz R10, true0\naddi R11, R0, 0\ntrue0:\n", 11,
     S::eBOOL},
    {"5 > x", Op::gt, K, 5, X, 0, "xcode:\naddi R10, R1, -4\naddi R11, R0, 0\nbrgz R10, false0\naddi R11, R0, 1\nfalse0:\n",
     11, S::eBOOL},
    {"x < 5", Op::lt, X, 0, K, 5, "xcode:\naddi R10, R1, -4\naddi R11, R0, 0\nbrgz R10, false0\naddi R11, R0, 1\nfalse0:\n",
     11, S::eBOOL},
    {"5 < x", Op::lt, K, 5, X, 0, "xcode:\naddi R10, R1, -5\naddi R11, R0, 1\nbrgz R10, true0\naddi R11, R0, 0\ntrue0:\n", 11,
     S::eBOOL},
    {"x > y", Op::gt, X, 0, Y, 0,
     "xcode:\nycode:\naddi R10, R1, 0\nsubr R10, R2\naddi R11, R0, 1\nbrgz R10, true0\naddi R11, R0, 0\ntrue0:\n", 11,
     S::eBOOL},
    {"x < y", Op::lt, X, 0, Y, 0,
     "xcode:\nycode:\naddi R10, R2, 0\nsubr R10, R1\naddi R11, R0, 1\nbrgz R10, true0\naddi R11, R0, 0\ntrue0:\n", 11,
     S::eBOOL},
    // A fractional constant is rounded the way that keeps the comparison exact for integers.
    {"x > 2.5 is x > 2", Op::gt, X, 0, K, 2.5,
     "xcode:\naddi R10, R1, -2\naddi R11, R0, 1\nbrgz R10, true0\naddi R11, R0, 0\ntrue0:\n", 11, S::eBOOL},
    {"x < 2.5 is x < 3", Op::lt, X, 0, K, 2.5,
     "xcode:\naddi R10, R1, -2\naddi R11, R0, 0\nbrgz R10, false0\naddi R11, R0, 1\nfalse0:\n", 11, S::eBOOL},
    {"x < -2.5 is x < -2", Op::lt, X, 0, K, -2.5,
     "xcode:\naddi R10, R1, 3\naddi R11, R0, 0\nbrgz R10, false0\naddi R11, R0, 1\nfalse0:\n", 11, S::eBOOL},
    {"x > -2.5 is x > -3", Op::gt, X, 0, K, -2.5,
     "xcode:\naddi R10, R1, 3\naddi R11, R0, 1\nbrgz R10, true0\naddi R11, R0, 0\ntrue0:\n", 11, S::eBOOL},
    {"2.5 > x is x < 3", Op::gt, K, 2.5, X, 0,
     "xcode:\naddi R10, R1, -2\naddi R11, R0, 0\nbrgz R10, false0\naddi R11, R0, 1\nfalse0:\n", 11, S::eBOOL},
    {"2.5 < x is x > 2", Op::lt, K, 2.5, X, 0,
     "xcode:\naddi R10, R1, -2\naddi R11, R0, 1\nbrgz R10, true0\naddi R11, R0, 0\ntrue0:\n", 11, S::eBOOL},
    {"x >= 2.5 is not x < 3", Op::ge, X, 0, K, 2.5,
     "xcode:\naddi R10, R1, -2\naddi R11, R0, 0\nbrgz R10, false0\naddi R11, R0, 1\nfalse0:\nxnori R12, R11, -2\n", 12,
     S::eNONE},
    {"x >= y", Op::ge, X, 0, Y, 0,
     "xcode:\nycode:\naddi R10, R2, 0\nsubr R10, R1\naddi R11, R0, 1\nbrgz R10, true0\naddi R11, R0, 0\ntrue0:\n"
     "xnori R12, R11, -2\n",
     12, S::eNONE},
    {"x <= y", Op::le, X, 0, Y, 0,
     "xcode:\nycode:\naddi R10, R1, 0\nsubr R10, R2\naddi R11, R0, 1\nbrgz R10, true0\naddi R11, R0, 0\ntrue0:\n"
     "xnori R12, R11, -2\n",
     12, S::eNONE},
    {"x == 3", Op::eq, X, 0, K, 3, "xcode:\naddi R10, R1, -3\naddi R11, R0, 1\nbrz R10, true0\naddi R11, R0, 0\ntrue0:\n", 11,
     S::eBOOL},
    {"3 == x", Op::eq, K, 3, X, 0, "xcode:\naddi R10, R1, -3\naddi R11, R0, 1\nbrz R10, true0\naddi R11, R0, 0\ntrue0:\n", 11,
     S::eBOOL},
    {"x == y", Op::eq, X, 0, Y, 0,
     "xcode:\nycode:\naddi R10, R1, 0\nsubr R10, R2\naddi R11, R0, 1\nbrz R10, true0\naddi R11, R0, 0\ntrue0:\n", 11,
     S::eBOOL},
    {"x != 3", Op::ne, X, 0, K, 3,
     "xcode:\naddi R10, R1, -3\naddi R11, R0, 1\nbrz R10, true0\naddi R11, R0, 0\ntrue0:\nxnori R12, R11, -2\n", 12,
     S::eNONE},
    {"x == 3000000000", Op::eq, X, 0, K, 3000000000.0,
     "xcode:\naddi R10, R1, 0\naddi R11, R0, 3584\naddiu R11, R11, 732421\nsubr R10, R11\n"
     "addi R12, R0, 1\nbrz R10, true0\naddi R12, R0, 0\ntrue0:\n",
     12, S::eBOOL},
    {"x == 4294967295", Op::eq, X, 0, K, 4294967295.0,
     "xcode:\naddi R10, R1, 1\naddi R11, R0, 1\nbrz R10, true0\naddi R11, R0, 0\ntrue0:\n", 11, S::eBOOL},
    // An integer never equals a fractional constant.
    {"x == 2.5", Op::eq, X, 0, K, 2.5, "xcode:\naddi R10, R0, 0\n", 10, S::eBOOL},
    {"2.5 == x", Op::eq, K, 2.5, X, 0, "xcode:\naddi R10, R0, 0\n", 10, S::eBOOL},
    {"x != 2.5", Op::ne, X, 0, K, 2.5, "xcode:\naddi R10, R0, 0\nxnori R11, R10, -2\n", 11, S::eNONE},
    // Bitwise and logical operators.
    {"x & 3", Op::band, X, 0, K, 3, "xcode:\nandi R10, R1, 3\n", 10, S::eNONE},
    {"3 | x", Op::bor, K, 3, X, 0, "xcode:\nori R10, R1, 3\n", 10, S::eNONE},
    {"x & y", Op::band, X, 0, Y, 0, "xcode:\nycode:\naddi R10, R1, 0\nandr R10, R2\n", 10, S::eNONE},
    {"x | y", Op::bor, X, 0, Y, 0, "xcode:\nycode:\naddi R10, R1, 0\norr R10, R2\n", 10, S::eNONE},
    {"x && 0", Op::land, X, 0, K, 0, "xcode:\naddi R10, R0, 0\nbrz R1, bool0\naddi R10, R0, 1\nbool0:\nandi R11, R10, 0\n",
     11, S::eBOOL},
    {"x && y", Op::land, X, 0, Y, 0,
     "xcode:\naddi R10, R0, 0\nbrz R1, bool0\naddi R10, R0, 1\nbool0:\n"
     "ycode:\naddi R11, R0, 0\nbrz R2, bool1\naddi R11, R0, 1\nbool1:\n"
     "addi R12, R10, 0\nandr R12, R11\n",
     12, S::eBOOL},
    {"x || 2", Op::lor, X, 0, K, 2, "xcode:\naddi R10, R0, 0\nbrz R1, bool0\naddi R10, R0, 1\nbool0:\nori R11, R10, 1\n", 11,
     S::eBOOL},
    // Increments change the operand's own register.
    {"x++", Op::inc, X, 0, 'n', 0, "xcode:\naddi R10, R1, 0\naddi R1, R1, 1\n", 10, S::eNONE},
    {"++x", Op::inc, 'n', 0, X, 0, "xcode:\naddi R1, R1, 1\n", 1, S::eNONE},
    {"x--", Op::dec, X, 0, 'n', 0, "xcode:\naddi R10, R1, 0\naddi R1, R1, -1\n", 10, S::eNONE},
    {"--x", Op::dec, 'n', 0, X, 0, "xcode:\naddi R1, R1, -1\n", 1, S::eNONE},
};

// brgz branches only on values above zero, which explains the constants in the comparison rows. x
// > 5 tests x - 5 directly. x < 5 tests x - 4 and inverts the outcome: x = 4 gives 0, no branch,
// result 1; x = 5 gives 1, branch taken, result 0. x < -2.5 becomes x < -2, hence x + 3.
TEST_F(OperatorsCode, EmitsTheRunTimeForms) {
  for (const CodeCase& c : codeCases) {
    SCOPED_TRACE(c.name);
    // The expected texts name registers and labels literally. Without the restart the second row
    // would begin at R11 instead of R10.
    restartCounters();
    // Anything other than x, y or n counts as a constant, so only that last branch uses the
    // number.
    auto operand = [&](char kind, double v) {
      if (kind == X) return var(1, "x");
      if (kind == Y) return var(2, "y");
      if (kind == 'n') return none();
      return number(v, "k");
    };
    auto r = apply(c.op, operand(c.left, c.leftNumber), operand(c.right, c.rightNumber));
    // ASSERT leaves the whole test, so the remaining rows do not run after a null result, whereas
    // a failed EXPECT lets the loop go on.
    ASSERT_TRUE(r);
    EXPECT_EQ(listing(r->asmList), c.code);
    // Has to be fatal, because the checks below index values[0].
    ASSERT_EQ(r->values.size(), 1u);
    EXPECT_EQ(r->values[0].type, T::eVAR);
    EXPECT_EQ(r->values[0].subType, c.subType);
    EXPECT_TRUE(r->values[0].reg.isValid());
    EXPECT_EQ(r->values[0].reg.number, c.resultReg);
    // The loop does not clear the messages, so a message from one row also fails the rows after
    // it; look at the first failing trace.
    EXPECT_EQ(messagesText(), "");
  }
}

// The operator driver hands over the operands it holds alone, whose code is then moved rather
// than copied: the listing is the same either way, and an operand the caller keeps (not handed
// over) keeps its code.
TEST_F(OperatorsCode, HandedOverOperandsGiveTheSameCodeAndKeptOnesKeepTheirs) {
  for (const CodeCase& c : codeCases) {
    SCOPED_TRACE(c.name);
    auto operand = [&](char kind, double v) {
      if (kind == X) return var(1, "x");
      if (kind == Y) return var(2, "y");
      if (kind == 'n') return none();
      return number(v, "k");
    };
    // Operands are built separately for the kept and the handed-over run, because the second run
    // may empty its own. Const here matches the claim that these must come out unchanged.
    const EvalResults keptLeft = operand(c.left, c.leftNumber);
    const EvalResults keptRight = operand(c.right, c.rightNumber);
    // Restarting directly before apply(), after the operands are built, gives both runs the same
    // register and label numbers; otherwise the two listings could differ in numbering alone.
    restartCounters();
    auto kept = apply(c.op, keptLeft, keptRight);
    ASSERT_TRUE(kept);
    // Only var operands have code to lose. The kind letter rebuilds the marker, 'x' giving
    // "xcode:\n", and constants and absent operands must still list as empty.
    EXPECT_EQ(listing(keptLeft.asmList), c.left == X || c.left == Y ? std::string(1, c.left) + "code:\n" : "");
    EXPECT_EQ(listing(keptRight.asmList), c.right == X || c.right == Y ? std::string(1, c.right) + "code:\n" : "");

    EvalResults givenLeft = operand(c.left, c.leftNumber);
    EvalResults givenRight = operand(c.right, c.rightNumber);
    restartCounters();
    // Declared outside the block so that the result outlives the HandOver object.
    std::shared_ptr<EvalResults> given;
    {
      // Must point to the very objects passed to apply(), not to copies. The inner block ends the
      // hand-over before the checks below.
      const HandOver handOver(*context, &givenLeft, &givenRight);
      given = apply(c.op, givenLeft, givenRight);
    }
    ASSERT_TRUE(given);
    EXPECT_EQ(listing(given->asmList), listing(kept->asmList));
    // Both slots must be empty again once the block is left: givenLeft and givenRight die at the
    // end of the iteration, and a pointer left in the context would dangle.
    EXPECT_EQ(context->handedOver[0], nullptr);
    EXPECT_EQ(context->handedOver[1], nullptr);
  }
}

// A bool constant on one side of & or | decides alone or yields the other side's truth value;
// the var side's own code stays either way.
TEST_F(OperatorsCode, BoolConstantDecidesBitwiseOperators) {
  // The bool sub-type is what selects this behaviour. A plain number takes the ordinary route, as
  // in the table row x & 3, which becomes a single andi.
  const EvalResults trueConst = number(1, "true", T::eCONST, S::eBOOL);
  const EvalResults falseConst = number(0, "false", T::eCONST, S::eBOOL);
  const struct {
    const char* name;
    Op op;
    bool constantLeft;
    const EvalResults* constant;
    // Where the constant decides, & and | leave just the marker of x, but && and || still emit the
    // code that turns x into 0 or 1, although their result is a constant. Where the constant does
    // not decide, that same code is the result: R10 starts at 0 and becomes 1 unless R1 is zero.
    const char* code;
    VarType type;
    // Compared only when the result is a constant; rows with a var result carry 0 as filler.
    double value;  // for a compile-time result
  } cases[] = {
      {"x & true", Op::band, false, &trueConst, "xcode:\naddi R10, R0, 0\nbrz R1, bool0\naddi R10, R0, 1\nbool0:\n", T::eVAR, 0},
      {"true & x", Op::band, true, &trueConst, "xcode:\naddi R10, R0, 0\nbrz R1, bool0\naddi R10, R0, 1\nbool0:\n", T::eVAR, 0},
      {"x & false", Op::band, false, &falseConst, "xcode:\n", T::eCONST, 0},
      {"true | x", Op::bor, true, &trueConst, "xcode:\n", T::eCONST, 1},
      {"x | false", Op::bor, false, &falseConst, "xcode:\naddi R10, R0, 0\nbrz R1, bool0\naddi R10, R0, 1\nbool0:\n", T::eVAR, 0},
      {"x && false", Op::land, false, &falseConst, "xcode:\naddi R10, R0, 0\nbrz R1, bool0\naddi R10, R0, 1\nbool0:\n", T::eCONST, 0},
      {"true || x", Op::lor, true, &trueConst, "xcode:\naddi R10, R0, 0\nbrz R1, bool0\naddi R10, R0, 1\nbool0:\n", T::eCONST, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restartCounters();
    const EvalResults x = var(1, "x");
    // The side matters because each operator handles a constant on the left and on the right, and
    // both have to give the same kind of result.
    auto r = c.constantLeft ? apply(c.op, *c.constant, x) : apply(c.op, x, *c.constant);
    ASSERT_TRUE(r);
    EXPECT_EQ(listing(r->asmList), c.code);
    ASSERT_EQ(r->values.size(), 1u);
    EXPECT_EQ(r->values[0].type, c.type);
    EXPECT_EQ(r->values[0].subType, S::eBOOL);
    if (c.type == T::eVAR) {
      EXPECT_EQ(r->values[0].reg.number, 10);
    } else {
      EXPECT_EQ(r->values[0].value.toDouble(), c.value);
    }
  }
}

// Failed run-time operations report their message and keep what the Part says they keep.
TEST_F(OperatorsCode, RefusedRunTimeOperands) {
  const struct {
    const char* name;
    Op op;
    bool varLeft;
    EvalResults other;
    const char* message;
    // An empty text means the refusal dropped x's own code too; "xcode:\n" means that code
    // survived even though the operation failed.
    const char* code;
    // True only for the shift by a string, which still returns one value. The other refusals
    // return none.
    bool keepsValue;
  } cases[] = {
      {"x * 2.5", Op::mult, true, number(2.5, "k"), "a var variable can just be multiplied with a natural number", "", false},
      {"x * -2", Op::mult, true, number(-2, "k"), "a var variable can just be multiplied with a natural number", "", false},
      {"x % 2", Op::mod, true, number(2, "k"), "can't apply modulo on a var with a const variable", "", false},
      {"x / 2", Op::div, true, number(2, "k"), "division is not supported for var, only for const", "", false},
      // The shift result stays a var in its register after the refusal.
      {"x << \"s\"", Op::shl, true, [] {
         EvalResults s;
         s.setValue(T::eSTRING, "s");
         return s;
       }(),
       "can't shift a var variable depending on a string", "xcode:\n", true},
      {"x > none", Op::gt, true, EvalResults{}, "can't compare data type var with notype", "xcode:\n", false},
      {"x ^ 1", Op::bxor, true, number(1, "k"), "XOR operations are not supported", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row expects exactly one message, so it has to start from an empty list. The counters
    // are restarted afterwards because lowering may draw registers and labels.
    lower("");
    restartCounters();
    auto r = apply(c.op, var(1, "x"), c.other);
    ASSERT_TRUE(r);
    // Fatal because the next line reads the first message; a second message for the same mistake
    // fails here as well.
    ASSERT_EQ(messages.messages().size(), 1u) << messagesText();
    EXPECT_EQ(messages.messages()[0].text, c.message);
    EXPECT_EQ(listing(r->asmList), c.code);
    EXPECT_EQ(r->values.size(), c.keepsValue ? 1u : 0u);
  }
}

// An operand of several values has no kind of its own, even when all of them are numbers: it
// counts as notype, so every operator refuses it instead of folding its last value.
TEST_F(OperatorsCode, OperandOfSeveralValuesIsRefused) {
  // Duplicates the single value, giving two constants of 6. If an operator looked only at the last
  // value, 2 + several would fold to 8 without complaint.
  EvalResults several = number(6, "m");
  several.values.insert(several.values.begin(), several.values.front());
  const struct {
    Op op;
    const char* message;
  } cases[] = {
      {Op::plus, "can't add variables of type const and notype"},
      {Op::minus, "can't subtract variables of type const and notype"},
      {Op::mult, "can't multiply a const and a notype variable"},
      {Op::div, "can't divide a const and a notype variable"},
      {Op::mod, "can't apply modulo on a const with a notype variable"},
      {Op::shl, "can't shift a const variable depending on a notype"},
      {Op::gt, "can't compare data type const with notype"},
      {Op::eq, "can't compare data type const with notype"},
      {Op::band, "can't apply bitwise AND on a const and a notype variable"},
      {Op::bor, "can't apply bitwise OR on a const and a notype variable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    lower("");
    // The constant is on the left, so the messages name const first and notype second.
    auto r = apply(c.op, number(2, "k"), several);
    ASSERT_TRUE(r);
    ASSERT_EQ(messages.messages().size(), 1u) << messagesText();
    EXPECT_EQ(messages.messages()[0].text, c.message);
    EXPECT_TRUE(r->values.empty());
  }
}

TEST_F(OperatorsCode, ResultTextJoinsTheOperands) {
  const EvalResults p = number(1, "p");
  const EvalResults q = number(2, "q");
  // Binary operators put their sign between the two texts, while increment and decrement append it
  // after both. Giving them two operands, which source code would not do, makes that visible as
  // "pq++".
  const struct {
    Op op;
    const char* text;
  } cases[] = {
      {Op::plus, "p + q"},   {Op::minus, "p - q"}, {Op::mult, "p * q"}, {Op::div, "p / q"},  {Op::mod, "p % q"},
      {Op::shl, "p << q"},   {Op::shr, "p >> q"},  {Op::gt, "p > q"},   {Op::lt, "p < q"},   {Op::ge, "p >= q"},
      {Op::le, "p <= q"},    {Op::eq, "p == q"},   {Op::ne, "p != q"},  {Op::band, "p & q"}, {Op::bor, "p | q"},
      {Op::land, "p && q"},  {Op::lor, "p || q"},  {Op::inc, "pq++"},   {Op::dec, "pq--"},   {Op::bxor, "p ^ q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Only the text is compared here, not the value or the messages, so the counters need no
    // restart.
    auto r = apply(c.op, p, q);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, c.text);
  }
  // Also after a refusal.
  EvalResults s;
  s.setValue(T::eSTRING, "s");
  s.text = "s";
  EXPECT_EQ(apply(Op::plus, s, q)->text, "s + q");
  EXPECT_EQ(apply(Op::inc, var(1, "x"), none())->text, "x++");
  // Prefix and postfix give the same text: the absent side contributes nothing and the sign goes
  // last in both cases.
  EXPECT_EQ(apply(Op::inc, none(), var(1, "x"))->text, "x++");
}

// Under a function-definition check a parameter stands in with sub-type arg; the operators hand
// it through instead of generating code, waveforms or a division by zero it may never see.
TEST_F(OperatorsCode, ParameterPlaceholdersPassThrough) {
  // The value 0 is chosen on purpose: treated as a real constant it would make x * a load zero,
  // and 1 / a and 1 % a report a division by zero.
  const EvalResults argConst = number(0, "a", T::eCONST, S::eARG);
  EvalResults argWave;
  argWave.setValue(T::eWAVE, S::eARG, Value(std::string()));
  argWave.text = "w";

  auto product = apply(Op::mult, var(1, "x"), argConst);
  // Only x's marker may remain, and the value is x itself in R1. Compare the table row x * 0,
  // where an ordinary zero draws R10 and loads 0 into it.
  EXPECT_EQ(listing(product->asmList), "xcode:\n");
  ASSERT_EQ(product->values.size(), 1u);
  EXPECT_EQ(product->values[0].reg.number, 1);

  // The result must remain a wave placeholder, so that an enclosing operator in the same
  // definition can pass it on in turn.
  for (Op op : {Op::plus, Op::minus, Op::mult, Op::div}) {
    auto r = apply(op, argWave, number(2, "k"));
    ASSERT_EQ(r->values.size(), 1u);
    EXPECT_EQ(r->values[0].type, T::eWAVE);
    EXPECT_EQ(r->values[0].subType, S::eARG);
  }
  for (Op op : {Op::div, Op::mod}) {
    auto r = apply(op, number(1, "k"), argConst);
    ASSERT_EQ(r->values.size(), 1u);
    EXPECT_EQ(r->values[0].subType, S::eARG);
  }
  // A single check covers all the calls above, since nothing in between clears the messages.
  EXPECT_EQ(messagesText(), "");
}

// Wave operands go to the waveform generator, first to the function named; whatever it
// refuses is one error, and the operation has no value.
TEST_F(OperatorsCode, GeneratorRefusalIsOneErrorWithoutValue) {
  const struct {
    const char* name;
    Op op;
    bool waveLeft;
    bool otherIsWave;
    // Used only when the other operand is a constant; for two waves it is replaced by w2.
    double number;
    // Name of the generator function that is removed for the row and that the error must mention.
    // Several operators share one: w - w, w * 0.5 and w / 4 all fail on "scale".
    const char* function;
  } cases[] = {
      {"w + w", Op::plus, true, true, 0, "add"},
      {"w + 0.5", Op::plus, true, false, 0.5, "rect"},
      {"0.5 + w", Op::plus, false, false, 0.5, "rect"},
      {"w - w", Op::minus, true, true, 0, "scale"},
      {"w - 0.5", Op::minus, true, false, 0.5, "rect"},
      {"0.5 - w", Op::minus, false, false, 0.5, "rect"},
      {"w * w", Op::mult, true, true, 0, "multiply"},
      {"w * 0.5", Op::mult, true, false, 0.5, "scale"},
      {"0.5 * w", Op::mult, false, false, 0.5, "scale"},
      {"w / 4", Op::div, true, false, 4, "scale"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lower("");
    // Both waves are registered after lower() and before the context is rebuilt, so the names w1
    // and w2 used by the operands exist. The missing function is then the one thing left to
    // refuse.
    wavetable->newWaveformFromFile("w1", Signal(std::vector<double>(16, 0.25), 1), "w1.csv", Waveform::File::Type::Csv);
    wavetable->newWaveformFromFile("w2", Signal(std::vector<double>(16, 0.5), 1), "w2.csv", Waveform::File::Type::Csv);
    // Rebuilt so that the operators work on the wavetable just filled and on the generator that
    // loses a function below.
    context = std::make_unique<FrontendLoweringContext>(messages, asmCommands, customFunctions, waveformGenerator,
                                                        wavetable, maxUnroll);
    waveformGenerator->functions.erase(c.function);  // the generator refuses the call it is given
    EvalResults w;
    w.setValue(T::eWAVE, "w1");
    EvalResults other = number(c.number, "k");
    if (c.otherIsWave) other.setValue(T::eWAVE, "w2");
    auto r = c.waveLeft ? apply(c.op, w, other) : apply(c.op, other, w);
    ASSERT_TRUE(r);
    ASSERT_EQ(messages.messages().size(), 1u) << messagesText();
    // The name is searched for together with its quotes, so an ordinary word such as "add"
    // elsewhere in the message does not count as a match.
    EXPECT_NE(messages.messages()[0].text.find("'" + std::string(c.function) + "'"), std::string::npos)
        << messagesText();
    EXPECT_TRUE(messages.hadCompilerError());
    EXPECT_TRUE(r->values.empty());
  }
}

// This test registers no wave called w1, and the exact message shows that the operands were
// refused for their kinds and values before the wave was needed.
TEST_F(OperatorsCode, WaveByZeroOrConstByWaveNeverReachesTheGenerator) {
  EvalResults w;
  w.setValue(T::eWAVE, "w1");
  const struct {
    bool waveLeft;
    const char* message;
  } cases[] = {{true, "division by zero"}, {false, "can't divide a const by a wave"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    lower("");
    auto r = c.waveLeft ? apply(Op::div, w, number(0, "k")) : apply(Op::div, number(2, "k"), w);
    ASSERT_EQ(messages.messages().size(), 1u) << messagesText();
    EXPECT_EQ(messages.messages()[0].text, c.message);
    EXPECT_TRUE(r->values.empty());
  }
}

}  // namespace
}  // namespace kavr::test

namespace kavr::test {
namespace {

// The size test must come first: with a tail longer than the text the unsigned subtraction would
// wrap around. An empty tail matches any text.
bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Unlike OperatorsCode, these tests lower whole programs, so registers and labels count from where
// lowering starts: x gets R1 and the first operator result R2.
class UnaryOperatorsCode : public LoweringFixture {};

// x is the var in R1; its declaration's own code comes first and is not compared.
TEST_F(UnaryOperatorsCode, EmitsTheRunTimeForms) {
  const struct {
    const char* program;
    // ~x is computed as -1 - x, so x = 1 gives -2. Unary plus adds no instructions, which is why
    // its tail is the end of the declaration and its result stays in R1. For !x, R2 starts at 0
    // and is set to 1 only when x is zero.
    const char* tail;
    int resultReg;
  } cases[] = {
      {"var x = 1; -x;", "addi R2, R0, 0\nsubr R2, R1\n", 2},
      {"var x = 1; ~x;", "addi R2, R0, -1\nsubr R2, R1\n", 2},
      {"var x = 1; +x;", "placeholder setvar\n", 1},
      // The set-up drew label 0; the pontra instruction set jumps with jmp.
      {"var x = 1; !x;", "addi R2, R0, 0\nbrz R1, nzero1\njmp end2\nnzero1:\naddi R2, R0, 1\nend2:\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    lower(c.program);
    ASSERT_TRUE(thrown.empty()) << thrown;
    EXPECT_EQ(messagesText(), "");
    EXPECT_TRUE(endsWith(asmText(), c.tail)) << asmText();
    ASSERT_TRUE(result && !result->values.empty());
    EXPECT_EQ(result->values.back().type, VarType::eVAR);
    EXPECT_EQ(result->values.back().subType, VarSubType::eNONE);
    EXPECT_EQ(result->values.back().reg.number, c.resultReg);
  }
}

// There is no short circuit: a constant that decides & | && || alone must not make the other
// operand's effects disappear.
TEST_F(UnaryOperatorsCode, EffectsSurviveADecidingConstant) {
  // In each program the constant alone settles the result, on either side and with both postfix
  // and prefix increments.
  const char* programs[] = {
      "var x = 1; x++ & false;",
      "var x = 1; true | x++;",
      "var x = 1; x++ && false;",
      "var x = 1; true || ++x;",
  };
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    lower(program);
    ASSERT_TRUE(thrown.empty()) << thrown;
    EXPECT_EQ(messagesText(), "");
    // R1 as both source and target identifies the increment, as opposed to an instruction that
    // loads the initial value from R0.
    EXPECT_NE(asmText().find("addi R1, R1, 1\n"), std::string::npos) << asmText();
    ASSERT_TRUE(result && !result->values.empty());
    // A result that is not a var shows that the constant really did decide, so the increment was
    // kept for its effect alone.
    EXPECT_NE(result->values.back().type, VarType::eVAR);
  }
}

}  // namespace
}  // namespace kavr::test
