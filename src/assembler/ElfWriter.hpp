// Builds the ELF32 images of the system (program images, parse-cache files, the assembler's
// own image): code, named data blobs and waveforms become sections and loadable segments in
// the order of the calls; the image is laid out and written once at the end.
#pragma once

#include "assembler/ElfImage.hpp"
#include "common/AddressImpl.hpp"
#include "common/SampleFormat.hpp"

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kavr {

class RawWave;
class WaveformIR;

class ElfWriter {
public:
  explicit ElfWriter(unsigned short type);
  ~ElfWriter();

  void prepareHeader(unsigned short type);
  // Room for the sections and segments of `count` waveforms besides the usual ones, so the
  // tables are not regrown while they are added.
  void reserveWaveforms(std::size_t count);
  void setMemoryOffset(unsigned long offset) { memoryOffset_ = offset; }
  unsigned long getMemoryOffset() const { return memoryOffset_; }

  // ".text" in its own segment at the current memory offset; call it once the offset is final.
  void addCode(const std::vector<unsigned int>& words);
  void addData(const char* data, unsigned long size, std::string_view name);
  // The same for bytes the caller hands over: they are not copied again.
  void addData(std::string bytes, std::string_view name);
  // The same for bytes the caller keeps, unchanged, until the image is written: not copied.
  void addBorrowedData(std::string_view bytes, std::string_view name);
  // One segment at the waveform's address minus `padding`, holding ".dd_" + name with the
  // padding bytes (when there are any) and ".wf_" + name with the packed samples; a
  // reserve-only waveform in mapped placement takes memory but no file bytes. Returns the
  // packed samples, which the writer holds and writes without a copy; none for no waveform.
  const RawWave* addWaveform(const std::shared_ptr<WaveformIR>& waveform, SampleFormat format, bool mapped,
                             detail::AddressImpl<unsigned int> padding);

  // False when the image cannot be laid out; `image` then keeps what it held.
  bool writeImage(std::string& image);
  // False when the stream has failed already or the image cannot be laid out or written.
  bool writeFile(std::ostream& out);
  bool writeFile(const std::string& path);

private:
  // The segment and sections of one waveform whose packed bytes are `bytes`; for a
  // reserve-only waveform in mapped placement (`noBits`) the section takes no file space.
  void addWaveformSegment(const std::string& name, std::uint32_t address, std::uint32_t alignment,
                          std::uint32_t padding, const char* bytes, std::size_t size, bool noBits);

  ElfImage image_;
  std::vector<std::unique_ptr<RawWave>> packedWaves_;  // the bytes the waveform sections borrow
  unsigned long memoryOffset_ = 0;
  bool oversized_ = false;  // some section does not fit a 32-bit size: nothing can be written
};

}  // namespace kavr
