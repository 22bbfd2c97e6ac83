/*
 * Checks how compiler messages are collected and turned into report lines: which repeats are
 * dropped, when an error takes the place of a warning, which calls raise the error flag, and what
 * a reset keeps. Most tests feed a fresh collection and compare its lines in stored order through
 * `report`. The last one formats messages directly and reads what the formatting logs, through a
 * sink hung on the process-wide Boost.Log core for as long as a LogCapture lives.
 */
#include "common/CompilerMessageCollection.hpp"

#include <gtest/gtest.h>

#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>

#include "support/Logging.hpp"

using namespace kavr;

namespace {
// Log records of one test: severity and message, from a sink added for the test only.
class LogCapture {
public:
  using Records = std::vector<std::pair<logging::Severity, std::string>>;
  // The backend gets the pointer held in `records_`, so that member must stay declared before
  // `sink_`: members are initialized in order of declaration.
  LogCapture() : sink_(boost::make_shared<Sink>(boost::make_shared<Backend>(records_))) {
    boost::log::core::get()->add_sink(sink_);
  }
  // The core shares ownership of the sink, so without this step it would go on collecting the
  // records of later tests.
  ~LogCapture() { boost::log::core::get()->remove_sink(sink_); }
  const Records& records() const { return *records_; }

private:
  // The synchronous frontend feeds this backend within the logging call itself, so a test can read
  // the records right after the call that logs.
  struct Backend : boost::log::sinks::basic_sink_backend<boost::log::sinks::synchronized_feeding> {
    explicit Backend(std::shared_ptr<Records> out) : out(std::move(out)) {}
    void consume(const boost::log::record_view& rec) {
      const auto severity = boost::log::extract<logging::Severity>("Severity", rec);
      const auto message = boost::log::extract<std::string>("Message", rec);
      // An attribute missing from the record falls back to severity 0 or an empty text, so the
      // record still shows up in the comparison.
      out->push_back({severity ? *severity : logging::Severity(0), message ? *message : ""});
    }
    std::shared_ptr<Records> out;
  };
  using Sink = boost::log::sinks::synchronous_sink<Backend>;
  std::shared_ptr<Records> records_ = std::make_shared<Records>();
  boost::shared_ptr<Sink> sink_;
};

std::vector<std::string> report(const CompilerMessageCollection& c) {
  std::vector<std::string> lines;
  for (const auto& m : c.messages()) lines.push_back(m.str(false));
  return lines;
}
}  // namespace

// The line number appears only when it is positive and not omitted: 12 is printed, 0 and -1 are
// not.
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

// The error takes over the warning's entry instead of adding a second one, so the report keeps one
// line for this line and text.
TEST(CompilerMessages, ErrorAfterSameWarningKeepsTheError) {
  CompilerMessageCollection c;
  c.warningMessage("clash", 4);
  c.errorMessage("clash", 4);
  EXPECT_EQ(report(c), (std::vector<std::string>{"Compiler Error (line: 4): clash"}));
  EXPECT_TRUE(c.hadCompilerError());
  c.warningMessage("clash", 4);  // a later warning does not demote it
  EXPECT_EQ(report(c), (std::vector<std::string>{"Compiler Error (line: 4): clash"}));
}

// The parser's message leaves the flag alone. The error that follows has the same line and text
// and is dropped as a repeat, yet it must raise the flag, so the flag can't depend on whether a
// message is stored.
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

// A negative line stands for the current one, 7 here, except in a parser message, which keeps it
// and so prints no line. A reset drops the messages but not the current line.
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
  // An empty text has no last character to look at and must come through as it is.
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

// A code outside the known types yields an empty prefix, so the text starts with " (line: 12)" or,
// without a line, with the colon. The code itself is reported only in a debug log record.
TEST(CompilerMessages, UnknownTypeHasNoPrefixAndIsLogged) {
  const struct {
    int type;
    int line;
    bool omit;
    const char* expected;
  } cases[] = {
      {3, 12, false, " (line: 12): odd"},
      {7, 0, false, ": odd"},
      {-1, 4, true, ": odd"},
  };
  for (const auto& c : cases) {
    const CompilerMessage m{static_cast<CompilerMessage::CompilerMessageType>(c.type), c.line, "odd"};
    // A new capture for each row, so its records hold just the note of this one formatting.
    LogCapture log;
    EXPECT_EQ(m.str(c.omit), c.expected);
    const std::string note = "Unknown CompilerMessage::CompilerMessageType with code " + std::to_string(c.type) + ".";
    EXPECT_EQ(log.records(), (LogCapture::Records{{logging::debug, note}}));
  }
  // The known types must format without logging anything.
  LogCapture log;
  for (auto type : {CompilerMessage::Error, CompilerMessage::Warning, CompilerMessage::Info})
    CompilerMessage{type, 1, "t"}.str(false);
  EXPECT_TRUE(log.records().empty());
}
