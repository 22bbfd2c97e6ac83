// Opens an ELF32 little-endian image and gives access to its sections: named data blobs (the
// waveform parse cache), and the code, the first waveform and the line map of program images.
#pragma once

#include "assembler/ElfException.hpp"
#include "assembler/ElfImage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavr {

class ElfReader {
public:
  struct Line {
    std::int32_t instructionIndex = 0;
    std::int32_t ordinal = 0;
    std::int32_t sourceLine = 0;
  };

  static bool isElfFile(const std::string& path);

  // Throws ElfException for a file that is not a complete ELF32 little-endian image.
  explicit ElfReader(const std::string& path);

  const ElfSection& getSection(const std::string& name) const;
  std::pair<std::uint32_t, std::vector<std::uint32_t>> getCode() const;
  std::pair<std::uint32_t, std::vector<std::uint16_t>> getWaveform() const;
  std::vector<Line> getLineMap() const;

private:
  void readHeader(std::optional<ElfImage> loaded);

  std::optional<ElfImage> image_;
  std::optional<std::size_t> codeSection_;
  std::vector<std::size_t> waveformSections_;
  std::int32_t waveformIndex_ = 0;
};

}  // namespace kavr
