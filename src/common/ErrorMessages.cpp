// The text map, built from the rows of ErrorMessages.def; the lookup behind format and
// indexing.
#include "common/ErrorMessages.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <stdexcept>

namespace kavr {

namespace {

// An enum takes two names for one number without complaint, and the map would keep only the
// first text; rows in strictly rising order rule that out at compile time.
constexpr int rowNumbers[] = {
#define OCEL_MESSAGE(name, number, text) number,
#include "common/ErrorMessages.def"
#undef OCEL_MESSAGE
};

constexpr bool strictlyRising() {
  for (std::size_t i = 1; i < std::size(rowNumbers); ++i)
    if (rowNumbers[i] <= rowNumbers[i - 1]) return false;
  return true;
}
static_assert(strictlyRising(), "ErrorMessages.def: rows out of number order or a number used twice");

// Built on first use so that a static initialiser in another file may already format a message.
const std::map<ErrorMessageT, std::string>& table() {
  static const std::map<ErrorMessageT, std::string> entries = {
#define OCEL_MESSAGE(name, number, text) {ErrorMessageT::name, text},
#include "common/ErrorMessages.def"
#undef OCEL_MESSAGE
  };
  return entries;
}

}  // namespace

const std::map<ErrorMessageT, std::string>& ErrorMessages::messages = table();

namespace {

constexpr int kHighestNumber = *std::max_element(std::begin(rowNumbers), std::end(rowNumbers));

// The texts of the map by number, so a lookup per message is one index.
const std::array<const std::string*, kHighestNumber + 1>& byNumber() {
  static const auto entries = [] {
    std::array<const std::string*, kHighestNumber + 1> out{};
    for (const auto& [id, text] : table()) out[static_cast<std::size_t>(id)] = &text;
    return out;
  }();
  return entries;
}

}  // namespace

bool ErrorMessages::substitute(const std::string& text, const std::string* args, std::size_t count,
                               std::string& out) {
  out.clear();
  out.reserve(text.size() + 16 * count);
  std::size_t highest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      // The plain run up to the next directive goes in at once.
      const std::size_t next = std::min(text.find('%', i), text.size());
      out.append(text, i, next - i);
      i = next - 1;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::size_t index = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9' && index < 100) index = index * 10 + (text[j++] - '0');
    if (j == i + 1 || j >= text.size() || text[j] != '%' || index == 0 || index > count) return false;
    highest = std::max(highest, index);
    out += args[index - 1];
    i = j;
  }
  return highest == count;
}

const ErrorMessages errMsg{};

const std::string& ErrorMessages::lookup(ErrorMessageT id) {
  const auto number = static_cast<std::size_t>(id);
  const auto& entries = byNumber();
  // The text callers have always seen for a missing id, whatever the standard library says.
  if (number >= entries.size() || entries[number] == nullptr) throw std::out_of_range("map::at:  key not found");
  return *entries[number];
}

}  // namespace kavr
