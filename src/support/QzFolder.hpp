// Application folders: the base directories for user data, settings and the installation,
// and a component's folder below them ("<home>/Kavrin/Pelmar/<component>" on a workstation,
// "/data/Pelmar/<component>" on an instrument).
#pragma once

#include <cstdint>
#include <string>

#include <boost/filesystem/path.hpp>

namespace kavr {

class QzFolder {
public:
  enum DirectoryType : std::uint32_t {
    UserData = 0,
    Settings = 1,
    Installation = 2,
  };

  explicit QzFolder(std::string folder) : folder_(std::move(folder)) {}

  // Reads the environment on every call; only the instrument test is cached per process.
  static std::string qzFolder(DirectoryType type);
  boost::filesystem::path folderPath(const std::string& base, const std::string& sub) const;
  static std::string sessionSaveDirectoryName(const std::string& name);

private:
  std::string folder_;
};

bool isDirectoryWriteable(const boost::filesystem::path& dir);
void makeDirectories(const boost::filesystem::path& dir);

}  // namespace kavr
