// Log records: severities reach the sinks, an empty record is still emitted, and failures while
// emitting end up on std::clog only.
#include "support/Logging.hpp"

#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core/core.hpp>
#include <boost/log/expressions/message.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/throw_exception.hpp>

#include "support/Exception.hpp"

namespace kavr {
namespace {

namespace sinks = boost::log::sinks;
using logging::Severity;

// Owns copies of the values, because a record view is not kept after the sink has consumed it.
struct Captured {
  Severity severity;
  std::string message;
};

// With synchronized feeding the frontend lets one thread at a time into consume, so the vector
// needs no lock of its own while records arrive.
class CaptureBackend : public sinks::basic_sink_backend<sinks::synchronized_feeding> {
public:
  explicit CaptureBackend(std::vector<Captured>& out, bool throwInt) : out_(out), throwInt_(throwInt) {}
  void consume(const boost::log::record_view& rec) {
    // An int is not a std::exception, so this reaches the handler that can name no message.
    if (throwInt_) throw 7;
    const auto severity = boost::log::extract<Severity>("Severity", rec);
    const auto message = boost::log::extract<std::string>("Message", rec);
    out_.push_back({severity ? *severity : Severity(0), message ? *message : "<none>"});
  }

private:
  std::vector<Captured>& out_;
  bool throwInt_;
};

// Installs a capturing sink for one test and removes it again, so that the core is left as found.
class SinkGuard {
public:
  // The backend keeps a reference to the vector, so the vector must be declared before the guard
  // and outlive it.
  explicit SinkGuard(std::vector<Captured>& out, bool throwInt = false)
      : sink_(boost::make_shared<sinks::synchronous_sink<CaptureBackend>>(
            boost::make_shared<CaptureBackend>(out, throwInt))) {
    boost::log::core::get()->add_sink(sink_);
  }
  // The core is shared by the whole process and holds the sink by shared pointer. Left there, it
  // would write to a vector that no longer exists.
  ~SinkGuard() { boost::log::core::get()->remove_sink(sink_); }

private:
  boost::shared_ptr<sinks::synchronous_sink<CaptureBackend>> sink_;
};

// Redirects std::clog for its lifetime. The stream is global, so instances must end in reverse
// order of creation.
class ClogCapture {
public:
  ClogCapture() : old_(std::clog.rdbuf(buffer_.rdbuf())) {}
  // Runs before buffer_ is destroyed, so std::clog is not left pointing at a dead buffer.
  ~ClogCapture() { std::clog.rdbuf(old_); }
  std::string text() const { return buffer_.str(); }

private:
  // Must stay ahead of old_, whose initializer already hands this buffer to std::clog.
  std::ostringstream buffer_;
  std::streambuf* old_;
};

TEST(Logging, RecordsCarrySeverityAndMessage) {
  std::vector<Captured> got;
  {
    SinkGuard guard(got);
    KAVR_LOG(warning) << "file " << 3 << " skipped";
    KAVR_LOG(error) << 2.5;
    // Nothing is streamed here, yet the record must reach the sink with an empty message.
    KAVR_LOG(debug);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].severity, logging::warning);
  EXPECT_EQ(got[0].message, "file 3 skipped");
  EXPECT_EQ(got[1].severity, logging::error);
  EXPECT_EQ(got[1].message, "2.5");
  EXPECT_EQ(got[2].severity, logging::debug);
  EXPECT_EQ(got[2].message, "");
}

// Raises its flag when it is actually written to a stream, which shows whether a record formats
// its operands.
struct FormatProbe {
  bool* formatted;
};
std::ostream& operator<<(std::ostream& out, const FormatProbe& probe) {
  *probe.formatted = true;
  return out;
}

TEST(Logging, DisabledCoreOpensNothingAndSkipsFormatting) {
  std::vector<Captured> got;
  SinkGuard guard(got);
  // This switch affects the whole process, so it is turned back on before the checks, and the sink
  // stays installed to prove that nothing came through.
  boost::log::core::get()->set_logging_enabled(false);
  bool formatted = false;
  {
    // The inner scope makes the record's destructor run while logging is still off.
    logging::detail::LogRecord record(logging::error);
    EXPECT_FALSE(static_cast<bool>(record));
    record << FormatProbe{&formatted};
  }
  boost::log::core::get()->set_logging_enabled(true);
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(formatted);
}

TEST(Logging, ThreadsKeepTheirOwnSeverity) {
  std::vector<Captured> got;
  {
    SinkGuard guard(got);
    auto worker = [](Severity severity, const char* tag) {
      // Each pass builds and destroys its own record, so the two threads open and emit records
      // interleaved. A severity kept in common state could then end up on the other thread's
      // message.
      for (int i = 0; i < 200; ++i) logging::detail::LogRecord(severity) << tag;
    };
    std::thread a(worker, logging::warning, "w");
    std::thread b(worker, logging::error, "e");
    a.join();
    b.join();
  }
  int warnings = 0, errors = 0;
  // Reading without a lock is fine after both joins. The tag tells which severity the record was
  // opened with, and the counts show that none was lost.
  for (const auto& c : got) {
    if (c.message == "w") {
      EXPECT_EQ(c.severity, logging::warning);
      ++warnings;
    } else if (c.message == "e") {
      EXPECT_EQ(c.severity, logging::error);
      ++errors;
    }
  }
  EXPECT_EQ(warnings, 200);
  EXPECT_EQ(errors, 200);
}

TEST(Logging, ThrowingSinkIsReportedOnClogOnly) {
  std::vector<Captured> got;
  ClogCapture clog;
  {
    SinkGuard guard(got, true);
    // The sink throws while the record is being emitted in its destructor. Destructors are
    // noexcept by default, so an exception leaving one would end the program rather than fail this
    // check.
    EXPECT_NO_THROW(KAVR_LOG(warning) << "lost");
  }
  EXPECT_EQ(clog.text(), "Exception caught in LogRecord dtor: Unknown exception.\n");
}

TEST(Logging, ExceptionReports) {
  // Thrown through Boost and caught again, so that the exception pointer carries the source
  // location, which the report is expected to print.
  const auto compilerError = [] {
    try {
      boost::throw_exception(QZAWGCompilerException("bad wave"), BOOST_CURRENT_LOCATION);
    } catch (...) {
      return std::current_exception();
    }
    return std::exception_ptr();
  }();
  struct Case {
    std::exception_ptr exception;
    const char* where;
    std::string prefix;
    std::string contains;
  };
  const Case cases[] = {
      {nullptr, "here", "", ""},
      {std::make_exception_ptr(std::runtime_error("plain")), nullptr, "Exception caught: plain\n",
       ""},
      {std::make_exception_ptr(std::runtime_error("plain")), "init",
       "Exception caught in init: plain\n", ""},
      {std::make_exception_ptr(42), "x", "Exception caught in x: Unknown exception.\n", ""},
      {compilerError, "stage", "Exception caught in stage: ", "bad wave"},
  };
  for (const auto& c : cases) {
    ClogCapture clog;
    detail::logExceptionToClog(c.exception, c.where);
    const auto text = clog.text();
    // An empty contains field means that the whole text is known and compared exactly; for the
    // null exception that is no output at all. The compiler exception's report includes location
    // details, so only its start and some parts are checked.
    if (c.contains.empty()) {
      EXPECT_EQ(text, c.prefix);
    } else {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
      EXPECT_NE(text.find(c.contains), std::string::npos) << text;
      EXPECT_NE(text.find("QZAWGCompilerException"), std::string::npos) << text;
      EXPECT_NE(text.find("LoggingTest.cpp"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace kavr
