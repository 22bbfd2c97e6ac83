// Text helpers of the library: time stamps, unit labels and super/subscript references.
#pragma once

#include <cstdint>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

namespace kavr {

std::string formatTime(const boost::posix_time::ptime& time, const char* format);
std::string formatTime(const boost::posix_time::ptime& time, const std::string& format);
// Compact: "%Y%m%d_%H%M%S" (folder names); readable: "%Y/%m/%d %H:%M:%S".
std::string formatTime(const boost::posix_time::ptime& time, bool compact);
// Seconds since 1970-01-01 00:00:00 UTC, optionally shown in local time.
std::string formatTime(std::int64_t secondsSinceEpoch, bool compact, bool local);

// "Level (V) [2]" with old unit "V" and new unit "mV" gives "Level (mV)".
std::string replaceUnit(const std::string& label, const std::string& oldUnit,
                        const std::string& newUnit);

std::string toSuperscript(const std::string& text);
std::string toSubscript(const std::string& text);
std::string toSubscript(std::int64_t value);

}  // namespace kavr
