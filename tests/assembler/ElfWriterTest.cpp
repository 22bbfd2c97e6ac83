/*
 * The exact bytes that ElfWriter produces are checked for images with code, with data only and
 * with both. The images go through a string stream into elfprobe::parse, so the expected offsets
 * don't depend on ElfReader. The order of calls matters: the memory offset in force at addCode
 * becomes the segment's address, while the one in force at writing becomes the entry point. Code
 * comes before the name table and the data in the file, and the section table comes last.
 */
#include "assembler/ElfWriter.hpp"

#include "ElfProbe.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace kavr;

namespace {

// Writes to memory and fails the running test if the stream reports an error. The writer is left
// usable for another write.
std::string write(ElfWriter& w) {
  std::ostringstream out;
  EXPECT_TRUE(w.writeFile(out));
  return out.str();
}

// The image the compiler writes for a program without waveforms.
std::string programImage(unsigned long offset, const std::vector<unsigned int>& words) {
  ElfWriter w(ET_EXEC);
  w.setMemoryOffset(offset);
  w.addCode(words);
  w.addData("prog", 4, ".filename");
  w.addData("var x;", 6, ".c");
  w.addData(nullptr, 0, ".asm");
  return write(w);
}

std::vector<std::string> names(const elfprobe::Image& im) {
  std::vector<std::string> n;
  for (const auto& s : im.sh) n.push_back(s.name);
  return n;
}

}  // namespace

TEST(ElfWriter, HeaderFields) {
  const auto im = elfprobe::parse(programImage(0x1000, {1, 2}));
  const Elf32_Ehdr& h = im.eh;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.e_ident), 4), "\x7F" "ELF");
  EXPECT_EQ(h.e_ident[EI_CLASS], ELFCLASS32);
  EXPECT_EQ(h.e_ident[EI_DATA], ELFDATA2LSB);
  EXPECT_EQ(h.e_ident[EI_VERSION], EV_CURRENT);
  EXPECT_EQ(h.e_ident[EI_OSABI], ELFOSABI_NONE);
  EXPECT_EQ(h.e_ident[EI_ABIVERSION], 0);
  EXPECT_EQ(h.e_type, ET_EXEC);
  EXPECT_EQ(h.e_machine, EM_NONE);
  EXPECT_EQ(h.e_version, EV_CURRENT);
  EXPECT_EQ(h.e_entry, 0x1000u);
  // The program headers follow the 52-byte file header at once.
  EXPECT_EQ(h.e_phoff, 52u);
  EXPECT_EQ(h.e_flags, 0u);
  EXPECT_EQ(h.e_ehsize, 52);
  EXPECT_EQ(h.e_phentsize, 32);
  EXPECT_EQ(h.e_shentsize, 40);
  EXPECT_EQ(h.e_phnum, 1);
  // The null section and .shstrtab come on top of the four sections that programImage adds.
  EXPECT_EQ(h.e_shnum, 6);
  EXPECT_EQ(h.e_shstrndx, 1);
}

TEST(ElfWriter, ProgramImageLayout) {
  const std::string f = programImage(0x100, {0x12345678u, 0u});
  const auto im = elfprobe::parse(f);
  EXPECT_EQ(names(im), (std::vector<std::string>{"", ".shstrtab", ".text", ".filename", ".c", ".asm"}));

  struct Want { const char* name; Elf32_Word type, flags, align, offset, size, addr; };
  // The headers end at 52 + 32 = 84, so code aligned to 64 starts at 128 and ends at 136. The 35
  // name bytes follow and end at 171; data aligned to 4 then starts at 172 and 176. The six bytes
  // of .c end at 182, which puts .asm at 184.
  const Want want[] = {
      {".shstrtab", SHT_STRTAB, 0, 1, 136, 35, 0},
      {".text", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, 64, 128, 8, 0x100},
      {".filename", SHT_PROGBITS, 0, 4, 172, 4, 0},
      {".c", SHT_PROGBITS, 0, 4, 176, 6, 0},
      {".asm", SHT_PROGBITS, 0, 4, 184, 0, 0},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(w.name);
    const auto& s = im.section(w.name);
    EXPECT_EQ(s.h.sh_type, w.type);
    EXPECT_EQ(s.h.sh_flags, w.flags);
    EXPECT_EQ(s.h.sh_addralign, w.align);
    EXPECT_EQ(s.h.sh_offset, w.offset);
    EXPECT_EQ(s.h.sh_size, w.size);
    EXPECT_EQ(s.h.sh_addr, w.addr);
  }
  // The length is given because the names are separated by zeros: 1 + 10 + 6 + 10 + 3 + 5 = 35,
  // the last terminator included.
  EXPECT_EQ(im.section(".shstrtab").bytes, std::string("\0.shstrtab\0.text\0.filename\0.c\0.asm\0", 35));
  EXPECT_EQ(im.section(".text").bytes, std::string("\x78\x56\x34\x12\0\0\0\0", 8));
  EXPECT_EQ(im.section(".c").bytes, "var x;");
  EXPECT_EQ(im.sh[0].h.sh_type, SHT_NULL);
  // The empty .asm takes no bytes, so the section table starts at the same offset.
  EXPECT_EQ(im.eh.e_shoff, 184u);
  EXPECT_EQ(f.size(), 184u + 6 * 40);

  ASSERT_EQ(im.ph.size(), 1u);
  const Elf32_Phdr& p = im.ph[0];
  EXPECT_EQ(p.p_type, PT_LOAD);
  EXPECT_EQ(p.p_offset, 128u);
  EXPECT_EQ(p.p_vaddr, 0x100u);
  EXPECT_EQ(p.p_paddr, 0x100u);
  EXPECT_EQ(p.p_filesz, 8u);
  EXPECT_EQ(p.p_memsz, 8u);
  EXPECT_EQ(p.p_flags, PF_R | PF_X);
  EXPECT_EQ(p.p_align, 64u);

  // every byte between the tables and the section contents is zero
  std::string gaps = f;
  // Blanks out the known contents with zeros of the same length, so the offsets hold for the next
  // steps and only the gaps can still differ from zero.
  for (const auto& s : im.sh) gaps.replace(s.h.sh_offset, s.bytes.size(), s.bytes.size(), '\0');
  // 84 bytes are the file header and the single program header; the 240 below are six section
  // headers of 40.
  gaps.replace(0, 52 + 32, 84, '\0');
  gaps.replace(im.eh.e_shoff, 240, 240, '\0');
  EXPECT_EQ(gaps, std::string(f.size(), '\0'));
}

TEST(ElfWriter, CodeSegmentOffsetAgreesWithItsAddress) {
  // The segment starts where offset and address agree modulo 64; the section inside is then
  // padded to its own alignment by file offset, which moves it when the address is unaligned.
  struct Case { unsigned long address; Elf32_Word segOffset, textOffset, textAddr, memSize; };
  // For 0x1010 the segment needs an offset that is 16 modulo 64 and not below 84, which is 144.
  // The code then moves on to 192, 48 bytes further, so its address is 0x1040 and the segment
  // spans 48 + 4 = 52 bytes. Address 84 already agrees with offset 84, and the code moves 44 bytes
  // to 128.
  const Case cases[] = {
      {0, 128, 128, 0, 4},
      {0x1000, 128, 128, 0x1000, 4},
      {0xFFFFFFC0ul, 128, 128, 0xFFFFFFC0u, 4},
      {0x1010, 144, 192, 0x1040, 52},
      {84, 84, 128, 128, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto im = elfprobe::parse(programImage(c.address, {7}));
    EXPECT_EQ(im.ph.at(0).p_offset, c.segOffset);
    EXPECT_EQ(im.ph.at(0).p_vaddr, c.address);
    EXPECT_EQ(im.ph.at(0).p_memsz, c.memSize);
    EXPECT_EQ(im.section(".text").h.sh_offset, c.textOffset);
    EXPECT_EQ(im.section(".text").h.sh_addr, c.textAddr);
    EXPECT_EQ(im.eh.e_entry, c.address);
  }
}

TEST(ElfWriter, EmptyCodeGivesEmptySegment) {
  // Without code words the segment keeps its address but has no bytes in the file or in memory.
  const auto im = elfprobe::parse(programImage(0x40, {}));
  EXPECT_EQ(im.section(".text").h.sh_size, 0u);
  EXPECT_EQ(im.ph.at(0).p_filesz, 0u);
  EXPECT_EQ(im.ph.at(0).p_memsz, 0u);
  EXPECT_EQ(im.ph.at(0).p_vaddr, 0x40u);
}

TEST(ElfWriter, EntryIsTheOffsetAtWritingTime) {
  ElfWriter w(ET_EXEC);
  w.setMemoryOffset(0x200);
  w.addCode({1});
  // Moving the offset after addCode leaves the segment where it was and changes only the entry
  // point.
  w.setMemoryOffset(0x300);
  const auto im = elfprobe::parse(write(w));
  EXPECT_EQ(im.ph.at(0).p_vaddr, 0x200u);
  EXPECT_EQ(im.eh.e_entry, 0x300u);
}

TEST(ElfWriter, DataOnlyImageHasNoProgramHeaders) {
  ElfWriter w(ET_DYN);
  w.addData("3", 1, ".format");
  w.addData("ab", 2, ".format");  // names are stored again, never shared
  const std::string f = write(w);
  const auto im = elfprobe::parse(f);
  EXPECT_EQ(im.eh.e_type, ET_DYN);
  // With no segments the table's offset is 0 as well, and the name table follows the file header
  // at 52.
  EXPECT_EQ(im.eh.e_phoff, 0u);
  EXPECT_EQ(im.eh.e_phnum, 0);
  EXPECT_EQ(im.eh.e_entry, 0u);
  EXPECT_EQ(im.section(".shstrtab").h.sh_offset, 52u);
  EXPECT_EQ(im.section(".shstrtab").bytes, std::string("\0.shstrtab\0.format\0.format\0", 27));
  // The 27 name bytes end at 79, so the first section starts at 80. Its one byte ends at 81, the
  // second starts at 84 and ends at 86, and the section table starts at 88.
  EXPECT_EQ(im.sh.at(2).h.sh_offset, 80u);
  EXPECT_EQ(im.sh.at(3).h.sh_offset, 84u);
  EXPECT_EQ(im.sh.at(3).bytes, "ab");
  EXPECT_EQ(im.eh.e_shoff, 88u);
}

TEST(ElfWriter, DataBytesAreCopied) {
  ElfWriter w(ET_EXEC);
  std::string blob("a\0b\xFF", 4);
  w.addData(blob.data(), blob.size(), ".bin");
  // Changing the source before the write would show in the image if addData had kept only the
  // pointer. The zero inside the blob also shows that the size counts, not a terminator.
  blob.assign("zzzz");
  EXPECT_EQ(elfprobe::parse(write(w)).section(".bin").bytes, std::string("a\0b\xFF", 4));
}

// Borrowed texts are read when the image is written: the same bytes as a copy would give, an
// empty one included.
TEST(ElfWriter, BorrowedDataIsWrittenAsACopyWouldBe) {
  const std::string source = "var x = 1;\n// " + std::string(300, 'x');
  // An empty string has a data pointer and a default string_view has none; both must give the same
  // empty section.
  const std::string empty;
  ElfWriter borrowing(ET_EXEC);
  ElfWriter copying(ET_EXEC);
  borrowing.addBorrowedData(source, ".c");
  borrowing.addBorrowedData(empty, ".asm");
  borrowing.addBorrowedData(std::string_view(), ".none");
  copying.addData(source.data(), source.size(), ".c");
  copying.addData(empty.data(), empty.size(), ".asm");
  copying.addData(nullptr, 0, ".none");
  // The borrowed strings must still be alive and unchanged at this call.
  const std::string image = write(borrowing);
  EXPECT_EQ(image, write(copying));
  EXPECT_EQ(elfprobe::parse(image).section(".c").bytes, source);
  EXPECT_EQ(elfprobe::parse(image).section(".asm").h.sh_size, 0u);
}

// A data section before the code, and more sections than a program image usually has: each
// section's bytes land where its header says, in the order the file holds them.
TEST(ElfWriter, ManySectionsAroundACodeSegment) {
  ElfWriter w(ET_EXEC);
  w.addData("head", 4, ".head");
  w.setMemoryOffset(0x40);
  w.addCode({0xA1B2C3D4u});
  std::vector<std::string> expected;
  for (int i = 0; i < 24; ++i) {
    // Lengths run from 1 to 5 and the letter changes each time, so the padding between sections
    // varies and swapped contents would be noticed.
    std::string bytes(static_cast<std::size_t>(i % 5 + 1), static_cast<char>('a' + i));
    // The copy is taken before the string is moved into the writer.
    expected.push_back(bytes);
    w.addData(std::move(bytes), ".d" + std::to_string(i));
  }
  const std::string f = write(w);
  const auto im = elfprobe::parse(f);
  ASSERT_EQ(im.sh.size(), 2u + 2u + 24u);
  EXPECT_EQ(im.section(".head").bytes, "head");
  EXPECT_EQ(im.section(".text").bytes, "\xD4\xC3\xB2\xA1");
  // Code is placed ahead of data in the file even though .head was added first and has the lower
  // section index.
  EXPECT_LT(im.section(".text").h.sh_offset, im.section(".head").h.sh_offset);
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(im.section(".d" + std::to_string(i)).bytes, expected[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(f.size(), im.eh.e_shoff + 40u * im.sh.size());
}

TEST(ElfWriter, FailedStreamsAndPaths) {
  ElfWriter w(ET_EXEC);
  w.addCode({1, 2, 3});
  std::ostringstream bad;
  // A stream that has already failed must make writeFile return false and receive nothing.
  bad.setstate(std::ios::failbit);
  EXPECT_FALSE(w.writeFile(bad));
  EXPECT_TRUE(bad.str().empty());

  elfprobe::TempDir dir;
  EXPECT_FALSE(w.writeFile((dir.path / "missing" / "out.elf").string()));
  EXPECT_FALSE(w.writeFile(dir.path.string()));  // a directory
  const auto file = dir.path / "out.elf";
  {
    // The old contents are longer than the image, so leftover bytes would make the file size
    // differ.
    std::ofstream(file) << std::string(1000, 'x');  // truncated, not overwritten in place
  }
  ASSERT_TRUE(w.writeFile(file.string()));
  // The same writer writes again after failures and a success, and the size must not change.
  std::ostringstream again;
  ASSERT_TRUE(w.writeFile(again));
  EXPECT_EQ(std::filesystem::file_size(file), again.str().size());
}

TEST(ElfWriter, ReadelfAcceptsTheProgramImage) {
  elfprobe::TempDir dir;
  const auto file = dir.path / "prog.elf";
  ElfWriter w(ET_EXEC);
  w.setMemoryOffset(0x1040);
  w.addCode({1, 2, 3, 0});
  w.addData("prog", 4, ".filename");
  w.addData("abcde", 5, ".c");
  ASSERT_TRUE(w.writeFile(file.string()));
  const auto out = elfprobe::readelf(file);
  if (!out) GTEST_SKIP() << "readelf not installed";
  EXPECT_EQ(out->find("Warning"), std::string::npos) << *out;
  EXPECT_EQ(out->find("Error"), std::string::npos) << *out;
  // Four code words take 0x10 bytes at 0x80, so the name table starts at 0x90. Its 0x1e bytes end
  // at 0xae, which rounds up to 0xb0 for .filename.
  for (const char* text : {"ELF32", "little endian", "EXEC (Executable file)", "Entry point address:               0x1040",
                           "[ 1] .shstrtab         STRTAB          00000000 000090 00001e 00      0   0  1",
                           "[ 2] .text             PROGBITS        00001040 000080 000010 00  AX  0   0 64",
                           "[ 3] .filename         PROGBITS        00000000 0000b0 000004 00      0   0  4",
                           "[ 4] .c                PROGBITS        00000000 0000b4 000005 00      0   0  4",
                           "LOAD           0x000080 0x00001040 0x00001040 0x00010 0x00010 R E 0x40",
                           "00     .text"})
    EXPECT_NE(out->find(text), std::string::npos) << text << "\n" << *out;
}
