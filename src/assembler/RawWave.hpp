// Packed sample words of one waveform as they go into the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "assembler/ElfImage.hpp"
#include "common/SampleFormat.hpp"

namespace kavr {

class Signal;

class RawWave : public ElfContents {
public:
  virtual ~RawWave() = default;
  std::size_t size() const override = 0;  // bytes
  const char* ptr() const override = 0;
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
                  const std::vector<std::uint8_t>& markerBitsPerChannel);
};

// The words of a signal with samples in the format's packing, made only once they are read or
// written into an image, where they are packed in place; the signal stays alive with them and
// must stay unchanged until then.
class RawWaveOfSignal : public RawWave {
public:
  RawWaveOfSignal(std::shared_ptr<const Signal> signal, SampleFormat format);
  std::size_t size() const override;
  const char* ptr() const override;
  void writeTo(char* out) const override;

private:
  void pack(std::uint16_t* words) const;
  std::shared_ptr<const Signal> signal_;
  SampleFormat format_;
  mutable std::unique_ptr<std::uint16_t[]> words_;  // made by the first ptr()
};

// Zero samples of a reserve-only waveform; the buffer exists only once someone reads it,
// so waveforms that occupy no file space cost no memory.
class RawWavePlaceHolder : public RawWave {
public:
  explicit RawWavePlaceHolder(std::size_t bytes) : bytes_(bytes) {}
  std::size_t size() const override { return bytes_; }
  const char* ptr() const override;
  void writeTo(char* out) const override;

private:
  std::size_t bytes_;
  mutable std::vector<char> zeros_;
};

}  // namespace kavr
