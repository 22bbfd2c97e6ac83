// Message collection: repeats of a line and text are dropped, except that an error replaces
// an earlier warning or note of the same line and text, so a failed compile always shows why.
#include "common/CompilerMessageCollection.hpp"

#include <sstream>

#include "support/Logging.hpp"

namespace kavr {

std::string CompilerMessage::str(bool omitLine) const {
  std::ostringstream os;
  switch (type) {
    case Error: os << "Compiler Error"; break;
    case Warning: os << "Warning"; break;
    case Info: os << "Info"; break;
    default:
      KAVR_LOG(debug) << "Unknown CompilerMessage::CompilerMessageType with code " << static_cast<int>(type) << ".";
      break;
  }
  if (!omitLine && line >= 1) os << " (line: " << line << "): ";
  else os << ": ";
  os << text;
  return os.str();
}

void CompilerMessageCollection::errorMessage(const std::string& text, int line) {
  compilerMessage(CompilerMessage::Error, line < 0 ? lineNr_ : line, text);
  hadError_ = true;
}

void CompilerMessageCollection::warningMessage(const std::string& text, int line) {
  compilerMessage(CompilerMessage::Warning, line < 0 ? lineNr_ : line, text);
}

void CompilerMessageCollection::infoMessage(const std::string& text, int line) {
  compilerMessage(CompilerMessage::Info, line < 0 ? lineNr_ : line, text);
}

void CompilerMessageCollection::parserMessage(int line, const std::string& text) {
  compilerMessage(CompilerMessage::Error, line, text);
}

void CompilerMessageCollection::compilerMessage(CompilerMessage::CompilerMessageType type, int line,
                                                const std::string& text) {
  std::string stored = text;
  if (!stored.empty() && stored.back() == '\n') stored.pop_back();
  std::string key = std::to_string(line);
  key += '\n';
  key += stored;
  const auto [it, inserted] = index_.try_emplace(std::move(key), messages_.size());
  if (!inserted) {
    if (type == CompilerMessage::Error) messages_[it->second].type = CompilerMessage::Error;
    return;
  }
  messages_.push_back({type, line, std::move(stored)});
}

void CompilerMessageCollection::reset() {
  messages_.clear();
  index_.clear();
  hadError_ = false;
}

}  // namespace kavr
