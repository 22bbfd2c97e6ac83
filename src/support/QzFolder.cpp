// Base directories from HOME (or the password database), "/proc/self/exe" and the platform
// manifest; directory creation with a writability check.
#include "support/QzFolder.hpp"

#include <array>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/throw_exception.hpp>

#include "support/Exception.hpp"
#include "support/Filesystem.hpp"
#include "support/Platform.hpp"
#include "support/StringUtils.hpp"

namespace kavr {

namespace fs = boost::filesystem;

namespace {

std::string homeDirectory() {
  if (const char* home = std::getenv("HOME")) return home;
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 1024> buffer{};
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !entry.pw_dir) {
    boost::throw_exception(
        Exception("Could not identify the user directory. Explicit definition of the paths is "
                  "needed."),
        BOOST_CURRENT_LOCATION);
  }
  return entry.pw_dir;
}

// The grandparent of the running executable (/opt/app for /opt/app/bin/tool), or "" when
// the link cannot be read or the executable sits too close to the root.
std::string installationRoot() {
  std::array<char, 4096> buffer{};
  // One byte stays NUL; a target that fills the rest may be cut off and is not trusted.
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() - 1) return {};
  const fs::path exe(std::string(buffer.data()));
  const fs::path parent = exe.parent_path();
  const fs::path grandparent = parent.parent_path();
  if (parent.empty() || grandparent.empty()) return {};
  return grandparent.string();
}

std::string quoted(const fs::path& path) {
  std::ostringstream out;
  out << path;
  return out.str();
}

}  // namespace

std::string QzFolder::qzFolder(DirectoryType type) {
  switch (type) {
    case Installation:
      if (auto root = installationRoot(); !root.empty()) return root;
      return homeDirectory();
    case UserData:
    case Settings:
      if (runningOnRondaDevice()) return type == UserData ? "/data" : "/settings";
      return homeDirectory();
  }
  boost::throw_exception(Exception("Unknown directory type."), BOOST_CURRENT_LOCATION);
}

fs::path QzFolder::folderPath(const std::string& base, const std::string& sub) const {
  fs::path path(base.c_str());
  if (base != "/settings" && base != "/data") path /= "Kavrin";
  path /= "Pelmar";
  path /= folder_;
  if (!sub.empty()) path /= sub;
  return path;
}

std::string QzFolder::sessionSaveDirectoryName(const std::string& name) {
  const auto now = boost::posix_time::second_clock::local_time();
  return "session_" + formatTime(now, true) + "_" + (name.size() == 1 ? "0" : "") + name;
}

bool isDirectoryWriteable(const fs::path& dir) { return canCreateFileForWriting(dir / "Info.txt"); }

void makeDirectories(const fs::path& dir) {
  try {
    fs::create_directories(dir);
  } catch (const fs::filesystem_error& e) {
    boost::throw_exception(
        Exception(FileError, "Could not create directory '" + quoted(dir) + "'. " + e.what()),
        BOOST_CURRENT_LOCATION);
  }
  if (!isDirectoryWriteable(dir))
    boost::throw_exception(Exception(FileError, "Could not access directory '" + quoted(dir) + "'."),
                           BOOST_CURRENT_LOCATION);
}

}  // namespace kavr
