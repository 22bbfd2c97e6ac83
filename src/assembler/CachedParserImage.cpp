// The parse cache's files as images of the ELF writer and reader: one section per field, in a
// fixed order, read back only from an image that loads completely.
#include <elf.h>

#include <boost/filesystem/operations.hpp>

#include "assembler/ElfReader.hpp"
#include "assembler/ElfWriter.hpp"
#include "waveform/CachedParser.hpp"

namespace kavr {

namespace {

constexpr unsigned short kCacheFileType = ET_DYN;  // 3, the type the cache's files have always had

}  // namespace

bool CachedParser::writeImage(const std::string& path, const Image& image) {
  // Opening a FIFO or a device under a cache file's name for writing could block.
  boost::system::error_code ec;
  const auto status = boost::filesystem::status(path, ec);
  if (boost::filesystem::exists(status) && !boost::filesystem::is_regular_file(status)) return false;
  ElfWriter writer(kCacheFileType);
  const std::pair<const std::string*, const char*> sections[] = {
      {&image.format, ".format"}, {&image.fileName, ".file_name"}, {&image.channels, ".channels"},
      {&image.markerBits, ".marker_bits"}, {&image.data, ".data"}, {&image.marker, ".marker"},
      {&image.config, ".config"}};
  for (const auto& [bytes, name] : sections) writer.addData(bytes->data(), bytes->size(), name);
  return writer.writeFile(path);
}

std::optional<CachedParser::Image> CachedParser::readImage(const std::string& path) {
  // A FIFO or a device under a cache file's name would block the read.
  boost::system::error_code ec;
  if (!boost::filesystem::is_regular_file(boost::filesystem::status(path, ec)) || !ElfReader::isElfFile(path))
    return std::nullopt;
  try {
    const ElfReader reader(path);
    Image image;
    image.format = reader.getSection(".format").bytes;
    image.fileName = reader.getSection(".file_name").bytes;
    image.channels = reader.getSection(".channels").bytes;
    image.markerBits = reader.getSection(".marker_bits").bytes;
    image.data = reader.getSection(".data").bytes;
    image.marker = reader.getSection(".marker").bytes;
    return image;
  } catch (const ElfException&) {
    return std::nullopt;
  }
}

}  // namespace kavr
