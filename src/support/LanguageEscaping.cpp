// Each escaping is one pass over the bytes with a replacement text per byte, so the text a
// replacement inserts is never escaped again.
#include "support/LanguageEscaping.hpp"

#include <array>
#include <string_view>

#include <boost/regex.hpp>

namespace kavr {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

// Bit 0: a JSON string escapes the byte; bit 1: it does when `/` is escaped too. One load a
// byte tells a plain byte from one to escape.
constexpr auto jsonEscapes = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned c = 0; c < 0x20; ++c) table[c] = 3;
  table['\\'] = table['"'] = 3;
  table['/'] = 2;
  return table;
}();

// `replacement` gives the text for a byte, or an empty view to keep the byte.
template <typename Replacement>
std::string escapeBytes(const std::string& text, Replacement replacement) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    const std::string_view r = replacement(static_cast<unsigned char>(c));
    if (r.empty()) out += c;
    else out += r;
  }
  return out;
}

// The escapes the MATLAB, Python and C# literals share.
std::string_view commonEscape(unsigned char c) {
  switch (c) {
    case '\\': return "\\\\";
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\v': return "\\v";
    default: return {};
  }
}

}  // namespace

void appendJsonEscaped(std::string& out, std::string_view text, bool escapeSlash) {
  // Runs of characters that stay as they are go in whole, not a character at a time.
  std::size_t plain = 0;
  const unsigned char escaping = escapeSlash ? 2 : 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if ((jsonEscapes[u] & escaping) == 0) continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (u) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '/': out += "\\/"; break;
      default:
        // A JSON string may hold no raw control character; those without a short form get
        // a "\u00XX" escape.
        out += "\\u00";
        out += hexDigits[u >> 4];
        out += hexDigits[u & 0xF];
    }
  }
  out.append(text.data() + plain, text.size() - plain);
}

void escapeStringForJson(std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  appendJsonEscaped(out, text, false);
  // A reference to a quote turns into a quote when the markup is read, so it is escaped too.
  static const boost::regex quoteReference("&((#0*34)|(#x0*22)|(quot));", boost::regex::perl | boost::regex::icase);
  out = boost::regex_replace(out, quoteReference, "\\\\$&");
  std::string result;
  result.reserve(out.size() + out.size() / 4);
  for (const char c : out) {
    if (c == '"') result += "&#0034;";
    else result += c;
  }
  text = std::move(result);
}

std::string escapeStringForMatlab(std::string text) {
  return escapeBytes(text, [](unsigned char c) -> std::string_view {
    switch (c) {
      case '\'': return "''";
      case '%': return "%%";
      default: return commonEscape(c);
    }
  });
}

std::string escapeStringForPython(std::string text) {
  // "\x00" and not "\0": a digit after "\0" would be read as part of an octal escape.
  return escapeBytes(text, [](unsigned char c) -> std::string_view {
    switch (c) {
      case '\'': return "\\'";
      case '"': return "\\\"";
      case '\0': return "\\x00";
      default: return commonEscape(c);
    }
  });
}

std::string escapeStringForCsharp(std::string text) {
  return escapeBytes(text, [](unsigned char c) -> std::string_view {
    switch (c) {
      case '\'': return "\\'";
      case '"': return "\\\"";
      case '\0': return "\\0";
      default: return commonEscape(c);
    }
  });
}

void quote(std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
  text = std::move(out);
}

}  // namespace kavr
