// State shared by the assembler text scanner, its parser and the error reporting of one
// assembler: comment nesting, line and program counters, label names and error sink.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/CommentState.hpp"

namespace kavr {

class AsmParserContext {
public:
  struct Label {
    std::int32_t position = 0;  // word position the label names
    std::string name;
    bool operator==(const Label& other) const { return name == other.name; }
  };

  using ErrorCallback = std::function<void(int, const std::string&)>;

  bool isComment() const { return comments.isComment(); }
  bool isLineComment() const { return comments.isLineComment(); }
  bool hadSyntaxError() const { return syntaxError; }
  bool doOpt() const { return optimise; }
  std::int32_t currentLineNumber() const { return lineNumber; }
  std::int32_t programCounter() const { return programCounter_; }

  void setSyntaxError() { syntaxError = true; }
  // Starts a new text: line 1, no open comment, no error. Labels and the program counter
  // stay, so one assembler reads one text.
  void clearSyntaxError();
  void incrementLineNumber() { ++lineNumber; }
  void incrementProgramCounter() { ++programCounter_; }
  void enableOpt() { optimise = true; }
  void disableOpt() { optimise = false; }

  void startLineComment() { comments.startLineComment(); }
  void endLineComment() { comments.endLineComment(); }
  void startBlockComment() { comments.startBlockComment(); }
  void endBlockComment() { comments.endBlockComment(); }

  // Copies handed to the parser live until cleanStringCopies.
  const char* trackedStringCopy(const char* text);
  void cleanStringCopies() { stringCopies.clear(); }

  void addLabel(const std::string& name) { labelNames.insert(name); }
  bool hasLabel(const std::string& name) const { return labelNames.count(name) != 0; }

  void setErrorCallback(ErrorCallback callback) { errorCallback = std::move(callback); }
  void raiseError(const std::string& text);

private:
  CommentState comments;
  bool syntaxError = false;
  bool optimise = true;
  std::int32_t lineNumber = 1;
  std::int32_t programCounter_ = 0;
  ErrorCallback errorCallback;
  std::vector<std::unique_ptr<char[]>> stringCopies;
  std::unordered_set<std::string> labelNames;
};

}  // namespace kavr
