// The reference rewrites are ordered steps over the whole text, and the order shows: "&amp;"
// is decoded first in one direction and last in the other.
#include "support/LinksAndEntities.hpp"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace kavr {

namespace {

// Replaces every occurrence left to right; the inserted text is not searched again.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, pos)) {
    out.append(text, pos, at - pos);
    out += to;
    // Steps past the whole match. `from` must not be empty, or the position would stand still and
    // the loop would never end.
    pos = at + from.size();
  }
  // A match moves `pos` to at least from.size(), so 0 means that nothing was found and the text
  // can stay as it is.
  if (pos == 0) return;
  out.append(text, pos);
  text = std::move(out);
}

std::string replaceInOrder(std::string text, std::initializer_list<std::pair<std::string_view, std::string_view>> steps) {
  // Each step works on the result of the one before, so the order of the list is part of the
  // outcome.
  for (const auto& [from, to] : steps) replaceAll(text, from, to);
  return text;
}

// "%" has to be in the set for queryToLink to restore the text: "%41" is sent as "%2541" and comes
// back as "%41", not as "A". Bytes of 0x80 and above are not encoded.
bool encodedInQuery(unsigned char c) {
  switch (c) {
    case '\n': case '\t': case '\r': case ' ': case '"': case '#': case '$': case '%': case '&':
    case '+': case ',': case '/': case ':': case ';': case '<': case '=': case '>': case '?':
    case '@': case '[': case '\\': case ']': case '^': case '`': case '{': case '|': case '}':
      return true;
    default:
      return false;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string linkToQuery(const std::string& text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (encodedInQuery(u)) {
      out += '%';
      // High half first: a blank is 0x20, which gives "%20".
      out += hex[u >> 4];
      out += hex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::string queryToLink(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound makes sure that both digits exist, so a "%4" at the end of the text is copied
    // unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      // Skips the two digits; the loop's own increment passes the "%". A decoded "%" is therefore
      // not read again as the start of another sequence.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string entityNameToNumber(const std::string& text) {
  // With "&amp;" first, a doubly escaped "&amp;lt;" becomes "&lt;" and then "&#60;" in the same
  // call.
  return replaceInOrder(text, {{"&amp;", "&"},
                               {"&Omega;", "&#937;"},
                               {"&deg;", "&#176;"},
                               {"&Theta;", "&#952;"},
                               {"&plusmn;", "&#177;"},
                               {"&lt;", "&#60;"},
                               {"&gt;", "&#62;"}});
}

std::string entityNumberToTxt(const std::string& text) {
  // "&#38;" comes after the angle brackets, so "&#38;#60;" ends as the text "&#60;" and not as
  // "<". The steps listed after it do see the new "&": "&#38;#43;" ends as "+".
  return replaceInOrder(text, {{"&#8201;", " "},
                               {"&#178;", "^2"},
                               {"&#179;", "^3"},
                               {"&#956;", "u"},
                               {"&#60;", "<"},
                               {"&#62;", ">"},
                               {"&#38;", "&"},
                               {"&#8486;", "Ohm"},
                               {"&#43;", "+"},
                               {"&#8722;", "-"},
                               {"&#215;", "x"}});
}

}  // namespace kavr
