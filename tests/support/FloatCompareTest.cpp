// Exact and epsilon-relative comparison of floating-point values.
#include "support/FloatCompare.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kavr {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double maxDouble = std::numeric_limits<double>::max();

// No tolerance applies: in double, 0.1 + 0.2 is one step above 0.3 and so differs. The two zeros
// compare equal and NaN differs even from itself.
TEST(FloatCompare, FloatEqualIsExact) {
  struct Case {
    double a, b;
    bool equal;
  };
  const Case cases[] = {
      {0.1 + 0.2, 0.3, false}, {-0.0, 0.0, true},   {nan, nan, false},  {inf, inf, true},
      {inf, -inf, false},      {1.0, 1.0, true},    {1.0, std::nextafter(1.0, 2.0), false},
  };
  for (const auto& c : cases) EXPECT_EQ(floatEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;

  constexpr float fnan = std::numeric_limits<float>::quiet_NaN();
  const float one = 1.0f;
  const struct {
    float a, b;
    bool equal;
  } floatCases[] = {
      {0.1f + 0.2f, 0.3f, true},  // rounds to the same single
      {-0.0f, 0.0f, true},
      {fnan, fnan, false},
      {one, std::nextafter(one, 2.0f), false},
  };
  for (const auto& c : floatCases) EXPECT_EQ(floatEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

// Around 1.0 a gap of 2^-52 is accepted upward, in either argument order, but refused downward,
// where doubles lie twice as dense and the gap spans two steps. A relative tolerance shrinks to
// nothing at zero, yet values in the subnormal range such as 1e-320 must still equal it, while
// 1e-300 must not. Infinity equals only itself: scaled by an infinite operand, the tolerance would
// be infinite too and would let maxDouble through.
TEST(FloatCompare, AlmostEqualWithinOneEpsilon) {
  struct Case {
    double a, b;
    bool equal;
  };
  const Case cases[] = {
      {1.0, 1.0 + std::ldexp(1.0, -52), true},
      {1.0 + std::ldexp(1.0, -52), 1.0, true},
      {1.0, 1.0 + std::ldexp(1.0, -51), false},
      {1.0, 1.0 - std::ldexp(1.0, -52), false},
      {0.0, -0.0, true},
      {0.0, 1e-320, true},
      {0.0, 1e-300, false},
      {-1.0, 1.0, false},
      {-0.0, 5e-324, true},
      {inf, inf, true},
      {-inf, -inf, true},
      {inf, -inf, false},
      {inf, maxDouble, false},
      {maxDouble, inf, false},
      {nan, nan, false},
      {nan, 1.0, false},
      {1.0, nan, false},
  };
  for (const auto& c : cases) EXPECT_EQ(almostEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace kavr
