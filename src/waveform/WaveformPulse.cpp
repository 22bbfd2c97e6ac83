// Pulse and window waveforms, one channel, computed in closed form from the arguments.
// Samples follow the formulas' order of operations exactly, so that the packed device words
// stay the same bit for bit.
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "common/ErrorMessages.hpp"
#include "support/FloatCompare.hpp"
#include "waveform/WaveformGenerator.hpp"

namespace kavr {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kFourPi = 12.566370614359172;

using Member = Signal (WaveformGenerator::*)(const std::vector<Value>&);

// One channel of samples without markers: what appending each sample with marker 0 gives,
// without append's two divisions per sample, which cost about as much as a sine.
Signal unmarked(std::vector<double> data) {
  const std::size_t n = data.size();
  return Signal(std::move(data), std::vector<std::uint8_t>(n, 0), std::vector<std::uint8_t>{0}, 1, false, n);
}

template <typename SampleAt>
Signal oneChannel(int n, SampleAt sampleAt) {
  std::vector<double> data;
  data.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) data.push_back(sampleAt(i));
  return unmarked(std::move(data));
}

// The message names the first accepted count, also where a second one is accepted.
void checkCount(const std::vector<Value>& args, std::initializer_list<std::size_t> accepted, const char* function) {
  for (const std::size_t count : accepted) {
    if (args.size() == count) return;
  }
  throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::waveformArgCount, function, *accepted.begin(), args.size()));
}

std::string describe(std::size_t position, const char* role) { return std::to_string(position) + " (" + role + ")"; }

// (length, [amplitude,] position, sigma) of gauss and drag, with the position warned about and
// a zero sigma refused.
struct PulseArgs {
  int length;
  double amplitude;
  double position;
  double sigma;
};

PulseArgs readPulse(WaveformGenerator& g, const std::vector<Value>& args, const char* function) {
  checkCount(args, {3, 4}, function);
  const std::size_t positionAt = args.size() - 1;
  PulseArgs r{};
  r.length = g.readPositiveInt(args[0], "1 (length)", 1, function);
  r.amplitude = args.size() == 4 ? g.readDoubleAmplitude(args[1], "2 (amplitude)", function) : 1.0;
  const std::string position = describe(positionAt, "position");
  r.position = g.readDouble(args[positionAt - 1], position, function);
  const std::string sigma = describe(args.size(), "sigma");
  r.sigma = g.readDouble(args[args.size() - 1], sigma, function);
  if (r.position > static_cast<double>(r.length))
    g.warningCallback(ErrorMessages::format(ErrorMessageT::argLargerThanLength, position, function));
  if (floatEqual(r.sigma, 0.0))
    throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::argZero, sigma, function));
  return r;
}

// (length, [amplitude]) of hamming and hann.
std::pair<int, double> readWindow(WaveformGenerator& g, const std::vector<Value>& args, const char* function) {
  checkCount(args, {1, 2}, function);
  const int n = g.readPositiveInt(args[0], "1 (length)", 1, function);
  const double a = args.size() == 2 ? g.readDoubleAmplitude(args[1], "2 (amplitude)", function) : 1.0;
  return {n, a};
}

// The window formulas divide by length - 1, so one sample would be 0/0. A window of one sample
// holds its middle, the peak.
Signal singleSample(double peak) { return unmarked({peak}); }

}  // namespace

void WaveformGenerator::registerPulse() {
  static constexpr std::pair<const char*, Member> table[] = {
      {"gauss", &WaveformGenerator::gauss},       {"drag", &WaveformGenerator::drag},
      {"blackman", &WaveformGenerator::blackman}, {"hamming", &WaveformGenerator::hamming},
      {"hann", &WaveformGenerator::hann},         {"rect", &WaveformGenerator::rect},
  };
  for (const auto& [name, member] : table) functions.emplace(name, std::bind_front(member, this));
}

Signal WaveformGenerator::gauss(const std::vector<Value>& args) {
  const PulseArgs p = readPulse(*this, args, "gauss");
  double q = p.sigma * p.sigma;
  q = q + q;
  return oneChannel(p.length, [&](int i) {
    const double d = static_cast<double>(i) - p.position;
    return std::exp(((-d) * d) / q) * p.amplitude;
  });
}

Signal WaveformGenerator::drag(const std::vector<Value>& args) {
  const PulseArgs p = readPulse(*this, args, "drag");
  // Scaled so that the extremes one sigma either side of the centre are +-amplitude.
  const double k = 0.6065306597126334 / p.sigma;  // e^(-1/2)
  const double b = p.amplitude / k;
  const double sq = p.sigma * p.sigma;
  const double q = sq + sq;
  return oneChannel(p.length, [&](int i) {
    const double d = p.position - static_cast<double>(i);
    return std::exp(((-d) * d) / q) * ((d / sq) * b);
  });
}

Signal WaveformGenerator::blackman(const std::vector<Value>& args) {
  checkCount(args, {2, 3}, "blackman");
  const int n = readPositiveInt(args[0], "1 (length)", 1, "blackman");
  const double a = args.size() == 3 ? readDoubleAmplitude(args[1], "2 (amplitude)", "blackman") : 1.0;
  const double alpha = readDouble(args[args.size() - 1], describe(args.size(), "alpha"), "blackman");
  if (n == 1) return singleSample(a);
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
  return oneChannel(n, [&](int i) { return (std::cos((static_cast<double>(i) * kTwoPi) / last) * h + 0.54) * a; });
}

Signal WaveformGenerator::hann(const std::vector<Value>& args) {
  const auto [n, a] = readWindow(*this, args, "hann");
  const double f = args.size() == 2 ? a * 0.5 : 0.5;
  if (n == 1) return singleSample(f + f);
  const double last = static_cast<double>(n - 1);
  return oneChannel(n, [&](int i) { return (1 - std::cos((static_cast<double>(i) * kTwoPi) / last)) * f; });
}

Signal WaveformGenerator::rect(const std::vector<Value>& args) {
  checkCount(args, {2}, "rect");
  // The length reader lets a negative count through; as an unsigned count it would ask for
  // about 4e9 samples, so it is refused as a count.
  const int n = readPositiveInt(args[0], "1 (length)", 1, "rect");
  const double value = readDoubleAmplitude(args[1], "2 (value)", "rect");
  return unmarked(std::vector<double>(static_cast<std::size_t>(n), value));
}

}  // namespace kavr
