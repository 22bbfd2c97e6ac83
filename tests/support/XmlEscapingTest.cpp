// Escaping for markup, non-ASCII characters as references, decoding of numeric references and
// shortening that keeps references whole.
#include "support/XmlEscaping.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/TextCases.hpp"

namespace kavr {
namespace {

using namespace std::string_literals;

using Case = test::TextCase;
using test::changed;

// The escapers work in place, so these wrappers return the changed copy for direct comparison with
// a table row.
std::string critical(const std::string& text) { return changed(xmlEscapeCritical, text); }
std::string utf8Critical(const std::string& text) { return changed(xmlEscapeUtf8Critical, text); }

TEST(XmlEscaping, Critical) {
  // An "&" is escaped unless it already starts a reference: amp, lt, gt, quot, decimal digits, or
  // hexadecimal digits after a lowercase x. That is why &apos; and &#X41; gain an extra "amp;".
  // Quotes and non-ASCII bytes pass through unchanged.
  const Case cases[] = {
      {"", ""},
      {"&", "&amp;"},
      {"a & b", "a &amp; b"},
      {"&amp;&lt;&gt;&quot;&#65;&#x41;&#x4a;", "&amp;&lt;&gt;&quot;&#65;&#x41;&#x4a;"},
      {"&apos;", "&amp;apos;"},
      {"&#X41;", "&amp;#X41;"},
      {"&#;&#x;&amp", "&amp;#;&amp;#x;&amp;amp"},
      {"a<b>c", "a&lt;b&gt;c"},
      {"\"'", "\"'"},
      {"\xC3\xA9&\xFF", "\xC3\xA9&amp;\xFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(critical(c.text), c.result) << c.text;
    // Escaping twice must equal escaping once, because the "&amp;" written by the first pass is
    // itself a recognised reference.
    EXPECT_EQ(critical(c.result), c.result) << c.text;
  }
}

TEST(XmlEscaping, Utf8CriticalWritesOneReferencePerCharacter) {
  // Markup characters are left alone here. C3 A9 gives 3 * 64 + 41 = 233. This decoder is stricter
  // than isValidUtf8: overlong forms, surrogate halves and values above U+10FFFF are split into
  // one reference per byte.
  const Case cases[] = {
      {"", ""},
      {"abc<&", "abc<&"},
      {"\xC2\x80", "&#128;"},
      {"a\xC3\xA9z", "a&#233;z"},
      {"\xE2\x82\xAC", "&#8364;"},
      {"\xF0\x9F\x98\x80", "&#128512;"},
      {"\xF4\x8F\xBF\xBF", "&#1114111;"},
      // Bytes that are no well-formed character keep a reference each to their own value.
      {"\x80", "&#128;"},
      {"\xFF", "&#255;"},
      {"a\xC3", "a&#195;"},
      {"\xC3(", "&#195;("},
      {"\xE2\x82", "&#226;&#130;"},
      {"\xC0\x80", "&#192;&#128;"},
      {"\xED\xA0\x80", "&#237;&#160;&#128;"},
      {"\xF4\x90\x80\x80", "&#244;&#144;&#128;&#128;"},
      {"\xC3\xA9\xA9", "&#233;&#169;"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8Critical(c.text), c.result) << c.text;
}

TEST(XmlEscaping, Unescape) {
  // Named references stay as they are, and numbers above 0x10FFFF disappear. A surrogate pair
  // combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 for D83D DE00. A half without a neighbour
  // cannot be written as UTF-8, so its reference stays as text with the "&" escaped.
  const Case cases[] = {
      {"", ""},
      {"&#65;&#x42;&#0067;", "ABC"},
      {"&#x20AC;", "\xE2\x82\xAC"},
      {"&#9;&#0;", "\t\0"s},
      {"&#X41;&#x;&#;", "&#X41;&#x;&#;"},
      {"&amp;&lt;&quot;", "&amp;&lt;&quot;"},
      {"a&#1114112;b&#x110000;c", "abc"},
      {"&#99999999999;&#xFFFFFFFFFF;", ""},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      // Surrogate halves: an adjacent pair is one character, in either order.
      {"&#xD83D;&#xDE00;", "\xF0\x9F\x98\x80"},
      {"&#55357;&#56832;", "\xF0\x9F\x98\x80"},
      {"&#xDC00;&#xD800;", "\xF4\x8F\xB0\x80"},
      {"&#xD800;", "&amp;#xD800;"},
      {"x&#xD800;y", "x&amp;#xD800;y"},
      {"&#xD800;-&#xDC00;", "&amp;#xD800;-&amp;#xDC00;"},
      {"&#xD800;-&#65;", "&amp;#xD800;-A"},
      {"&#xDBFF;&#xDFFF;&#65;", "\xF4\x8F\xBF\xBF" "A"},
      // A decoded "&" forms a new reference with the text after it: kept when harmless.
      {"&#38;#60;", "&#60;"},
      {"&#38;#1;", "&amp;#1;"},
      {"&#38;#x1F;", "&amp;#x1F;"},
      {"&#38;amp;", "&amp;"},
      {"\xC3\xA9&#233;", "\xC3\xA9\xC3\xA9"},
  };
  for (const auto& c : cases) {
    // The in-place form and the copying form must agree on every row.
    EXPECT_EQ(changed(xmlUnescape, c.text), c.result) << c.text;
    EXPECT_EQ(xmlUnescapeCopy(c.text), c.result) << c.text;
  }
}

TEST(XmlEscaping, Utf8CriticalReadsBack) {
  // None of these texts holds an "&": a numeric reference already in the input would be decoded as
  // well, and the text would not come back unchanged.
  const std::string texts[] = {"", "plain", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80!", "\xEF\xBF\xBD"};
  for (const auto& text : texts) EXPECT_EQ(xmlUnescapeCopy(utf8Critical(text)), text) << text;
}

TEST(XmlEscaping, TruncateKeepsReferencesWhole) {
  struct Cut {
    std::string text;
    std::uint64_t limit;
    std::string kept;
  };
  // The limit counts bytes, and a cut inside a reference moves back to its "&". "a&amp;b" at 5
  // would lose just the ";", so "a" remains; at 6 the reference fits. Here &apos; counts as a
  // reference, although the escaper does not accept it as one.
  const Cut cases[] = {
      {"a&amp;b", 0, ""},
      {"a&amp;b", 1, "a"},
      {"a&amp;b", 3, "a"},
      {"a&amp;b", 5, "a"},
      {"a&amp;b", 6, "a&amp;"},
      {"a&amp;b", 7, "a&amp;b"},
      {"a&amp;b", 100, "a&amp;b"},
      {"x&#233;y", 4, "x"},
      {"x&#x20AC;y", 9, "x&#x20AC;"},
      {"&apos;x", 2, ""},
      {"q&quot;", 6, "q"},
      {"a&lt;b", 4, "a"},
      // The whole "&gt;" is one reference: no "&gt" without its ";" is left behind.
      {"a&gt;b", 4, "a"},
      {"a&gt;b", 5, "a&gt;"},
      // An "&" that starts no reference: the cut only keeps UTF-8 characters whole.
      {"a&b\xE2\x82\xAC", 4, "a&b"},
      {"a&#X41;", 4, "a&#X"},
      {"ab\xE2\x82\xAC", 4, "ab"},
      {"\xC3\xA9&amp;", 1, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    truncateXmlSafe(text, c.limit);
    EXPECT_EQ(text, c.kept) << c.text << " at " << c.limit;
  }
  const std::string mixed = "\xC3\xA9&amp;x&#8364;\xE2\x82\xAC&gt;&quot;";
  // Trying each limit from 0 to one past the end puts the cut at every position of the mixed text.
  // The result must stay within the limit and be a prefix of the original, so nothing is rewritten
  // or added.
  for (std::uint64_t limit = 0; limit <= mixed.size() + 1; ++limit) {
    std::string text = mixed;
    truncateXmlSafe(text, limit);
    EXPECT_LE(text.size(), limit);
    EXPECT_EQ(mixed.compare(0, text.size(), text), 0);
  }
}

}  // namespace
}  // namespace kavr
