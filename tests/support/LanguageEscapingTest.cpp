// Escaping for JSON inside markup, MATLAB, Python and C# literals, and quoting.
#include "support/LanguageEscaping.hpp"

#include <gtest/gtest.h>

#include <string>

#include <boost/json/parse.hpp>

#include "support/TextCases.hpp"

namespace kavr {
namespace {

using namespace std::string_literals;

using Case = test::TextCase;
using test::changed;

TEST(LanguageEscaping, Json) {
  const Case cases[] = {
      {"", ""},
      {"\"", "\\&#0034;"},
      {"say \"hi\"", "say \\&#0034;hi\\&#0034;"},
      {"a\\b", "a\\\\b"},
      {"\\\"", "\\\\\\&#0034;"},
      {"&quot;", "\\&quot;"},
      {"&QuOt;", "\\&QuOt;"},
      {"&#34;", "\\&#34;"},
      {"&#00034;", "\\&#00034;"},
      {"&#x22;", "\\&#x22;"},
      {"&#X0022;", "\\&#X0022;"},
      {"&#35; &#x23; &#134; &amp;", "&#35; &#x23; &#134; &amp;"},
      {"\t\n\r\b\f", "\\t\\n\\r\\b\\f"},
      // Control characters without a short form may not stand raw in a JSON string.
      {"\a\v\x1F", "\\u0007\\u000B\\u001F"},
      {"a\0b"s, "a\\u0000b"},
      {"\x7F", "\x7F"},
      {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
      {"\xFF\x80", "\xFF\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(changed(escapeStringForJson, c.text), c.result) << c.text;
}

// Once the markup reader has turned the references back into quotes, every byte must come
// back from a JSON reader as it was.
TEST(LanguageEscaping, JsonReadsBackAfterTheMarkupIsDecoded) {
  for (int byte = 0; byte < 0x80; ++byte) {
    const std::string text = "a"s + static_cast<char>(byte) + "b";
    std::string escaped = changed(escapeStringForJson, text);
    for (std::size_t at = escaped.find("&#0034;"); at != std::string::npos; at = escaped.find("&#0034;", at))
      escaped.replace(at, 7, "\"");
    boost::system::error_code ec;
    const auto value = boost::json::parse("\"" + escaped + "\"", ec);
    ASSERT_FALSE(ec) << "byte " << byte << ": " << escaped;
    EXPECT_EQ(std::string(value.as_string()), text) << "byte " << byte;
  }
}

// The image's own JSON texts escape the slash too; escapes at either end of a run of plain
// characters, and the text already in the output, must all stay in place.
TEST(LanguageEscaping, JsonAppendedWithOrWithoutSlash) {
  struct AppendCase {
    std::string text;
    std::string withSlash;
    std::string withoutSlash;
  };
  const AppendCase cases[] = {
      {"", "", ""},
      {"/", "\\/", "/"},
      {"waves/pulse.csv", "waves\\/pulse.csv", "waves/pulse.csv"},
      {"//a//", "\\/\\/a\\/\\/", "//a//"},
      {"\"/\\", "\\\"\\/\\\\", "\\\"/\\\\"},
      {"tab\there\n", "tab\\there\\n", "tab\\there\\n"},
      {"\x01x\x1Fy"s, "\\u0001x\\u001Fy", "\\u0001x\\u001Fy"},
      {"\0/\0"s, "\\u0000\\/\\u0000", "\\u0000/\\u0000"},
      {"\xC3\xA9/\x7F", "\xC3\xA9\\/\x7F", "\xC3\xA9/\x7F"},
  };
  for (const auto& c : cases) {
    std::string with = "<";
    appendJsonEscaped(with, c.text, true);
    EXPECT_EQ(with, "<" + c.withSlash) << c.text;
    std::string without = "<";
    appendJsonEscaped(without, c.text, false);
    EXPECT_EQ(without, "<" + c.withoutSlash) << c.text;
  }
}

TEST(LanguageEscaping, Matlab) {
  const Case cases[] = {
      {"", ""},
      {"50%", "50%%"},
      {"it's", "it''s"},
      {"\"q\"", "\"q\""},
      {"a\\n", "a\\\\n"},
      {"\a\b\f\n\r\t\v", "\\a\\b\\f\\n\\r\\t\\v"},
      {"a\0\x01"s, "a\0\x01"s},
      {"\xC3\xA9%", "\xC3\xA9%%"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeStringForMatlab(c.text), c.result) << c.text;
}

TEST(LanguageEscaping, Python) {
  const Case cases[] = {
      {"", ""},
      {"\\n", "\\\\n"},
      {"'\"", "\\'\\\""},
      {"50%", "50%"},
      {"\a\b\f\n\r\t\v", "\\a\\b\\f\\n\\r\\t\\v"},
      // A NUL may not stand in Python source; "\0" before a digit would read as octal.
      {"\0"s, "\\x00"},
      {"a\0"s "1", "a\\x001"},
      {"\x01\x7F", "\x01\x7F"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeStringForPython(c.text), c.result) << c.text;
}

TEST(LanguageEscaping, Csharp) {
  const Case cases[] = {
      {"", ""},
      {"a\0b"s, "a\\0b"},
      {"\0\0"s, "\\0\\0"},
      {"\\0", "\\\\0"},
      {"'\"%", "\\'\\\"%"},
      {"\a\b\f\n\r\t\v", "\\a\\b\\f\\n\\r\\t\\v"},
      {"\x01\x1F", "\x01\x1F"},
      {"\xC3\xA9", "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeStringForCsharp(c.text), c.result) << c.text;
}

TEST(LanguageEscaping, Quote) {
  const Case cases[] = {
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\", "\"a\\\""},
      {"\n\xC3\xA9", "\"\n\xC3\xA9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(changed(quote, c.text), c.result) << c.text;
}

}  // namespace
}  // namespace kavr
