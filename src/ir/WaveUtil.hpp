// Conversions between double samples with marker bytes and 16-bit device sample words,
// and the content hash that keys parsed waveform files.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kavr::util::wave {

// Sample words: bits 15-2 sample, 1-0 markers (double2awg); bits 15-1 sample, 0 marker
// (double2awg1m); bits 15-0 sample (double2awg16). Samples are limited to [-1, 1] first;
// the low 16 bits of the result are the word.
// Inline: the image packs every sample through one of them.
namespace detail {
// Full scale maps to +-scale, never to the most negative code; a NaN sample packs as 0
// because it has no meaningful code and converting it to an integer is undefined.
inline int scaleSample(double x, int scale) {
  // Without branches: noise and sine samples would mispredict the rounding test about every
  // other sample. The selects compile to min/max and blends.
  x = x > 1.0 ? 1.0 : x;
  x = x < -1.0 ? -1.0 : x;
  x = x != x ? 0.0 : x;
  // Half away from zero, as std::round, without its library call per sample: |y| <= scale, so
  // the truncation and the fraction left are exact.
  const double y = x * scale;
  const int whole = static_cast<int>(y);
  const double fraction = y - whole;
  return whole + static_cast<int>(fraction >= 0.5) - static_cast<int>(fraction <= -0.5);
}
}  // namespace detail

inline int double2awg(double x, unsigned int marker) {
  return detail::scaleSample(x, 8191) * 4 + static_cast<int>(marker & 3u);
}
inline int double2awg1m(double x, unsigned int marker) {
  return detail::scaleSample(x, 16383) * 2 + static_cast<int>(marker & 1u);
}
inline int double2awg16(double x) { return detail::scaleSample(x, 32767); }

double awg2double(unsigned short word);
std::uint8_t awg2marker(unsigned short word);
// Reads a 32-bit word holding a signed 16-bit sample in bits 17-2 above two marker bits.
double awg2double16(unsigned int word);

// SHA-1 of the file's bytes as the five digest words; an unreadable file hashes as empty.
std::vector<unsigned int> hash(const std::string& path);
std::string hash2str(const std::vector<unsigned int>& words);

}  // namespace kavr::util::wave
