// The text map, built from the rows of ErrorMessages.def; the lookup behind format and
// indexing.
#include "common/ErrorMessages.hpp"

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

const ErrorMessages errMsg{};

const std::string& ErrorMessages::lookup(ErrorMessageT id) {
  const auto& entries = table();
  auto it = entries.find(id);
  // The text callers have always seen for a missing id, whatever the standard library says.
  if (it == entries.end()) throw std::out_of_range("map::at:  key not found");
  return it->second;
}

}  // namespace kavr
