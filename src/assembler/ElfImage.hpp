// A small ELF32 little-endian image model: sections and loadable segments held in memory,
// laid out first (offsets, addresses, sizes) and then written into one buffer; and the
// checked reverse, which parses a buffer only after every offset and size fits inside it.
#pragma once

#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/container/small_vector.hpp>

namespace kavr {

struct ElfSection {
  std::string name;
  Elf32_Shdr header{};  // sh_name, sh_offset and (but for SHT_NOBITS) sh_size come from layout
  std::string bytes;    // file contents; none for SHT_NOBITS
  // Contents in place of `bytes` that the caller keeps alive until the image is written: a
  // long text goes into the image without a copy of its own.
  std::string_view borrowed;
  bool fixedAddress = false;  // sh_addr set by the caller, not by the segment holding it
  int segment = -1;           // index of the segment holding it, -1 for none

  std::string_view contents() const { return borrowed.data() != nullptr ? borrowed : std::string_view(bytes); }
  const char* data() const { return contents().data(); }
  std::size_t size() const { return contents().size(); }
};

struct ElfSegment {
  // p_align and p_memsz are lower bounds given by the caller; layout may raise both.
  Elf32_Phdr header{};
  // A waveform's segment holds its samples and at most its padding: room for both inside.
  boost::container::small_vector<std::size_t, 2> sections;
};

class ElfImage {
public:
  // The header of a new image, with the null section and ".shstrtab" in place.
  explicit ElfImage(std::uint16_t type);

  std::size_t addSection(ElfSection section);
  std::size_t addSegment(ElfSegment segment);
  // An empty section or segment at the end, for the caller to fill in place instead of moving a
  // finished one in; the reference holds until the next one is added.
  ElfSection& newSection();
  ElfSegment& newSegment();
  void addSectionToSegment(std::size_t segment, std::size_t section);

  // Lays the image out and writes it; none when it does not fit 32-bit offsets.
  std::optional<std::string> save();

  // Parses an image; none when it is no complete ELF32 little-endian image.
  static std::optional<ElfImage> load(std::string_view file);

  Elf32_Ehdr header{};
  std::vector<ElfSection> sections;
  std::vector<ElfSegment> segments;

private:
  ElfImage() = default;
  bool layout();
  std::string serialize() const;
};

}  // namespace kavr
