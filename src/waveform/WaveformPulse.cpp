// Pulse and window waveforms, one channel, computed in closed form from the arguments.
// Samples follow the formulas' order of operations exactly, so that the packed device words
// stay the same bit for bit.
#include <cmath>
#include <cstddef>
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

// 4π as a double, the angle blackman's second cosine covers across the whole window.
constexpr double kFourPi = 12.566370614359172;

// (length, [amplitude,] position, sigma) of gauss and drag, with the position warned about and
// a zero sigma refused.
struct PulseArgs {
  int length;
  double amplitude;
  double position;
  double sigma;
};

// Amplitude is optional and sits in the middle, so position and sigma are addressed from the end.
// With (100, 0.5, 50, 10) positionAt is 3, so args[2] is the position and messages call it
// argument 3; without the amplitude it is args[1], argument 2.
PulseArgs readPulse(WaveformGenerator& g, const std::vector<Value>& args, const char* function) {
  checkCount(args, {3, 4}, function);
  const std::size_t positionAt = args.size() - 1;
  PulseArgs r{};
  r.length = g.readLength(args[0], "1 (length)", 1, function);
  r.amplitude = args.size() == 4 ? g.readDoubleAmplitude(args[1], "2 (amplitude)", function) : 1.0;
  const ArgumentName position = describe(positionAt, "position");
  r.position = g.readDouble(args[positionAt - 1], position, function);
  const ArgumentName sigma = describe(args.size(), "sigma");
  r.sigma = g.readDouble(args[args.size() - 1], sigma, function);
  // A position past the end only warns: the samples are still computed and show the rising flank.
  // A position equal to the length passes silently.
  if (r.position > static_cast<double>(r.length))
    g.warningCallback(ErrorMessages::format(ErrorMessageT::argLargerThanLength, position.str(), function));
  // Both callers divide by sigma squared. A negative sigma passes: gauss squares the sign away,
  // while drag turns upside down through its single division by sigma.
  if (floatEqual(r.sigma, 0.0))
    throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::argZero, sigma.str(), function));
  return r;
}

// (length, [amplitude]) of hamming and hann.
std::pair<int, double> readWindow(WaveformGenerator& g, const std::vector<Value>& args, const char* function) {
  checkCount(args, {1, 2}, function);
  const int n = g.readLength(args[0], "1 (length)", 1, function);
  const double a = args.size() == 2 ? g.readDoubleAmplitude(args[1], "2 (amplitude)", function) : 1.0;
  return {n, a};
}

// The window formulas divide by length - 1, so one sample would be 0/0. A window of one sample
// holds its middle, the peak.
Signal singleSample(double peak) { return unmarked({peak}); }

}  // namespace

void WaveformGenerator::registerPulse(BuiltinTable& into) {
  static constexpr Registration table[] = {
      {"gauss", bound<&WaveformGenerator::gauss>},       {"drag", bound<&WaveformGenerator::drag>},
      {"blackman", bound<&WaveformGenerator::blackman>}, {"hamming", bound<&WaveformGenerator::hamming>},
      {"hann", bound<&WaveformGenerator::hann>},         {"rect", bound<&WaveformGenerator::rect>},
  };
  enter(into, table);
}

// With sigma 10, q is 200, so ten samples off the position the exponent is -100 / 200 and the
// value is 0.6065 times the amplitude. Only d * d enters, so the mirror image of a sample is the
// sample itself.
Signal WaveformGenerator::gauss(const std::vector<Value>& args) {
  const PulseArgs p = readPulse(*this, args, "gauss");
  double q = p.sigma * p.sigma;
  q = q + q;
  const auto sampleAt = [&](int i) {
    const double d = static_cast<double>(i) - p.position;
    return std::exp(((-d) * d) / q) * p.amplitude;
  };
  return symmetricChannel(p.length, p.position, sampleAt, [](double image) { return image; });
}

// d is positive before the position and negative after it, so mirrored samples differ in sign and
// the image function negates.
Signal WaveformGenerator::drag(const std::vector<Value>& args) {
  const PulseArgs p = readPulse(*this, args, "drag");
  // Scaled so that the extremes one sigma either side of the centre are +-amplitude.
  const double k = 0.6065306597126334 / p.sigma;  // e^(-1/2)
  // Cancels the height of the raw curve at its extremes. With sigma 10 and amplitude 1, k is
  // 0.06065 and b is 16.487; at d = 10 the sample is 0.6065 * (10 / 100) * 16.487 = 1.
  const double b = p.amplitude / k;
  const double sq = p.sigma * p.sigma;
  const double q = sq + sq;
  const auto sampleAt = [&](int i) {
    const double d = p.position - static_cast<double>(i);
    return std::exp(((-d) * d) / q) * ((d / sq) * b);
  };
  return symmetricChannel(p.length, p.position, sampleAt, [](double image) { return -image; });
}

Signal WaveformGenerator::blackman(const std::vector<Value>& args) {
  checkCount(args, {2, 3}, "blackman");
  const int n = readLength(args[0], "1 (length)", 1, "blackman");
  const double a = args.size() == 3 ? readDoubleAmplitude(args[1], "2 (amplitude)", "blackman") : 1.0;
  const double alpha = readDouble(args[args.size() - 1], describe(args.size(), "alpha"), "blackman");
  // Returns after every argument has been read, so a bad alpha is reported for one sample too. The
  // peak is the amplitude whatever alpha is, because a0 + 0.5 + a2 is 1.
  if (n == 1) return singleSample(a);
  // With alpha 0.16 these are 0.42 and 0.08: the ends give 0.42 - 0.5 + 0.08 = 0 and the middle 1.
  const double a0 = (1 - alpha) * 0.5;
  const double a2 = alpha * 0.5;
  const double last = static_cast<double>(n - 1);
  return oneChannel(n, [&](int i) {
    const double x = static_cast<double>(i);
    return (std::cos((x * kFourPi) / last) * a2 + (std::cos((x * kTwoPi) / last) * (-0.5) + a0)) * a;
  });
}

Signal WaveformGenerator::hamming(const std::vector<Value>& args) {
  const auto [n, a] = readWindow(*this, args, "hamming");
  if (n == 1) return singleSample(a);
  const double h = 0.54 - 1.0;  // -0.45999999999999996, not the double nearest -0.46
  const double last = static_cast<double>(n - 1);
  // The init capture gives the lambda its own copy, as C++17 does not let a structured binding be
  // captured directly. The ends come to 0.08 and the middle to 1, times the amplitude.
  return oneChannel(n, [&, a = a](int i) {
    return (std::cos((static_cast<double>(i) * kTwoPi) / last) * h + 0.54) * a;
  });
}

Signal WaveformGenerator::hann(const std::vector<Value>& args) {
  const auto [n, a] = readWindow(*this, args, "hann");
  // Half the amplitude, because 1 - cos runs from 0 to 2. The single sample below doubles it back
  // to the peak.
  const double f = args.size() == 2 ? a * 0.5 : 0.5;
  if (n == 1) return singleSample(f + f);
  const double last = static_cast<double>(n - 1);
  return oneChannel(n, [&](int i) { return (1 - std::cos((static_cast<double>(i) * kTwoPi) / last)) * f; });
}

Signal WaveformGenerator::rect(const std::vector<Value>& args) {
  checkCount(args, {2}, "rect");
  const int n = readCount(*this, args[0], "rect");
  const double value = readDoubleAmplitude(args[1], "2 (value)", "rect");
  return unmarked(vectorisedSamplesOf(static_cast<std::size_t>(n), [value](std::size_t) { return value; }));
}

}  // namespace kavr
