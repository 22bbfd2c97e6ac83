// Compile-time math: results on ordinary values, domain edges, argument counts and messages.
#include "values/MathCompiler.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kavr {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// NaN is unequal even to itself, so the tests check for it with std::isnan instead of an equality.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// GoogleTest builds a new fixture for each test, so no compiler state carries over between them.
class MathCompilerTest : public ::testing::Test {
protected:
  MathCompiler math;

  // The message of the refusal, or "" when the call succeeded.
  std::string refusal(const std::string& name, const std::vector<double>& args) {
    // Just the math exception is caught; another type escapes and fails the test instead of
    // passing for a refusal.
    try {
      (void)math.call(name, args);
    } catch (const MathCompilerException& e) {
      return e.what();
    }
    // The empty string is unambiguous, because the exception replaces an empty message with a
    // fallback text.
    return "";
  }
};

TEST_F(MathCompilerTest, ResultsOnOrdinaryValuesAndDomainEdges) {
  // "ln" is the natural logarithm and "log" the one to base 10. Logarithms of zero give minus
  // infinity and are not refused. "sign" follows the sign bit, so 0.0 gives 1 and -0.0 gives -1,
  // never 0. "round" moves halves away from zero: 2.5 to 3 and -2.5 to -3.
  const struct {
    const char* name;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"abs", {-2.5}, 2.5},
      {"acos", {1.0}, 0.0},
      {"acos", {-1.0}, M_PI},
      {"acosh", {1.0}, 0.0},
      {"asin", {1.0}, M_PI / 2},
      {"asin", {-1.0}, -M_PI / 2},
      {"asinh", {0.0}, 0.0},
      {"atan", {1.0}, M_PI / 4},
      {"atanh", {0.5}, std::atanh(0.5)},
      {"atanh", {-0.5}, -std::atanh(0.5)},
      {"cos", {0.0}, 1.0},
      {"cosh", {0.0}, 1.0},
      {"exp", {1.0}, M_E},
      {"ln", {1.0}, 0.0},
      {"ln", {M_E}, 1.0},
      {"ln", {0.0}, -inf},
      {"log", {100.0}, 2.0},
      {"log", {0.0}, -inf},
      {"log2", {8.0}, 3.0},
      {"log2", {0.0}, -inf},
      {"log10", {1000.0}, 3.0},
      {"log10", {0.0}, -inf},
      {"sign", {0.0}, 1.0},
      {"sign", {-0.0}, -1.0},
      {"sign", {-3.0}, -1.0},
      {"sign", {7.0}, 1.0},
      {"sin", {M_PI / 2}, 1.0},
      {"sinh", {0.0}, 0.0},
      {"sqrt", {16.0}, 4.0},
      {"tan", {0.0}, 0.0},
      {"tanh", {0.0}, 0.0},
      {"ceil", {1.2}, 2.0},
      {"ceil", {-1.2}, -1.0},
      {"round", {2.5}, 3.0},
      {"round", {-2.5}, -3.0},
      {"round", {2.4}, 2.0},
      {"floor", {-1.2}, -2.0},
      {"floor", {1.8}, 1.0},
      {"avg", {1.0, 2.0, 4.0}, 7.0 / 3.0},
      {"avg", {5.0}, 5.0},
      {"max", {3.0, 7.0, 7.0}, 7.0},
      {"max", {-1.0}, -1.0},
      {"min", {7.0, 3.0, 3.0}, 3.0},
      {"min", {2.0, -inf}, -inf},
      {"pow", {2.0, 10.0}, 1024.0},
      {"pow", {4.0, 0.5}, 2.0},
      {"sum", {0.1, 0.2}, 0.30000000000000004},
      {"sum", {1.0, -1.0, 2.5}, 2.5},
  };
  for (const auto& c : cases) {
    double got = 0;
    // The assertion ends the test on an exception, so a stale 0 is not compared. The comparison
    // after it allows 4 units in the last place, which absorbs differences between math libraries.
    // The message reads the first argument, so a row in this table needs at least one.
    ASSERT_NO_THROW(got = math.call(c.name, c.args)) << c.name;
    EXPECT_DOUBLE_EQ(got, c.expected) << c.name << "(" << c.args.front() << ")";
  }
  // Exactness where the result is a sign or an exact sum.
  EXPECT_TRUE(std::signbit(math.call("sign", {-0.0})));
  // Plain double addition is expected to the last bit, including its rounding error: the result is
  // 0.30000000000000004 and not 0.3.
  EXPECT_EQ(math.call("sum", {0.1, 0.2}), 0.1 + 0.2);
  // The expected value is a quotient of natural logarithms, compared bit for bit. Switching to
  // std::log2 could change the last bit of some results.
  EXPECT_EQ(math.call("log2", {8.0}), std::log(8.0) / 0.6931471805599453);
}

TEST_F(MathCompilerTest, NaNPassesTheChecksAndGivesNaN) {
  // Comparisons with NaN are false, so a domain check written as "below the limit" does not refuse
  // it, and the NaN reaches the result.
  for (const char* name : {"sqrt", "acos", "asin", "acosh", "atanh", "ln", "log", "log2", "log10", "sin"})
    EXPECT_TRUE(std::isnan(math.call(name, {nan}))) << name;
  // The square root has no domain check: a negative argument gives NaN, whereas the logarithms
  // refuse one with an exception.
  EXPECT_TRUE(std::isnan(math.call("sqrt", {-1.0})));
  EXPECT_TRUE(std::isnan(math.call("max", {nan, 1.0})));  // nothing compares greater than NaN
}

TEST_F(MathCompilerTest, EmptyListsDoNotCrash) {
  // call accepts an empty list for these functions, although functionExists reports false for a
  // count of 0. The sum starts at 0, and the other three have no value to return and give NaN.
  EXPECT_EQ(math.call("sum", {}), 0.0);
  for (const char* name : {"avg", "max", "min"}) EXPECT_TRUE(std::isnan(math.call(name, {}))) << name;
}

TEST_F(MathCompilerTest, RefusalsCarryTheirMessages) {
  // The rows cover three kinds of refusal: value outside the domain, wrong number of arguments,
  // and unknown name. acos and asin include their limits -1 and 1, while atanh excludes them
  // because it is infinite there. Even -1e-300 is negative enough for a logarithm to refuse. Names
  // are case-sensitive, so "Sin" is unknown.
  const struct {
    const char* name;
    std::vector<double> args;
    const char* message;
  } cases[] = {
      {"acos", {1.5}, "acos: invalid argument"},
      {"acos", {-1.0000001}, "acos: invalid argument"},
      {"asin", {-1.5}, "asin: invalid argument"},
      {"acosh", {0.5}, "acosh: invalid argument"},
      {"acosh", {-inf}, "acosh: invalid argument"},
      {"atanh", {1.0}, "atanh: invalid argument"},
      {"atanh", {-1.0}, "atanh: invalid argument"},
      {"ln", {-1.0}, "ln: invalid argument"},
      {"log", {-1.0}, "log: invalid argument"},
      {"log2", {-1e-300}, "log2: invalid argument"},
      {"log10", {-inf}, "log10: invalid argument"},
      {"sin", {1.0, 2.0}, "function 'sin' accepts a single argument"},
      {"abs", {}, "function 'abs' accepts a single argument"},
      {"pow", {2.0}, "function 'pow' accepts exactly two arguments"},
      {"pow", {2.0, 3.0, 4.0}, "function 'pow' accepts exactly two arguments"},
      {"foo", {1.0}, "calling unknown function 'foo'"},
      {"Sin", {1.0}, "calling unknown function 'Sin'"},
      {"", {}, "calling unknown function ''"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.name, c.args), c.message) << c.name;
  // -0.0 is not below zero: no refusal.
  EXPECT_EQ(refusal("log", {-0.0}), "");
}

TEST_F(MathCompilerTest, FunctionExists) {
  // With anyCount set the count is ignored and the name alone decides. Otherwise single-argument
  // functions need exactly 1 and list functions at least 1. "pow" is treated as a list function
  // here, so 1 and 3 are accepted even though call insists on two arguments.
  const struct {
    const char* name;
    std::size_t count;
    bool anyCount;
    bool exists;
  } cases[] = {
      {"sin", 1, false, true},  {"sin", 2, false, false}, {"sin", 0, false, false}, {"sin", 2, true, true},
      {"floor", 1, false, true}, {"max", 0, false, false}, {"max", 0, true, true},  {"max", 5, false, true},
      {"pow", 1, false, true},  {"pow", 3, false, true},  {"foo", 1, false, false}, {"foo", 1, true, false},
      {"abs", 1, false, true},  {"sum", 1, false, true},
  };
  for (const auto& c : cases) EXPECT_EQ(math.functionExists(c.name, c.count, c.anyCount), c.exists) << c.name;
}

TEST_F(MathCompilerTest, EveryNamedFunctionIsRegistered) {
  // Asking with two counts tells the groups apart: these names accept 1 but not 2, the list
  // functions below accept 3 but not 0. A name registered in the wrong group fails as surely as a
  // missing one.
  for (const char* name : {"abs", "acos", "acosh", "asin", "asinh", "atan", "atanh", "cos", "cosh", "exp", "ln", "log",
                           "log2", "log10", "sign", "sin", "sinh", "sqrt", "tan", "tanh", "ceil", "round", "floor"})
    EXPECT_TRUE(math.functionExists(name, 1, false) && !math.functionExists(name, 2, false)) << name;
  for (const char* name : {"avg", "max", "min", "pow", "sum"})
    EXPECT_TRUE(math.functionExists(name, 3, false) && !math.functionExists(name, 0, false)) << name;
}

TEST(MathCompilerException, FallbackText) {
  // An empty message is replaced, so what() has text to show for either argument.
  EXPECT_STREQ(MathCompilerException("").what(), "MathCompiler Exception");
  EXPECT_STREQ(MathCompilerException("m").what(), "m");
}

}  // namespace
}  // namespace kavr
