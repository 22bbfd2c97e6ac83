// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

namespace kavr::test {

class TempDir {
public:
  TempDir()
      : path_(boost::filesystem::temp_directory_path() /
              boost::filesystem::unique_path("support-test-%%%%-%%%%-%%%%")) {
    // These calls throw on failure, so a test does not run without its directory.
    boost::filesystem::create_directories(path_);
  }
  ~TempDir() {
    boost::system::error_code ec;
    // Restoring the owner's rights first lets a directory that a test made read-only be emptied.
    // The error_code overloads keep the destructor from throwing.
    boost::filesystem::permissions(path_, boost::filesystem::owner_all, ec);
    boost::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the same directory a second time.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const boost::filesystem::path& path() const { return path_; }

private:
  boost::filesystem::path path_;
};

}  // namespace kavr::test
