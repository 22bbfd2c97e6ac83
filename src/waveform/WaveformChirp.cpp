// The linear frequency sweep, the root-raised-cosine pulse, and the linear transition that
// "join" puts between two waveforms. Samples follow the formulas' order of operations exactly,
// so that the packed device words stay the same bit for bit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/ErrorMessages.hpp"
#include "support/FloatCompare.hpp"
#include "waveform/WaveformFunctionSupport.hpp"
#include "waveform/WaveformGenerator.hpp"

namespace kavr {

using namespace waveform_support;

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
// One plus and, below, one minus 2/pi (about 0.6366): the weights of the sine and the cosine in
// the value rrc takes at its two singular points.
constexpr double kOnePlusTwoOverPi = 1.6366197723675815;
constexpr double kOneMinusTwoOverPi = 0.3633802276324186;

// A chirp is padded with zero samples to this multiple.
constexpr std::size_t kChirpGranularity = 16;

}  // namespace

// The linear transition isn't entered here, since join calls it directly with frames of samples
// instead of argument values.
void WaveformGenerator::registerChirp(BuiltinTable& into) {
  static constexpr Registration table[] = {
      {"chirp", bound<&WaveformGenerator::chirp>},
      {"rrc", bound<&WaveformGenerator::rrc>},
  };
  enter(into, table);
}

Signal WaveformGenerator::chirp(const std::vector<Value>& args) {
  const std::size_t count = args.size();
  if (count < 3 || count > 5)
    throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::argCountEither, "chirp", 3, 4, count));
  // Only the five-argument form has the amplitude, second.
  const bool withAmplitude = count == 5;
  // With five arguments the frequencies are args[2] and args[3] and the phase args[4]; otherwise
  // each sits one place earlier. A fourth argument is thus the phase here, while in rrc it means
  // that an amplitude was given.
  const std::size_t first = withAmplitude ? 3 : 2;  // 1-based position of the start frequency
  const int n = readLength(args[0], "1 (length)", 1, "chirp");
  const double a = withAmplitude ? readDoubleAmplitude(args[1], "2 (amplitude)", "chirp") : 1.0;
  const double f1 = readDouble(args[first - 1], describe(first, "start frequency"), "chirp");
  const double f2 = readDouble(args[first], describe(first + 1, "stop frequency"), "chirp");
  const double phi = count >= 4 ? readDouble(args[first + 1], describe(first + 2, "initial phase"), "chirp") : 0.0;

  if (n == 0) return unmarked({});
  // Half the phase's quadratic growth: the phase k*x*x + w*x + phi advances by 2*pi*(f1 + (f2 -
  // f1)*x/n) per sample, so frequencies are in cycles per sample and f2 would be reached at x = n,
  // one past the last sample. With n = 100, f1 = 0 and f2 = 0.1, sample 50 has phase 2.5*pi and
  // value a.
  const double k = ((f2 - f1) / static_cast<double>(n)) * kTwoPi * 0.5;
  const double w = f1 * kTwoPi;
  std::vector<double> data;
  // Reserves the padded size: n = 20 gives 35 / 16 * 16 = 32, so the result is 12 zeros longer
  // than asked.
  data.reserve((static_cast<std::size_t>(n) + kChirpGranularity - 1) / kChirpGranularity * kChirpGranularity);
  for (int i = 0; i < n; ++i) {
    const double x = static_cast<double>(i);
    data.push_back(std::sin((x * x) * k + (w * x + phi)) * a);
  }
  while (data.size() % kChirpGranularity != 0) data.push_back(0.0);
  return unmarked(std::move(data));
}

Signal WaveformGenerator::rrc(const std::vector<Value>& args) {
  checkCount(args, {3, 4, 5}, "rrc");
  const std::size_t count = args.size();
  const bool withAmplitude = count >= 4;
  const std::size_t positionAt = withAmplitude ? 3 : 2;
  const int n = readLength(args[0], "1 (length)", 1, "rrc");
  const double a = withAmplitude ? readDoubleAmplitude(args[1], "2 (amplitude)", "rrc") : 1.0;
  const ArgumentName position = describe(positionAt, "position");
  const double c = readDouble(args[positionAt - 1], position, "rrc");
  const double beta = readDouble(args[positionAt], describe(positionAt + 1, "beta"), "rrc");
  const double width = count == 5 ? readDouble(args[4], "5 (width)", "rrc") : 1.0;
  // A position past the end only warns; the samples are still computed, with the centre outside
  // them.
  if (c > static_cast<double>(n))
    warningCallback(ErrorMessages::format(ErrorMessageT::argLargerThanLength, position.str(), "rrc"));

  const double t4 = 4.0 * beta;
  const double u = 1.0 / t4;
  const double v = -1.0 / t4;
  const double p1 = 1.0 - beta;
  const double p2 = beta + 1.0;
  const double g = beta / kSqrt2;
  const double e = kPi / t4;
  // The limit at t = 0. It isn't scaled to 1: beta = 0.5 gives 2/pi + 0.5, about 1.137, which the
  // amplitude then multiplies.
  const double peak = t4 / kPi + p1;
  return oneChannel(n, [&](int i) {
    // Distance from the centre; a larger width makes the pulse narrower in samples.
    const double t = (static_cast<double>(i) - c) * width;
    double r;
    // The general formula divides by (1 - m*m)*x, which is zero at t = 0 and at t = 1/(4 beta) and
    // its negative, so these points must be picked out first.
    if (floatEqual(t, 0.0)) {
      r = peak;
    } else if (floatEqual(t, u) || floatEqual(t, v)) {
      // The limit where the denominator's 1 - (4 beta t)^2 vanishes.
      r = (std::sin(e) * kOnePlusTwoOverPi + std::cos(e) * kOneMinusTwoOverPi) * g;
    } else {
      const double x = t * kPi;
      const double s1 = std::sin(p1 * x);
      const double m = t * t4;
      r = (std::cos(p2 * x) * m + s1) / ((1.0 - m * m) * x);
    }
    return r * a;
  });
}

Signal WaveformGenerator::interpolateLinear(int steps, const std::vector<double>& startValues,
                                            const std::vector<double>& endValues,
                                            const std::vector<unsigned char>& startMarkers,
                                            const std::vector<unsigned char>& endMarkers) {
  // A negative step count gives no frames.
  const int n = steps > 0 ? steps : 0;
  Signal s(static_cast<std::size_t>(n), MarkerBitsPerChannel(startMarkers.size(), 0));
  // The start point belongs to the waveform before; the last step reaches the end values.
  for (int k = 1; k <= n; ++k) {
    for (std::size_t j = 0; j < startValues.size(); ++j) {
      // From 0 to 1 in 4 steps this gives 0.25, 0.5, 0.75 and 1. The other three vectors are
      // indexed by startValues' size, so they must be at least as long.
      const double value =
          ((endValues[j] - startValues[j]) * static_cast<double>(k)) / static_cast<double>(n) + startValues[j];
      // Each step carries the markers of both neighbouring frames, without a switch-over midway.
      s.append(value, static_cast<std::uint8_t>(endMarkers[j] | startMarkers[j]));
    }
  }
  return s;
}

}  // namespace kavr
