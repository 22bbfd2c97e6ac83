// Percent-encoding of link queries and the fixed rewrites of character references.
#include "support/LinksAndEntities.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/TextCases.hpp"

namespace kavr {
namespace {

using namespace std::string_literals;

using Case = test::TextCase;

// Of the control characters only tab, line feed and carriage return are encoded; the others and
// bytes above 0x7F pass through raw. Hex digits are written in upper case.
TEST(LinksAndEntities, LinkToQuery) {
  const Case cases[] = {
      {"", ""},
      {"abcXYZ019", "abcXYZ019"},
      {"a b", "a%20b"},
      {"100%", "100%25"},
      {"\n\t\r", "%0A%09%0D"},
      {" \"#$%&+,/:;<=>?@[\\]^`{|}",
       "%20%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
      {"-._~!'()*", "-._~!'()*"},
      {"\x01\x7F\0"s, "\x01\x7F\0"s},
      {"\xC3\xA9", "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(linkToQuery(c.text), c.result) << c.text;
}

// Decoding makes one pass and does not look at its own output, so "%2525" gives "%25". A percent
// sign without two hex digits is kept and the scan goes on right after it: "%4%41" becomes "%4A".
// A plus sign is not turned into a blank.
TEST(LinksAndEntities, QueryToLink) {
  const Case cases[] = {
      {"", ""},
      {"%2B", "+"},
      {"%2b%2F", "+/"},
      {"a+b", "a+b"},
      {"%", "%"},
      {"ab%4", "ab%4"},
      {"%4%41", "%4A"},
      {"%zz%41", "%zzA"},
      {"%00", "\0"s},
      {"%2525", "%25"},
      {"%C3%A9", "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(queryToLink(c.text), c.result) << c.text;
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  // Raw bytes survive the round trip because the percent sign itself is encoded, so nothing in the
  // query can be mistaken for an escape that was not written.
  EXPECT_EQ(queryToLink(linkToQuery(everyByte)), everyByte);
}

// "&amp;" is resolved before the other names, so "&amp;lt;" turns into "&lt;" and then "&#60;". It
// is resolved once only, which leaves "&amp;" from "&amp;amp;". Names are case-sensitive.
TEST(LinksAndEntities, EntityNameToNumber) {
  const Case cases[] = {
      {"", ""},
      {"&amp;", "&"},
      {"&Omega;&deg;&Theta;&plusmn;&lt;&gt;", "&#937;&#176;&#952;&#177;&#60;&#62;"},
      {"&omega;&DEG;", "&omega;&DEG;"},
      {"&amp;lt;", "&#60;"},
      {"&amp;deg;C", "&#176;C"},
      {"&amp;amp;", "&amp;"},
      {"\xC2\xB5s &lt; 1", "\xC2\xB5s &#60; 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(entityNameToNumber(c.text), c.result) << c.text;
}

// The order is the reverse of the name rewrite: an ampersand made from "&#38;" starts no new
// reference, so "&#38;#60;" stops at "&#60;". Only the exact decimal spelling counts; hex, leading
// zeros or a missing semicolon leave the text alone.
TEST(LinksAndEntities, EntityNumberToTxt) {
  const Case cases[] = {
      {"", ""},
      {"m&#178;", "m^2"},
      {"m&#179;", "m^3"},
      {"&#956;s&#8201;&#8486;", "us Ohm"},
      {"&#60;&#62;&#43;&#8722;&#215;", "<>+-x"},
      {"&#38;", "&"},
      {"&#38;#60;", "&#60;"},
      {"&#x3C;&#060;&#178", "&#x3C;&#060;&#178"},
      {"\xC3\xA9&#178;", "\xC3\xA9^2"},
  };
  for (const auto& c : cases) EXPECT_EQ(entityNumberToTxt(c.text), c.result) << c.text;
}

}  // namespace
}  // namespace kavr
