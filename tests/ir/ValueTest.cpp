// Compile-time values: conversions at their edges, comparison rules and failure texts.
#include "ir/Value.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <boost/numeric/conversion/converter_policies.hpp>
#include <gtest/gtest.h>

namespace kavr {
namespace {

// Kind and data are set by hand and must agree, because the conversions pick the stored
// alternative by kind.
Value boolValue(bool b) {
  Value v;
  v.kind = Value::eBOOL;
  v.data = b;
  return v;
}

// Only the tag changes; the data stays the int 0 of a default Value. That makes it possible to
// build kinds no constructor yields, or a tag that contradicts its data.
Value withKind(std::int32_t kind) {
  Value v;
  v.kind = kind;
  return v;
}

TEST(Value, ConstructionSetsKind) {
  EXPECT_EQ(Value().kind, 0);
  EXPECT_EQ(Value(3).kind, 1);
  EXPECT_EQ(Value(3.0).kind, 3);
  EXPECT_EQ(Value(std::string("x")).kind, 4);
  EXPECT_EQ(Value("x").kind, 4);  // a literal must not decay into a number
  // Even a Value of unspecified kind holds something, an int 0, so the kind alone marks it as
  // unusable.
  EXPECT_EQ(boost::get<int>(Value().data), 0);
}

TEST(Value, ToIntOfDoubles) {
  // Fractions are cut toward zero. Results from 2^31 up to just below 2^32 wrap into the negative
  // ints: 3000000000 - 4294967296 = -1294967296, and 4294967295.9 is first cut to 4294967295, then
  // becomes -1. NaN gives the lowest int instead of throwing.
  const struct {
    double in;
    int out;
  } cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {0.0, 0},
      {-0.0, 0},
      {2147483647.9, 2147483647},
      {-2147483648.9, -2147483648},
      {2147483648.0, -2147483648},
      {3000000000.0, static_cast<int>(3000000000LL - 4294967296LL)},
      {4294967295.0, -1},
      {4294967295.9, -1},
      {std::numeric_limits<double>::quiet_NaN(), -2147483648},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.in).toInt(), c.out) << c.in;
}

TEST(Value, ToIntOfDoublesOutOfRangeThrowsNumericOverflow) {
  // The upper limit is 2^32, not 2^31, because the values between them wrap.
  for (double x : {4294967296.0, 1e300, std::numeric_limits<double>::infinity()}) {
    // A try block is used because the message is checked as well as the type. ADD_FAILURE reports
    // a call that returned, and an exception of another type escapes and fails the test.
    try {
      (void)Value(x).toInt();
      ADD_FAILURE() << x;
    } catch (const boost::numeric::positive_overflow& e) {
      EXPECT_STREQ(e.what(), "bad numeric conversion: positive overflow");
    }
  }
  // Negative values have no wrapping range: the first whole number below the lowest int already
  // throws.
  for (double x : {-2147483649.0, -1e300, -std::numeric_limits<double>::infinity()}) {
    try {
      (void)Value(x).toInt();
      ADD_FAILURE() << x;
    } catch (const boost::numeric::negative_overflow& e) {
      EXPECT_STREQ(e.what(), "bad numeric conversion: negative overflow");
    }
  }
  // The driver catches the common base class.
  EXPECT_THROW((void)Value(5e9).toInt(), boost::numeric::bad_numeric_cast);
}

TEST(Value, ToIntOfOtherKinds) {
  // Text is read up to the first character that does not fit an integer, so "3.9" stops at the
  // dot. Larger numbers keep their low 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 2147483648
  // gives the lowest int.
  const struct {
    Value in;
    int out;
  } cases[] = {
      {Value(-7), -7},
      {boolValue(true), 1},
      {boolValue(false), 0},
      {Value("42abc"), 42},
      {Value(" -7"), -7},
      {Value("+12"), 12},
      {Value("4294967297"), 1},
      {Value("-4294967297"), -1},
      {Value("2147483648"), -2147483648},
      {Value("3.9"), 3},
  };
  for (const auto& c : cases) EXPECT_EQ(c.in.toInt(), c.out) << c.in.toString();
  // Text without a leading number and text whose number is too large even before the cut to 32
  // bits fail with different exception types.
  EXPECT_THROW((void)Value("abc").toInt(), std::invalid_argument);
  EXPECT_THROW((void)Value("").toInt(), std::invalid_argument);
  EXPECT_THROW((void)Value("99999999999999999999").toInt(), std::out_of_range);
}

TEST(Value, ToDouble) {
  // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
  // int and would give the argument a wider type. Text may be hexadecimal, and whatever follows
  // the number is ignored.
  const struct {
    Value in;
    double out;
  } cases[] = {
      {Value(-2147483647 - 1), -2147483648.0}, {boolValue(true), 1.0}, {boolValue(false), 0.0},
      {Value(0.25), 0.25},   {Value("0x10"), 16.0}, {Value(" -1.5e3xyz"), -1500.0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.in.toDouble(), c.out) << c.in.toString();
  // NaN compares unequal to itself, so it cannot go into the table above, which uses EXPECT_EQ.
  EXPECT_TRUE(std::isinf(Value("inf").toDouble()));
  EXPECT_TRUE(std::isnan(Value("nan").toDouble()));
  EXPECT_THROW((void)Value("x1").toDouble(), std::invalid_argument);
  EXPECT_THROW((void)Value("1e400").toDouble(), std::out_of_range);
}

TEST(Value, ToBool) {
  // A double counts as true once its magnitude reaches the machine epsilon, 2.220446049250313e-16,
  // with that value included; 1e-16 is still false. NaN is false too. Text must match "true"
  // exactly, so case, a trailing space or "1" make it false.
  const struct {
    Value in;
    bool out;
  } cases[] = {
      {Value(0), false},          {Value(-1), true},           {boolValue(true), true},
      {Value(1e-16), false},      {Value(3e-16), true},        {Value(-3e-16), true},
      {Value(2.220446049250313e-16), true},
      {Value(std::numeric_limits<double>::quiet_NaN()), false},
      {Value("true"), true},      {Value("TRUE"), false},      {Value("True"), false},
      {Value("1"), false},        {Value("true "), false},     {Value(""), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.in.toBool(), c.out) << c.in.toString();
}

TEST(Value, ToString) {
  // Doubles are printed with six decimals whatever their value, while a bool prints as a digit and
  // not as a word.
  const struct {
    Value in;
    const char* out;
  } cases[] = {
      {Value(-5), "-5"},        {boolValue(true), "1"},   {boolValue(false), "0"},
      {Value(0.1), "0.100000"}, {Value(1.5), "1.500000"}, {Value(-0.25), "-0.250000"},
      {Value("a b"), "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.in.toString(), c.out);
}

TEST(Value, Equality) {
  // Kinds are compared first, so 3 and 3.0 differ. Doubles have a small absolute tolerance: 0.1 +
  // 0.2 is about 5.6e-17 away from 0.3 and matches. It does not grow with the values, so
  // neighbouring doubles at 1000000, about 1.2e-10 apart, differ. The strings with an embedded
  // zero byte are built with an explicit length so that the comparison must go past it.
  const struct {
    Value a, b;
    bool equal;
  } cases[] = {
      {Value(3), Value(3), true},
      {Value(3), Value(4), false},
      {Value(3), Value(3.0), false},
      {Value(1.0), Value(1), false},
      {Value(1e-17), Value(2e-17), true},
      {Value(0.1 + 0.2), Value(0.3), true},
      {Value(1.0), Value(1.0 + 4.44e-16), false},
      {Value(1000000.0), Value(std::nextafter(1000000.0, 2e6)), false},
      {Value(std::numeric_limits<double>::quiet_NaN()), Value(std::numeric_limits<double>::quiet_NaN()), false},
      {boolValue(true), boolValue(true), true},
      {boolValue(true), boolValue(false), false},
      {Value("ab"), Value("ab"), true},
      {Value("ab"), Value("abc"), false},
      {Value(std::string("a\0b", 3)), Value(std::string("a\0c", 3)), false},
      {Value(), Value(1), false},  // kinds differ: no conversion, no throw
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.kind << " " << c.b.kind;
}

TEST(Value, UnusableKindsThrowValueException) {
  // Each operation is tabled with both of its texts. The comparison uses the same Value on both
  // sides because operands of different kinds return false before their kind is examined.
  const struct {
    std::function<void(const Value&)> run;
    const char* unspecifiedText;
    const char* unknownText;
  } ops[] = {
      {[](const Value& v) { (void)v.toDouble(); }, "unspecified value type detected in toDouble conversion",
       "unknown value type detected in toDouble conversion"},
      {[](const Value& v) { (void)v.toInt(); }, "unspecified value type detected in toInt conversion",
       "unknown value type detected in toInt conversion"},
      {[](const Value& v) { (void)v.toBool(); }, "unspecified value type detected in toBool conversion",
       "unknown value type detected in toBool conversion"},
      {[](const Value& v) { (void)v.toString(); }, "unspecified value type detected in toString conversion",
       "unknown value type detected in toString conversion"},
      {[](const Value& v) { (void)(v == v); }, "unspecified value type detected in comparison",
       "unknown value type detected in comparison"},
  };
  for (const auto& op : ops) {
    const struct {
      std::int32_t kind;
      // Kind 0 is the unspecified one; 5 and -1 lie on either side of the known range and share
      // the other text.
      const char* text;
    } kinds[] = {{0, op.unspecifiedText}, {5, op.unknownText}, {-1, op.unknownText}};
    for (const auto& k : kinds) {
      const Value v = withKind(k.kind);
      try {
        op.run(v);
        ADD_FAILURE() << k.text;
      } catch (const ValueException& e) {
        EXPECT_STREQ(e.what(), k.text);
      }
      EXPECT_EQ(v.kind, k.kind);  // a failed conversion leaves the value intact
    }
  }
}

TEST(Value, MismatchedAlternativeThrowsBadGet) {
  // The tag sends toString to the string alternative, which is not there. The failure then comes
  // from boost::get and not as a ValueException, so a handler for the latter alone would miss it.
  Value v = withKind(Value::eSTRING);  // holds the int 0
  try {
    (void)v.toString();
    ADD_FAILURE();
  } catch (const boost::bad_get& e) {
    EXPECT_STREQ(e.what(), "boost::bad_get: failed value get using boost::get");
  }
}

TEST(Value, ExceptionFallbackText) {
  // An empty message is replaced by a fixed text, so what() does not come back empty.
  EXPECT_STREQ(ValueException("").what(), "Value Exception");
  EXPECT_STREQ(ValueException("x").what(), "x");
}

TEST(Value, CopiesAreIndependent) {
  Value a("text");
  Value b = a;
  // Writing to the source after the copy must not reach b. Assigning to b afterwards replaces kind
  // and data together, here from string to double.
  a.data = std::string("other");
  EXPECT_EQ(b.toString(), "text");
  b = Value(2.5);
  EXPECT_EQ(b.kind, 3);
  EXPECT_EQ(a.toString(), "other");
}

}  // namespace
}  // namespace kavr
