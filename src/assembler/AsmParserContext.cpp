// Text resets, string copies and error routing of the assembler parser context.
#include "assembler/AsmParserContext.hpp"

#include <cstring>

#include "support/Logging.hpp"

namespace kavr {

// Resets the state kept per text, holds string copies for the parser, and routes faults to the
// callback or, when none is set, to the log.
void AsmParserContext::clearSyntaxError() {
  lineNumber = 1;
  comments.reset();
  syntaxError = false;
}

// Null gives an empty string. Growth of stringCopies moves only the owning pointers, so earlier
// results stay valid.
const char* AsmParserContext::trackedStringCopy(const char* text) {
  const std::size_t n = text ? std::strlen(text) : 0;
  auto copy = std::make_unique<char[]>(n + 1);
  if (n) std::memcpy(copy.get(), text, n);
  copy[n] = '\0';
  stringCopies.push_back(std::move(copy));
  return stringCopies.back().get();
}

void AsmParserContext::raiseError(const std::string& text) {
  if (errorCallback) {
    errorCallback(lineNumber, text);
    return;
  }
  logging::detail::LogRecord(logging::warning)
      << "Line " << lineNumber << ": Warning not tracked: " << text;
}

}  // namespace kavr
