// Waveforms derived from one waveform (scale, cut, flip, circshift) and the recursive filter.
// The input record is left as it is, except that the filter materialises a reserve-only input.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ErrorMessages.hpp"
#include "ir/Waveform.hpp"
#include "support/FloatCompare.hpp"
#include "waveform/WaveformFunctionSupport.hpp"
#include "waveform/WaveformGenerator.hpp"

namespace kavr {

using namespace waveform_support;

namespace {

// Frames first .. last (inclusive, first <= last) of a materialised signal, in falling order
// when `reversed`; the channel order within a frame stays.
Signal framesOf(const Signal& signal, std::size_t first, std::size_t last, bool reversed) {
  const std::size_t channels = signal.channels;
  const std::size_t count = (last - first + 1) * channels;
  std::vector<double> samples;
  std::vector<std::uint8_t> markers;
  samples.reserve(count);
  markers.reserve(count);
  for (std::size_t f = 0; f <= last - first; ++f) {
    const std::size_t start = (reversed ? last - f : first + f) * channels;
    samples.insert(samples.end(), signal.data.begin() + start, signal.data.begin() + start + channels);
    markers.insert(markers.end(), signal.marker.begin() + start, signal.marker.begin() + start + channels);
  }
  return Signal(samples, markers, signal.markerBits);
}

}  // namespace

void WaveformGenerator::registerTransform(BuiltinTable& into) {
  static constexpr Registration table[] = {
      {"scale", bound<&WaveformGenerator::scale>},
      {"cut", bound<&WaveformGenerator::cut>},
      {"flip", bound<&WaveformGenerator::flip>},
      {"filter", bound<&WaveformGenerator::filter>},
      {"circshift", bound<&WaveformGenerator::circshift>},
  };
  enter(into, table);
}

Signal WaveformGenerator::scale(const std::vector<Value>& args) {
  checkCount(args, {2}, "scale");
  const std::shared_ptr<WaveformFront> wave = readWave(args[0], "1 (wave)", 1, "scale");
  const double factor = readDouble(args[1], "2 (factor)", "scale");
  const Signal& input = wave->signal;
  if (input.reserveOnly) return Signal(Signal::ReserveOnly{}, input.length, input.markerBits);

  // What appending every sample with its marker gives, without append's division per sample.
  // The products are constructed in place: a buffer zeroed first would be written twice.
  const std::size_t n = input.data.size();
  bool overflow = false;
  std::vector<double> data = productsOf(input.data.data(), n, factor, overflow);
  MarkerBitsPerChannel bits = input.markerBits;
  orMarkersInto(bits, input.marker.data(), n);
  const auto channels = static_cast<std::uint16_t>(bits.size());
  const std::size_t length = n == 0 ? input.length : channels ? n / channels : 0;
  std::vector<std::uint8_t> markers(input.marker.begin(), input.marker.begin() + static_cast<std::ptrdiff_t>(n));
  if (overflow) warningCallback(ErrorMessages::format(ErrorMessageT::amplitudeLimited, "scale"));
  return Signal(std::move(data), std::move(markers), std::move(bits), channels, false, length);
}

Signal WaveformGenerator::cut(const std::vector<Value>& args) {
  checkCount(args, {3}, "cut");
  const std::shared_ptr<WaveformFront> wave = readWave(args[0], "1 (wave)", 1, "cut");
  const auto from = static_cast<std::size_t>(readPositiveInt(args[1], "2 (from)", 2, "cut"));
  const auto to = static_cast<std::size_t>(readPositiveInt(args[2], "3 (to)", 3, "cut"));
  const Signal& input = wave->signal;
  if (from >= input.length)
    throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT::argGreaterThanLength, "2 (from)", "cut"), 2);
  if (to >= input.length)
    throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT::argGreaterThanLength, "3 (to)", "cut"), 3);

  // Equal bounds give the empty waveform, without channels, rather than one frame.
  if (from == to) {
    Signal empty;
    empty.reserveOnly = input.reserveOnly;
    return empty;
  }
  const std::size_t first = std::min(from, to);
  const std::size_t last = std::max(from, to);
  if (input.reserveOnly) return Signal(Signal::ReserveOnly{}, last - first + 1, input.markerBits);
  return framesOf(input, first, last, to < from);
}

Signal WaveformGenerator::flip(const std::vector<Value>& args) {
  checkCount(args, {1}, "flip");
  const std::shared_ptr<WaveformFront> wave = readWave(args[0], "1 (waveform)", 1, "flip");
  return reverse(wave->signal);
}

// A signal without channels (the empty result of "cut") or without samples has no frames and is
// returned as it is.
Signal WaveformGenerator::reverse(Signal& signal) {
  if (signal.reserveOnly || signal.channels == 0 || signal.data.size() < signal.channels) return signal;
  return framesOf(signal, 0, signal.data.size() / signal.channels - 1, true);
}

Signal WaveformGenerator::circshift(const std::vector<Value>& args) {
  checkCount(args, {2}, "circshift");
  const std::shared_ptr<WaveformFront> wave = readWave(args[0], "1 (wave)", 1, "circshift");
  const int shift = readPositiveInt(args[1], "2 (n)", 2, "circshift");
  const Signal& input = wave->signal;
  // Nothing to rotate in a waveform without samples.
  if (input.reserveOnly || input.data.empty()) return input;

  // The product is formed in 64 bits, so no shift of an int count can overflow it.
  const auto total = static_cast<std::int64_t>(input.data.size());
  const auto offset = static_cast<std::ptrdiff_t>((std::int64_t{shift} * input.channels) % total);
  std::vector<double> samples = input.data;
  std::vector<std::uint8_t> markers = input.marker;
  std::rotate(samples.begin(), samples.begin() + offset, samples.end());
  std::rotate(markers.begin(), markers.begin() + offset, markers.end());
  return Signal(samples, markers, input.markerBits);
}

// y[i] = (sum b[j] x[i-j] - sum a[j] y[i-j]) / a[0], zero initial state, in exactly this order.
Signal WaveformGenerator::filter(const std::vector<Value>& args) {
  if (args.size() < 3)
    throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::waveformArgCount, "filter", 3, args.size()));
  const std::shared_ptr<WaveformFront> bWave = readWave(args[0], "1 (b)", 1, "filter");
  const std::shared_ptr<WaveformFront> aWave = readWave(args[1], "2 (a)", 2, "filter");
  const std::shared_ptr<WaveformFront> xWave = readWave(args[2], "3 (x)", 3, "filter");
  aWave->signal.checkAllocation();
  bWave->signal.checkAllocation();
  xWave->signal.checkAllocation();
  const std::vector<double>& a = aWave->signal.data;
  const std::vector<double>& b = bWave->signal.data;
  const std::vector<double>& x = xWave->signal.data;

  if (a.empty()) throw WaveformGeneratorValueException("wave a needs at least one sample", 0);
  if (floatEqual(a[0], 0.0)) throw WaveformGeneratorValueException("first element of wave a can't be zero", 0);
  if (b.empty()) throw WaveformGeneratorValueException("wave b needs at least one sample", 0);
  if (xWave->signal.channels != 1)
    throw WaveformGeneratorValueException("the filter function just supports one channel waveforms", 0);
  if (xWave->signal.length == 0) return xWave->signal;

  std::vector<double> y(x.size(), 0.0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    double acc = 0.0;
    for (std::size_t j = 1; j < a.size() && j <= i; ++j) acc -= a[j] * y[i - j];
    for (std::size_t j = 0; j < b.size() && j <= i; ++j) acc = b[j] * x[i - j] + acc;
    y[i] = acc / a[0];
  }
  return Signal(y, 1);
}

}  // namespace kavr
