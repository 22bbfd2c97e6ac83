// What the fuzz targets share: a scratch folder of their own process for the inputs that the
// readers take as files, removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include <boost/filesystem/operations.hpp>

namespace kavr::fuzz {

inline const std::string& scratchDir() {
  static const std::string dir = [] {
    std::string pattern = (boost::filesystem::temp_directory_path() / "ocel-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    static const std::string removeAtExit = pattern;
    std::atexit([] {
      boost::system::error_code ec;
      boost::filesystem::remove_all(removeAtExit, ec);
    });
    return pattern;
  }();
  return dir;
}

inline std::string writeScratch(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = scratchDir() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  return path;
}

}  // namespace kavr::fuzz
