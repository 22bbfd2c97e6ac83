/*
 * Images built in memory by ElfWriter are stored in a temporary directory and opened again with
 * ElfReader. The refusal cases go through failure(), which turns the constructor's ElfException
 * into text that can be compared. A file without the ELF magic and a damaged file that still has
 * it give different messages. The damaged files are byte edits of one good image, so their offsets
 * depend on the order in which sampleImage adds its sections.
 */
#include "assembler/ElfReader.hpp"
#include "assembler/ElfWriter.hpp"

#include "ElfProbe.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace kavr;

namespace {

// Shifting comes before masking here, so the lowest byte goes out first whatever the host's byte
// order: 0x12345678 becomes 78 56 34 12.
std::string le32s(std::initializer_list<std::uint32_t> values) {
  std::string s;
  for (auto v : values)
    for (int b = 0; b < 4; ++b) s += static_cast<char>(v >> (8 * b) & 0xFF);
  return s;
}

// The order of the calls fixes the section indexes: 0 is the null section, 1 .shstrtab, 2 .text, 3
// .linenr and 4 .filename. RefusesBrokenImages relies on .text being number 2.
std::string sampleImage() {
  ElfWriter w(ET_EXEC);
  w.setMemoryOffset(0x400);
  w.addCode({0xF0000001u, 0x12345678u, 0});
  // two whole records and a partial one
  const std::string lines = le32s({9, 0, 1, 5, 9, 1, 2, 7}) + std::string("\1\2\3", 3);
  w.addData(lines.data(), lines.size(), ".linenr");
  w.addData("output", 6, ".filename");
  std::ostringstream out;
  EXPECT_TRUE(w.writeFile(out));
  return out.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the
// reader sees the whole file.
void putFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Only ElfException is caught; another exception type escapes and fails the test. An accepted file
// gives a text that matches no expected message.
std::string failure(const std::string& path) {
  try {
    ElfReader r(path);
  } catch (const ElfException& e) {
    return e.what();
  }
  return "no failure";
}

// Overwrites four bytes in place, so the file keeps its size and the other offsets stay valid.
void put32(std::string& f, std::size_t at, std::uint32_t v) { f.replace(at, 4, le32s({v})); }

}  // namespace

TEST(ElfException, MessageForms) {
  EXPECT_STREQ(ElfException("").what(), "ELF Exception");
  EXPECT_STREQ(ElfException("boom").what(), "ELF Exception: boom");
}

TEST(ElfReader, ReadsWhatTheWriterWrote) {
  elfprobe::TempDir dir;
  const auto file = (dir.path / "prog.elf").string();
  putFile(file, sampleImage());
  ASSERT_TRUE(ElfReader::isElfFile(file));
  ElfReader r(file);

  const auto [address, words] = r.getCode();
  EXPECT_EQ(address, 0x400u);
  EXPECT_EQ(words, (std::vector<std::uint32_t>{0xF0000001u, 0x12345678u, 0}));

  const ElfSection& name = r.getSection(".filename");
  EXPECT_EQ(std::string(name.data(), name.size()), "output");

  // A record is four words, 16 bytes, and its last three words are compared here. The 35 bytes of
  // .linenr therefore give two entries, and the three bytes left over are dropped.
  const auto lines = r.getLineMap();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ((std::vector<int>{lines[0].instructionIndex, lines[0].ordinal, lines[0].sourceLine}), (std::vector<int>{0, 1, 5}));
  EXPECT_EQ((std::vector<int>{lines[1].instructionIndex, lines[1].ordinal, lines[1].sourceLine}), (std::vector<int>{1, 2, 7}));

  // A missing waveform is reported as address 0 with no words, while a missing section asked for
  // by name throws.
  EXPECT_EQ(r.getWaveform().first, 0u);
  EXPECT_TRUE(r.getWaveform().second.empty());
  // The lambda returns an empty string when nothing is thrown, so a lookup that succeeds fails the
  // comparison too.
  EXPECT_STREQ([&] {
    try { r.getSection(".data"); } catch (const ElfException& e) { return std::string(e.what()); }
    return std::string();
  }().c_str(), "ELF Exception: section '.data' not found");
}

TEST(ElfReader, ImageWithoutCodeOrLineMap) {
  elfprobe::TempDir dir;
  const auto file = (dir.path / "cache.wave").string();
  ElfWriter w(ET_DYN);
  w.addData("3", 1, ".format");
  ASSERT_TRUE(w.writeFile(file));
  ElfReader r(file);
  // Absent code is an empty result, but an absent line map is an exception.
  EXPECT_EQ(r.getCode().first, 0u);
  EXPECT_TRUE(r.getCode().second.empty());
  EXPECT_EQ(std::string(r.getSection(".format").data(), 1), "3");
  EXPECT_THROW(r.getLineMap(), ElfException);
}

TEST(ElfReader, RefusesFilesThatAreNoElf) {
  elfprobe::TempDir dir;
  struct Case { const char* name; const char* bytes; bool exists; };
  const Case cases[] = {
      {"text.txt", "just some text\n", true},
      {"short.bin", "\x7F" "EL", true},
      {"empty.bin", "", true},
      {"missing.elf", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = (dir.path / c.name).string();
    if (c.exists) putFile(path, c.bytes);
    EXPECT_FALSE(ElfReader::isElfFile(path));
    EXPECT_EQ(failure(path), "ELF Exception: '" + path + "' is not a valid ELF file");
  }
  EXPECT_FALSE(ElfReader::isElfFile(dir.path.string()));
}

TEST(ElfReader, RefusesBrokenImages) {
  const std::string good = sampleImage();
  const auto im = elfprobe::parse(good);
  const std::size_t shoff = im.eh.e_shoff;
  // Header 2 belongs to .text. Within a section header the name is at 0, the file offset at 16 and
  // the size at 20.
  const std::size_t textHeader = shoff + 2 * sizeof(Elf32_Shdr);
  using Edit = std::function<void(std::string&)>;
  struct Case { const char* name; Edit edit; };
  // The bare numbers are ELF32 header offsets: 28 e_phoff, 32 e_shoff, 46 e_shentsize, 50
  // e_shstrndx, and 52 + 16 the first segment's p_filesz. In the wrapping case five headers of 40
  // bytes from 0xFFFFFFF0 would end at 184 in 32-bit arithmetic, which lies inside the file.
  const Case cases[] = {
      {"magic only", [](std::string& f) { f.resize(4); }},
      {"truncated header", [](std::string& f) { f.resize(40); }},
      {"64-bit class", [](std::string& f) { f[EI_CLASS] = ELFCLASS64; }},
      {"no class", [](std::string& f) { f[EI_CLASS] = ELFCLASSNONE; }},
      {"big endian", [](std::string& f) { f[EI_DATA] = ELFDATA2MSB; }},
      {"section table cut off", [&](std::string& f) { f.resize(f.size() - 1); }},
      {"section table past the end", [&](std::string& f) { put32(f, 32, static_cast<std::uint32_t>(f.size())); }},
      {"section table offset wraps", [&](std::string& f) { put32(f, 32, 0xFFFFFFF0u); }},
      {"short section entries", [&](std::string& f) { f[46] = 20; }},
      {"section size past the end", [&](std::string& f) { put32(f, textHeader + 20, 0x10000); }},
      {"section offset past the end", [&](std::string& f) { put32(f, textHeader + 16, 0xFFFFFFFFu); }},
      {"name table index out of range", [&](std::string& f) { f[50] = 40; }},
      {"name outside the name table", [&](std::string& f) { put32(f, textHeader, 0x7FFFFFFF); }},
      {"name table without terminator", [&](std::string& f) {
         // Header 1 is the name table. Three bytes leave a zero, a dot and an s, so its last byte
         // is no terminator.
         put32(f, shoff + sizeof(Elf32_Shdr) + 20, 3);  // .shstrtab cut inside ".shstrtab"
       }},
      {"program headers past the end", [&](std::string& f) { put32(f, 28, static_cast<std::uint32_t>(f.size() - 8)); }},
      {"segment past the end", [&](std::string& f) { put32(f, 52 + 16, 0x7FFFFFFF); }},
  };
  elfprobe::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits a fresh copy, so one case's damage can't hide another's.
    std::string f = good;
    c.edit(f);
    const auto path = (dir.path / "broken.elf").string();
    putFile(path, f);
    EXPECT_EQ(failure(path), "ELF Exception: Unsupported binary file format\n");
  }
}
