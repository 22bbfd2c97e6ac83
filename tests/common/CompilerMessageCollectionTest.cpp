#include "common/CompilerMessageCollection.hpp"

#include <gtest/gtest.h>

using namespace kavr;

namespace {
std::vector<std::string> report(const CompilerMessageCollection& c) {
  std::vector<std::string> lines;
  for (const auto& m : c.messages()) lines.push_back(m.str(false));
  return lines;
}
}  // namespace

TEST(CompilerMessages, ReportLineForms) {
  struct Case { CompilerMessage m; bool omit; const char* expected; };
  const Case cases[] = {
      {{CompilerMessage::Error, 12, "bad"}, false, "Compiler Error (line: 12): bad"},
      {{CompilerMessage::Warning, 0, "w"}, false, "Warning: w"},
      {{CompilerMessage::Info, 3, "i"}, false, "Info (line: 3): i"},
      {{CompilerMessage::Info, 5, "i"}, true, "Info: i"},
      {{CompilerMessage::Error, -1, "p"}, false, "Compiler Error: p"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.m.str(c.omit), c.expected);
}

TEST(CompilerMessages, RepeatsOfLineAndTextAreDropped) {
  CompilerMessageCollection c;
  c.warningMessage("same", 4);
  c.warningMessage("same", 4);
  c.warningMessage("same", 5);
  EXPECT_EQ(report(c), (std::vector<std::string>{"Warning (line: 4): same", "Warning (line: 5): same"}));
}

TEST(CompilerMessages, ErrorAfterSameWarningKeepsTheError) {
  CompilerMessageCollection c;
  c.warningMessage("clash", 4);
  c.errorMessage("clash", 4);
  EXPECT_EQ(report(c), (std::vector<std::string>{"Compiler Error (line: 4): clash"}));
  EXPECT_TRUE(c.hadCompilerError());
  c.warningMessage("clash", 4);  // a later warning does not demote it
  EXPECT_EQ(report(c), (std::vector<std::string>{"Compiler Error (line: 4): clash"}));
}

TEST(CompilerMessages, RepeatedErrorStillSetsFlag) {
  CompilerMessageCollection c;
  c.errorMessage("e", 1);
  c.reset();
  EXPECT_FALSE(c.hadCompilerError());
  c.parserMessage(1, "e");
  EXPECT_FALSE(c.hadCompilerError());
  c.errorMessage("e", 1);
  EXPECT_TRUE(c.hadCompilerError());
  EXPECT_EQ(c.messages().size(), 1u);
}

TEST(CompilerMessages, NegativeLinesUseCurrentLineExceptForParser) {
  CompilerMessageCollection c;
  c.setLineNr(7);
  c.errorMessage("a", -1);
  c.warningMessage("b", -1);
  c.infoMessage("c", -1);
  c.parserMessage(-1, "d");
  EXPECT_EQ(report(c), (std::vector<std::string>{"Compiler Error (line: 7): a", "Warning (line: 7): b",
                                                 "Info (line: 7): c", "Compiler Error: d"}));
  c.reset();
  EXPECT_EQ(c.lineNr(), 7);
  EXPECT_TRUE(c.messages().empty());
}

TEST(CompilerMessages, OneTrailingLineFeedIsRemoved) {
  CompilerMessageCollection c;
  c.infoMessage("abc\n", 1);
  c.infoMessage("abc\n\n", 2);
  c.infoMessage("", 3);
  ASSERT_EQ(c.messages().size(), 3u);
  EXPECT_EQ(c.messages()[0].text, "abc");
  EXPECT_EQ(c.messages()[1].text, "abc\n");
  EXPECT_EQ(c.messages()[2].text, "");
}

TEST(CompilerMessages, RepeatsAreFoundAmongManyMessages) {
  CompilerMessageCollection c;
  for (int line = 1; line <= 1000; ++line) c.warningMessage("w", line);
  c.warningMessage("w", 500);
  c.errorMessage("w", 700);
  EXPECT_EQ(c.messages().size(), 1000u);
  EXPECT_EQ(c.messages()[699].type, CompilerMessage::Error);
  c.reset();
  c.warningMessage("w", 500);  // the index is cleared with the messages
  EXPECT_EQ(c.messages().size(), 1u);
}
