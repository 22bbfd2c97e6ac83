// Comment nesting, string copies and error routing of the assembler parser context.
#include "assembler/AsmParserContext.hpp"

#include <cstring>

#include "support/Logging.hpp"

namespace kavr {

void AsmParserContext::clearSyntaxError() {
  lineNumber = 1;
  comment = false;
  lineComment = false;
  blockComment = false;
  syntaxError = false;
}

void AsmParserContext::startLineComment() {
  if (blockComment) return;
  comment = true;
  lineComment = true;
}

void AsmParserContext::endLineComment() {
  if (blockComment) return;
  comment = false;
  lineComment = false;
}

void AsmParserContext::startBlockComment() {
  if (lineComment) return;
  comment = true;
  blockComment = true;
}

void AsmParserContext::endBlockComment() {
  if (lineComment) return;
  comment = false;
  blockComment = false;
}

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
