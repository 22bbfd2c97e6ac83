// Parser context shared by the assembler's scanner, parser and error reporting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "assembler/AsmExpression.hpp"
#include "assembler/AsmParserContext.hpp"

using kavr::AsmParserContext;

TEST(AsmParserContextTest, CommentsDoNotNestAcrossKinds) {
  AsmParserContext c;
  c.startLineComment();
  c.startBlockComment();  // ignored inside a line comment
  EXPECT_TRUE(c.isComment());
  EXPECT_TRUE(c.isLineComment());
  c.endBlockComment();  // ignored as well
  EXPECT_TRUE(c.isLineComment());
  c.endLineComment();
  EXPECT_FALSE(c.isComment());

  c.startBlockComment();
  c.startLineComment();  // ignored inside a block comment
  EXPECT_FALSE(c.isLineComment());
  c.endLineComment();  // a newline does not end a block comment
  EXPECT_TRUE(c.isComment());
  c.endBlockComment();
  EXPECT_FALSE(c.isComment());
}

TEST(AsmParserContextTest, ClearKeepsLabelsCounterAndOptimiseFlag) {
  AsmParserContext c;
  c.incrementLineNumber();
  c.incrementProgramCounter();
  c.addLabel("a");
  c.disableOpt();
  c.startBlockComment();
  c.setSyntaxError();
  c.clearSyntaxError();
  // Lines count from 1, so the increment gave 2 and clearSyntaxError set it back to 1. The same
  // call closed the block comment.
  EXPECT_EQ(c.currentLineNumber(), 1);
  EXPECT_FALSE(c.isComment());
  EXPECT_FALSE(c.hadSyntaxError());
  // The program counter starts at 0, so 1 here means that the increment outlived the clear.
  EXPECT_EQ(c.programCounter(), 1);
  EXPECT_TRUE(c.hasLabel("a"));
  EXPECT_FALSE(c.hasLabel("b"));
  EXPECT_FALSE(c.doOpt());
}

TEST(AsmParserContextTest, ErrorsGoToTheCallbackWithTheLine) {
  AsmParserContext c;
  std::vector<std::pair<int, std::string>> seen;
  c.raiseError("before any callback");  // logged, never thrown
  // The lambda holds seen by reference, so seen must be alive whenever the context raises an
  // error.
  c.setErrorCallback([&](int line, const std::string& text) { seen.emplace_back(line, text); });
  c.incrementLineNumber();
  c.raiseError("Unexpected character");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(2, std::string("Unexpected character")));

  // The context keeps track of its copies: the caller never deletes one, and reads it only before
  // cleanStringCopies.
  const char* copy = c.trackedStringCopy("loop_3");
  EXPECT_STREQ(copy, "loop_3");
  EXPECT_STREQ(c.trackedStringCopy(nullptr), "");
  c.cleanStringCopies();
}

TEST(AsmExpressionTest, Builders) {
  // The builders return raw pointers that the caller owns.
  std::unique_ptr<kavr::AsmExpression> v(kavr::createValue(-5));
  std::unique_ptr<kavr::AsmExpression> r(kavr::createRegister(15));
  std::unique_ptr<kavr::AsmExpression> n(kavr::createName("loop"));
  EXPECT_EQ(v->kind, kavr::AsmOperationType::value);
  EXPECT_EQ(v->value, -5);
  EXPECT_EQ(r->kind, kavr::AsmOperationType::reg);
  EXPECT_EQ(r->value, 15);
  EXPECT_EQ(n->name, "loop");
  // A missing or empty name yields no node at all, so callers must be ready for null.
  EXPECT_EQ(kavr::createName(""), nullptr);
  EXPECT_EQ(kavr::createName(nullptr), nullptr);
  EXPECT_EQ(toString(kavr::AsmOperationType::name), "name");
  // 9 matches no enumerator, which takes toString to its fallback.
  EXPECT_EQ(toString(static_cast<kavr::AsmOperationType>(9)), "?");
}
