// The math function tables and their domain checks. Only the checks listed per function are
// made: a NaN passes all of them and a logarithm of 0 is minus infinity, as users expect.
#include "values/MathCompiler.hpp"

#include <cmath>
#include <limits>

#include "common/ErrorMessages.hpp"

namespace kavr {

namespace {

// Evaluates a math function chosen by its name on plain doubles. Two tables map names to member
// functions, one for functions of a single value and one for functions of a list, and call looks a
// name up in the first and then the second. Each function checks its own domain before it hands
// over to the standard library, and a refused value, count or name ends in a MathCompilerException
// carrying the function's name. The tables are the only shared state, and they don't change once
// built.
[[noreturn]] void refuse(ErrorMessageT message, const char* name) {
  throw MathCompilerException(ErrorMessages::format(message, name));
}

}  // namespace

const std::map<std::string, MathCompiler::Scalar>& MathCompiler::scalarFunctions() {
  // A function-local static is initialised once even when several threads arrive together, so no
  // lock is needed here.
  static const std::map<std::string, Scalar> table = {
      {"abs", &MathCompiler::abs},     {"acos", &MathCompiler::acos},   {"acosh", &MathCompiler::acosh},
      {"asin", &MathCompiler::asin},   {"asinh", &MathCompiler::asinh}, {"atan", &MathCompiler::atan},
      {"atanh", &MathCompiler::atanh}, {"cos", &MathCompiler::cos},     {"cosh", &MathCompiler::cosh},
      {"exp", &MathCompiler::exp},     {"ln", &MathCompiler::ln},       {"log", &MathCompiler::log},
      {"log2", &MathCompiler::log2},   {"log10", &MathCompiler::log10}, {"sign", &MathCompiler::sign},
      {"sin", &MathCompiler::sin},     {"sinh", &MathCompiler::sinh},   {"sqrt", &MathCompiler::sqrt},
      {"tan", &MathCompiler::tan},     {"tanh", &MathCompiler::tanh},   {"ceil", &MathCompiler::ceil},
      {"round", &MathCompiler::round}, {"floor", &MathCompiler::floor},
  };
  return table;
}

const std::map<std::string, MathCompiler::List>& MathCompiler::listFunctions() {
  static const std::map<std::string, List> table = {
      {"avg", &MathCompiler::avg}, {"max", &MathCompiler::max}, {"min", &MathCompiler::min},
      {"pow", &MathCompiler::pow}, {"sum", &MathCompiler::sum},
  };
  return table;
}

bool MathCompiler::functionExists(const std::string& name, std::size_t argumentCount, bool anyCount) const {
  if (scalarFunctions().count(name)) return argumentCount == 1 || anyCount;
  // A list function takes one or more values as far as this test goes; the exact count of two for
  // pow is checked in pow itself, when it is called.
  if (listFunctions().count(name)) return argumentCount != 0 || anyCount;
  return false;
}

std::vector<std::string_view> MathCompiler::functionNames() {
  // The views point at the keys of the static tables, which are not copied, so they stay valid
  // only because those maps are never changed.
  std::vector<std::string_view> names;
  for (const auto& entry : scalarFunctions()) names.push_back(entry.first);
  for (const auto& entry : listFunctions()) names.push_back(entry.first);
  return names;
}

double MathCompiler::call(const std::string& name, const std::vector<double>& arguments) {
  if (auto it = scalarFunctions().find(name); it != scalarFunctions().end()) {
    // This check must come before front(), which is undefined on an empty list.
    if (arguments.size() != 1) refuse(ErrorMessageT::acceptsOneArg, name.c_str());
    return (this->*(it->second))(arguments.front());
  }
  if (auto it = listFunctions().find(name); it != listFunctions().end()) return (this->*(it->second))(arguments);
  // Since refuse is marked noreturn, the function needs no return value on this path.
  refuse(ErrorMessageT::unknownFunction, name.c_str());
}

double MathCompiler::abs(double x) { return std::fabs(x); }

double MathCompiler::acos(double x) {
  if (std::fabs(x) > 1.0) refuse(ErrorMessageT::invalidArg, "acos");
  return std::acos(x);
}

double MathCompiler::acosh(double x) {
  if (x < 1.0) refuse(ErrorMessageT::invalidArg, "acosh");
  return std::acosh(x);
}

double MathCompiler::asin(double x) {
  if (std::fabs(x) > 1.0) refuse(ErrorMessageT::invalidArg, "asin");
  return std::asin(x);
}

double MathCompiler::asinh(double x) { return std::asinh(x); }
double MathCompiler::atan(double x) { return std::atan(x); }

double MathCompiler::atanh(double x) {
  // The bounds themselves are refused, unlike in asin and acos, because atanh is infinite at 1 and
  // -1.
  if (std::fabs(x) >= 1.0) refuse(ErrorMessageT::invalidArg, "atanh");
  return std::atanh(x);
}

double MathCompiler::cos(double x) { return std::cos(x); }
double MathCompiler::cosh(double x) { return std::cosh(x); }
double MathCompiler::exp(double x) { return std::exp(x); }

double MathCompiler::ln(double x) {
  if (x < 0.0) refuse(ErrorMessageT::invalidArg, "ln");
  return std::log(x);
}

double MathCompiler::log(double x) {
  if (x < 0.0) refuse(ErrorMessageT::invalidArg, "log");
  // This is the base 10 logarithm, the same as log10, so 1000 gives 3; the natural one is ln.
  return std::log10(x);
}

double MathCompiler::log2(double x) {
  if (x < 0.0) refuse(ErrorMessageT::invalidArg, "log2");
  // Changes base by dividing by the natural logarithm of 2: for 8, about 2.0794 / 0.6931 = 3,
  // subject to rounding.
  return std::log(x) / 0.6931471805599453;
}

double MathCompiler::log10(double x) {
  if (x < 0.0) refuse(ErrorMessageT::invalidArg, "log10");
  return std::log10(x);
}

// Reads the sign bit instead of comparing, so the result is never 0: 0.0 gives 1 and -0.0 gives
// -1.
double MathCompiler::sign(double x) { return std::signbit(x) ? -1.0 : 1.0; }
double MathCompiler::sin(double x) { return std::sin(x); }
double MathCompiler::sinh(double x) { return std::sinh(x); }
double MathCompiler::sqrt(double x) { return std::sqrt(x); }
double MathCompiler::tan(double x) { return std::tan(x); }
double MathCompiler::tanh(double x) { return std::tanh(x); }
double MathCompiler::ceil(double x) { return std::ceil(x); }
// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
double MathCompiler::round(double x) { return std::round(x); }
double MathCompiler::floor(double x) { return std::floor(x); }

double MathCompiler::avg(const std::vector<double>& values) {
  return sum(values) / static_cast<double>(values.size());
}

// No caller passes an empty list to max or min; NaN keeps such a call harmless.
double MathCompiler::max(const std::vector<double>& values) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  // Starts from the first value, not from 0, so a list of negatives works: -3, -1 gives -1.
  double best = values.front();
  for (double v : values)
    if (best < v) best = v;
  return best;
}

double MathCompiler::min(const std::vector<double>& values) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  double best = values.front();
  for (double v : values)
    if (best > v) best = v;
  return best;
}

double MathCompiler::pow(const std::vector<double>& values) {
  // The size must be settled before values[1] is read; the first value is the base and the second
  // the exponent, so 2, 10 gives 1024.
  if (values.size() != 2) refuse(ErrorMessageT::acceptsTwoArgs, "pow");
  return std::pow(values[0], values[1]);
}

double MathCompiler::sum(const std::vector<double>& values) {
  // An empty list sums to 0, which avg then divides by a size of 0, giving NaN.
  double total = 0.0;
  for (double v : values) total += v;
  return total;
}

}  // namespace kavr
