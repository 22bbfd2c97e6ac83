// Packed sample words of one waveform as they go into the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kavr {

class RawWave {
public:
  virtual ~RawWave() = default;
  virtual std::size_t size() const = 0;  // bytes
  virtual const char* ptr() const = 0;
};

// Packed words of a known count, left uninitialised until the packer writes each one.
class RawWaveWords : public RawWave {
public:
  std::size_t size() const override { return count_ * 2; }
  const char* ptr() const override { return reinterpret_cast<const char*>(words_.get()); }

protected:
  explicit RawWaveWords(std::size_t count)
      : words_(std::make_unique_for_overwrite<std::uint16_t[]>(count)), count_(count) {}
  std::unique_ptr<std::uint16_t[]> words_;
  std::size_t count_;
};

// Every sample in the 14-bit format with two marker bits.
class RawWaveDravona : public RawWaveWords {
public:
  RawWaveDravona(const std::vector<double>& samples, const std::vector<std::uint8_t>& markers);
};

// The format follows the marker bits the waveform uses on any channel: none gives 16-bit
// samples, marker 0 only 15-bit samples with one marker, otherwise 14 bits with two.
class RawWavePontra16 : public RawWaveWords {
public:
  RawWavePontra16(const std::vector<double>& samples, const std::vector<std::uint8_t>& markers,
                  std::span<const std::uint8_t> markerBitsPerChannel);
};

// Zero samples of a reserve-only waveform; the buffer exists only once someone reads it,
// so waveforms that occupy no file space cost no memory.
class RawWavePlaceHolder : public RawWave {
public:
  explicit RawWavePlaceHolder(std::size_t bytes) : bytes_(bytes) {}
  std::size_t size() const override { return bytes_; }
  const char* ptr() const override;

private:
  std::size_t bytes_;
  mutable std::vector<char> zeros_;
};

}  // namespace kavr
