// UTF-8 is handled by the lead byte's sequence length alone; no code point is decoded here.
#include "support/Utf8.hpp"

#include <algorithm>
#include <cstring>

namespace kavr {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the sequence a lead byte starts, 0 for a byte that starts none.
std::size_t sequenceLength(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC0 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF7) return 4;
  return 0;
}

}  // namespace

std::string toCheckedString(const char* text) { return text ? std::string(text) : std::string(); }

bool toRawByteArray(std::string_view text, std::span<unsigned char> buffer) {
  if (buffer.empty()) return false;
  // A buffer with room for the terminator alone counts as too small, even for an empty text.
  if (buffer.size() == 1) {
    buffer[0] = 0;
    return false;
  }
  const std::size_t n = std::min(buffer.size() - 1, text.size());
  std::memcpy(buffer.data(), text.data(), n);
  buffer[n] = 0;
  return text.size() <= buffer.size() - 1;
}

std::string_view fromRawByteArray(std::span<const unsigned char> buffer) {
  const auto* bytes = reinterpret_cast<const char*>(buffer.data());
  const auto zero = std::find(buffer.begin(), buffer.end(), 0);
  return std::string_view(bytes, static_cast<std::size_t>(zero - buffer.begin()));
}

bool isValidUtf8(const char* begin, const char* end) {
  while (begin != end) {
    const std::size_t length = sequenceLength(static_cast<unsigned char>(*begin));
    if (length == 0 || static_cast<std::size_t>(end - begin) < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if (!isContinuation(static_cast<unsigned char>(begin[i]))) return false;
    }
    begin += length;
  }
  return true;
}

bool isValidUtf8(const std::string& text) { return isValidUtf8(text.data(), text.data() + text.size()); }

bool isPureAscii(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void truncateUtf8Safe(std::string& text, std::uint64_t limit) {
  if (limit >= text.size()) return;
  std::size_t cut = static_cast<std::size_t>(limit);
  if (cut != 0 && isContinuation(static_cast<unsigned char>(text[cut]))) {
    std::size_t lead = cut;
    while (lead > 0 && isContinuation(static_cast<unsigned char>(text[lead - 1]))) --lead;
    // Only a complete sequence before the cut is kept; stray continuation bytes are cut as
    // they come.
    if (lead > 0) {
      --lead;
      if (sequenceLength(static_cast<unsigned char>(text[lead])) > cut - lead) cut = lead;
    }
  }
  text.erase(cut);
}

namespace base64 {

std::string encode(std::span<const std::uint8_t> bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += alphabet[(group >> 18) & 0x3F];
    out += alphabet[(group >> 12) & 0x3F];
    out += alphabet[(group >> 6) & 0x3F];
    out += alphabet[group & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest != 0) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    out += alphabet[(group >> 18) & 0x3F];
    out += alphabet[(group >> 12) & 0x3F];
    out += rest == 2 ? alphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

}  // namespace base64

}  // namespace kavr
