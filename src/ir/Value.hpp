// A value known at compile time: a number, a truth value or a text. Lowering, scopes,
// built-ins and waveform functions exchange it and convert it with the four conversions below.
// Numbers live inline in the variant; only a text allocates.
#pragma once

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include <boost/assert/source_location.hpp>
#include <boost/numeric/conversion/converter_policies.hpp>
#include <boost/throw_exception.hpp>
#include <boost/variant/get.hpp>
#include <boost/variant/variant.hpp>

#include "common/StageException.hpp"

namespace kavr {

class ValueException : public StageException {
public:
  explicit ValueException(const std::string& message) : StageException(message, "Value Exception") {}
};

class Value {
public:
  enum Kind : std::int32_t { eUNSPECIFIED = 0, eINT = 1, eBOOL = 2, eDOUBLE = 3, eSTRING = 4 };

  Value() = default;
  Value(int v) : kind(eINT), data(v) {}
  Value(double v) : kind(eDOUBLE), data(v) {}
  Value(const std::string& v) : kind(eSTRING), data(v) {}
  Value(std::string&& v) : kind(eSTRING), data(std::move(v)) {}

  std::int32_t kind = eUNSPECIFIED;
  boost::variant<int, bool, double, std::string> data{0};

  int toInt() const {
    switch (kind) {
      case eUNSPECIFIED: fail("unspecified value type detected in toInt conversion");
      case eINT: return boost::get<int>(data);
      case eBOOL: return boost::get<bool>(data) ? 1 : 0;
      case eDOUBLE: return doubleToInt(boost::get<double>(data));
      case eSTRING: {
        // Wraps to the low 32 bits like the integer registers it ends up in.
        const long parsed = std::stol(boost::get<std::string>(data));
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(parsed));
      }
      default: fail("unknown value type detected in toInt conversion");
    }
  }

  // A double is what most numeric reads find: it is read in place, without the conversion's switch.
  double toDouble() const {
    if (kind == eDOUBLE) return boost::get<double>(data);
    return convertToDouble();
  }

  bool toBool() const {
    switch (kind) {
      case eUNSPECIFIED: fail("unspecified value type detected in toBool conversion");
      case eINT: return boost::get<int>(data) != 0;
      case eBOOL: return boost::get<bool>(data);
      case eDOUBLE: return std::fabs(boost::get<double>(data)) >= DBL_EPSILON;  // NaN: false
      case eSTRING: return boost::get<std::string>(data) == "true";
      default: fail("unknown value type detected in toBool conversion");
    }
  }

  // The text itself when the value holds one, else null: long compile-time strings are read
  // without a copy.
  const std::string* text() const { return kind == eSTRING ? &boost::get<std::string>(data) : nullptr; }

  std::string toString() const {
    switch (kind) {
      case eUNSPECIFIED: fail("unspecified value type detected in toString conversion");
      case eINT: return std::to_string(boost::get<int>(data));
      case eBOOL: return boost::get<bool>(data) ? "1" : "0";
      case eDOUBLE: return std::to_string(boost::get<double>(data));
      case eSTRING: return boost::get<std::string>(data);
      default: fail("unknown value type detected in toString conversion");
    }
  }

  // Values of different kinds are never equal; doubles compare within an absolute epsilon.
  bool operator==(const Value& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
      case eUNSPECIFIED: fail("unspecified value type detected in comparison");
      case eINT: return boost::get<int>(data) == other.toInt();
      case eBOOL: return boost::get<bool>(data) == other.toBool();
      case eDOUBLE: return std::fabs(boost::get<double>(data) - other.toDouble()) < DBL_EPSILON;
      case eSTRING: return boost::get<std::string>(data) == other.toString();
      default: fail("unknown value type detected in comparison");
    }
  }

private:
  [[gnu::noinline]] double convertToDouble() const {
    switch (kind) {
      case eUNSPECIFIED: fail("unspecified value type detected in toDouble conversion");
      case eINT: return boost::get<int>(data);
      case eBOOL: return boost::get<bool>(data) ? 1.0 : 0.0;
      case eDOUBLE: return boost::get<double>(data);
      case eSTRING: return std::stod(boost::get<std::string>(data));
      default: fail("unknown value type detected in toDouble conversion");
    }
  }

  [[noreturn]] static void fail(const char* text) { boost::throw_exception(ValueException(text), BOOST_CURRENT_LOCATION); }

  // Doubles from 2^31 up to below 2^32 wrap into the negative range: a constant written as an
  // unsigned 32-bit number keeps its bit pattern in a register.
  static int doubleToInt(double x) {
    if (x >= 2147483648.0) {
      if (x < 4294967296.0) return static_cast<std::int32_t>(static_cast<std::uint32_t>(x));
      boost::throw_exception(boost::numeric::positive_overflow(), BOOST_CURRENT_LOCATION);
    }
    if (x <= -2147483649.0) boost::throw_exception(boost::numeric::negative_overflow(), BOOST_CURRENT_LOCATION);
    if (std::isnan(x)) return INT_MIN;
    return static_cast<int>(x);
  }
};

}  // namespace kavr
