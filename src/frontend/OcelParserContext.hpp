// State shared by the scanner and the parser of one program: comment state, the current line,
// the syntax-error flag and the receiver of error reports. It also owns every parser record
// that no parent holds yet, so an abandoned parse leaves nothing behind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kavr {

struct Expression;

class OcelParserContext {
public:
  using ErrorCallback = std::function<void(int line, const std::string& text)>;

  OcelParserContext() = default;
  OcelParserContext(const OcelParserContext&) = delete;
  OcelParserContext& operator=(const OcelParserContext&) = delete;
  ~OcelParserContext();

  void setErrorCallback(const ErrorCallback& callback);
  void raiseError(const std::string& text);

  bool isComment() const { return inComment; }
  void startLineComment();
  void endLineComment();
  void startBlockComment();
  void endBlockComment();

  std::int32_t currentLineNumber() const { return lineNumber; }
  void incrementLineNumber() { ++lineNumber; }

  bool hadSyntaxError() const { return syntaxError; }
  void setSyntaxError() { syntaxError = true; }

  // Clears the flags, sets the line to 1 and releases records left over from the last parse.
  void reset();

  // Record bookkeeping for the factories: a new record is pending until a parent takes it
  // over (untrack hands out its ownership) or the context releases it.
  Expression* track(std::shared_ptr<Expression> record);
  std::shared_ptr<Expression> untrack(Expression* record);
  // The root as a record of its own that the caller deletes (or wraps in a shared_ptr);
  // the fields and children move over from the pending record.
  Expression* releaseRoot(Expression* record);
  void releasePending();

private:
  bool inComment = false;
  bool inLineComment = false;
  bool inBlockComment = false;
  bool syntaxError = false;
  std::int32_t lineNumber = 1;
  ErrorCallback errorCallback;

  Expression* pendingHead_ = nullptr;
};

}  // namespace kavr
