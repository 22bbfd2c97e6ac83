// The numbered catalogue of every diagnostic text of the compiler and the assembler.
// Stages name a message by its enumerator and pass the placeholder values; the catalogue carries
// no severity, the caller decides whether the text becomes an error, a warning or an exception.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/format.hpp>

namespace kavr {

// Message numbers 0..258 (47 and 53 unassigned); a number never changes, as users and tools
// quote it. Code names a message by its enumerator, ErrorMessageT::cantCombine; name, number and
// text stand on one row of ErrorMessages.def.
enum class ErrorMessageT : int {
#define OCEL_MESSAGE(name, number, text) name = number,
#include "common/ErrorMessages.def"
#undef OCEL_MESSAGE
};

class ErrorMessages {
public:
  // Number -> Boost.Format template; complete before any compilation starts, never modified.
  static const std::map<ErrorMessageT, std::string>& messages;

  // The template of `id` with "%1%".."%4%" filled by `args` in order. Throws std::out_of_range
  // for an unassigned id, boost::io::too_many_args / too_few_args for a wrong argument count.
  template <typename... Args>
  static std::string format(ErrorMessageT id, Args... args) {
    // Most templates hold only "%N%" and arguments that print as themselves: fill those
    // directly, as Boost.Format's stream would; anything else, errors included, goes to Boost.
    if constexpr ((plainArgument<Args>() && ...)) {
      const std::string parts[sizeof...(Args) + 1] = {text(args)..., {}};
      std::string out;
      if (substitute(lookup(id), parts, sizeof...(Args), out)) return out;
    }
    boost::format fmt(lookup(id));
    return feed(fmt, std::move(args)...);
  }

  // Fills `out` from `text` and returns true when it holds only "%N%" and "%%" directives and its highest N equals `count`.
  static bool substitute(const std::string& text, const std::string* args, std::size_t count, std::string& out);

  // The stored template, placeholders unexpanded.
  const std::string& operator[](ErrorMessageT id) const { return lookup(id); }

private:
  static const std::string& lookup(ErrorMessageT id);

  template <typename T>
  static constexpr bool plainArgument() {
    using U = std::decay_t<T>;
    return std::is_same_v<U, std::string> || std::is_same_v<U, const char*> || std::is_same_v<U, char*> ||
           (std::is_integral_v<U> && !std::is_same_v<U, char> && !std::is_same_v<U, signed char> &&
            !std::is_same_v<U, unsigned char> && !std::is_same_v<U, bool>);
  }
  static std::string text(const std::string& s) { return s; }
  static std::string text(const char* s) { return s; }
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  static std::string text(T n) {
    return std::to_string(n);
  }

  static std::string feed(boost::format& fmt) { return fmt.str(); }

  template <typename First, typename... Rest>
  static std::string feed(boost::format& fmt, First first, Rest... rest) {
    fmt % first;
    return feed(fmt, std::move(rest)...);
  }
};

// Stateless instance every stage indexes for an unformatted template.
extern const ErrorMessages errMsg;

}  // namespace kavr
