// The diagnostics of one compilation: errors, warnings and notes with their source lines.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace kavr {

struct CompilerMessage {
  enum CompilerMessageType : int { Error = 0, Warning = 1, Info = 2 };

  CompilerMessageType type = Error;
  int line = 0;  // 0 or negative: no line
  std::string text;

  std::string str(bool omitLine) const;
};

class CompilerMessageCollection {
public:
  void errorMessage(const std::string& text, int line);
  void warningMessage(const std::string& text, int line);
  void infoMessage(const std::string& text, int line);
  void parserMessage(int line, const std::string& text);
  void compilerMessage(CompilerMessage::CompilerMessageType type, int line, const std::string& text);

  const std::vector<CompilerMessage>& messages() const { return messages_; }
  void setLineNr(int line) { lineNr_ = line; }
  int lineNr() const { return lineNr_; }
  bool hadCompilerError() const { return hadError_; }
  void reset();

private:
  std::vector<CompilerMessage> messages_;
  // Position in messages_ of each message by a hash of its (line, text), so a repeat is found
  // without a scan: programs with hundreds of thousands of diagnostics stay linear.
  std::unordered_multimap<std::size_t, std::size_t> index_;
  int lineNr_ = 0;
  bool hadError_ = false;
};

}  // namespace kavr
