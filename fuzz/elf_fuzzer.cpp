// Fuzz target of the ELF reader: any file must load whole or be refused with an ElfException,
// and every section the reader offers must then read back without touching memory outside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.hpp"
#include "assembler/ElfReader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = kavr::fuzz::writeScratch("image.elf", data, size);
  try {
    const kavr::ElfReader reader(path);
    unsigned sum = 0;  // every byte of a section is read, so a section past the file shows
    for (const char* name : {".text", ".linenr", ".wf0", ".comment", ".filename", ".asm"}) {
      try {
        const auto& section = reader.getSection(name);
        for (std::size_t i = 0; i < section.size(); ++i) sum += static_cast<unsigned char>(section.data()[i]);
      } catch (const ElfException&) {
      }
    }
    volatile unsigned sink = sum;
    (void)sink;
    try {
      reader.getCode();
    } catch (const ElfException&) {
    }
    try {
      reader.getWaveform();
    } catch (const ElfException&) {
    }
    try {
      reader.getLineMap();
    } catch (const ElfException&) {
    }
  } catch (const ElfException&) {
  }
  return 0;
}
