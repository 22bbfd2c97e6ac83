// Test-side views of a written image that do not go through the project's reader: a plain
// struct overlay of the ELF tables (the test hosts are little-endian) and readelf's output.
#pragma once

#include <elf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace elfprobe {

struct Section {
  std::string name;
  Elf32_Shdr h;
  std::string bytes;
};

struct Image {
  Elf32_Ehdr eh{};
  std::vector<Elf32_Phdr> ph;
  std::vector<Section> sh;

  const Section& section(const std::string& name) const {
    for (const auto& s : sh)
      if (s.name == name) return s;
    throw std::runtime_error("no section " + name);
  }
};

inline Image parse(const std::string& f) {
  Image im;
  if (f.size() < sizeof(Elf32_Ehdr)) throw std::runtime_error("short image");
  std::memcpy(&im.eh, f.data(), sizeof im.eh);
  for (int i = 0; i < im.eh.e_phnum; ++i) {
    Elf32_Phdr p;
    std::memcpy(&p, f.data() + im.eh.e_phoff + i * sizeof p, sizeof p);
    im.ph.push_back(p);
  }
  for (int i = 0; i < im.eh.e_shnum; ++i) {
    Section s{};
    std::memcpy(&s.h, f.data() + im.eh.e_shoff + i * sizeof s.h, sizeof s.h);
    if (s.h.sh_type != SHT_NOBITS) s.bytes = f.substr(s.h.sh_offset, s.h.sh_size);
    im.sh.push_back(s);
  }
  const std::string& names = im.sh.at(im.eh.e_shstrndx).bytes;
  for (auto& s : im.sh) s.name = names.c_str() + s.h.sh_name;
  return im;
}

// The bytes of the file that no header table and no section's contents cover, in file order:
// alignment gaps, the bytes before a segment's offset and whatever follows the section table.
inline std::string uncoveredBytes(const std::string& f, const Image& im) {
  std::vector<bool> covered(f.size(), false);
  const auto cover = [&](std::size_t at, std::size_t n) {
    for (std::size_t i = at; i < at + n && i < f.size(); ++i) covered[i] = true;
  };
  cover(0, sizeof(Elf32_Ehdr));
  cover(im.eh.e_phoff, im.eh.e_phnum * sizeof(Elf32_Phdr));
  cover(im.eh.e_shoff, im.eh.e_shnum * sizeof(Elf32_Shdr));
  for (const auto& s : im.sh)
    if (s.h.sh_type != SHT_NOBITS) cover(s.h.sh_offset, s.h.sh_size);
  std::string out;
  for (std::size_t i = 0; i < f.size(); ++i)
    if (!covered[i]) out += f[i];
  return out;
}

// readelf's headers, sections and segments of the file; none when readelf is not installed.
inline std::optional<std::string> readelf(const std::filesystem::path& file) {
  if (std::system("command -v readelf >/dev/null 2>&1") != 0) return std::nullopt;
  const std::string cmd = "readelf -h -S -l -W '" + file.string() + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// A fresh directory under the system's temporary folder, removed with the object.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "elftest-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = tmpl;
  }
  ~TempDir() { std::error_code ec; std::filesystem::remove_all(path, ec); }
};

}  // namespace elfprobe
