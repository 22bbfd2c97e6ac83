// Mathematical functions a program may call on compile-time numbers. Works on doubles only;
// the built-in function registry falls back to it when every argument is a const or cvar.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/StageException.hpp"

namespace kavr {

class MathCompilerException : public StageException {
public:
  explicit MathCompilerException(const std::string& message) : StageException(message, "MathCompiler Exception") {}
};

class MathCompiler {
public:
  MathCompiler() = default;
  MathCompiler(const MathCompiler&) = delete;
  MathCompiler& operator=(const MathCompiler&) = delete;

  // Whether `name` is a math function taking `argumentCount` values; with `anyCount`, whether
  // the name is taken at all.
  bool functionExists(const std::string& name, std::size_t argumentCount, bool anyCount) const;
  // Every name functionExists takes, for tables built once per process; they live as long.
  static std::vector<std::string_view> functionNames();

  // Throws MathCompilerException for an unknown name, a wrong count or a value outside the domain.
  double call(const std::string& name, const std::vector<double>& arguments);

  double abs(double x);
  double acos(double x);
  double acosh(double x);
  double asin(double x);
  double asinh(double x);
  double atan(double x);
  double atanh(double x);
  double cos(double x);
  double cosh(double x);
  double exp(double x);
  double ln(double x);
  double log(double x);
  double log2(double x);
  double log10(double x);
  double sign(double x);
  double sin(double x);
  double sinh(double x);
  double sqrt(double x);
  double tan(double x);
  double tanh(double x);
  double ceil(double x);
  double round(double x);
  double floor(double x);

  double avg(const std::vector<double>& values);
  double max(const std::vector<double>& values);
  double min(const std::vector<double>& values);
  double pow(const std::vector<double>& values);
  double sum(const std::vector<double>& values);

private:
  using Scalar = double (MathCompiler::*)(double);
  using List = double (MathCompiler::*)(const std::vector<double>&);
  // Built once per process and only read afterwards, so every thread's compiler shares them.
  static const std::map<std::string, Scalar>& scalarFunctions();
  static const std::map<std::string, List>& listFunctions();
};

}  // namespace kavr
