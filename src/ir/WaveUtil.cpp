// Sample word packing and file hashing.
#include "ir/WaveUtil.hpp"

#include <boost/uuid/detail/sha1.hpp>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace kavr::util::wave {

// Turns packed sample words back into doubles and marker bits, and hashes a file in 1024-byte
// chunks into words that hash2str prints as eight hex digits each.
double awg2double(unsigned short word) {
  return static_cast<std::int16_t>(word & 0xFFFCu) / 32767.0;
}

std::uint8_t awg2marker(unsigned short word) { return static_cast<std::uint8_t>(word & 3u); }

double awg2double16(unsigned int word) {
  // The cast to a signed type restores the sign: 0x3FFFC gives 0xFFFF, so -1 / 32767.
  return static_cast<std::int16_t>((word >> 2) & 0xFFFFu) / 32767.0;
}

std::vector<unsigned int> hash(const std::string& path) {
  boost::uuids::detail::sha1 sha;
  std::ifstream in(path, std::ios::binary);
  char chunk[1024];
  while (in) {
    in.read(chunk, sizeof chunk);
    // The last read usually falls short and ends the loop, yet gcount still gives its bytes, which
    // must be hashed.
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
