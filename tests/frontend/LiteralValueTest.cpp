// A literal's value in one word: every number keeps its exact bits, a text its characters, and
// copies, moves and swaps keep both apart, including the NaNs whose bits look like a boxed value.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "frontend/LiteralValue.hpp"

namespace kavr::test {
namespace {

std::uint64_t bitsOf(const LiteralValue& value) { return std::bit_cast<std::uint64_t>(*value.number()); }

std::vector<double> numbers() {
  return {0.0,
          -0.0,
          3.0,
          -2.5e-300,
          std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::denorm_min(),
          std::numeric_limits<double>::quiet_NaN(),
          -std::numeric_limits<double>::quiet_NaN(),
          // Negative quiet NaNs with the top bits of a boxed value, with and without a payload.
          std::bit_cast<double>(std::uint64_t{0xFFFC'0000'0000'0000u}),
          std::bit_cast<double>(std::uint64_t{0xFFFC'1234'5678'9ABCu}),
          std::bit_cast<double>(std::uint64_t{0xFFFF'FFFF'FFFF'FFFFu})};
}

TEST(LiteralValue, NumbersKeepTheirBitsThroughCopiesMovesAndSwaps) {
  for (double number : numbers()) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(number);
    SCOPED_TRACE(testing::Message() << std::hex << bits);
    LiteralValue value(number);
    ASSERT_NE(value.number(), nullptr);
    EXPECT_EQ(value.text(), nullptr);
    EXPECT_EQ(bitsOf(value), bits);

    LiteralValue copy(value);
    EXPECT_EQ(bitsOf(copy), bits);
    EXPECT_EQ(bitsOf(value), bits);

    LiteralValue moved(std::move(copy));
    EXPECT_EQ(bitsOf(moved), bits);

    LiteralValue other(std::string("'t'"));
    other.swap(moved);
    EXPECT_EQ(bitsOf(other), bits);
    ASSERT_NE(moved.text(), nullptr);
    EXPECT_EQ(*moved.text(), "'t'");

    moved = other;
    EXPECT_EQ(bitsOf(moved), bits);
    EXPECT_EQ(bitsOf(other), bits);
  }
}

TEST(LiteralValue, TextsKeepTheirCharactersThroughCopiesAndAssignments) {
  for (const std::string& text : std::vector<std::string>{"", "\"a\\n\"", "'q'", std::string(1000, 'x')}) {
    LiteralValue value(text);
    EXPECT_EQ(value.number(), nullptr);
    ASSERT_NE(value.text(), nullptr);
    EXPECT_EQ(*value.text(), text);

    LiteralValue copy(value);
    EXPECT_NE(copy.text(), value.text()) << "a copy owns its own text";
    EXPECT_EQ(*copy.text(), text);

    LiteralValue number(1.5);
    number = copy;
    ASSERT_NE(number.text(), nullptr);
    EXPECT_EQ(*number.text(), text);
    copy = LiteralValue(2.0);
    EXPECT_EQ(*copy.number(), 2.0);
    EXPECT_EQ(*number.text(), text);
  }
}

}  // namespace
}  // namespace kavr::test
