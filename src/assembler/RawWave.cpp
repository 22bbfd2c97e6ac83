// Packing of whole waveforms into device sample words.
#include "assembler/RawWave.hpp"

#include "ir/Signal.hpp"
#include "ir/WaveUtil.hpp"

namespace kavr {

namespace {
// A marker byte missing for a sample counts as no marker.
unsigned int markerAt(const std::vector<std::uint8_t>& markers, std::size_t i) {
  return i < markers.size() ? markers[i] : 0u;
}
}  // namespace

RawWaveDravona::RawWaveDravona(const std::vector<double>& samples,
                               const std::vector<std::uint8_t>& markers) {
  words_.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    words_[i] = static_cast<std::uint16_t>(util::wave::double2awg(samples[i], markerAt(markers, i)));
  }
}

RawWavePontra16::RawWavePontra16(const std::vector<double>& samples,
                                 const std::vector<std::uint8_t>& markers,
                                 const std::vector<std::uint8_t>& markerBitsPerChannel) {
  unsigned int bits = 0;
  for (std::uint8_t b : markerBitsPerChannel) bits |= b & 3u;
  words_.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    int word;
    if (bits == 0) {
      word = util::wave::double2awg16(samples[i]);
    } else if (bits == 1) {
      word = util::wave::double2awg1m(samples[i], markerAt(markers, i));
    } else {
      word = util::wave::double2awg(samples[i], markerAt(markers, i));
    }
    words_[i] = static_cast<std::uint16_t>(word);
  }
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
