// Escaping of a text for a string literal of another language: JSON inside a double-quoted
// markup attribute, MATLAB format texts, Python, C#, and a plain double-quoted form. Texts are
// bytes; bytes of 0x80 and above always pass unchanged, so UTF-8 stays intact.
#pragma once

#include <string>
#include <string_view>

namespace kavr {

// Appends `text` with JSON's escapes: the short forms, "\u00XX" for other control bytes, and
// "\/" for a slash when `escapeSlash` (as the image's index has always written it).
void appendJsonEscaped(std::string& out, std::string_view text, bool escapeSlash);

// The result holds no double quote: each becomes a backslash and "&#0034;", and a reference to
// a quote already in the text gets a backslash, so the JSON is valid once markup is decoded.
void escapeStringForJson(std::string& text);
std::string escapeStringForMatlab(std::string text);
std::string escapeStringForPython(std::string text);
std::string escapeStringForCsharp(std::string text);
// Escapes double quotes (not backslashes) and puts the text between double quotes.
void quote(std::string& text);

}  // namespace kavr
