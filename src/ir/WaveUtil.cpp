// Sample word packing and file hashing.
#include "ir/WaveUtil.hpp"

#include <boost/uuid/detail/sha1.hpp>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace kavr::util::wave {

namespace {

// Full scale maps to +-scale, never to the most negative code; a NaN sample packs as 0
// because it has no meaningful code and converting it to an integer is undefined.
int scaleSample(double x, int scale) {
  if (std::isnan(x)) return 0;
  if (x > 1.0) return scale;
  if (x < -1.0) x = -1.0;
  return static_cast<int>(std::round(x * scale));  // std::round: half away from zero
}

}  // namespace

int double2awg(double x, unsigned int marker) {
  return scaleSample(x, 8191) * 4 + static_cast<int>(marker & 3u);
}

int double2awg1m(double x, unsigned int marker) {
  return scaleSample(x, 16383) * 2 + static_cast<int>(marker & 1u);
}

int double2awg16(double x) { return scaleSample(x, 32767); }

double awg2double(unsigned short word) {
  return static_cast<std::int16_t>(word & 0xFFFCu) / 32767.0;
}

std::uint8_t awg2marker(unsigned short word) { return static_cast<std::uint8_t>(word & 3u); }

double awg2double16(unsigned int word) {
  return static_cast<std::int16_t>((word >> 2) & 0xFFFFu) / 32767.0;
}

std::vector<unsigned int> hash(const std::string& path) {
  boost::uuids::detail::sha1 sha;
  std::ifstream in(path, std::ios::binary);
  char chunk[1024];
  while (in) {
    in.read(chunk, sizeof chunk);
    if (in.gcount() > 0) sha.process_bytes(chunk, static_cast<std::size_t>(in.gcount()));
  }
  boost::uuids::detail::sha1::digest_type digest;
  sha.get_digest(digest);
  return std::vector<unsigned int>(std::begin(digest), std::end(digest));
}

std::string hash2str(const std::vector<unsigned int>& words) {
  std::string text;
  char buf[9];
  for (unsigned int w : words) {
    std::snprintf(buf, sizeof buf, "%08x", w);
    text += buf;
  }
  return text;
}

}  // namespace kavr::util::wave
