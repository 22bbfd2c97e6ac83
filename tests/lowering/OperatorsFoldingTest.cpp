// Operators on compile-time operands: the folded value, its type and sub-type, and the
// messages every refused operand combination gives, with its line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LoweringFixture.hpp"

namespace kavr::test {
namespace {

using T = VarType;
using S = VarSubType;

// Runs short programs through lowering and checks what operators on compile-time operands leave
// behind: a folded value with its type and sub-type, or a list of messages. folded() is for
// programs that must succeed. Tests that expect an error, or look at a variable instead of the
// result, call lower() directly and check for a throw themselves. Most tests walk a table and
// lower many programs on one fixture, so their exact expectations hold only if each lower() starts
// with fresh variables, messages and result. A second suite at the end repeats the idea for
// operators inside function bodies.
class OperatorsFolding : public LoweringFixture {
protected:
  // The value of the program's last expression statement.
  const EvalResultValue* lastValue() const {
    // The pointer leads into result, so it must not be kept across the next lower(). A missing
    // result and an empty value list both give null, which is why callers test the pointer before
    // reading it.
    return result && !result->values.empty() ? &result->values.back() : nullptr;
  }
  // Lowers `program`, which must go through without a throw or an error, and gives its last
  // value; null when it threw.
  const EvalResultValue* folded(const char* program) {
    lower(program);
    // ASSERT_* returns without a value and can't be used in a function that returns one. The
    // failure is therefore recorded here and the null return makes the caller's ASSERT_NE end the
    // test.
    EXPECT_TRUE(thrown.empty()) << thrown;
    if (!thrown.empty()) return nullptr;
    // An error only marks the test as failed; the value is still returned, so the caller's
    // comparisons run too and show what was folded.
    EXPECT_FALSE(hadError()) << messagesText();
    return lastValue();
  }
};

struct FoldCase {
  const char* program;
  VarType type;
  VarSubType subType;
  std::int32_t kind;  // Value::Kind of the folded value
  // A double holds every 32-bit integer exactly, so the integer results, down to -2147483648 for 1
  // << 31, can share this field with the fractional ones.
  double number;
};

const FoldCase foldCases[] = {
    // Arithmetic folds to doubles typed by combining the operand types.
    {"1 + 2;", T::eCONST, S::eNONE, Value::eDOUBLE, 3.0},
    {"2 - 0.5;", T::eCONST, S::eNONE, Value::eDOUBLE, 1.5},
    {"cvar c = 1; c + 2;", T::eCVAR, S::eNONE, Value::eDOUBLE, 3.0},
    {"true + 2;", T::eCONST, S::eBOOL, Value::eDOUBLE, 3.0},
    {"6 * 7;", T::eCONST, S::eNONE, Value::eDOUBLE, 42.0},
    {"cvar c = 2; c * 3;", T::eCVAR, S::eNONE, Value::eDOUBLE, 6.0},
    {"7 / 2;", T::eCONST, S::eNONE, Value::eDOUBLE, 3.5},
    {"7 % 2.5;", T::eCONST, S::eNONE, Value::eDOUBLE, 2.0},
    {"-7 % 3;", T::eCONST, S::eNONE, Value::eDOUBLE, -1.0},
    // Shifts work on 32-bit integers; the count is reduced modulo 32 and a negative one turns.
    {"1 << 3;", T::eCONST, S::eNONE, Value::eINT, 8},
    {"1 << 35;", T::eCONST, S::eNONE, Value::eINT, 8},
    {"1 << 32;", T::eCONST, S::eNONE, Value::eINT, 1},
    {"8 >> -1;", T::eCONST, S::eNONE, Value::eINT, 16},
    {"-8 >> 1;", T::eCONST, S::eNONE, Value::eINT, -4},
    {"2.9 << 1;", T::eCONST, S::eNONE, Value::eINT, 4},
    {"1 << 31;", T::eCONST, S::eNONE, Value::eINT, -2147483648.0},
    {"cvar c = 1; c << 2;", T::eCVAR, S::eNONE, Value::eINT, 4},
    // Comparisons give 1 or 0 with sub-type bool; the inverted ones lose the sub-type.
    {"3 > 2;", T::eCONST, S::eBOOL, Value::eINT, 1},
    {"2 < 2.5;", T::eCONST, S::eBOOL, Value::eINT, 1},
    {"2 > 2.5;", T::eCONST, S::eBOOL, Value::eINT, 0},
    {"cvar c = 1; 2 > c;", T::eCVAR, S::eBOOL, Value::eINT, 1},
    {"3 >= 3;", T::eCONST, S::eNONE, Value::eINT, 1},
    {"2 <= 1;", T::eCONST, S::eNONE, Value::eINT, 0},
    {"1 == 1;", T::eCVAR, S::eBOOL, Value::eINT, 1},
    {"1 != 1;", T::eCVAR, S::eNONE, Value::eINT, 0},
    {"0.5 == 0.5;", T::eCVAR, S::eBOOL, Value::eINT, 1},
    // An integer result equals the same number written as a double.
    {"(1 << 1) == 2;", T::eCVAR, S::eBOOL, Value::eINT, 1},
    {"2 == (6 & 3);", T::eCVAR, S::eBOOL, Value::eINT, 1},
    {"(1 << 1) != 2;", T::eCVAR, S::eNONE, Value::eINT, 0},
    {"(1 << 1) == 3;", T::eCVAR, S::eBOOL, Value::eINT, 0},
    // Bitwise and logical operators.
    {"6 & 3;", T::eCONST, S::eNONE, Value::eINT, 2},
    {"6 | 3;", T::eCONST, S::eNONE, Value::eINT, 7},
    {"6.9 & 3;", T::eCONST, S::eNONE, Value::eINT, 2},
    {"true & true;", T::eCONST, S::eBOOL, Value::eINT, 1},
    {"2 && 3;", T::eCONST, S::eNONE, Value::eINT, 1},
    {"0.5 || 0;", T::eCONST, S::eNONE, Value::eINT, 0},
    {"\"x\" && 1;", T::eCONST, S::eNONE, Value::eINT, 1},
    {"\"\" || 0;", T::eCONST, S::eNONE, Value::eINT, 0},
    {"\"0\" && 1;", T::eCONST, S::eNONE, Value::eINT, 1},
    {"(3 > 2) && true;", T::eCONST, S::eBOOL, Value::eINT, 1},
    // Unary operators.
    {"-3;", T::eCONST, S::eNONE, Value::eDOUBLE, -3.0},
    {"cvar c = 2; -c;", T::eCONST, S::eNONE, Value::eDOUBLE, -2.0},
    {"-true;", T::eCONST, S::eNONE, Value::eDOUBLE, -1.0},
    {"~5;", T::eCONST, S::eNONE, Value::eINT, -6},
    {"~2.7;", T::eCONST, S::eNONE, Value::eINT, -3},
    {"!0;", T::eCONST, S::eNONE, Value::eINT, 1},
    {"!0.5;", T::eCONST, S::eNONE, Value::eINT, 1},
    {"!3;", T::eCONST, S::eNONE, Value::eINT, 0},
    {"!\"\";", T::eCONST, S::eNONE, Value::eINT, 1},
    {"!\"a\";", T::eCONST, S::eNONE, Value::eINT, 0},
    // Increments of a cvar yield the old (postfix) or the new (prefix) value.
    {"cvar n = 3; n++;", T::eCVAR, S::eNONE, Value::eDOUBLE, 3.0},
    {"cvar n = 3; ++n;", T::eCVAR, S::eNONE, Value::eDOUBLE, 4.0},
    {"cvar n = 3; n--;", T::eCVAR, S::eNONE, Value::eDOUBLE, 3.0},
    {"cvar n = 3; --n;", T::eCVAR, S::eNONE, Value::eDOUBLE, 2.0},
};

// An ASSERT failure leaves the whole test, so rows after a program without a value are not run,
// while an EXPECT failure lets the loop go on.
TEST_F(OperatorsFolding, FoldsCompileTimeOperands) {
  for (const FoldCase& c : foldCases) {
    SCOPED_TRACE(c.program);
    const EvalResultValue* v = folded(c.program);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, c.type);
    EXPECT_EQ(v->subType, c.subType);
    EXPECT_EQ(v->value.kind, c.kind);
    // Exact comparison is fine here: every expected number in the table, such as 3.5 or 1.5, has
    // an exact binary form.
    EXPECT_EQ(v->value.toDouble(), c.number);
    // No register and no assembly text together show that the operation was carried out at compile
    // time and left nothing to run on the device.
    EXPECT_FALSE(v->reg.isValid());
    EXPECT_EQ(asmText(), "");
  }
}

// Unary plus hands a string through unchanged, whereas unary minus refuses one, as messageCases
// shows.
TEST_F(OperatorsFolding, ConcatenatesAndPassesStrings) {
  const struct {
    const char* program;
    const char* text;
  } cases[] = {
      {"\"ab\" + \"cd\";", "abcd"},
      {"\"\" + \"\";", ""},
      {"+\"s\";", "s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const EvalResultValue* v = folded(c.program);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, T::eSTRING);
    EXPECT_EQ(v->value.toString(), c.text);
  }
}

// foldCases covers what an increment yields; this reads the variable afterwards, where prefix and
// postfix must agree. The two decrements go 3, 2, 1, so the second must see the value the first
// one stored. Incrementing true gives 2 and must drop the bool sub-type, since 2 is no longer a
// truth value.
TEST_F(OperatorsFolding, IncrementUpdatesTheCvar) {
  const struct {
    const char* program;
    double after;
  } cases[] = {
      {"cvar n = 3; n++;", 4},
      {"cvar n = 3; ++n;", 4},
      {"cvar n = 3; n--;", 2},
      {"cvar n = 3; --n; --n;", 1},
      {"cvar n = true; n++;", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    lower(c.program);
    ASSERT_TRUE(thrown.empty()) << thrown;
    EXPECT_FALSE(hadError()) << messagesText();
    EXPECT_EQ(number("n"), c.after);
    // Ends the test before the next line would read through a null pointer.
    ASSERT_NE(variable("n"), nullptr);
    EXPECT_EQ(variable("n")->subType, S::eNONE);
  }
}

struct MessageCase {
  const char* program;
  std::vector<std::string> messages;
};

// A refused operation leaves no value, and the operator around it then reports "notype" as well:
// (1 + "a") + 1 gives one message for each addition. The inverted comparisons != and >= give
// three, as the missing result of the comparison goes on to the boolean interpretation and then to
// the inversion. Where a var is declared on the line before, the expected line is that of the
// operator, not of the declaration. In -1 | 0 the minus folds first, so the message quotes -1.
const MessageCase messageCases[] = {
    {"1 / 0;", {"error 1: division by zero"}},
    {"\n\n5 % 0;", {"error 3: division by zero"}},
    {"5 % 0.0;", {"error 1: division by zero"}},
    {"1 / \"a\";", {"error 1: can't divide a const and a string variable"}},
    {"var x = 1;\nx / 2;", {"error 2: division is not supported for var, only for const"}},
    {"var x = 1;\n2 / x;", {"error 2: division is not supported for var, only for const"}},
    {"var x = 1;\nx % 2;", {"error 2: can't apply modulo on a var with a const variable"}},
    {"\"a\" % 2;", {"error 1: can't apply modulo on a string with a const variable"}},
    {"var x = 1;\nx * 2.5;", {"error 2: a var variable can just be multiplied with a natural number"}},
    {"var x = 1;\nx * -2;", {"error 2: a var variable can just be multiplied with a natural number"}},
    {"var x = 1; var y = 2;\nx * y;", {"error 2: can't multiply a var and a var variable"}},
    {"\"a\" * 2;", {"error 1: can't multiply a string and a const variable"}},
    {"\"a\" + 1;", {"error 1: can't add variables of type string and const"}},
    {"var x = 1;\nx + \"a\";", {"error 2: can't add variables of type var and string"}},
    {"\"a\" - 1;", {"error 1: can't subtract variables of type string and const"}},
    {"(1 + \"a\") + 1;",
     {"error 1: can't add variables of type const and string", "error 1: can't add variables of type notype and const"}},
    {"\"s\" << 1;", {"error 1: can't shift a string variable depending on a const"}},
    {"\"s\" >> \"t\";", {"error 1: can't shift a string variable depending on a string"}},
    {"~(-1);", {"error 1: attempting to perform a bitwise operation on a negative operand. Operand supplied: -1."}},
    {"-1 | 0;",
     {"error 1: attempting to perform a bitwise operation on a negative operand. Operands supplied: -1 and 0."}},
    {"3 & -2;",
     {"error 1: attempting to perform a bitwise operation on a negative operand. Operands supplied: 3 and -2."}},
    {"\"a\" & 1;", {"error 1: can't apply bitwise AND on a string and a const variable"}},
    {"\"a\" | 1;", {"error 1: can't apply bitwise OR on a string and a const variable"}},
    {"3 ^ 5;", {"error 1: XOR operations are not supported"}},
    {"\"a\" == \"b\";", {"error 1: can't compare data type string with string"}},
    {"\"a\" > 1;", {"error 1: can't compare data type string with const"}},
    {"\"a\" != \"b\";",
     {"error 1: can't compare data type string with string", "error 1: can't interpret notype as boolean expression",
      "error 1: can't logically invert a variable of type notype"}},
    {"1 >= \"b\";",
     {"error 1: can't compare data type const with string", "error 1: can't interpret notype as boolean expression",
      "error 1: can't logically invert a variable of type notype"}},
    {"-\"s\";", {"error 1: only const or var types can be negated, string given"}},
    {"-(1 + \"s\");",
     {"error 1: can't add variables of type const and string", "error 1: only const or var types can be negated, notype given"}},
    {"~\"s\";", {"error 1: only const or var types can be inverted, string given"}},
    {"!(1 == \"a\");",
     {"error 1: can't compare data type const with string", "error 1: const or var types can be logically inverted, notype given"}},
    {"const k = 1;\nk++;", {"error 2: can't increment const value k"}},
    {"const k = 1;\n--k;", {"error 2: can't decrement const value k"}},
    {"string s = \"a\";\ns--;", {"error 2: can't decrement string value s"}},
};

// Refused operands must come out as messages, never as a throw, so thrown has to stay empty even
// though each row reports an error.
TEST_F(OperatorsFolding, ReportsRefusedOperandsAtTheirLine) {
  for (const MessageCase& c : messageCases) {
    SCOPED_TRACE(c.program);
    lower(c.program);
    ASSERT_TRUE(thrown.empty()) << thrown;
    EXPECT_EQ(messageLines(), c.messages);
  }
}

// A refused operation yields no value, so an enclosing construct sees "notype".
TEST_F(OperatorsFolding, RefusedOperationHasNoValue) {
  // Each program is refused by a different operator: division, modulo, addition, XOR and
  // comparison.
  const char* programs[] = {"1 / 0;", "5 % 0;", "\"a\" + 1;", "3 ^ 5;", "\"a\" == \"b\";"};
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    lower(program);
    ASSERT_TRUE(thrown.empty()) << thrown;
    // The result itself must exist and merely be empty, which tells a refused operation from a
    // lowering that broke off.
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->values.empty());
  }
}

// Folded values the folding itself must not disturb: a negative bitwise operand is reported
// and folded all the same.
TEST_F(OperatorsFolding, NegativeBitwiseOperandStillFolds) {
  // folded() can't be used, because it fails on the reported error. In two's complement -1 has all
  // bits set, so ~(-1) is 0, -1 | 0 stays -1 and -1 & 3 keeps both low bits, giving 3.
  const struct {
    const char* program;
    double value;
  } cases[] = {{"~(-1);", 0}, {"-1 | 0;", -1}, {"-1 & 3;", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    lower(c.program);
    ASSERT_TRUE(thrown.empty()) << thrown;
    const EvalResultValue* v = lastValue();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->value.toDouble(), c.value);
  }
}

}  // namespace
}  // namespace kavr::test

namespace kavr::test {
namespace {

// Needs no value helper: these tests read a named variable or the messages, not the last
// expression value.
class OperatorsInFunctions : public LoweringFixture {};

// A function body is checked once at its definition with stand-ins for the parameters; that check
// must not report what only a call with particular arguments could make wrong.
TEST_F(OperatorsInFunctions, DefinitionCheckHandsParametersThrough) {
  // Definitions only, without a call. Each body would be refused for some argument: a zero
  // divisor, a factor that isn't a natural number, or a string added to a number. The empty
  // message text shows that the check assumes none of these.
  const char* programs[] = {
      "const f(const a) { return 1 / a; }",
      "const f(const a) { return 7 % a; }",
      "var f(var x, const k) { return x * k; }",
      "const f(const a) { return a + 1; }",
  };
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    lower(program);
    ASSERT_TRUE(thrown.empty()) << thrown;
    EXPECT_EQ(messagesText(), "");
  }
}

TEST_F(OperatorsInFunctions, CallsFoldWithTheArguments) {
  // The result is stored in r because it is read back by name. With a = 1 and b = 3 the shift
  // gives the integer 8, which must equal the literal 8, so r is 1.
  const struct {
    const char* program;
    double value;
  } cases[] = {
      {"const f(const a) { return 1 / a; }\ncvar r = f(4);", 0.25},
      {"const f(const a) { return 7 % a; }\ncvar r = f(4);", 3},
      {"const f(const a, const b) { return (a << b) == 8; }\ncvar r = f(1, 3);", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    lower(c.program);
    ASSERT_TRUE(thrown.empty()) << thrown;
    EXPECT_EQ(messagesText(), "");
    EXPECT_EQ(number("r"), c.value);
  }
}

TEST_F(OperatorsInFunctions, ZeroArgumentIsReportedAtTheCall) {
  lower("const f(const a) { return 1 / a; }\n\ncvar r = f(0);");
  ASSERT_TRUE(thrown.empty()) << thrown;
  // front() on an empty list is undefined, so the list is checked first.
  ASSERT_FALSE(messageLines().empty());
  EXPECT_EQ(messageLines().front(), "error 1: division by zero");
}

}  // namespace
}  // namespace kavr::test
