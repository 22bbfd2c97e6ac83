// The text hash reads exactly the bytes of its view, lets every byte count, and spreads names
// that differ only in a counter over the low bits that the indexes probe with.
#include "support/TextHash.hpp"

#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kavr {
namespace {

TEST(TextHash, DependsOnTheViewsBytesOnlyAndOnEachOfThem) {
  // Lengths on both sides of each load width, and past one block of the long path.
  for (std::size_t n = 0; n <= 40; ++n) {
    const std::string text = std::string("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG").substr(0, n);
    // The same text inside a longer buffer, with other bytes right after the view.
    const std::string padded = text + "#####";
    EXPECT_EQ(hashText(text), hashText(std::string_view(padded).substr(0, n))) << n;
    for (std::size_t at = 0; at < n; ++at) {
      std::string changed = text;
      changed[at] ^= 0x20;
      EXPECT_NE(hashText(text), hashText(changed)) << "length " << n << ", byte " << at;
    }
    if (n > 0) EXPECT_NE(hashText(text), hashText(text.substr(0, n - 1))) << n;
  }
  // Texts of one fill that differ only in length.
  EXPECT_NE(hashText(std::string(3, '\0')), hashText(std::string(2, '\0')));
  EXPECT_NE(hashText(""), hashText(std::string(1, '\0')));
}

TEST(TextHash, GeneratedNamesSpreadOverTheLowBits) {
  const struct {
    const char* stem;
  } stems[] = {{"w"}, {"label"}, {"_while_end_"}, {"wave_generated_name_"}};
  constexpr unsigned kCount = 4096;
  for (const auto& s : stems) {
    std::set<std::size_t> low;
    for (unsigned i = 0; i < kCount; ++i) low.insert(hashText(s.stem + std::to_string(i)) & (4 * kCount - 1));
    // Random hashes into four times as many buckets leave about 11% of the names sharing one.
    EXPECT_GT(low.size(), kCount * 85 / 100) << s.stem;
  }
}

}  // namespace
}  // namespace kavr
