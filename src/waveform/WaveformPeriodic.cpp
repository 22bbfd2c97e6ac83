// Constant and periodic waveforms, one channel, computed in closed form from the arguments.
// Samples follow the formulas' order of operations exactly, so that the packed device words
// stay the same bit for bit.
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "common/ErrorMessages.hpp"
#include "support/FloatCompare.hpp"
#include "waveform/WaveformFunctionSupport.hpp"
#include "waveform/WaveformGenerator.hpp"

namespace kavr {

using namespace waveform_support;

namespace {

// (length, [amplitude,] phase offset, number of periods), shared by sine, cosine, sawtooth and
// triangle.
struct PeriodicArgs {
  int length;
  double amplitude;
  double phase;
  double periods;
};

PeriodicArgs readPeriodic(WaveformGenerator& g, const std::vector<Value>& args, const char* function) {
  checkCount(args, {3, 4}, function);
  const std::size_t phaseAt = args.size() - 1;  // 1-based positions of the last two arguments
  const std::size_t periodsAt = args.size();
  PeriodicArgs r{};
  r.length = g.readLength(args[0], "1 (length)", 1, function);
  r.amplitude = args.size() == 4 ? g.readDoubleAmplitude(args[1], "2 (amplitude)", function) : 1.0;
  r.phase = g.readDouble(args[phaseAt - 1], describe(phaseAt, "phase offset"), function);
  const ArgumentName periods = describe(periodsAt, "number of periods");
  r.periods = g.readDouble(args[periodsAt - 1], periods, function);
  if (r.periods < 0)
    throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT::argNotPositive, periods.str(), function),
                                          periodsAt);
  return r;
}

// The arguments first, four a step, then the function over them in place: the loop around the
// library call then keeps nothing but the amplitude across it.
template <typename F>
Signal harmonic(const PeriodicArgs& p, F f) {
  const double w = (p.periods + p.periods) * kPi;
  const double n = static_cast<double>(p.length);
  const double amplitude = p.amplitude;
  std::vector<double> data = stepsOf(static_cast<std::size_t>(p.length > 0 ? p.length : 0), w, n, p.phase);
  // The usual amplitude of 1 takes no product: x * 1 is x, bit for bit. Unrolled: besides the
  // call, a step is a load and a store, which the loop's count and branch would double.
  if (amplitude == 1.0) {
#pragma GCC unroll 4
    for (double& x : data) x = f(x);
  } else {
#pragma GCC unroll 4
    for (double& x : data) x = f(x) * amplitude;
  }
  return unmarked(std::move(data));
}

Signal triangleShape(WaveformGenerator& g, const PeriodicArgs& p, double riseFraction) {
  if (!floatEqual(p.periods, 0.0)) return g.genericTriangle(p.length, p.amplitude, p.periods, riseFraction, p.phase);
  // No period to spread over: every sample keeps the phase of the first, as a sine of 0 periods
  // does, instead of the not-a-number an infinite period would give.
  const double level = g.genericTriangle(1, p.amplitude, 1.0, riseFraction, p.phase).data[0];
  return unmarked(std::vector<double>(static_cast<std::size_t>(p.length), level));
}

}  // namespace

void WaveformGenerator::registerPeriodic(BuiltinTable& into) {
  static constexpr Registration table[] = {
      {"zeros", bound<&WaveformGenerator::zeros>},       {"ones", bound<&WaveformGenerator::ones>},
      {"sine", bound<&WaveformGenerator::sin>},          {"cosine", bound<&WaveformGenerator::cos>},
      {"sinc", bound<&WaveformGenerator::sinc>},         {"ramp", bound<&WaveformGenerator::ramp>},
      {"sawtooth", bound<&WaveformGenerator::sawtooth>}, {"triangle", bound<&WaveformGenerator::triangle>},
  };
  enter(into, table);
}

Signal WaveformGenerator::zeros(const std::vector<Value>& args) {
  checkCount(args, {1}, "zeros");
  return unmarked(std::vector<double>(static_cast<std::size_t>(readCount(*this, args[0], "zeros")), 0.0));
}

Signal WaveformGenerator::ones(const std::vector<Value>& args) {
  checkCount(args, {1}, "ones");
  // Filled two at a time: the plain fill stores one sample a step.
  const auto n = static_cast<std::size_t>(readCount(*this, args[0], "ones"));
  return unmarked(vectorisedSamplesOf(n, [](std::size_t) { return 1.0; }));
}

Signal WaveformGenerator::sin(const std::vector<Value>& args) {
  return harmonic(readPeriodic(*this, args, "sine"), [](double x) { return std::sin(x); });
}

Signal WaveformGenerator::cos(const std::vector<Value>& args) {
  return harmonic(readPeriodic(*this, args, "cosine"), [](double x) { return std::cos(x); });
}

Signal WaveformGenerator::sinc(const std::vector<Value>& args) {
  checkCount(args, {3, 4}, "sinc");
  const bool withAmplitude = args.size() == 4;
  const int n = readLength(args[0], "1 (length)", 1, "sinc");
  const double a = withAmplitude ? readDoubleAmplitude(args[1], "2 (amplitude)", "sinc") : 1.0;
  const std::size_t positionAt = args.size() - 1;
  const ArgumentName position = describe(positionAt, "position");
  const int c = readPositiveInt(args[positionAt - 1], position, static_cast<int>(positionAt), "sinc");
  const ArgumentName betaName = describe(args.size(), "beta");
  const double beta = readDouble(args[args.size() - 1], betaName, "sinc");
  if (c > n) warningCallback(ErrorMessages::format(ErrorMessageT::argLargerThanLength, position.str(), "sinc"));
  if (floatEqual(beta, 0.0))
    throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT::argZero, betaName.str(), "sinc"),
                                          args.size());

  const double w = (beta + beta) * kPi;
  return oneChannel(n, [&](int i) {
    const int k = i - c;  // both are non-negative ints: no overflow
    if (k == 0) return a;
    const double x = (static_cast<double>(k) * w) / static_cast<double>(n);
    return (std::sin(x) / x) * a;
  });
}

Signal WaveformGenerator::ramp(const std::vector<Value>& args) {
  checkCount(args, {3}, "ramp");
  const int n = readInt(args[0], "1 (length)", 1, "ramp");
  const double start = readDouble(args[1], "2 (start level)", "ramp");
  const double end = readDouble(args[2], "3 (end level)", "ramp");
  if (std::fabs(start) > 1.0)
    throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT::argNotUnitRange, "2", "ramp"), 2);
  if (std::fabs(end) > 1.0)
    throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT::argNotUnitRange, "3", "ramp"), 3);
  checkLength(n, 1);

  if (n <= 0) return unmarked({});
  if (n == 1) return unmarked({end});
  const double d = end - start;
  const double last = static_cast<double>(n - 1);
  return unmarked(stepsOf(static_cast<std::size_t>(n), d, last, start));
}

Signal WaveformGenerator::sawtooth(const std::vector<Value>& args) {
  return triangleShape(*this, readPeriodic(*this, args, "sawtooth"), 1.0);
}

Signal WaveformGenerator::triangle(const std::vector<Value>& args) {
  return triangleShape(*this, readPeriodic(*this, args, "triangle"), 0.5);
}

Signal WaveformGenerator::genericTriangle(int length, double amplitude, double periods, double riseFraction,
                                          double phase) {
  const int n = length > 0 ? length : 0;
  const double period = static_cast<double>(n) / periods;
  const double fall = (1 - riseFraction) * period;
  const double offset = (phase / kTwoPi) * period;
  const double halfRise = (riseFraction * period) * 0.5;
  const double a = amplitude;
  return oneChannel(n, [&](int i) {
    double v = std::fmod(static_cast<double>(i) + offset, period);
    if (v < 0) v += period;
    if (v < halfRise) return (v / halfRise) * a;
    if (v < halfRise + fall) return (1 - (v - halfRise) / fall) * (a + a) + (-a);
    return ((v - halfRise) - fall) / halfRise * a + (-a);
  });
}

}  // namespace kavr
