// Section and segment shapes of code, data and waveforms; the layout itself is ElfImage's.
#include "assembler/ElfWriter.hpp"

#include "assembler/RawWave.hpp"
#include "ir/Waveform.hpp"

#include <bit>
#include <fstream>
#include <limits>
#include <utility>

namespace kavr {

namespace {
constexpr std::uint32_t kCodeAlign = 64;
constexpr std::uint32_t kDataAlign = 4;
constexpr std::size_t kOtherSections = 16;  // a program image's code and data sections, with room to spare
}  // namespace

ElfWriter::ElfWriter(unsigned short type) : image_(type) { prepareHeader(type); }

// Defined here, where RawWave is a complete type: the header only declares it, and destroying the
// unique_ptr elements needs its full definition.
ElfWriter::~ElfWriter() = default;

void ElfWriter::prepareHeader(unsigned short type) {
  image_.header.e_ident[EI_OSABI] = ELFOSABI_NONE;
  image_.header.e_type = type;
  image_.header.e_machine = EM_NONE;
}

void ElfWriter::reserveWaveforms(std::size_t count) {
  // Two sections per waveform cover the worst case, one for the padding and one for the samples.
  image_.sections.reserve(image_.sections.size() + kOtherSections + 2 * count);
  image_.segments.reserve(image_.segments.size() + 1 + count);  // the code's segment and one per waveform
  packedWaves_.reserve(packedWaves_.size() + count);
}

void ElfWriter::addCode(const std::vector<unsigned int>& words) {
  // The index is taken before the segment is appended, because addSectionToSegment() works with
  // indices. `seg` stays valid while sections are added, since segments live in a vector of their
  // own; another newSegment() would end that.
  const std::size_t s = image_.segments.size();
  ElfSegment& seg = image_.newSegment();
  seg.header.p_type = PT_LOAD;
  seg.header.p_vaddr = seg.header.p_paddr = static_cast<std::uint32_t>(memoryOffset_);
  seg.header.p_flags = PF_R | PF_X;
  seg.header.p_align = kCodeAlign;

  const std::size_t t = image_.sections.size();
  ElfSection& text = image_.newSection();
  text.name = ".text";
  text.header.sh_type = SHT_PROGBITS;
  text.header.sh_flags = SHF_ALLOC | SHF_EXECINSTR;
  text.header.sh_addralign = kCodeAlign;
  // The image is little-endian: on such a host the words are their own bytes.
  if constexpr (std::endian::native == std::endian::little && sizeof(unsigned int) == 4) {
    text.bytes.assign(reinterpret_cast<const char*>(words.data()), words.size() * 4);
  } else {
    text.bytes.resize(words.size() * 4);
    char* p = text.bytes.data();
    for (unsigned int w : words)
      for (int shift = 0; shift < 32; shift += 8) *p++ = static_cast<char>((w >> shift) & 0xFF);
  }
  image_.addSectionToSegment(s, t);
}

void ElfWriter::addData(const char* data, unsigned long size, std::string_view name) {
  // A null pointer or zero size still makes a section, with empty contents; std::string must not
  // be built from a null pointer.
  addData(data != nullptr && size > 0 ? std::string(data, size) : std::string(), name);
}

// Data sections get no SHF_ALLOC flag and join no segment, so they are found by name and have no
// place in the loaded memory.
void ElfWriter::addData(std::string bytes, std::string_view name) {
  ElfSection& section = image_.newSection();
  section.name = name;
  section.header.sh_type = SHT_PROGBITS;
  section.header.sh_addralign = kDataAlign;
  section.bytes = std::move(bytes);
}

void ElfWriter::addBorrowedData(std::string_view bytes, std::string_view name) {
  ElfSection& section = image_.newSection();
  section.name = name;
  section.header.sh_type = SHT_PROGBITS;
  section.header.sh_addralign = kDataAlign;
  // ElfSection::contents() tells borrowed bytes by a non-null pointer, so a null view is replaced
  // by an empty one that has an address.
  section.borrowed = bytes.data() != nullptr ? bytes : std::string_view("", 0);
}

const RawWave* ElfWriter::addWaveform(const std::shared_ptr<WaveformIR>& waveform, SampleFormat format,
                                      bool mapped, detail::AddressImpl<unsigned int> padding) {
  if (!waveform) return nullptr;
  std::unique_ptr<RawWave> raw = waveform->signal.getRawData(format);
  // Reading the bytes of a reserve-only buffer would make them: only ask when they are written.
  const bool noBits = mapped && waveform->signal.reserveOnly;
  // Without file bytes there is nothing to pad with, so the padding is dropped and the segment
  // starts at the waveform's own address. The size is still passed on, because it becomes the
  // memory size.
  addWaveformSegment(waveform->name, waveform->globalAddress, waveform->alignment, noBits ? 0u : unsigned{padding},
                     noBits ? nullptr : raw->ptr(), raw->size(), noBits);
  // The section's view and the returned pointer refer to the RawWave object on the heap. Growing
  // this vector moves only the owning pointers, so both stay valid for as long as the writer holds
  // the entry.
  packedWaves_.push_back(std::move(raw));
  return packedWaves_.back().get();
}

void ElfWriter::addWaveformSegment(const std::string& name, std::uint32_t address, std::uint32_t alignment,
                                   std::uint32_t padding, const char* bytes, std::size_t size, bool noBits) {
  // Checked before the size is narrowed below, where 4 GiB would become 0. The flag is only
  // recorded here; writeImage() then refuses the whole image.
  if (size > std::numeric_limits<std::uint32_t>::max()) oversized_ = true;
  const std::size_t s = image_.segments.size();
  ElfSegment& seg = image_.newSegment();
  seg.header.p_type = PT_LOAD;
  // The padding comes first in the segment, so the start moves down by its length: address 0x1000
  // with padding 0x40 gives 0xFC0.
  seg.header.p_vaddr = seg.header.p_paddr = address - padding;
  seg.header.p_flags = PF_R;
  seg.header.p_align = alignment;
  // No section bytes stand behind this segment, so its memory size must be given here; layout may
  // raise it but takes it as the lower bound.
  if (noBits) seg.header.p_memsz = static_cast<std::uint32_t>(size);

  if (!noBits && padding != 0) {
    const std::size_t p = image_.sections.size();
    ElfSection& pad = image_.newSection();
    pad.name.reserve(4 + name.size());
    pad.name.append(".dd_").append(name);
    pad.header.sh_type = SHT_PROGBITS;
    pad.header.sh_flags = SHF_ALLOC;
    pad.header.sh_addralign = alignment;
    pad.bytes.assign(padding, '\0');
    // The padding joins the segment before the samples do, which puts it in front of them. `pad`
    // must not be used after this block, as the next newSection() may move the sections.
    image_.addSectionToSegment(s, p);
  }

  const std::size_t w = image_.sections.size();
  ElfSection& wave = image_.newSection();
  wave.name.reserve(4 + name.size());
  wave.name.append(".wf_").append(name);
  wave.header.sh_flags = SHF_ALLOC;
  wave.header.sh_addralign = alignment;
  if (noBits) {
    wave.header.sh_type = SHT_NOBITS;
    wave.header.sh_addr = address;
    // Layout does not derive sh_size for SHT_NOBITS, so the size is set here, along with an
    // address that is marked as fixed.
    wave.header.sh_size = static_cast<std::uint32_t>(size);
    wave.fixedAddress = true;
  } else {
    wave.header.sh_type = SHT_PROGBITS;
    // The packed samples stay with the writer: the image reads them in place.
    if (size > 0) wave.borrowed = std::string_view(bytes, size);
  }
  image_.addSectionToSegment(s, w);
}

bool ElfWriter::writeImage(std::string& image) {
  if (oversized_) return false;
  // The entry point is the offset at the time of writing, while addCode() used the offset at its
  // own call. They agree only if the offset is not changed in between.
  image_.header.e_entry = static_cast<std::uint32_t>(memoryOffset_);
  auto bytes = image_.save();
  if (!bytes) return false;
  image = std::move(*bytes);
  return true;
}

bool ElfWriter::writeFile(std::ostream& out) {
  std::string image;
  // The stream is tested first, so no image is built for one that has already failed.
  if (!out || !writeImage(image)) return false;
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  return static_cast<bool>(out);
}

bool ElfWriter::writeFile(const std::string& path) {
  // Opening empties an existing file before the image is laid out, so a false result can leave it
  // empty or partly written.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  if (!writeFile(static_cast<std::ostream&>(out))) return false;
  // Closing flushes what is still buffered, and a full disk may show only then; the state is
  // therefore tested after it.
  out.close();
  return !out.fail();
}

}  // namespace kavr
