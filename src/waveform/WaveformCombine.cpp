// Waveforms combined from several named waveforms: concatenated, summed, multiplied, or their
// channels set side by side. A result made only of reserve-only inputs stays reserve-only;
// otherwise reserve-only inputs are materialised in place as zeros.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/ErrorMessages.hpp"
#include "ir/Waveform.hpp"
#include "waveform/WaveformFunctionSupport.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

using namespace waveform_support;

namespace {

// sum[k] = sum[k] + x[k] for every k; true when some new sum lies outside [-1, 1]. Four samples a
// step, each the same addition as one at a time: the compiler leaves the plain loop unvectorised.
bool addInto(double* sum, const double* x, std::size_t n) {
#if defined(KAVR_WAVE_AVX)
  if (wideRegisters()) return sumsWide(sum, x, n);
#endif
  std::size_t k = 0;
  bool overflow = false;
#if defined(__SSE2__)
  OutsideUnit check;
  for (; k + 4 <= n; k += 4) {
    const __m128d v = _mm_add_pd(_mm_loadu_pd(sum + k), _mm_loadu_pd(x + k));
    const __m128d w = _mm_add_pd(_mm_loadu_pd(sum + k + 2), _mm_loadu_pd(x + k + 2));
    _mm_storeu_pd(sum + k, v);
    _mm_storeu_pd(sum + k + 2, w);
    check.take(v, w);
  }
  overflow = check.any();
#endif
  for (; k < n; ++k) {
    sum[k] = sum[k] + x[k];
    overflow |= std::fabs(sum[k]) > 1.0;
  }
  return overflow;
}

// to[k] |= from[k] for every k, sixteen or eight bytes at a time.
void orBytesInto(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  std::size_t k = 0;
#if defined(__SSE2__)
  for (; k + 16 <= n; k += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_or_si128(a, b));
  }
#endif
  for (; k + 8 <= n; k += 8) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, to + k, 8);
    std::memcpy(&b, from + k, 8);
    a |= b;
    std::memcpy(to + k, &a, 8);
  }
  for (; k < n; ++k) to[k] = static_cast<std::uint8_t>(to[k] | from[k]);
}

void expectAtLeast(const std::vector<Value>& args, std::size_t count, const std::string& function) {
  if (args.size() < count)
    throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::tooFewArgs, function, count, args.size()));
}

void checkChannels(const WaveformFront& wave, std::uint16_t expected, std::size_t position,
                   const std::string& function) {
  if (wave.signal.channels != expected)
    throw WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::channelCountMismatch, function, wave.name, wave.signal.channels, expected), position);
}

void orInto(MarkerBitsPerChannel& bits, const Signal& signal) {
  for (std::size_t j = 0; j < bits.size() && j < signal.markerBits.size(); ++j) bits[j] |= signal.markerBits[j];
}

// The named waveform for add, multiply and merge: a text naming a waveform of the table, loaded.
std::shared_ptr<WaveformFront> waveArgument(WavetableFront& table, const Value& arg, std::size_t position,
                                            const std::string& function) {
  if (arg.kind != Value::eSTRING)
    throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::expectsWaveforms, function));
  const std::string name = arg.toString();
  if (!table.waveformExists(name))
    throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT::unknownWaveformOperand, function, name), position);
  std::shared_ptr<WaveformFront> wave = table.getWaveformByName(name);
  table.loadWaveform(wave);
  return wave;
}

// Frame t of `input`, or a frame of zeros past its end.
void appendFrame(Signal& result, const Signal& input, std::size_t t) {
  const std::size_t width = input.channels;
  for (std::size_t c = 0; c < width; ++c) {
    if (t < input.length)
      result.append(input.data[width * t + c], input.marker[width * t + c]);
    else
      result.append(0.0, 0);
  }
}

// Only an empty waveform (so far nothing before the gap, or nothing after it) lacks the frame.
WaveformGeneratorValueException noFrameToInterpolate(const WaveformFront& wave, std::size_t position) {
  return WaveformGeneratorValueException(
      "join can't interpolate to or from the empty waveform '" + wave.name + "'", position);
}

enum class Combination { Add, Multiply };

// Sample by sample over the longest input: a sum, or a product that a shorter input zeroes.
Signal combine(WavetableFront& table, const WaveformGenerator::WarningCallback& warn, const std::vector<Value>& args,
               Combination how) {
  const bool adding = how == Combination::Add;
  const std::string function = adding ? "add" : "multiply";
  expectAtLeast(args, 2, function);

  std::vector<std::shared_ptr<WaveformFront>> waves;
  waves.reserve(args.size());
  std::size_t frames = 0;
  std::uint16_t channels = 0;
  MarkerBitsPerChannel bits;
  bool allReserveOnly = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::shared_ptr<WaveformFront> wave = waveArgument(table, args[i], i + 1, function);
    const Signal& signal = wave->signal;
    frames = std::max(frames, signal.length);
    if (i == 0) {
      channels = signal.channels;
      bits.assign(channels, 0);
    } else {
      checkChannels(*wave, channels, i + 1, function);
    }
    orInto(bits, signal);
    allReserveOnly = allReserveOnly && signal.reserveOnly;
    waves.push_back(std::move(wave));
  }
  if (allReserveOnly) return Signal(Signal::ReserveOnly{}, frames, bits);

  std::vector<const Signal*> inputs;
  inputs.reserve(waves.size());
  for (const auto& wave : waves) {
    wave->signal.checkAllocation();
    inputs.push_back(&wave->signal);
  }
  // Input by input over the whole result, each sample taking the same steps in the same order
  // as summing it across the inputs would.
  const std::size_t total = frames * channels;
  std::vector<double> data;
  std::vector<std::uint8_t> markers;
  bool overflow = false;
  std::size_t first = 0;
  const auto covers = [total](const Signal* input) {
    return input->data.size() >= total && input->marker.size() >= total;
  };
  if (adding && inputs.size() >= 2 && covers(inputs[0]) && covers(inputs[1])) {
    // The first two inputs in one pass, each sum still (0 + a) + b; |0 + a| is |a|.
    const double* a = inputs[0]->data.data();
    const double* b = inputs[1]->data.data();
    data = vectorisedSamplesOf(total, [a, b](std::size_t k) { return (0.0 + a[k]) + b[k]; });
    overflow = anyOutsideUnit(a, total) || anyOutsideUnit(data.data(), total);
    markers.assign(inputs[0]->marker.begin(), inputs[0]->marker.begin() + static_cast<std::ptrdiff_t>(total));
    orBytesInto(markers.data(), inputs[1]->marker.data(), total);
    first = 2;
  } else if (adding && covers(inputs.front())) {
    // A first input as long as the result gives the first sums directly, each still 0 + x (which
    // turns -0 into +0), instead of a buffer of zeros that it is added into.
    const double* x = inputs.front()->data.data();
    data = vectorisedSamplesOf(total, [x](std::size_t k) { return 0.0 + x[k]; });
    markers.assign(inputs.front()->marker.begin(), inputs.front()->marker.begin() + static_cast<std::ptrdiff_t>(total));
    overflow = anyOutsideUnit(data.data(), total);
    first = 1;
  } else {
    data.assign(total, adding ? 0.0 : 1.0);
    markers.assign(total, adding ? 0 : 1);
  }
  for (std::size_t i = first; i < inputs.size(); ++i) {
    const Signal* input = inputs[i];
    const std::size_t covered = std::min(total, input->data.size());
    const double* x = input->data.data();
    const std::uint8_t* m = input->marker.data();
    if (adding) {
      // Checked after every step: an intermediate sum beyond full scale warns as well.
      overflow |= addInto(data.data(), x, covered);
      orBytesInto(markers.data(), m, covered);
    } else {
      for (std::size_t k = 0; k < covered; ++k) {
        data[k] = data[k] * x[k];
        markers[k] = static_cast<std::uint8_t>(markers[k] * m[k]);
        overflow |= std::fabs(data[k]) > 1.0;
      }
      std::fill(data.begin() + static_cast<std::ptrdiff_t>(covered), data.end(), 0.0);
      std::fill(markers.begin() + static_cast<std::ptrdiff_t>(covered), markers.end(), std::uint8_t{0});
    }
  }
  orMarkersInto(bits, markers.data(), total);
  if (overflow) warn(ErrorMessages::format(ErrorMessageT::amplitudeLimited, function));
  return Signal(std::move(data), std::move(markers), std::move(bits), channels, false, frames);
}

}  // namespace

void WaveformGenerator::registerCombine(BuiltinTable& into) {
  static constexpr Registration table[] = {
      {"join", bound<&WaveformGenerator::join>},
      {"add", bound<&WaveformGenerator::add>},
      {"interleave", bound<&WaveformGenerator::interleave>},
      {"multiply", bound<&WaveformGenerator::multiply>},
  };
  enter(into, table);
}

Signal WaveformGenerator::join(const std::vector<Value>& args) {
  expectAtLeast(args, 2, "join");

  std::vector<std::shared_ptr<WaveformFront>> waves;
  std::vector<std::size_t> positions;
  waves.reserve(args.size());
  positions.reserve(args.size());
  std::size_t total = 0;
  int steps = 0;
  std::uint16_t channels = 0;
  MarkerBitsPerChannel bits;
  bool allReserveOnly = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::size_t position = i + 1;
    // The first number after the two leading waveforms is the interpolation length; it ends the list.
    if (args[i].kind != Value::eSTRING) {
      if (position <= 2) throw WaveformGeneratorException(errMsg[ErrorMessageT::joinNeedsTwo]);
      steps = readLength(args[i], describe(position, "interpolation length"), static_cast<int>(position), "join");
      total += static_cast<std::size_t>(steps);
      break;
    }
    const std::string name = args[i].toString();
    std::shared_ptr<WaveformFront> wave = wavetable->getWaveformByName(name);
    if (!wave)
      throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT::unknownWaveformOperand, "join", name), position);
    wavetable->loadWaveform(wave);
    const Signal& signal = wave->signal;
    total += signal.length;
    // An empty first waveform (no channels) leaves the channel count to the second. After that
    // every count must match, a count of 0 included: samples can't go into a result without channels.
    if (position == 1 || (position == 2 && channels == 0)) {
      channels = signal.channels;
      bits.assign(channels, 0);
    } else {
      checkChannels(*wave, channels, position, "join");
    }
    orInto(bits, signal);
    allReserveOnly = allReserveOnly && signal.reserveOnly;
    waves.push_back(std::move(wave));
    positions.push_back(position);
  }
  // The reserve-only length counts the interpolation once, whatever the number of gaps.
  if (allReserveOnly) return Signal(Signal::ReserveOnly{}, total, bits);

  // Room for every gap's interpolation; the length follows the appended samples, so a result
  // without channels stays of length 0.
  const std::size_t gaps = waves.size() - 1;
  const std::size_t frames = total - static_cast<std::size_t>(steps) + gaps * static_cast<std::size_t>(steps);
  Signal result(std::size_t{0}, bits);
  result.data.reserve(frames * channels);
  result.marker.reserve(frames * channels);
  // The frames either side of a gap; the buffers serve every gap.
  std::vector<double> before;
  std::vector<double> after;
  std::vector<std::uint8_t> beforeMarkers;
  std::vector<std::uint8_t> afterMarkers;
  for (std::size_t w = 0; w < waves.size(); ++w) {
    result.append(waves[w]->signal);
    if (steps == 0 || w == gaps) continue;

    // Linear steps from the last frame so far to the first frame of the next waveform, which
    // follows and so repeats the last step's value.
    Signal& next = waves[w + 1]->signal;
    next.checkAllocation();
    const std::size_t width = channels;
    if (result.data.size() < width) throw noFrameToInterpolate(*waves[w], positions[w]);
    if (next.data.size() < width) throw noFrameToInterpolate(*waves[w + 1], positions[w + 1]);
    const std::size_t last = result.data.size() - width;
    before.assign(result.data.begin() + last, result.data.end());
    beforeMarkers.assign(result.marker.begin() + last, result.marker.end());
    after.assign(next.data.begin(), next.data.begin() + width);
    afterMarkers.assign(next.marker.begin(), next.marker.begin() + width);
    Signal transition = interpolateLinear(steps, before, after, beforeMarkers, afterMarkers);
    result.append(transition);
  }
  return result;
}

Signal WaveformGenerator::add(const std::vector<Value>& args) {
  return combine(*wavetable, warningCallback, args, Combination::Add);
}

Signal WaveformGenerator::multiply(const std::vector<Value>& args) {
  return combine(*wavetable, warningCallback, args, Combination::Multiply);
}

// Frame t of the result holds frame t of every input, channels in argument order; a trailing
// integer is the least length (the play built-ins pass the play length so).
Signal WaveformGenerator::merge(const std::vector<Value>& args) {
  const std::string function = "interleave";
  expectAtLeast(args, 2, function);
  std::size_t count = args.size();
  int minimum = 0;
  if (args.back().kind == Value::eINT) {
    if (args.size() == 2)
      throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::tooFewArgs, function, 3, 2));
    minimum = args.back().toInt();
    --count;
  }

  std::vector<std::shared_ptr<WaveformFront>> waves;
  waves.reserve(count);
  std::size_t frames = 0;
  MarkerBitsPerChannel bits;
  bool allReserveOnly = true;
  for (std::size_t i = 0; i < count; ++i) {
    std::shared_ptr<WaveformFront> wave = waveArgument(*wavetable, args[i], i + 1, function);
    const Signal& signal = wave->signal;
    allReserveOnly = allReserveOnly && signal.reserveOnly;
    if (signal.channels != 0) frames = std::max(frames, signal.length);
    bits.insert(bits.end(), signal.markerBits.begin(), signal.markerBits.end());
    waves.push_back(std::move(wave));
  }
  // A signal counts its channels in 16 bits; a larger sum would wrap and mislabel every frame.
  constexpr std::size_t maxChannels = std::numeric_limits<std::uint16_t>::max();
  if (bits.size() > maxChannels)
    throw WaveformGeneratorException(function + ": too many channels (" + std::to_string(bits.size()) + "), at most " +
                                     std::to_string(maxChannels));
  if (minimum > 0) frames = std::max(frames, static_cast<std::size_t>(minimum));
  if (std::any_of(waves.begin(), waves.end(), [frames](const auto& w) { return w->signal.length < frames; }))
    warningCallback(errMsg[ErrorMessageT::unequalLengths]);
  if (allReserveOnly) return Signal(Signal::ReserveOnly{}, frames, bits);

  for (const auto& wave : waves) wave->signal.checkAllocation();
  Signal result(frames, bits);
  for (std::size_t t = 0; t < frames; ++t) {
    for (const auto& wave : waves) appendFrame(result, wave->signal, t);
  }
  return result;
}

// The merged frames read as consecutive samples of one channel.
Signal WaveformGenerator::interleave(const std::vector<Value>& args) {
  Signal merged = merge(args);
  const std::uint8_t firstBits = merged.markerBits.empty() ? 0 : merged.markerBits.front();
  merged.length *= merged.channels;
  merged.channels = 1;
  merged.markerBits.assign(1, firstBits);
  return merged;
}

Signal WaveformGenerator::grow(const std::vector<Value>& args) {
  expectAtLeast(args, 2, "grow");
  if (args[0].kind != Value::eSTRING)
    throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::firstArgNotWave, "grow"));
  if (args[1].kind != Value::eINT)
    throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::secondArgNotConst, "grow"));
  const std::string name = args[0].toString();
  if (!wavetable->waveformExists(name))
    throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT::unknownWaveformOperand, "grow", name), 1);
  const std::shared_ptr<WaveformFront> wave = wavetable->getWaveformByName(name);
  wavetable->loadWaveform(wave);
  // A negative length would otherwise read as some 4e9 frames.
  const auto length = static_cast<std::size_t>(readLength(args[1], "2 (length)", 2, "grow"));
  warningCallback(errMsg[ErrorMessageT::unequalLengths]);

  Signal& input = wave->signal;
  if (input.reserveOnly) return Signal(Signal::ReserveOnly{}, length, input.markerBits);
  Signal result(length, input.markerBits);
  for (std::size_t t = 0; t < length; ++t) appendFrame(result, input, t);
  return result;
}

}  // namespace kavr
