// Opening and emitting log records, and the last-resort report of swallowed exceptions.
#include "support/Logging.hpp"

#include <iostream>
#include <string>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/log/core/core.hpp>
#include <boost/log/keywords/severity.hpp>

namespace kavr {

namespace logging::detail {

LogRecord::LogRecord(Severity severity) {
  auto& logger = QzLogger::get();
  // With logging switched off, or when the filters reject the severity, record_ stays empty and
  // the insertions that follow do nothing.
  if (boost::log::core::get()->get_logging_enabled())
    record_ = logger.open_record(boost::log::keywords::severity = severity);
  if (record_) stream_.attach_record(record_);
}

LogRecord::~LogRecord() {
  if (record_) {
    try {
      // Moves text still buffered in the stream into the record, so it must come before the push.
      stream_.flush();
      QzLogger::get().push_record(std::move(record_));
    } catch (...) {
      // An exception leaving a destructor would terminate the process, so it is reported and
      // dropped here.
      kavr::detail::logExceptionToClog(std::current_exception(), "LogRecord dtor");
    }
  }
  stream_.detach_from_record();
}

}  // namespace logging::detail

namespace detail {

void logExceptionToClog(std::exception_ptr exception, const char* where) noexcept {
  if (!exception) return;
  try {
    const std::string location = where ? std::string(" in ") + where : std::string();
    std::clog << "Exception caught" << location << ": ";
    std::string text;
    try {
      std::rethrow_exception(exception);
    } catch (const boost::exception& e) {
      text = boost::diagnostic_information(e, true);
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
      text = "Unknown exception.";
    }
    std::clog << text << '\n';
  } catch (...) {
  }
}

}  // namespace detail
}  // namespace kavr
