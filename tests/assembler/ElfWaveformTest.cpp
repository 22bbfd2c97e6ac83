/*
 * The placement of waveforms in an image is checked here, from the section and segment tables down
 * to the sample bytes. wave() builds a waveform record with its address and alignment, ElfWriter
 * turns it into sections and segments, and elfprobe::parse reads the result without the project's
 * reader. Mapped waveforms (fourth argument of addWaveform true as used here, after record,
 * format) may be reserve-only without file bytes, while absolute ones get real bytes and optional
 * padding. Further tests pass the mapped image to ElfReader and to readelf.
 */
#include "assembler/ElfReader.hpp"
#include "assembler/ElfWriter.hpp"
#include "assembler/RawWave.hpp"
#include "device/DeviceConstants.hpp"
#include "ir/Waveform.hpp"

#include "ElfProbe.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace kavr;

namespace {

// The static is built on first use and lives until the program ends, so the returned reference
// stays valid for the waveforms made from it.
const DeviceConstants& constants() {
  static const DeviceConstants c = getDeviceConstants(AwgDeviceType::pontra);
  return c;
}

// The address and alignment set here are what the tests later find in sh_addr and sh_addralign;
// the writer's memory offset doesn't replace them.
std::shared_ptr<WaveformIR> wave(const std::string& name, unsigned address, unsigned alignment, Signal signal) {
  auto w = std::make_shared<WaveformIR>(name, Waveform::File::Type::Gen, constants());
  w->globalAddress = address;
  w->alignment = alignment;
  w->signal = std::move(signal);
  return w;
}

// Two channels of two samples: 0, 1 / -1, 0.5 as 14-bit words with two marker bits.
Signal smallSignal() { return Signal({0.0, 1.0, -1.0, 0.5}, {0, 0, 0, 0}, MarkerBitsPerChannel{0, 0}); }
// The length is explicit because the bytes start with a zero. Full scale is 8191 and the code is
// shifted left by two: 1.0 gives 32764 or 0x7FFC, -1.0 gives 0x8004, and 0.5 gives 4095.5, rounded
// to 4096, or 0x4000.
const std::string kSmallWords("\x00\x00\xFC\x7F\x04\x80\x00\x40", 8);

// The length counts samples per channel. With two channels of 16-bit words, 1000 samples take 4000
// bytes.
Signal reserved(std::size_t length) { return Signal(Signal::ReserveOnly{}, length, MarkerBitsPerChannel{0, 0}); }

std::string image(ElfWriter& w) {
  std::ostringstream out;
  EXPECT_TRUE(w.writeFile(out));
  return out.str();
}

std::vector<std::string> names(const elfprobe::Image& im) {
  std::vector<std::string> n;
  for (const auto& s : im.sh) n.push_back(s.name);
  return n;
}

// The compiler's mapped placement: every waveform at its address, then code and data.
std::string mappedImage() {
  ElfWriter w(ET_EXEC);
  w.setMemoryOffset(0x1000);
  EXPECT_EQ(w.addWaveform(wave("a", 0x1000, 64, smallSignal()), SampleFormat::Packed14, true, 0)->size(), 8u);
  // The returned wave reports the full 4000 bytes, although the section written for it takes no
  // room in the file.
  EXPECT_EQ(w.addWaveform(wave("b", 0x2000, 64, reserved(1000)), SampleFormat::Packed14, true, 0)->size(), 4000u);
  // The offset must be moved before addCode, which takes it as the code's address. As it is not
  // changed again, it also becomes the entry point.
  w.setMemoryOffset(0x3000);
  w.addCode({1, 2});
  w.addData("out", 3, ".filename");
  return image(w);
}

}  // namespace

TEST(ElfWaveforms, MappedPlacement) {
  const std::string f = mappedImage();
  const auto im = elfprobe::parse(f);
  EXPECT_EQ(names(im), (std::vector<std::string>{"", ".shstrtab", ".wf_a", ".wf_b", ".text", ".filename"}));

  const auto& a = im.section(".wf_a");
  EXPECT_EQ(a.h.sh_type, SHT_PROGBITS);
  EXPECT_EQ(a.h.sh_flags, SHF_ALLOC);
  EXPECT_EQ(a.h.sh_addralign, 64u);
  EXPECT_EQ(a.h.sh_addr, 0x1000u);
  EXPECT_EQ(a.bytes, kSmallWords);

  const auto& b = im.section(".wf_b");
  // NOBITS keeps the size in the header, so a loader reserves 4000 bytes that the file doesn't
  // hold.
  EXPECT_EQ(b.h.sh_type, SHT_NOBITS);
  EXPECT_EQ(b.h.sh_flags, SHF_ALLOC);
  EXPECT_EQ(b.h.sh_addr, 0x2000u);
  EXPECT_EQ(b.h.sh_size, 4000u);

  struct Seg { Elf32_Word vaddr, filesz, memsz, flags, align; };
  // One row per segment in the order of the calls. The second has no file bytes but 4000 in
  // memory, and only the code is executable.
  const Seg want[] = {{0x1000, 8, 8, PF_R, 64}, {0x2000, 0, 4000, PF_R, 64}, {0x3000, 8, 8, PF_R | PF_X, 64}};
  ASSERT_EQ(im.ph.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Elf32_Phdr& p = im.ph[i];
    EXPECT_EQ(p.p_type, PT_LOAD);
    EXPECT_EQ(p.p_vaddr, want[i].vaddr);
    EXPECT_EQ(p.p_paddr, want[i].vaddr);
    EXPECT_EQ(p.p_filesz, want[i].filesz);
    EXPECT_EQ(p.p_memsz, want[i].memsz);
    EXPECT_EQ(p.p_flags, want[i].flags);
    EXPECT_EQ(p.p_align, want[i].align);
    // A loadable segment's file offset and address must agree modulo its alignment, or it can't be
    // mapped by pages of that size.
    EXPECT_EQ(p.p_offset % 64, p.p_vaddr % 64);
  }
  // The reserve-only waveform costs no file bytes: the code follows the first waveform.
  EXPECT_EQ(im.ph[0].p_offset, 192u);
  EXPECT_EQ(im.ph[1].p_offset, 256u);
  EXPECT_EQ(im.ph[2].p_offset, 256u);
  EXPECT_EQ(im.eh.e_entry, 0x3000u);
}

TEST(ElfWaveforms, AbsolutePlacement) {
  ElfWriter w(ET_EXEC);
  // A gap of 100 bytes below c rounds down to 64 padding bytes; d follows c directly.
  w.addWaveform(wave("c", 0x1100, 64, smallSignal()), SampleFormat::Packed14, false, 64);
  // Eight samples on two channels make 32 bytes. The address 0x1140 is the first multiple of 64
  // after the eight bytes at 0x1100.
  w.addWaveform(wave("d", 0x1140, 64, reserved(8)), SampleFormat::Packed14, false, 0);
  w.setMemoryOffset(0x1180);
  // Empty code still produces a .text section and a segment, which is the third one counted below.
  w.addCode({});
  const auto im = elfprobe::parse(image(w));
  EXPECT_EQ(names(im), (std::vector<std::string>{"", ".shstrtab", ".dd_c", ".wf_c", ".wf_d", ".text"}));

  const auto& pad = im.section(".dd_c");
  EXPECT_EQ(pad.h.sh_type, SHT_PROGBITS);
  EXPECT_EQ(pad.h.sh_flags, SHF_ALLOC);
  EXPECT_EQ(pad.h.sh_addralign, 64u);
  // The padding lies directly below the waveform: 0x1100 - 64 = 0x10C0.
  EXPECT_EQ(pad.h.sh_addr, 0x10C0u);
  EXPECT_EQ(pad.bytes, std::string(64, '\0'));
  EXPECT_EQ(im.section(".wf_c").h.sh_addr, 0x1100u);
  EXPECT_EQ(im.section(".wf_c").h.sh_offset, pad.h.sh_offset + 64);
  EXPECT_EQ(im.section(".wf_c").bytes, kSmallWords);

  const auto& d = im.section(".wf_d");  // reserve-only but placed absolutely: real zero bytes
  EXPECT_EQ(d.h.sh_type, SHT_PROGBITS);
  EXPECT_EQ(d.bytes, std::string(32, '\0'));
  EXPECT_EQ(d.h.sh_addr, 0x1140u);

  ASSERT_EQ(im.ph.size(), 3u);
  EXPECT_EQ(im.ph[0].p_vaddr, 0x10C0u);
  // Padding and waveform share one segment, which therefore starts at the padding's address and
  // holds 72 bytes.
  EXPECT_EQ(im.ph[0].p_filesz, 64u + 8u);
  EXPECT_EQ(im.ph[1].p_vaddr, 0x1140u);
  EXPECT_EQ(im.ph[1].p_filesz, 32u);
}

TEST(ElfWaveforms, NamesAreTakenAsTheyAre) {
  ElfWriter w(ET_EXEC);
  w.addWaveform(wave("my wave.v2", 0, 16, smallSignal()), SampleFormat::Adaptive16, true, 0);
  // A null waveform gives a null result and leaves no section behind, as the list of names below
  // shows.
  EXPECT_EQ(w.addWaveform(nullptr, SampleFormat::Packed14, true, 0), nullptr);
  const auto im = elfprobe::parse(image(w));
  EXPECT_EQ(names(im), (std::vector<std::string>{"", ".shstrtab", ".wf_my wave.v2"}));
  // 16-bit samples without markers in the adaptive format
  EXPECT_EQ(im.sh[2].bytes, std::string("\x00\x00\xFF\x7F\x01\x80\x00\x40", 8));
}

TEST(ElfWaveforms, ReaderFindsTheWaveforms) {
  elfprobe::TempDir dir;
  const auto file = (dir.path / "prog.elf").string();
  std::ofstream(file, std::ios::binary) << mappedImage();
  ElfReader r(file);
  const auto [address, words] = r.getWaveform();
  EXPECT_EQ(address, 0x1000u);
  // These are the four words of .wf_a, read low byte first. The 4000 reserved bytes of .wf_b add
  // nothing, as the file has no contents for them.
  EXPECT_EQ(words, (std::vector<std::uint16_t>{0x0000, 0x7FFC, 0x8004, 0x4000}));
  EXPECT_EQ(r.getSection(".wf_b").header.sh_type, SHT_NOBITS);
  EXPECT_EQ(r.getCode().first, 0x3000u);
  EXPECT_EQ(r.getCode().second, (std::vector<std::uint32_t>{1, 2}));
}

TEST(ElfWaveforms, ReadelfAcceptsWaveformSegments) {
  elfprobe::TempDir dir;
  const auto file = dir.path / "prog.elf";
  std::ofstream(file, std::ios::binary) << mappedImage();
  const auto out = elfprobe::readelf(file);
  if (!out) GTEST_SKIP() << "readelf not installed";
  // readelf's error stream is merged into the captured text, so its complaints can be searched for
  // here.
  EXPECT_EQ(out->find("Warning"), std::string::npos) << *out;
  EXPECT_EQ(out->find("Error"), std::string::npos) << *out;
  // The columns are hexadecimal: 0000c0 is offset 192, 000100 is 256 and 000fa0 is 4000 bytes.
  for (const char* text : {"[ 2] .wf_a             PROGBITS        00001000 0000c0 000008 00   A  0   0 64",
                           "[ 3] .wf_b             NOBITS          00002000 000100 000fa0 00   A  0   0 64",
                           "[ 4] .text             PROGBITS        00003000 000100 000008 00  AX  0   0 64",
                           "LOAD           0x0000c0 0x00001000 0x00001000 0x00008 0x00008 R   0x40",
                           "LOAD           0x000100 0x00002000 0x00002000 0x00000 0x00fa0 R   0x40",
                           "LOAD           0x000100 0x00003000 0x00003000 0x00008 0x00008 R E 0x40",
                           "00     .wf_a", "01     .wf_b", "02     .text"})
    EXPECT_NE(out->find(text), std::string::npos) << text << "\n" << *out;
}

// The bytes no section covers (alignment gaps, the bytes before a segment's offset) are zeros,
// whatever the string the image goes into held before; the image ends with the section table,
// and every section's bytes, the packed waveforms among them, are in their place, though the
// waveform records go with the calls that add them.
TEST(ElfWaveforms, BytesNoSectionCoversAreZero) {
  // A plain function pointer holds the fill step, so the lambdas can't capture; they use only the
  // helpers of this file.
  struct Case {
    const char* name;
    void (*fill)(ElfWriter&);
    std::vector<std::pair<std::string, std::string>> sections;
  };
  const std::string kAdaptiveWords("\x00\x00\xFF\x7F\x01\x80\x00\x40", 8);
  const std::vector<Case> cases = {
      {"mapped waveforms",
       [](ElfWriter& w) {
         w.setMemoryOffset(0x1000);
         w.addWaveform(wave("a", 0x1000, 64, smallSignal()), SampleFormat::Packed14, true, 0);
         w.addWaveform(wave("b", 0x2000, 64, reserved(1000)), SampleFormat::Packed14, true, 0);
         w.setMemoryOffset(0x3000);
         w.addCode({1, 2});
         w.addData("out", 3, ".filename");
       },
       {{".wf_a", kSmallWords}, {".text", std::string("\x01\0\0\0\x02\0\0\0", 8)}, {".filename", "out"}}},
      {"absolute waveforms with padding",
       [](ElfWriter& w) {
         w.addWaveform(wave("c", 0x1100, 64, smallSignal()), SampleFormat::Packed14, false, 64);
         w.addWaveform(wave("d", 0x1140, 64, reserved(8)), SampleFormat::Packed14, false, 0);
         // The previous waveform ends at 0x1140 + 32 = 0x1160, so this one follows it without a
         // gap. That address is a multiple of 16 but not of 64.
         w.addWaveform(wave("e", 0x1160, 16, smallSignal()), SampleFormat::Adaptive16, false, 0);
         w.setMemoryOffset(0x1180);
         w.addCode({7});
         // The text is only borrowed until writeImage runs. A string literal lasts that long, a
         // temporary string would not.
         w.addBorrowedData("listing", ".asm");
         w.addData(std::string(), ".empty");
       },
       {{".dd_c", std::string(64, '\0')},
        {".wf_c", kSmallWords},
        {".wf_d", std::string(32, '\0')},
        {".wf_e", kAdaptiveWords},
        {".text", std::string("\x07\0\0\0", 4)},
        {".asm", "listing"},
        {".empty", ""}}},
      {"data only",
       [](ElfWriter& w) {
         w.addData("x", 1, ".one");
         w.addData("yyyyy", 5, ".five");
       },
       {{".one", "x"}, {".five", "yyyyy"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElfWriter w(ET_EXEC);
    c.fill(w);
    // The buffer starts longer than the image and full of 0xAA, so a gap that is skipped instead
    // of zeroed shows up, and so does a missing resize.
    std::string f(4096, '\xAA');
    ASSERT_TRUE(w.writeImage(f));
    const auto im = elfprobe::parse(f);
    EXPECT_EQ(f.size(), im.eh.e_shoff + im.eh.e_shnum * sizeof(Elf32_Shdr));
    const std::string gaps = elfprobe::uncoveredBytes(f, im);
    // The expected string takes its length from the gaps themselves, so only their values are
    // tested, not how many there are.
    EXPECT_EQ(gaps, std::string(gaps.size(), '\0'));
    for (const auto& [name, bytes] : c.sections) EXPECT_EQ(im.section(name).bytes, bytes) << name;
  }
}
