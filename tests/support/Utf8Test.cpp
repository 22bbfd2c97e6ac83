// C strings and byte buffers, the UTF-8 check, UTF-8-safe shortening and Base64.
#include "support/Utf8.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kavr {
namespace {

using namespace std::string_literals;

TEST(Utf8, CheckedString) {
  // A null pointer reads as the empty string, which plain std::string construction does not allow.
  EXPECT_EQ(toCheckedString(nullptr), "");
  EXPECT_EQ(toCheckedString(""), "");
  EXPECT_EQ(toCheckedString("ab\xC3\xA9"), "ab\xC3\xA9");
}

TEST(Utf8, RawByteArray) {
  struct Case {
    std::string text;
    std::size_t size;
    bool fitted;
    std::vector<unsigned char> buffer;  // after the call; the buffer starts filled with 0xEE
  };
  // The last byte is reserved for the terminating zero, so "abc" in 3 bytes is stored as "ab" and
  // reported as not fitting. The cut counts bytes, not characters: the two-byte character in a
  // buffer of 2 leaves its first byte behind. A buffer of size 0 is left alone.
  const Case cases[] = {
      {"abc", 4, true, {'a', 'b', 'c', 0}},
      {"abc", 5, true, {'a', 'b', 'c', 0, 0xEE}},
      {"abc", 3, false, {'a', 'b', 0}},
      {"", 1, false, {0}},
      {"abc", 0, false, {}},
      {"", 2, true, {0, 0xEE}},
      {"\xC3\xA9", 2, false, {0xC3, 0}},
  };
  for (const auto& c : cases) {
    // The 0xEE fill exposes writes past the terminator, since the whole buffer is compared and not
    // just the text.
    std::vector<unsigned char> buffer(c.size, 0xEE);
    EXPECT_EQ(toRawByteArray(c.text, buffer), c.fitted) << c.text << " into " << c.size;
    EXPECT_EQ(buffer, c.buffer) << c.text << " into " << c.size;
  }
  // Reading back ends at the first zero, or at the end of the array when there is none, so an
  // unterminated buffer is not read past its size.
  const std::array<unsigned char, 4> zeroFirst{0, 'a', 'b', 0};
  const std::array<unsigned char, 3> noZero{'a', 'b', 0xC3};
  const std::array<unsigned char, 4> inside{'a', 0, 'b', 0};
  EXPECT_EQ(fromRawByteArray(zeroFirst), "");
  EXPECT_EQ(fromRawByteArray(noZero), "ab\xC3");
  EXPECT_EQ(fromRawByteArray(inside), "a");
  EXPECT_EQ(fromRawByteArray({}), "");
}

TEST(Utf8, Validity) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The check looks at shape: a lead byte followed by as many continuation bytes as it announces.
  // Code point values are not examined, and bytes from 0xF8 up are no lead. The s suffix keeps the
  // zero byte, which a plain literal would end at.
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\0"s, true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"\x80", false},
      {"a\xC3", false},
      {"\xC3\x28", false},
      {"\xE2\x82", false},
      {"\xF0\x9F\x98", false},
      {"\xE2\x82\xAC\x80", false},
      {"\xC0\x80", true},          // overlong, but of the right shape
      {"\xED\xA0\x80", true},      // an encoded surrogate half
      {"\xF4\x90\x80\x80", true},  // above U+10FFFF
      {"\xF8\x80\x80\x80\x80", false},
      {"\xFF", false},
      {"a\xFE", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
    EXPECT_EQ(isValidUtf8(c.text.data(), c.text.data() + c.text.size()), c.valid) << c.text;
  }
  EXPECT_TRUE(isPureAscii(""));
  // Zero and 0x7F both count as ASCII; the first byte refused is 0x80.
  EXPECT_TRUE(isPureAscii("a\0\x7F"s));
  EXPECT_FALSE(isPureAscii("a\xC3\xA9"));
  EXPECT_FALSE(isPureAscii("\x80"));
}

TEST(Utf8, TruncateSafe) {
  struct Case {
    std::string text;
    std::uint64_t limit;
    std::string kept;
  };
  const std::string euro = "a\xE2\x82\xAC";
  // The limit counts bytes. The euro sign fills bytes 1 to 3 of its text, so limits 2 and 3 fall
  // inside it and go back to 1, while 4 keeps it whole. Malformed text without a lead byte to go
  // back to is cut exactly at the limit.
  const Case cases[] = {
      {euro, 0, ""},
      {euro, 1, "a"},
      {euro, 2, "a"},
      {euro, 3, "a"},
      {euro, 4, euro},
      {euro, 100, euro},
      {euro + "b", 4, euro},
      {"\xC3\xA9\xC3\xA9", 3, "\xC3\xA9"},
      {"", 0, ""},
      {"", 3, ""},
      {"\x80\x80\x80", 2, "\x80\x80"},          // no lead byte before the cut
      {"\xFF\x80\x80", 2, "\xFF\x80"},          // no lead byte either
      {"\xC3\xA9\xA9\xA9", 3, "\xC3\xA9\xA9"},  // more continuation bytes than the lead asks for
      {"ab\xF0\x9F\x98\x80", 5, "ab"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    truncateUtf8Safe(text, c.limit);
    EXPECT_EQ(text, c.kept) << c.text << " at " << c.limit;
  }
}

TEST(Utf8, Base64) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* text;
  };
  // Groups of three bytes become four characters, and a shorter last group is padded with "=". The
  // bytes FB EF split into the six-bit values 62, 62 and 60, which gives "++8=" and shows the
  // standard alphabet rather than the URL-safe one.
  const Case cases[] = {
      {{}, ""},
      {{'f'}, "Zg=="},
      {{'f', 'o'}, "Zm8="},
      {{'f', 'o', 'o'}, "Zm9v"},
      {{'f', 'o', 'o', 'b'}, "Zm9vYg=="},
      {{'f', 'o', 'o', 'b', 'a'}, "Zm9vYmE="},
      {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
      {{0}, "AA=="},
      {{0xFF, 0xFE, 0xFD}, "//79"},
      {{0xFB, 0xEF}, "++8="},
  };
  for (const auto& c : cases) EXPECT_EQ(base64::encode(c.bytes), c.text);
  // 100 bytes encode to 136 characters, longer than the 76 at which MIME encoders break lines; the
  // output must stay on one line.
  std::vector<std::uint8_t> long_(100, 0);
  EXPECT_EQ(base64::encode(long_).find('\n'), std::string::npos);
}

}  // namespace
}  // namespace kavr
