// XML text helpers. Numeric references ("&#x<hex>;" with a lower-case x as XML has it, or
// "&#<decimal>;") are found by a small matcher that also yields each one's value and end.
#include "support/XmlEscaping.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include <boost/regex.hpp>

#include "support/Utf8.hpp"

namespace kavr {

namespace {

constexpr std::uint32_t unicodeEnd = 0x110000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Reference {
  std::size_t begin;
  std::size_t end;  // one past the ";"
  std::int32_t value;
};

// The value of one numeric reference; a value too large for 32 bits reads as the largest one.
std::int32_t xmlEscapeSeqToInt(std::string_view digits, int base) {
  constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (const char c : digits) {
    value = value * base + hexValue(c);
    if (value > largest) return static_cast<std::int32_t>(largest);
  }
  return static_cast<std::int32_t>(value);
}

// The reference that starts at `at`, if one does.
std::optional<Reference> referenceAt(std::string_view text, std::size_t at) {
  if (text.compare(at, 2, "&#") != 0) return std::nullopt;
  const bool hex = at + 2 < text.size() && text[at + 2] == 'x';
  const std::size_t first = at + (hex ? 3 : 2);
  std::size_t end = first;
  while (end < text.size() && (hex ? hexValue(text[end]) >= 0 : isDigit(text[end]))) ++end;
  if (end == first || end == text.size() || text[end] != ';') return std::nullopt;
  return Reference{at, end + 1, xmlEscapeSeqToInt(text.substr(first, end - first), hex ? 16 : 10)};
}

std::optional<Reference> nextReference(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find('&', from); at != std::string_view::npos; at = text.find('&', at + 1)) {
    if (auto ref = referenceAt(text, at)) return ref;
  }
  return std::nullopt;
}

bool isSurrogate(std::int32_t v) { return (static_cast<std::uint32_t>(v) & 0xFFFFF800u) == 0xD800u; }

// Appends the UTF-8 form of a code point below U+110000 and nothing for a larger one.
void appendUtf8(std::string& out, std::int64_t v) {
  if (v < 0 || v >= unicodeEnd) return;
  const auto c = static_cast<std::uint32_t>(v);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point of the well-formed UTF-8 sequence at `at` and its length, or a length of 0:
// overlong forms, surrogate halves, values above U+10FFFF and cut sequences are not characters.
std::pair<std::uint32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  std::uint32_t c = 0;
  std::uint32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, c = lead & 0x1F, minimum = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, c = lead & 0x0F, minimum = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, c = lead & 0x07, minimum = 0x10000;
  else return {0, 0};
  if (text.size() - at < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[at + i]);
    if ((b & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (b & 0x3F);
  }
  if (c < minimum || c >= unicodeEnd || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, length};
}

void appendReference(std::string& out, std::uint32_t value) {
  char buffer[16];
  const int n = std::snprintf(buffer, sizeof buffer, "&#%03u;", static_cast<unsigned>(value));
  out.append(buffer, static_cast<std::size_t>(n));
}

// References to control characters and to surrogate halves are not allowed in XML: their
// "&" is escaped so that they stay as text.
std::string escapeMaliciousXmlEscapedSequences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (const auto ref = nextReference(text, pos)) {
    out.append(text, pos, ref->begin - pos);
    if (ref->value < 0x20 || isSurrogate(ref->value)) {
      out += "&amp;";
      out.append(text, ref->begin + 1, ref->end - ref->begin - 1);
    } else {
      out.append(text, ref->begin, ref->end - ref->begin);
    }
    pos = ref->end;
  }
  out.append(text, pos);
  return out;
}

}  // namespace

void xmlEscapeCritical(std::string& text) {
  static const boost::regex unknownAmpersand("&(?![gl]t;|amp;|quot;|#[0-9]+;|#x[0-9a-fA-F]+;)");
  std::string out = boost::regex_replace(text, unknownAmpersand, "&amp;");
  std::string result;
  result.reserve(out.size());
  for (const char c : out) {
    if (c == '<') result += "&lt;";
    else if (c == '>') result += "&gt;";
    else result += c;
  }
  text = std::move(result);
}

void xmlEscapeUtf8Critical(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      out += text[at++];
      continue;
    }
    const auto [c, length] = decodeUtf8(text, at);
    if (length == 0) {
      appendReference(out, byte);
      ++at;
    } else {
      appendReference(out, c);
      at += length;
    }
  }
  text = std::move(out);
}

void xmlUnescape(std::string& text) {
  std::string out;
  out.reserve(text.size());
  const std::string_view in(text);
  std::size_t pos = 0;
  while (const auto ref = nextReference(in, pos)) {
    out.append(in, pos, ref->begin - pos);
    pos = ref->end;
    if (!isSurrogate(ref->value)) {
      appendUtf8(out, ref->value);
      continue;
    }
    // A surrogate half is only a character together with a second half right after it.
    const auto second = nextReference(in, ref->end);
    if (!second) {
      out.append(in, ref->begin, ref->end - ref->begin);
      continue;
    }
    if (!isSurrogate(second->value)) {
      out.append(in, ref->begin, second->begin - ref->begin);
      appendUtf8(out, second->value);
    } else if (second->begin == ref->end) {
      appendUtf8(out, (std::int64_t{ref->value} - 0xD800) * 1024 + (std::int64_t{second->value} - 0xDC00) + 0x10000);
    } else {
      out.append(in, ref->begin, second->end - ref->begin);
    }
    pos = second->end;
  }
  out.append(in, pos);
  text = escapeMaliciousXmlEscapedSequences(out);
}

std::string xmlUnescapeCopy(std::string text) {
  xmlUnescape(text);
  return text;
}

void truncateXmlSafe(std::string& text, std::uint64_t limit) {
  if (limit >= text.size()) return;
  if (limit == 0) {
    text.clear();
    return;
  }
  const std::size_t cut = static_cast<std::size_t>(limit);
  const std::size_t amp = text.rfind('&', cut - 1);
  if (amp != std::string::npos) {
    static constexpr std::string_view named[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    std::size_t end = 0;
    if (const auto ref = referenceAt(text, amp)) {
      end = ref->end;
    } else {
      for (const auto name : named) {
        if (text.compare(amp, name.size(), name) == 0) end = amp + name.size();
      }
    }
    if (end > cut) {
      text.erase(amp);
      return;
    }
  }
  truncateUtf8Safe(text, limit);
}

}  // namespace kavr
