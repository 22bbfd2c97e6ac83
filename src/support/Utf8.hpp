// Bytes and UTF-8: C strings and fixed zero-terminated buffers to strings and back, the
// structural UTF-8 check, shortening without splitting a character, and Base64.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kavr {

// A null pointer gives the empty string.
std::string toCheckedString(const char* text);
// Writes as much of the text as fits and a terminating zero; true when all of it fitted.
bool toRawByteArray(std::string_view text, std::span<unsigned char> buffer);
// The bytes up to the first zero, or the whole buffer when it holds none.
std::string_view fromRawByteArray(std::span<const unsigned char> buffer);

// The shape of the sequences only: overlong forms, surrogate halves and values above U+10FFFF
// pass when their bytes are lead and continuation bytes in the right number.
bool isValidUtf8(const char* begin, const char* end);
bool isValidUtf8(const std::string& text);
bool isPureAscii(const std::string& text);

// Keeps at most `limit` bytes and never ends the text inside a UTF-8 sequence.
void truncateUtf8Safe(std::string& text, std::uint64_t limit);

namespace base64 {
// Padded with "=", without line breaks.
std::string encode(std::span<const std::uint8_t> bytes);
}  // namespace base64

}  // namespace kavr
