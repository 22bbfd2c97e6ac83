// Reading of ELF images: the whole file is read once; ElfImage checks every table, offset
// and size against it before anything is parsed, so a damaged file is refused as a whole.
#include "assembler/ElfReader.hpp"

#include <fstream>
#include <iterator>

namespace kavr {

namespace {

// Assembles the value from bytes, so the host's byte order and the alignment of `p` do not matter.
// It goes from p[3] down to p[0]: bytes 78 56 34 12 give 0x12345678. The unsigned cast keeps a
// byte such as 0xFF from spreading its sign over the higher bits.
std::uint32_t le32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}

}  // namespace

bool ElfReader::isElfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[SELFMAG] = {};
  // A file that cannot be opened or holds fewer than four bytes fails this read and counts as no
  // ELF file.
  if (!in.read(magic, SELFMAG)) return false;
  return std::string_view(magic, SELFMAG) == std::string_view(ELFMAG, SELFMAG);
}

ElfReader::ElfReader(const std::string& path) {
  if (!isElfFile(path)) throw ElfException("'" + path + "' is not a valid ELF file");
  std::ifstream in(path, std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A read error is passed on as an empty image, so it ends in the same exception as an image that
  // load() refuses.
  readHeader(in.bad() ? std::nullopt : ElfImage::load(file));
}

// An image that did not load completely counts as one without a header.
void ElfReader::readHeader(std::optional<ElfImage> loaded) {
  if (!loaded) throw ElfException("Unsupported binary file format\n");
  image_ = std::move(loaded);
  for (std::size_t i = 0; i < image_->sections.size(); ++i) {
    const std::string& name = image_->sections[i].name;
    // Positions are kept rather than pointers, so they stay right when the reader is copied or
    // moved. With several ".text" sections the last one wins, while getSection() returns the first
    // match.
    if (name == ".text") codeSection_ = i;
    if (name.starts_with(".wf")) waveformSections_.push_back(i);
  }
}

const ElfSection& ElfReader::getSection(const std::string& name) const {
  for (const ElfSection& s : image_->sections)
    if (s.name == name) return s;
  throw ElfException("section '" + name + "' not found");
}

std::pair<std::uint32_t, std::vector<std::uint32_t>> ElfReader::getCode() const {
  if (!codeSection_) return {0, {}};
  const ElfSection& s = image_->sections[*codeSection_];
  // Division drops an incomplete last word: 10 bytes give two words.
  std::vector<std::uint32_t> words(s.size() / 4);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = le32(s.data() + 4 * i);
  return {s.header.sh_addr, std::move(words)};
}

std::pair<std::uint32_t, std::vector<std::uint16_t>> ElfReader::getWaveform() const {
  // The sign is tested before the cast, which would turn a negative index into a huge one.
  if (waveformIndex_ < 0 || static_cast<std::size_t>(waveformIndex_) >= waveformSections_.size()) return {0, {}};
  const ElfSection& s = image_->sections[waveformSections_[waveformIndex_]];
  std::vector<std::uint16_t> words(s.size() / 2);
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(s.data()[2 * i]) |
                                          static_cast<unsigned char>(s.data()[2 * i + 1]) << 8);
  return {s.header.sh_addr, std::move(words)};
}

std::vector<ElfReader::Line> ElfReader::getLineMap() const {
  const ElfSection& s = getSection(".linenr");
  constexpr std::size_t kRecord = 16;
  std::vector<Line> lines;
  lines.reserve(s.size() / kRecord);
  // Only whole records are read, so 40 bytes give two lines and the last 8 are ignored. The first
  // four bytes of each record are skipped.
  for (std::size_t at = 0; at + kRecord <= s.size(); at += kRecord) {
    const char* r = s.data() + at;
    lines.push_back({static_cast<std::int32_t>(le32(r + 4)), static_cast<std::int32_t>(le32(r + 8)),
                     static_cast<std::int32_t>(le32(r + 12))});
  }
  return lines;
}

}  // namespace kavr
