// Text going into or coming out of XML: escaping what would break markup, non-ASCII as
// numeric character references, decoding numeric references into UTF-8, and shortening
// without cutting a reference in two.
#pragma once

#include <cstdint>
#include <string>

namespace kavr {

// "&" that starts no known reference, "<" and ">"; applying it twice changes nothing more.
void xmlEscapeCritical(std::string& text);
// Every non-ASCII character becomes one decimal reference ("&#233;" for the two bytes of é);
// a byte that is not part of a well-formed UTF-8 sequence gets a reference to its own value.
void xmlEscapeUtf8Critical(std::string& text);
// Decodes decimal and lower-case "x" hexadecimal references (surrogate pairs joined) into
// UTF-8; references beyond U+10FFFF vanish, and references to control characters or lone
// surrogate halves are left as text with their "&" escaped. Named references stay.
void xmlUnescape(std::string& text);
std::string xmlUnescapeCopy(std::string text);
// Keeps at most `limit` bytes, cutting before a reference that would not fit whole.
void truncateXmlSafe(std::string& text, std::uint64_t limit);

}  // namespace kavr
