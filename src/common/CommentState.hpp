// Where a scanner stands with respect to comments, shared by the program and the assembler
// text scanners. The two kinds do not nest: a block opener inside a line comment is comment
// text, and so are a line opener and a line end inside a block comment.
#pragma once

namespace kavr {

class CommentState {
public:
  bool isComment() const { return lineComment_ || blockComment_; }
  bool isLineComment() const { return lineComment_; }

  void startLineComment() {
    if (!blockComment_) lineComment_ = true;
  }
  void endLineComment() {
    if (!blockComment_) lineComment_ = false;
  }
  void startBlockComment() {
    if (!lineComment_) blockComment_ = true;
  }
  void endBlockComment() {
    if (!lineComment_) blockComment_ = false;
  }
  void reset() { *this = CommentState(); }

private:
  bool lineComment_ = false;
  bool blockComment_ = false;
};

}  // namespace kavr
