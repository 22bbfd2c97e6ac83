// Sample buffer of one waveform: channel-interleaved double samples, one marker byte per
// sample and the marker bits each channel uses. A reserve-only signal stands for zero samples
// and stores none until some code reads them. A borrowing signal reads the samples of another
// one, unchanged for as long as it borrows, and copies them before it is changed itself.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <boost/json/fwd.hpp>

#include "common/SampleFormat.hpp"

namespace kavr {

class RawWave;

// Per channel the OR of the marker bytes used on it. A type of its own, so that constructors
// taking it are told apart from those taking plain marker bytes. The bytes of a few channels
// are held in place: nearly every waveform has one, and each copy of a record took a heap block.
struct MarkerBitsPerChannel : boost::container::small_vector<std::uint8_t, 8> {
  using Base = boost::container::small_vector<std::uint8_t, 8>;
  using Base::Base;
  explicit MarkerBitsPerChannel(const std::vector<std::uint8_t>& bits) : Base(bits.begin(), bits.end()) {}
};

class Signal {
public:
  struct ReserveOnly {};
  struct Borrowed {};

  Signal() = default;

  Signal(std::vector<double> const& samples, std::vector<std::uint8_t> const& markers,
         MarkerBitsPerChannel const& bits)
      : data(samples), marker(markers), markerBits(bits), channels(static_cast<std::uint16_t>(bits.size())),
        length(perChannel(samples.size())) {}

  Signal(std::vector<double> const& samples, std::uint16_t channels)
      : data(samples), marker(samples.size(), 0), markerBits(channels, 0), channels(channels),
        length(perChannel(samples.size())) {}

  // One channel, room for `length` samples appended one by one.
  explicit Signal(std::size_t length) : markerBits(1, 0), channels(1), length(length) {
    data.reserve(length);
    marker.reserve(length);
  }

  // With count 0 it still records markerByte as every channel's marker bits.
  Signal(std::size_t count, double value, std::uint8_t markerByte, std::uint16_t channels)
      : data(count, value), marker(count, markerByte), markerBits(channels, markerByte), channels(channels),
        length(perChannel(count)) {}

  Signal(ReserveOnly const&, std::size_t length, MarkerBitsPerChannel const& bits)
      : markerBits(bits), channels(static_cast<std::uint16_t>(bits.size())), reserveOnly(true), length(length) {}

  // Room for `length` samples on every channel of `bits`, appended afterwards.
  Signal(std::size_t length, MarkerBitsPerChannel const& bits)
      : markerBits(bits), channels(static_cast<std::uint16_t>(bits.size())), length(length) {
    data.reserve(length * channels);
    marker.reserve(length * channels);
  }

  Signal(std::vector<double> data, std::vector<std::uint8_t> marker, MarkerBitsPerChannel markerBits,
         std::uint16_t channels, bool reserveOnly, std::size_t length)
      : data(std::move(data)), marker(std::move(marker)), markerBits(std::move(markerBits)), channels(channels),
        reserveOnly(reserveOnly), length(length) {}
  // The same for marker bits as plain bytes, as a file holds them.
  Signal(std::vector<double> data, std::vector<std::uint8_t> marker, std::vector<std::uint8_t> const& markerBits,
         std::uint16_t channels, bool reserveOnly, std::size_t length)
      : Signal(std::move(data), std::move(marker), MarkerBitsPerChannel(markerBits), channels, reserveOnly, length) {}

  // Everything of `source` but its samples and markers, which are read from it until this
  // signal is changed (the back end's copy of a record it may never play).
  Signal(Borrowed const&, std::shared_ptr<Signal const> source)
      : markerBits(source->markerBits), channels(source->channels), reserveOnly(source->reserveOnly),
        length(source->length), lender(std::move(source)) {}

  // The samples and markers as they read, borrowed or own.
  std::vector<double> const& samples() const { return lender ? lender->samples() : data; }
  std::vector<std::uint8_t> const& markers() const { return lender ? lender->markers() : marker; }
  bool borrows() const { return lender != nullptr; }

  // Takes copies of borrowed samples; from here on `data` and `marker` are this signal's own.
  void ownSamples() {
    if (!lender) return;
    data = lender->samples();
    marker = lender->markers();
    lender.reset();
  }

  // One channel, the common case, takes no division per sample. Only for a signal being built,
  // which borrows nothing.
  void append(double sample, std::uint8_t markerByte) {
    const std::size_t p = data.size();
    data.push_back(sample);
    marker.push_back(markerByte);
    const std::size_t width = markerBits.size();
    if (width == 1)
      markerBits[0] |= markerByte;
    else if (width != 0)
      markerBits[p % width] |= markerByte;
    length = channels == 1 ? p + 1 : perChannel(p + 1);
  }

  // Not const: a reserve-only argument is materialised first.
  void append(Signal& other) {
    if (other.length == 0) return;
    ownSamples();
    other.checkAllocation();
    data.insert(data.end(), other.data.begin(), other.data.end());
    marker.insert(marker.end(), other.marker.begin(), other.marker.end());
    for (std::size_t i = 0; i < markerBits.size() && i < other.markerBits.size(); ++i) {
      markerBits[i] |= other.markerBits[i];
    }
    length = perChannel(data.size());
  }

  void resizeSamples(std::size_t n) {
    if (!reserveOnly && lender) {
      takeResized(n * channels);
    } else if (!reserveOnly) {
      data.resize(n * channels, 0.0);
      marker.resize(n * channels, 0);
    }
    length = n;
  }

  // The reserve-only flag stays set, so the image still treats the waveform as one without data.
  void checkAllocation() {
    ownSamples();
    if (!reserveOnly) return;
    const std::size_t n = static_cast<std::size_t>(channels) * length;
    if (data.size() < n) data.resize(n, 0.0);
    if (marker.size() < n) marker.resize(n, 0);
  }

  // The samples packed into device sample words for the image (defined with the packers).
  std::unique_ptr<RawWave> getRawData(SampleFormat format) const;

  // The JSON form of the debug dump; reading takes every field as written, nothing recomputed.
  boost::json::value toJson() const;
  static Signal fromJson(boost::json::value const& value);

  // Samples match within a relative and absolute 1e-12 of the other signal's sample.
  bool operator==(Signal const& other) const {
    std::vector<double> const& mine = samples();
    std::vector<double> const& theirs = other.samples();
    if (mine.size() != theirs.size()) return false;
    for (std::size_t i = 0; i < mine.size(); ++i) {
      if (!(std::fabs(mine[i] - theirs[i]) <= 1e-12 * std::fabs(theirs[i]) + 1e-12)) return false;
    }
    return markers() == other.markers() && markerBits == other.markerBits && channels == other.channels &&
           reserveOnly == other.reserveOnly && length == other.length;
  }

  // Empty while the signal borrows: read samples() and markers() unless it owns them.
  std::vector<double> data;
  std::vector<std::uint8_t> marker;
  MarkerBitsPerChannel markerBits;
  std::uint16_t channels = 0;
  bool reserveOnly = false;
  std::size_t length = 0;

private:
  // Borrowed samples copied straight into buffers of their new size: one allocation, one copy.
  void takeResized(std::size_t entries) {
    std::vector<double> const& from = lender->samples();
    std::vector<std::uint8_t> const& bytes = lender->markers();
    data.reserve(entries);
    data.assign(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(std::min(entries, from.size())));
    data.resize(entries, 0.0);
    marker.reserve(entries);
    marker.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(entries, bytes.size())));
    marker.resize(entries, 0);
    lender.reset();
  }

  std::shared_ptr<Signal const> lender;

  std::size_t perChannel(std::size_t entries) const { return channels ? entries / channels : 0; }
};

}  // namespace kavr
