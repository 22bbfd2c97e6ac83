// POSIX answers to the file-system questions; the file browser is started as a child process
// with the path as its one argument, never through a command interpreter.
#include "support/Filesystem.hpp"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/regex.hpp>

extern char** environ;

namespace kavr {

namespace fs = boost::filesystem;

namespace {

// Creates `path` exclusively; true when this call made it (and so may remove it again).
bool createExclusively(const fs::path& path, int& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno;
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

bool isMountPoint(const std::string& path) {
  struct stat self {};
  if (::stat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
  std::string parentPath = path;
  if (parentPath.empty() || parentPath.back() != '/') parentPath += '/';
  parentPath += "..";
  struct stat parent {};
  if (::stat(parentPath.c_str(), &parent) != 0) return false;
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

bool hasMediaDevNode(const std::string& path) {
  static const boost::regex reMedia("^/media/sd[a-z][0-9]+$");
  if (!boost::regex_match(path, reMedia)) return false;
  boost::system::error_code ec;
  const auto status = fs::status(fs::path("/dev" + path), ec);
  return !ec && status.type() == fs::block_file;
}

bool canCreateFileForWriting(const fs::path& path) {
  // Only what the probe itself created exclusively is removed: an existing file at the path is
  // never opened, so it keeps its content.
  int error = 0;
  if (createExclusively(path, error)) {
    fs::remove(path);
    return true;
  }
  if (error != EEXIST) return false;
  boost::system::error_code ec;
  if (fs::is_directory(path, ec)) return false;
  // Something is already there: ask the directory with a fresh name of our own instead.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const fs::path probe =
        path.parent_path() / fs::unique_path("." + path.filename().string() + ".%%%%-%%%%-%%%%");
    if (createExclusively(probe, error)) {
      fs::remove(probe);
      return true;
    }
    if (error != EEXIST) return false;
  }
  return false;
}

void markFileHidden(const fs::path&) {}

void initBoostFilesystemForUnicode() {}

bool browseTo(std::string path) {
  if (path.empty()) return false;
  fs::path target(path);
  while (target.has_parent_path() && !fs::exists(target)) target = target.parent_path();
  if (!fs::exists(target)) return false;
  if (!fs::is_directory(target)) target = target.parent_path();

  std::string argument = target.string();
  // A relative name starting with "-" would be read as an option by the opener.
  if (!argument.empty() && argument.front() == '-') argument = "./" + argument;
  char program[] = "xdg-open";
  char* argv[] = {program, argument.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace kavr
