// Log records of the library: one LogRecord per statement, opened with a severity, filled by
// insertion and emitted when it is destroyed. Records go to the process-wide QzLogger; where
// they end up is the business of whoever configures the Boost.Log core.
#pragma once

#include <cstdint>
#include <exception>

#include <boost/log/core/record.hpp>
#include <boost/log/sources/global_logger_storage.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>

namespace kavr {

namespace logging {

enum Severity : std::int32_t {
  debug = 1,
  warning = 4,
  error = 5,
};

BOOST_LOG_INLINE_GLOBAL_LOGGER_DEFAULT(QzLogger, boost::log::sources::severity_logger_mt<Severity>)

namespace detail {

class LogRecord {
public:
  explicit LogRecord(Severity severity);
  ~LogRecord();
  LogRecord(const LogRecord&) = delete;
  LogRecord& operator=(const LogRecord&) = delete;

  explicit operator bool() const noexcept { return static_cast<bool>(record_); }

  // Text inserted while no record is open is dropped unformatted.
  template <class T>
  LogRecord& operator<<(const T& value) {
    if (record_) stream_ << value;
    return *this;
  }

private:
  boost::log::record record_;
  boost::log::record_ostream stream_;
};

}  // namespace detail
}  // namespace logging

namespace detail {
// Reports an exception that has to be swallowed on std::clog; never throws.
void logExceptionToClog(std::exception_ptr exception, const char* where) noexcept;
}  // namespace detail

}  // namespace kavr

// One log statement: KAVR_LOG(warning) << "text " << value;
#define KAVR_LOG(severity) ::kavr::logging::detail::LogRecord(::kavr::logging::severity)
