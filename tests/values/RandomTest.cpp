// The engine of the random waveforms against the standard engine it must equal, draw for draw:
// across several twists of the state, and through the block draw at every offset in the state.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "values/Random.hpp"

namespace kavr {
namespace {

TEST(Random, DrawsEqualTheStandardEngine) {
  struct Case {
    std::uint64_t seed;
    bool reseed;  // seeded again after construction, as each compilation does
  };
  for (const Case c : {Case{5489u, false}, Case{0u, true}, Case{0xFFFFFFFFFFFFFFFFull, true}, Case{42u, true}}) {
    Random engine;
    if (c.reseed) engine.seed(c.seed);
    std::mt19937_64 reference(c.seed);
    for (int i = 0; i < 4 * 312 + 7; ++i) ASSERT_EQ(engine(), reference()) << "seed " << c.seed << " draw " << i;
  }
}

// What the one-draw form of a uniform sample computes.
double uniformOf(std::uint64_t draw, double span, double low) {
  return static_cast<double>(draw) * 0x1p-64 * span + low;
}

TEST(Random, BlockDrawsEqualOneDrawAtATime) {
  struct Case {
    std::size_t before;  // single draws taken first, so that the block starts inside the state
    std::size_t count;
    double span;
    double low;
  };
  const Case cases[] = {
      {0, 1, 2.0, -1.0},    {0, 1024, 2.0, -1.0}, {1, 3, 1.0, 0.0},   {311, 2, 3.0, -1.5},
      {5, 312, -2.0, 1.0},  {0, 2000, 0.5, 0.25}, {100, 0, 2.0, -1.0}, {7, 937, 1e-300, 0.0},
  };
  for (const Case& c : cases) {
    Random engine;
    std::mt19937_64 reference;
    for (std::size_t i = 0; i < c.before; ++i) ASSERT_EQ(engine(), reference());
    std::vector<double> block(c.count + 1, 7.0);
    engine.uniform(block.data(), c.count, c.span, c.low);
    for (std::size_t i = 0; i < c.count; ++i)
      ASSERT_EQ(block[i], uniformOf(reference(), c.span, c.low)) << "before " << c.before << " sample " << i;
    EXPECT_EQ(block[c.count], 7.0) << "written past the block";
    // The sequence goes on from where the block left it.
    EXPECT_EQ(engine(), reference());
  }
}

// Words with the top bit set and with more than 53 significant bits convert with one rounding,
// as a conversion of the whole word does.
TEST(Random, BlockDrawsRoundLikeTheWholeWord) {
  Random engine(0x8000000000000001ull);
  std::mt19937_64 reference(0x8000000000000001ull);
  std::vector<double> block(4096);
  engine.uniform(block.data(), block.size(), 1.0, 0.0);
  bool sawHighBit = false;
  for (double sample : block) {
    const std::uint64_t draw = reference();
    sawHighBit |= (draw >> 63) != 0;
    ASSERT_EQ(sample, static_cast<double>(draw) * 0x1p-64);
  }
  EXPECT_TRUE(sawHighBit);
}

}  // namespace
}  // namespace kavr
