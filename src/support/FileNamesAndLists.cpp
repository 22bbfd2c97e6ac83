// File-name cleaning removes texts in a fixed order: "../" before "/", so that a parent
// reference goes as a whole and not as a stray "..".
#include "support/FileNamesAndLists.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/regex.hpp>

namespace kavr {

namespace {

void eraseAll(std::string& text, std::string_view part) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, pos)) {
    out.append(text, pos, at - pos);
    pos = at + part.size();
  }
  if (pos == 0) return;
  out.append(text, pos);
  text = std::move(out);
}

// The names that open the folder itself or its parent, or nothing at all.
void avoidSpecialName(std::string& name) {
  if (name.empty() || name == "." || name == "..") name.assign(std::max<std::size_t>(name.size(), 1), '_');
}

}  // namespace

void sanitizeFilename(std::string& name) {
  static constexpr std::string_view removed[] = {"../", "/", "..\\", "\\", ":", "*", "?", "\"", "|", "<", ">"};
  for (const auto part : removed) eraseAll(name, part);
  avoidSpecialName(name);
}

void sanitizeInvalidFilename(std::string& name) {
  sanitizeFilename(name);
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  static const boost::regex reserved("COM[1-9]|PRN", boost::regex::perl | boost::regex::icase);
  if (boost::regex_match(stem, reserved)) {
    name = dot == std::string::npos ? std::string() : name.substr(dot);
    avoidSpecialName(name);
  }
}

bool isInList(const std::string& list, const std::string& item) {
  std::size_t begin = 0;
  while (begin <= list.size()) {
    std::size_t end = list.find(',', begin);
    if (end == std::string::npos) end = list.size();
    if (end != begin) {
      const std::string entry = boost::algorithm::trim_copy(list.substr(begin, end - begin));
      if (boost::algorithm::iequals(entry, item)) return true;
    }
    begin = end + 1;
  }
  return false;
}

}  // namespace kavr
