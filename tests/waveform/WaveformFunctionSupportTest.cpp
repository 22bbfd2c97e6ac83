// The sample loops the waveform functions share: several samples a step (four where the processor
// has wide registers), each the same bits as one at a time, and the full-scale check, against
// plain loops over every special value at every position of the vector body and the tail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "waveform/WaveformFunctionSupport.hpp"

namespace kavr {
namespace {

using namespace waveform_support;

const double kSpecial[] = {
    0.0,  -0.0, 1.0, -1.0, std::nextafter(1.0, 2.0), -std::nextafter(1.0, 2.0), std::nan(""),
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::denorm_min(), 0.1, 1e308, -0.7,
};

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool outsideOneAtATime(const std::vector<double>& x) {
  bool any = false;
  for (double v : x) any |= std::fabs(v) > 1.0;
  return any;
}

// Every length up to two vector bodies and a tail, with one special value at each position.
template <typename Check>
void forEachPlacement(Check check) {
  for (std::size_t length = 0; length <= 19; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const double special : kSpecial) {
        std::vector<double> x(length, 0.25);
        x[at] = special;
        SCOPED_TRACE("length " + std::to_string(length) + ", " + std::to_string(special) + " at " +
                     std::to_string(at));
        check(x);
      }
    }
  }
}

TEST(WaveformFunctionSupport, ProductsMatchOneAtATime) {
  for (const double factor : {0.5, -3.0, 1.0 / 3.0, -0.0}) {
    forEachPlacement([factor](const std::vector<double>& x) {
      std::vector<double> expected;
      for (double v : x) expected.push_back(v * factor);
      bool overflow = false;
      const std::vector<double> got = productsOf(x.data(), x.size(), factor, overflow);
      EXPECT_TRUE(sameBits(got, expected)) << "factor " << factor;
      EXPECT_EQ(overflow, outsideOneAtATime(expected)) << "factor " << factor;
    });
  }
}

// (0 + a) + b: the first sum turns -0 into +0, and the order of the two additions is kept.
TEST(WaveformFunctionSupport, PairSumsMatchOneAtATime) {
  forEachPlacement([](const std::vector<double>& a) {
    for (const double other : {-0.0, 0.8, -1e308}) {
      const std::vector<double> b(a.size(), other);
      std::vector<double> expected;
      for (std::size_t k = 0; k < a.size(); ++k) expected.push_back((0.0 + a[k]) + b[k]);
      const double* pa = a.data();
      const double* pb = b.data();
      const std::vector<double> got =
          vectorisedSamplesOf(a.size(), [pa, pb](std::size_t k) { return (0.0 + pa[k]) + pb[k]; });
      EXPECT_TRUE(sameBits(got, expected)) << "b " << other;
    }
  });
}

TEST(WaveformFunctionSupport, FullScaleCheckMatchesOneAtATime) {
  forEachPlacement([](const std::vector<double>& x) {
    EXPECT_EQ(anyOutsideUnit(x.data(), x.size()), outsideOneAtATime(x));
  });
}

// A not-a-number hides no sample outside [-1, 1] in the same lane before or after it, nor
// makes one of itself.
TEST(WaveformFunctionSupport, FullScaleCheckSeesPastNotANumber) {
  struct Case {
    std::size_t nan, other;
    double value;
    bool outside;
  };
  const Case cases[] = {
      {0, 4, 2.0, true},   {4, 0, -2.0, true}, {0, 16, 2.0, true}, {16, 0, 2.0, true},
      {3, 35, 1.5, true},  {35, 3, 1.5, true}, {0, 16, 1.0, false}, {5, 21, -1.0, false},
  };
  for (const Case& c : cases) {
    std::vector<double> x(37, 0.25);
    x[c.nan] = std::nan("");
    x[c.other] = c.value;
    SCOPED_TRACE("not a number at " + std::to_string(c.nan) + ", " + std::to_string(c.value) + " at " +
                 std::to_string(c.other));
    EXPECT_EQ(anyOutsideUnit(x.data(), x.size()), c.outside);
#if defined(KAVR_WAVE_AVX)
    if (wideRegisters()) EXPECT_EQ(anyOutsideUnitWide(x.data(), x.size()), c.outside);
#endif
  }
}

#if defined(KAVR_WAVE_AVX)
// Where both run, the wide loops give what the two-lane ones give.
TEST(WaveformFunctionSupport, WideLoopsMatchTwoLaneOnes) {
  if (!wideRegisters()) GTEST_SKIP() << "no wide registers";
  forEachPlacement([](const std::vector<double>& x) {
    const double* p = x.data();
    const auto ramp = [p](std::size_t k) { return (static_cast<double>(static_cast<int>(k)) * p[k]) / 7.0 + p[k]; };
    EXPECT_TRUE(sameBits(wideSamplesOf(x.size(), ramp), twoLaneSamplesOf(x.size(), ramp)));
    EXPECT_EQ(anyOutsideUnitWide(x.data(), x.size()), outsideOneAtATime(x));
    std::vector<double> sum(x.size(), -0.0);
    std::vector<double> expected(x.size(), -0.0);
    for (std::size_t k = 0; k < x.size(); ++k) expected[k] = expected[k] + x[k];
    EXPECT_EQ(sumsWide(sum.data(), x.data(), x.size()), outsideOneAtATime(expected));
    EXPECT_TRUE(sameBits(sum, expected));
  });
}
#endif

}  // namespace
}  // namespace kavr
