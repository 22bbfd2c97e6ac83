// Layout, writing and checked parsing of ELF32 little-endian images. Fields are packed and
// unpacked one by one in little-endian order, so the host's byte order never leaks in.
#include "assembler/ElfImage.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace kavr {

namespace {

// Lays out, writes and parses ELF32 images held as one header, a list of sections and a list of
// segments. On the way out, save runs layout, which settles offsets, sizes and addresses, and then
// serialize, which relies on those values to place the bytes. On the way in, load checks each
// table and each content range against the file's size before reading it. Segments refer to
// sections by index, so sections must keep their positions in the list once they are assigned.
constexpr std::uint32_t kEhdrSize = 52;
constexpr std::uint32_t kPhdrSize = 32;
constexpr std::uint32_t kShdrSize = 40;
constexpr std::uint32_t kDataAlign = 4;  // sections outside segments and the section table
// Layout adds in 64 bits and compares with this limit before narrowing to the 32-bit header
// fields, so an oversized image is refused instead of wrapping.
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kUsualSections = 16;

// Rounds up to a multiple of a: 53 with a = 4 gives 56 / 4 * 4 = 56. An alignment of 0 or 1 means
// none, which also avoids dividing by zero.
std::uint64_t alignUp(std::uint64_t x, std::uint64_t a) { return a <= 1 ? x : (x + a - 1) / a * a; }

// The first offset at or after `x` that agrees with `address` modulo `a`.
std::uint64_t congruentOffset(std::uint64_t x, std::uint64_t address, std::uint64_t a) {
  if (a <= 1) return x;
  // With x = 84, address = 8 and a = 16 the step is (8 + 16 - 4) % 16 = 4, giving 88, and 88 % 16
  // is 8 as wanted. Adding a before subtracting keeps the unsigned difference from wrapping.
  return x + (address % a + a - x % a) % a;
}

// Packs the fields of one header into a small array first, and the header goes into the image
// in one copy. A little-endian host stores each field whole: its bytes are already in order.
template <std::size_t Size>
class Packed {
public:
  // There is no bounds check: the fields a writer packs must add up to exactly Size bytes.
  void u8(std::uint8_t v) { bytes_[pos_++] = static_cast<char>(v); }
  void u16(std::uint16_t v) {
    if constexpr (std::endian::native == std::endian::little) {
      whole(v);
    } else {
      u8(v & 0xFF);
      u8(v >> 8);
    }
  }
  void u32(std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
      whole(v);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  }
  const char* data() const { return bytes_; }
  static constexpr std::size_t size() { return Size; }

private:
  template <typename T>
  void whole(T v) {
    std::memcpy(bytes_ + pos_, &v, sizeof v);
    pos_ += sizeof v;
  }
  char bytes_[Size] = {};
  std::size_t pos_ = 0;
};

// Writes at a movable position into a buffer that must already be long enough; it never grows the
// string. The data pointer is fetched anew for each write, so the buffer may be resized between
// writes.
class Out {
public:
  explicit Out(std::string& buffer) : buffer_(buffer) {}
  void at(std::size_t pos) { pos_ = pos; }
  template <std::size_t Size>
  void put(const Packed<Size>& p) { raw(p.data(), Size); }
  void bytes(std::string_view b) { raw(b.data(), b.size()); }

private:
  void raw(const char* data, std::size_t n) {
    std::memcpy(buffer_.data() + pos_, data, n);
    pos_ += n;
  }
  std::string& buffer_;
  std::size_t pos_ = 0;
};

// Reads at positions the caller has already checked against the buffer's size.
class In {
public:
  In(std::string_view buffer, std::size_t pos) : buffer_(buffer), pos_(pos) {}
  std::uint8_t u8() { return static_cast<std::uint8_t>(buffer_[pos_++]); }
  // The low byte is read in a statement of its own because the order of two calls inside one
  // expression is not fixed. Bytes 34 12 (hex) give 0x1234.
  std::uint16_t u16() { std::uint16_t lo = u8(); return static_cast<std::uint16_t>(lo | u8() << 8); }
  std::uint32_t u32() { std::uint32_t lo = u16(); return lo | std::uint32_t{u16()} << 16; }

private:
  std::string_view buffer_;
  std::size_t pos_;
};

// Subtracting instead of adding offset and size means no sum can overflow. In a file of 100 bytes,
// offset 90 with size 10 fits and size 11 does not; an empty range at offset 100 fits too.
bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

// The 16 identification bytes and the 36 bytes of fields after them fill the 52 bytes exactly.
void writeEhdr(Out& o, const Elf32_Ehdr& h) {
  Packed<kEhdrSize> b;
  for (unsigned char c : h.e_ident) b.u8(c);
  b.u16(h.e_type); b.u16(h.e_machine); b.u32(h.e_version); b.u32(h.e_entry);
  b.u32(h.e_phoff); b.u32(h.e_shoff); b.u32(h.e_flags); b.u16(h.e_ehsize);
  b.u16(h.e_phentsize); b.u16(h.e_phnum); b.u16(h.e_shentsize); b.u16(h.e_shnum); b.u16(h.e_shstrndx);
  o.at(0);
  o.put(b);
}

// Writes at the current position and leaves it behind the entry, so successive calls produce a
// contiguous table; writeShdr works the same way.
void writePhdr(Out& o, const Elf32_Phdr& p) {
  Packed<kPhdrSize> b;
  b.u32(p.p_type); b.u32(p.p_offset); b.u32(p.p_vaddr); b.u32(p.p_paddr);
  b.u32(p.p_filesz); b.u32(p.p_memsz); b.u32(p.p_flags); b.u32(p.p_align);
  o.put(b);
}

void writeShdr(Out& o, const Elf32_Shdr& s) {
  Packed<kShdrSize> b;
  b.u32(s.sh_name); b.u32(s.sh_type); b.u32(s.sh_flags); b.u32(s.sh_addr); b.u32(s.sh_offset);
  b.u32(s.sh_size); b.u32(s.sh_link); b.u32(s.sh_info); b.u32(s.sh_addralign); b.u32(s.sh_entsize);
  o.put(b);
}

// The caller must have checked that the file holds at least 52 bytes.
Elf32_Ehdr readEhdr(std::string_view file) {
  Elf32_Ehdr h{};
  std::memcpy(h.e_ident, file.data(), EI_NIDENT);
  In in(file, EI_NIDENT);
  h.e_type = in.u16(); h.e_machine = in.u16(); h.e_version = in.u32(); h.e_entry = in.u32();
  h.e_phoff = in.u32(); h.e_shoff = in.u32(); h.e_flags = in.u32(); h.e_ehsize = in.u16();
  h.e_phentsize = in.u16(); h.e_phnum = in.u16(); h.e_shentsize = in.u16(); h.e_shnum = in.u16();
  h.e_shstrndx = in.u16();
  return h;
}

Elf32_Phdr readPhdr(std::string_view file, std::size_t pos) {
  In in(file, pos);
  Elf32_Phdr p{};
  p.p_type = in.u32(); p.p_offset = in.u32(); p.p_vaddr = in.u32(); p.p_paddr = in.u32();
  p.p_filesz = in.u32(); p.p_memsz = in.u32(); p.p_flags = in.u32(); p.p_align = in.u32();
  return p;
}

Elf32_Shdr readShdr(std::string_view file, std::size_t pos) {
  In in(file, pos);
  Elf32_Shdr s{};
  s.sh_name = in.u32(); s.sh_type = in.u32(); s.sh_flags = in.u32(); s.sh_addr = in.u32();
  s.sh_offset = in.u32(); s.sh_size = in.u32(); s.sh_link = in.u32(); s.sh_info = in.u32();
  s.sh_addralign = in.u32(); s.sh_entsize = in.u32();
  return s;
}

}  // namespace

ElfImage::ElfImage(std::uint16_t type) {
  unsigned char* id = header.e_ident;
  id[EI_MAG0] = ELFMAG0; id[EI_MAG1] = ELFMAG1; id[EI_MAG2] = ELFMAG2; id[EI_MAG3] = ELFMAG3;
  id[EI_CLASS] = ELFCLASS32;
  id[EI_DATA] = ELFDATA2LSB;
  id[EI_VERSION] = EV_CURRENT;
  id[EI_OSABI] = ELFOSABI_NONE;
  id[EI_ABIVERSION] = 0;
  header.e_type = type;
  header.e_machine = EM_NONE;
  header.e_version = EV_CURRENT;
  header.e_ehsize = kEhdrSize;
  header.e_phentsize = kPhdrSize;
  header.e_shentsize = kShdrSize;
  // This index must match the order of insertion below: the null section takes 0 and the name
  // table takes 1.
  header.e_shstrndx = 1;

  // A program image has a dozen sections and two for each waveform: the common one is built
  // without regrowing the table.
  sections.reserve(kUsualSections);
  sections.emplace_back();  // the null section
  ElfSection strtab;
  strtab.name = ".shstrtab";
  strtab.header.sh_type = SHT_STRTAB;
  strtab.header.sh_addralign = 1;
  sections.push_back(std::move(strtab));
}

// Any earlier segment membership is dropped, since its index would refer to another image's list.
// The returned index is what addSectionToSegment expects.
std::size_t ElfImage::addSection(ElfSection section) {
  section.segment = -1;
  sections.push_back(std::move(section));
  return sections.size() - 1;
}

std::size_t ElfImage::addSegment(ElfSegment segment) {
  segment.sections.clear();
  segments.push_back(std::move(segment));
  return segments.size() - 1;
}

// The reference may dangle once a later addition regrows the table, so finish filling the section
// before adding another.
ElfSection& ElfImage::newSection() { return sections.emplace_back(); }

ElfSegment& ElfImage::newSegment() { return segments.emplace_back(); }

// The order of these calls matters: layout places a segment's sections in the order they were
// assigned.
void ElfImage::addSectionToSegment(std::size_t segment, std::size_t section) {
  ElfSection& s = sections.at(section);
  if (s.segment >= 0) return;  // a section lives in one segment only
  s.segment = static_cast<int>(segment);
  segments.at(segment).sections.push_back(section);
}

// Gives every section its name offset, file offset, size and address, every segment its
// offset, sizes and alignment, and the header its table positions. False when any of them
// would not fit 32 bits.
bool ElfImage::layout() {
  ElfSection& strtab = sections.at(header.e_shstrndx);
  // Counts the leading NUL and each name with its terminator, purely to reserve space: ".shstrtab"
  // alone needs 1 + 9 + 1 = 11 bytes.
  std::size_t names = 1;
  for (std::size_t i = 1; i < sections.size(); ++i) names += sections[i].name.size() + 1;
  strtab.bytes.clear();
  strtab.bytes.reserve(names);
  // Offset 0 has to be an empty string, because the null section and its zero sh_name refer to it.
  // The first real name therefore starts at 1.
  strtab.bytes += '\0';
  for (std::size_t i = 1; i < sections.size(); ++i) {
    // every name gets its own copy in the table, so no name shares the tail of another
    if (strtab.bytes.size() > kMax32) return false;
    sections[i].header.sh_name = static_cast<std::uint32_t>(strtab.bytes.size());
    strtab.bytes += sections[i].name;
    strtab.bytes += '\0';
  }
  // Sizes are taken only after the names are in place, since the name table is one of these
  // sections. A NOBITS section keeps the size already in its header.
  for (ElfSection& s : sections)
    if (s.header.sh_type != SHT_NOBITS) {
      if (s.size() > kMax32) return false;
      s.header.sh_size = static_cast<std::uint32_t>(s.size());
    }

  // Contents start behind the file header and the program headers: with two segments, at 52 + 2 *
  // 32 = 116.
  std::uint64_t cursor = kEhdrSize + std::uint64_t{kPhdrSize} * segments.size();
  for (ElfSegment& seg : segments) {
    Elf32_Phdr& p = seg.header;
    // The segment takes the strictest alignment among its own and its sections', with 0 treated as
    // 1.
    std::uint64_t align = std::max<std::uint64_t>(p.p_align, 1);
    for (std::size_t i : seg.sections) align = std::max<std::uint64_t>(align, sections[i].header.sh_addralign);
    // A loader maps whole pages, so a segment's file offset and its address must agree modulo the
    // alignment.
    const std::uint64_t start = congruentOffset(cursor, p.p_vaddr, align);
    std::uint64_t pos = start, fileSize = 0, memSize = p.p_memsz;
    for (std::size_t i : seg.sections) {
      Elf32_Shdr& h = sections[i].header;
      // Padding in the file is repeated in memory. With p_vaddr 8 and start 88, a section aligned
      // to 16 goes to offset 96 and address 8 + (96 - 88) = 16, so both are aligned.
      pos = alignUp(pos, h.sh_addralign);
      if (pos > kMax32) return false;
      h.sh_offset = static_cast<std::uint32_t>(pos);
      // A NOBITS section with a fixed address keeps it; the others get the address that follows
      // from their place in the segment.
      if (!(h.sh_type == SHT_NOBITS && sections[i].fixedAddress)) {
        const std::uint64_t addr = p.p_vaddr + (pos - start);
        if (addr > kMax32) return false;
        h.sh_addr = static_cast<std::uint32_t>(addr);
      }
      // The memory size must reach the end of each section, including a NOBITS one placed further
      // on: at 0x100 above p_vaddr with size 0x40 it needs 0x140. The comparison keeps an address
      // below the segment from wrapping the difference.
      if (h.sh_addr >= p.p_vaddr) memSize = std::max<std::uint64_t>(memSize, h.sh_addr - p.p_vaddr + std::uint64_t{h.sh_size});
      // NOBITS takes no file bytes, so it does not move pos, and padding before a trailing one is
      // left out of the file size.
      if (h.sh_type != SHT_NOBITS) {
        pos += h.sh_size;
        fileSize = pos - start;
      }
    }
    // ELF requires a loadable segment's memory size to be no smaller than its file size.
    memSize = std::max(memSize, fileSize);
    if (start > kMax32 || fileSize > kMax32 || memSize > kMax32 || align > kMax32) return false;
    p.p_offset = static_cast<std::uint32_t>(start);
    p.p_filesz = static_cast<std::uint32_t>(fileSize);
    p.p_memsz = static_cast<std::uint32_t>(memSize);
    p.p_align = static_cast<std::uint32_t>(align);
    cursor = start + fileSize;
  }

  // Sections outside segments follow the last segment's bytes and keep whatever address their
  // header holds. The loop starts at 1 so the null section stays all zeros.
  for (std::size_t i = 1; i < sections.size(); ++i) {
    ElfSection& s = sections[i];
    if (s.segment >= 0) continue;
    cursor = alignUp(cursor, s.header.sh_addralign);
    if (cursor > kMax32) return false;
    s.header.sh_offset = static_cast<std::uint32_t>(cursor);
    if (s.header.sh_type != SHT_NOBITS) cursor += s.header.sh_size;
  }

  // The section header table comes last, after all contents, so its position is known only now.
  const std::uint64_t shoff = alignUp(cursor, kDataAlign);
  if (sections.size() > SHN_LORESERVE || segments.size() >= PN_XNUM) return false;
  if (shoff + std::uint64_t{kShdrSize} * sections.size() > kMax32) return false;
  header.e_phoff = segments.empty() ? 0 : kEhdrSize;
  header.e_phnum = static_cast<std::uint16_t>(segments.size());
  header.e_shoff = static_cast<std::uint32_t>(shoff);
  header.e_shnum = static_cast<std::uint16_t>(sections.size());
  return true;
}

// The pieces go in file order, each appended after the zeros of the gap before it: the
// image's bytes are written once, not zero-filled first and then overwritten.
std::string ElfImage::serialize() const {
  // Negative codes cannot collide with section indexes, which start at 0.
  constexpr std::ptrdiff_t kEhdr = -1, kPhdrs = -2, kShdrs = -3;
  struct Piece {
    std::size_t offset;
    std::ptrdiff_t what;  // a section's index, or one of the header tables
  };
  std::vector<Piece> pieces;
  pieces.reserve(sections.size() + 3);
  pieces.push_back({0, kEhdr});
  // Without segments e_phoff is 0 and this piece writes nothing, so sharing offset 0 with the file
  // header does no harm.
  pieces.push_back({header.e_phoff, kPhdrs});
  const auto addPiece = [&](std::size_t i) {
    const ElfSection& s = sections[i];
    // Sections without file bytes are left out; their headers are still written with the table.
    if (s.header.sh_type != SHT_NOBITS && s.size() != 0)
      pieces.push_back({s.header.sh_offset, static_cast<std::ptrdiff_t>(i)});
  };
  // In the order of the layout: the segments' sections, then the others, then the table.
  for (const ElfSegment& seg : segments)
    for (std::size_t i : seg.sections) addPiece(i);
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (sections[i].segment < 0) addPiece(i);
  pieces.push_back({header.e_shoff, kShdrs});
  // Our own layout gives the pieces in file order already; the sort only guards that.
  const auto byOffset = [](const Piece& a, const Piece& b) { return a.offset < b.offset; };
  if (!std::is_sorted(pieces.begin(), pieces.end(), byOffset))
    std::stable_sort(pieces.begin(), pieces.end(), byOffset);

  std::string buffer;
  buffer.reserve(header.e_shoff + std::size_t{kShdrSize} * sections.size());
  // Room for [at, at + n), zeros wherever nothing has been written yet.
  const auto room = [&buffer](std::size_t at, std::size_t n) {
    // Grows the string but never shortens it, so bytes already written survive. Each write through
    // Out needs this call first.
    if (buffer.size() < at + n) buffer.resize(at + n, '\0');
  };
  Out o(buffer);
  for (const Piece& piece : pieces) {
    o.at(piece.offset);
    if (piece.what == kEhdr) {
      room(0, kEhdrSize);
      writeEhdr(o, header);
    } else if (piece.what == kPhdrs) {
      room(piece.offset, std::size_t{kPhdrSize} * segments.size());
      for (const ElfSegment& seg : segments) writePhdr(o, seg.header);
    } else if (piece.what == kShdrs) {
      room(piece.offset, std::size_t{kShdrSize} * sections.size());
      for (const ElfSection& s : sections) writeShdr(o, s.header);
    } else {
      const std::string_view bytes = sections[static_cast<std::size_t>(piece.what)].contents();
      // In the usual case the section starts at or beyond the end of the buffer: the gap is
      // zero-filled and the bytes appended. Otherwise the section lies over existing bytes and is
      // copied in place.
      if (buffer.size() <= piece.offset) {
        buffer.append(piece.offset - buffer.size(), '\0');
        buffer.append(bytes);
      } else {
        room(piece.offset, bytes.size());
        o.bytes(bytes);
      }
    }
  }
  room(0, header.e_shoff + std::size_t{kShdrSize} * sections.size());
  return buffer;
}

// Layout changes the headers, so saving is not const. An image that exceeds the format's limits
// yields nothing rather than a truncated file.
std::optional<std::string> ElfImage::save() {
  if (!layout()) return std::nullopt;
  return serialize();
}

std::optional<ElfImage> ElfImage::load(std::string_view file) {
  // The length test comes first, so the magic, class and byte-order bytes can be read even from a
  // file too short for the full header.
  if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) return std::nullopt;
  if (file[EI_CLASS] != ELFCLASS32 || file[EI_DATA] != ELFDATA2LSB || file.size() < kEhdrSize) return std::nullopt;

  ElfImage image;
  image.header = readEhdr(file);
  const Elf32_Ehdr& h = image.header;

  if (h.e_phnum > 0) {
    // Entries may be longer than the fields read here. The file's own entry size is the stride:
    // with 40-byte entries, entry 2 starts at e_phoff + 80. Checking the whole table once covers
    // the read of each entry.
    if (h.e_phentsize < kPhdrSize || !fits(h.e_phoff, std::uint64_t{h.e_phentsize} * h.e_phnum, file.size()))
      return std::nullopt;
    for (std::size_t i = 0; i < h.e_phnum; ++i) {
      ElfSegment seg;
      seg.header = readPhdr(file, h.e_phoff + i * h.e_phentsize);
      // Only the file range is checked; p_memsz may exceed it, as the remainder has no bytes in
      // the file.
      if (!fits(seg.header.p_offset, seg.header.p_filesz, file.size())) return std::nullopt;
      image.segments.push_back(std::move(seg));
    }
  }

  if (h.e_shnum > 0) {
    if (h.e_shentsize < kShdrSize || !fits(h.e_shoff, std::uint64_t{h.e_shentsize} * h.e_shnum, file.size()))
      return std::nullopt;
    for (std::size_t i = 0; i < h.e_shnum; ++i) {
      ElfSection s;
      s.header = readShdr(file, h.e_shoff + i * h.e_shentsize);
      // NOBITS and NULL sections own no file bytes, so their offset and size are not held against
      // the file's size.
      if (s.header.sh_type != SHT_NOBITS && s.header.sh_type != SHT_NULL) {
        if (!fits(s.header.sh_offset, s.header.sh_size, file.size())) return std::nullopt;
        // The bytes are copied, so the image does not depend on the caller's buffer afterwards.
        s.bytes.assign(file.substr(s.header.sh_offset, s.header.sh_size));
      }
      image.sections.push_back(std::move(s));
    }
  }

  // Names are resolved only after all sections are read, because the name table may stand anywhere
  // in the list. With SHN_UNDEF there is no table and the names are not filled in.
  if (h.e_shstrndx != SHN_UNDEF) {
    if (h.e_shstrndx >= image.sections.size()) return std::nullopt;
    const std::string& names = image.sections[h.e_shstrndx].bytes;
    for (ElfSection& s : image.sections) {
      const std::size_t at = s.header.sh_name;
      // Offset 0 in an empty table is accepted as an empty name.
      if (at == 0 && names.empty()) continue;
      // A name must start inside the table and end with a NUL there. For ".shstrtab" at 1 the NUL
      // is at 10, giving 9 characters; an offset past the end or an unterminated name rejects the
      // file.
      const std::size_t end = at < names.size() ? names.find('\0', at) : std::string::npos;
      if (end == std::string::npos) return std::nullopt;
      s.name = names.substr(at, end - at);
    }
  }
  return image;
}

}  // namespace kavr
