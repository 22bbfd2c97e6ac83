// Tables of texts and what a text utility makes of each; most of the utilities change their
// argument in place.
#pragma once

#include <string>

namespace kavr::test {

struct TextCase {
  std::string text;
  std::string result;
};

// What an in-place utility makes of a copy of `text`.
inline std::string changed(void (*change)(std::string&), std::string text) {
  change(text);
  return text;
}

}  // namespace kavr::test
