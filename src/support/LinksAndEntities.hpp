// Percent-encoding for the query part of a link and its decoding, and the fixed rewrites of
// the character references found in labels and unit texts.
#pragma once

#include <string>

namespace kavr {

// Encodes blanks, line breaks, quotes and the link's reserved characters as "%XX".
std::string linkToQuery(const std::string& text);
// Decodes every "%" with two hexadecimal digits; anything else, "+" included, stays.
std::string queryToLink(const std::string& text);
// "&amp;", "&Omega;", "&deg;", "&Theta;", "&plusmn;", "&lt;", "&gt;" to numeric references.
std::string entityNameToNumber(const std::string& text);
// Numeric references of units and signs to plain text ("&#178;" to "^2", "&#8486;" to "Ohm").
std::string entityNumberToTxt(const std::string& text);

}  // namespace kavr
