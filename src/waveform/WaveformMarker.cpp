// Marker-only, random, literal and placeholder waveforms: one channel each. The random draws are
// made here rather than through the standard distributions, whose sample order is not ours.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/CancelCallback.hpp"
#include "common/ErrorMessages.hpp"
#include "support/FloatCompare.hpp"
#include "values/Resources.hpp"
#include "waveform/WaveformFunctionSupport.hpp"
#include "waveform/WaveformGenerator.hpp"

namespace kavr {

using namespace waveform_support;

namespace {

// Beyond this many literal samples a CSV file is the better tool.
constexpr std::size_t vectWarnCount = 100;
// Random waveforms ask the cancel callback once per this many samples.
constexpr std::size_t cancelInterval = 65536;

// Uniform value in [0, 1) from two draws of the "rand" engine, the first the low part.
double uniformOf(std::minstd_rand& engine) {
  constexpr double range = 2147483646.0;  // engine outputs 1 .. 2147483646
  constexpr double rangeSquared = 4.6116860098374533e18;
  const double low = static_cast<double>(engine() - 1);
  const double high = static_cast<double>(engine() - 1);
  return (low + high * range) / rangeSquared;
}

// Uniform value from one draw of the per-thread 64-bit engine.
double uniformOf(Random& engine) { return static_cast<double>(engine()) * 0x1p-64; }

// Polar method; each accepted pair gives two values, the u-based one first. Lives for one call.
template <typename Engine>
class Normal {
public:
  explicit Normal(Engine& engine) : engine_(engine) {}

  double operator()() {
    if (cached_) {
      cached_ = false;
      return saved_;
    }
    double u = 0.0;
    double v = 0.0;
    double s = 0.0;
    do {
      const double c1 = uniformOf(engine_);
      const double c2 = uniformOf(engine_);
      u = (c1 + c1) + (-1.0);
      v = (c2 + c2) + (-1.0);
      s = u * u + v * v;
    } while (s > 1.0 || floatEqual(s, 0.0));
    const double f = std::sqrt((-2.0 * std::log(s)) / s);
    saved_ = v * f;
    cached_ = true;
    return u * f;
  }

private:
  Engine& engine_;
  double saved_ = 0.0;
  bool cached_ = false;
};

// Room for `room` samples; a cancelled draw may keep fewer, even none.
std::vector<double> withRoom(std::size_t room) {
  std::vector<double> data;
  data.reserve(room);
  return data;
}

bool cancelled(const std::shared_ptr<CancelCallback>& cancel, std::size_t sample) {
  return sample % cancelInterval == 0 && cancel && cancel->isCancelled();
}

// `count` uniform samples in [low, low + span), drawn a block at a time between the cancel checks.
// The draws go through a buffer of one engine state on the stack: making the room in the vector
// first would zero it only to write it again.
std::vector<double> uniformSamples(Random& engine, std::size_t count, double span, double low,
                                   const std::shared_ptr<CancelCallback>& cancel) {
  std::vector<double> data = withRoom(count);
  double block[Random::stateSize];
  for (std::size_t i = 0; i < count; i += cancelInterval) {
    if (cancelled(cancel, i)) break;
    const std::size_t end = std::min(count, i + cancelInterval);
    for (std::size_t k = i; k < end; k += Random::stateSize) {
      const std::size_t drawn = std::min(end - k, Random::stateSize);
      engine.uniform(block, drawn, span, low);
      data.insert(data.end(), block, block + drawn);
    }
  }
  return data;
}

// (length, [amplitude,] mean, standard deviation) of rand and randomGauss.
struct NormalArgs {
  int length;
  double amplitude;
  double mean;
  double deviation;
};

NormalArgs readNormal(WaveformGenerator& g, const std::vector<Value>& args, const char* function) {
  checkCount(args, {3, 4}, function);
  const bool withAmplitude = args.size() == 4;
  const std::size_t meanAt = withAmplitude ? 3 : 2;
  NormalArgs r{};
  r.length = g.readLength(args[0], "1 (length)", 1, function);
  r.amplitude = withAmplitude ? g.readDoubleAmplitude(args[1], "2 (amplitude)", function) : 1.0;
  r.mean = g.readDouble(args[meanAt - 1], describe(meanAt, "mean"), function);
  r.deviation = g.readDouble(args[meanAt], describe(meanAt + 1, "standard deviation"), function);
  return r;
}

// Normal samples scaled as (z * sigma + mu) * amplitude; `cancel` ends the waveform early.
template <typename Engine>
Signal normalSamples(Engine& engine, const NormalArgs& p, const std::shared_ptr<CancelCallback>& cancel) {
  std::vector<double> data = withRoom(static_cast<std::size_t>(p.length));
  Normal<Engine> normal(engine);
  for (std::size_t i = 0; i < static_cast<std::size_t>(p.length); ++i) {
    if (cancelled(cancel, i)) break;
    data.push_back((normal() * p.deviation + p.mean) * p.amplitude);
  }
  return unmarked(std::move(data));
}

}  // namespace

void WaveformGenerator::registerMarker(BuiltinTable& into) {
  static constexpr Registration table[] = {
      {"mask", bound<&WaveformGenerator::mask>},
      {"marker", bound<&WaveformGenerator::marker>},
      {"rand", bound<&WaveformGenerator::rand>},
      {"randomGauss", bound<&WaveformGenerator::randomGauss>},
      {"randomUniform", bound<&WaveformGenerator::randomUniform>},
      {"lfsrGaloisMarker", bound<&WaveformGenerator::lfsrGaloisMarker>},
      {"vect", bound<&WaveformGenerator::vect>},
      {"placeholder", bound<&WaveformGenerator::placeholder>},
  };
  enter(into, table);
}

Signal WaveformGenerator::mask(const std::vector<Value>& args) { return markerImpl(args, true); }

Signal WaveformGenerator::marker(const std::vector<Value>& args) { return markerImpl(args, false); }

Signal WaveformGenerator::markerImpl(const std::vector<Value>& args, bool maskForm) {
  const char* const function = maskForm ? "mask" : "marker";
  checkCount(args, {2}, function);
  const int length = readLength(args[0], maskForm ? "1 (length)" : "1 (samples)", 1, function);
  int value = readPositiveInt(args[1], maskForm ? "2 (mask)" : "2 (markerValue)", 2, function);
  if (value > 3) {
    // Only the two low bits are marker outputs.
    warningCallback(ErrorMessages::format(ErrorMessageT::valueCapped, value, value & 3, function));
    value &= 3;
  }
  return Signal(static_cast<std::size_t>(length), 0.0, static_cast<std::uint8_t>(value), 1);
}

Signal WaveformGenerator::rand(const std::vector<Value>& args) {
  const NormalArgs p = readNormal(*this, args, "rand");
  // A fresh engine per call: equal calls give equal samples.
  std::minstd_rand engine(1);
  return normalSamples(engine, p, nullptr);
}

Signal WaveformGenerator::randomGauss(const std::vector<Value>& args) {
  const NormalArgs p = readNormal(*this, args, "randomGauss");
  return normalSamples(GlobalResources::random, p, cancelCallback.lock());
}

Signal WaveformGenerator::randomUniform(const std::vector<Value>& args) {
  checkCount(args, {1, 2}, "randomUniform");
  const int length = readLength(args[0], "1 (length)", 1, "randomUniform");
  const double amplitude = args.size() == 2 ? readDoubleAmplitude(args[1], "2 (amplitude)", "randomUniform") : 1.0;
  const double low = -amplitude;
  const double span = amplitude + amplitude;
  return unmarked(uniformSamples(GlobalResources::random, static_cast<std::size_t>(length), span, low,
                                 cancelCallback.lock()));
}

Signal WaveformGenerator::lfsrGaloisMarker(const std::vector<Value>& args) {
  const char* const function = "lfsrGaloisMarker";
  checkCount(args, {4}, function);
  const int length = readLength(args[0], "1 (samples)", 1, function);
  const int bit = readPositiveInt(args[1], "2 (markerBit)", 2, function);
  if (bit != 1 && bit != 2)
    throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::valueNotOneOrTwo, bit, "2 (markerBit)"));
  const auto polynomial = static_cast<std::uint32_t>(readPositiveInt(args[2], "3 (polynomial)", 3, function));
  const int initial = readPositiveInt(args[3], "4 (initial)", 4, function);
  if (initial == 0) throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::lfsrZero, "4 (initial)"));

  // Galois form: the bit shifted out is the sample's marker and feeds the taps back.
  auto reg = static_cast<std::uint32_t>(initial);
  Signal result(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) {
    const bool out = (reg & 1u) != 0;
    reg >>= 1;
    if (out) reg ^= polynomial;
    result.append(0.0, out ? static_cast<std::uint8_t>(bit) : 0);
  }
  return result;
}

Signal WaveformGenerator::vect(const std::vector<Value>& args) {
  if (args.size() > vectWarnCount) warningCallback(ErrorMessages::format(ErrorMessageT::longVect, vectWarnCount));
  Signal result(args.size());
  for (std::size_t i = 0; i < args.size(); ++i)
    result.append(readDouble(args[i], describe(i + 1, "amplitude"), "vect"), 0);
  return result;
}

Signal WaveformGenerator::placeholder(const std::vector<Value>& args) {
  // The message names the range, where the others name the first count they accept.
  if (args.empty() || args.size() > 3)
    throw WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::waveformArgCount, "placeholder", "1 to 3", args.size()));
  const int length = readLength(args[0], "1 (samples)", 1, "placeholder");
  const int marker0 = args.size() > 1 ? readInt(args[1], "2 (marker0)", 2, "placeholder") : 0;
  const int marker1 = args.size() > 2 ? readInt(args[2], "3 (marker1)", 3, "placeholder") : 0;
  const auto bits = static_cast<std::uint8_t>((marker0 != 0 ? 1 : 0) | (marker1 != 0 ? 2 : 0));
  return Signal(Signal::ReserveOnly{}, static_cast<std::size_t>(length), MarkerBitsPerChannel(1, bits));
}

}  // namespace kavr
