// A hash for the short texts that the compiler's own indexes key on (names, labels): a text of
// up to 16 bytes is read in at most two loads and mixed by one wide multiply, inline, where the
// library's byte hash is a call and a loop. Only for in-process tables whose order nothing
// reads: the value may change between builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kavr {

namespace texthash {

inline std::uint64_t load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::uint64_t load4(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Every bit of the product's both halves depends on every bit of both factors.
inline std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Odd constants with bytes outside printable ASCII, so no name cancels one out.
inline constexpr std::uint64_t kSeed0 = 0xa0761d6478bd642full;
inline constexpr std::uint64_t kSeed1 = 0xe7037ed1a0b428dbull;
inline constexpr std::uint64_t kSeed2 = 0x8ebc6af09c88c6e3ull;

}  // namespace texthash

inline std::size_t hashText(std::string_view text) {
  using namespace texthash;
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t seed = kSeed0 ^ n;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (n <= 16) {
    // Overlapping loads cover every byte once the text is 4 bytes long.
    if (n >= 8) {
      a = load8(p);
      b = load8(p + n - 8);
    } else if (n >= 4) {
      a = load4(p);
      b = load4(p + n - 4);
    } else if (n > 0) {
      a = (std::uint64_t{static_cast<unsigned char>(p[0])} << 16) |
          (std::uint64_t{static_cast<unsigned char>(p[n >> 1])} << 8) | static_cast<unsigned char>(p[n - 1]);
    }
  } else {
    for (; n > 16; p += 16, n -= 16) seed = fold(load8(p) ^ kSeed1, load8(p + 8) ^ seed);
    a = load8(p + n - 16);
    b = load8(p + n - 8);
  }
  return fold(a ^ kSeed1, b ^ seed ^ kSeed2);
}

// For the standard unordered containers keyed by std::string or std::string_view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return hashText(text); }
};

}  // namespace kavr
