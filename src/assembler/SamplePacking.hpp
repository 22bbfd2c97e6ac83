// The packers of four samples at once behind the whole-waveform packers: the processor
// decides which one runs, so each is declared here for the tests to hold against the
// one-sample conversions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavr::packing {

// Where a format puts the sample and its markers: the conversions of util::wave as numbers.
struct Layout {
  int scale;
  int shift;
  unsigned int markerMask;
};
inline constexpr Layout k14Bit{8191, 2, 3u};
inline constexpr Layout k15Bit{16383, 1, 1u};
inline constexpr Layout k16Bit{32767, 0, 0u};

// Words of the first samples of `n` (each with its marker byte), four at a time; they return
// how many they packed, none where the build lacks them. The wide one needs wideRegisters().
std::size_t packFours(std::uint16_t* words, const double* samples, const std::uint8_t* markers, std::size_t n,
                      const Layout& layout);
std::size_t packFoursWide(std::uint16_t* words, const double* samples, const std::uint8_t* markers, std::size_t n,
                          const Layout& layout);
bool wideRegisters();

}  // namespace kavr::packing
