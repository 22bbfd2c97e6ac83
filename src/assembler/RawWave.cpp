// Packing of whole waveforms into device sample words.
#include "assembler/RawWave.hpp"

#include <algorithm>

#include "ir/Signal.hpp"
#include "ir/WaveUtil.hpp"

namespace kavr {

namespace {

// The marker format is chosen once per waveform, not per sample; a marker byte missing for a
// sample counts as no marker.
template <typename Pack>
void packAll(std::uint16_t* words, const std::vector<double>& samples, const std::vector<std::uint8_t>& markers,
             Pack pack) {
  const std::size_t n = samples.size();
  const std::size_t marked = std::min(n, markers.size());
  for (std::size_t i = 0; i < marked; ++i) words[i] = static_cast<std::uint16_t>(pack(samples[i], markers[i]));
  for (std::size_t i = marked; i < n; ++i) words[i] = static_cast<std::uint16_t>(pack(samples[i], 0u));
}

}  // namespace

RawWaveDravona::RawWaveDravona(const std::vector<double>& samples, const std::vector<std::uint8_t>& markers)
    : RawWaveWords(samples.size()) {
  packAll(words_.get(), samples, markers, [](double x, unsigned int m) { return util::wave::double2awg(x, m); });
}

RawWavePontra16::RawWavePontra16(const std::vector<double>& samples,
                                 const std::vector<std::uint8_t>& markers,
                                 const std::vector<std::uint8_t>& markerBitsPerChannel)
    : RawWaveWords(samples.size()) {
  unsigned int bits = 0;
  for (std::uint8_t b : markerBitsPerChannel) bits |= b & 3u;
  if (bits == 0)
    packAll(words_.get(), samples, markers, [](double x, unsigned int) { return util::wave::double2awg16(x); });
  else if (bits == 1)
    packAll(words_.get(), samples, markers, [](double x, unsigned int m) { return util::wave::double2awg1m(x, m); });
  else
    packAll(words_.get(), samples, markers, [](double x, unsigned int m) { return util::wave::double2awg(x, m); });
}

const char* RawWavePlaceHolder::ptr() const {
  if (zeros_.size() != bytes_) zeros_.assign(bytes_, 0);
  return zeros_.data();
}

}  // namespace kavr

namespace kavr {

std::unique_ptr<RawWave> Signal::getRawData(SampleFormat format) const {
  if (reserveOnly) {
    return std::make_unique<RawWavePlaceHolder>(static_cast<std::size_t>(channels) * length * 2);
  }
  if (format == SampleFormat::Adaptive16) {
    return std::make_unique<RawWavePontra16>(data, marker, markerBits);
  }
  return std::make_unique<RawWaveDravona>(data, marker);
}

}  // namespace kavr
