// Mount points, media nodes, the writability probe and the file-browser launch.
#include "support/Filesystem.hpp"

#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "support/EnvGuard.hpp"
#include "support/TempDir.hpp"

namespace kavr {
namespace {

namespace fs = boost::filesystem;

// Reads the file byte for byte. A file that cannot be opened also gives an empty string, so
// callers that care check for existence first.
std::string readFile(const fs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces earlier content. The stream is a temporary, so it is flushed and closed when the
// statement ends, and the file can be read or run straight afterwards.
void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path.string(), std::ios::binary) << text;
}

// Counts direct entries only, without descending. The default-constructed iterator marks the end,
// and a directory that cannot be opened throws.
std::size_t entryCount(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// The effective user decides file access, and root passes over the permission bits that some tests
// rely on.
bool runningAsRoot() { return ::geteuid() == 0; }

// A symbolic link is followed, so one that leads to "/" counts as a mount point. Plain
// directories, files, missing paths and the empty path give false, with or without a trailing
// slash on the directory.
TEST(Filesystem, MountPoints) {
  test::TempDir tmp;
  const auto dir = tmp.path() / "plain";
  fs::create_directory(dir);
  writeFile(tmp.path() / "file", "x");
  fs::create_symlink("/", tmp.path() / "toRoot");
  const std::pair<std::string, bool> cases[] = {
      {"/", true},
      {dir.string(), false},
      {dir.string() + "/", false},
      {(tmp.path() / "file").string(), false},
      {(tmp.path() / "missing").string(), false},
      {(tmp.path() / "toRoot").string(), true},
      {"", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(isMountPoint(path), expected) << path;
}

// The refused forms are a missing number, an upper-case letter, a trailing slash, another parent
// folder, a relative path and a trailing letter. "/media/sdz99" has none of these and must still
// be refused.
TEST(Filesystem, MediaDevNodes) {
  const char* cases[] = {"/media/sda", "/media/sdA1", "/media/sda1/", "/mnt/sda1", "media/sda1",
                         "/media/sda1x", "/media/sdz99"};
  for (const char* path : cases) EXPECT_FALSE(hasMediaDevNode(path)) << path;
}

TEST(Filesystem, ProbeLeavesNoFileBehind) {
  test::TempDir tmp;
  EXPECT_TRUE(canCreateFileForWriting(tmp.path() / "Info.txt"));
  // The probe has to create something to learn the answer, so the directory must be empty again
  // afterwards.
  EXPECT_EQ(entryCount(tmp.path()), 0u);
  EXPECT_FALSE(canCreateFileForWriting(tmp.path() / "missing" / "Info.txt"));
  // A missing parent makes the probe fail; it must not be created on the way.
  EXPECT_FALSE(fs::exists(tmp.path() / "missing"));
}

TEST(Filesystem, ProbeKeepsAnExistingFileAndItsContent) {
  test::TempDir tmp;
  const auto file = tmp.path() / "Info.txt";
  writeFile(file, "keep me\n");
  EXPECT_TRUE(canCreateFileForWriting(file));
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(readFile(file), "keep me\n");
  EXPECT_EQ(entryCount(tmp.path()), 1u);

  // A read-only existing file is not opened either; the directory is still writable.
  fs::permissions(file, fs::owner_read);
  EXPECT_TRUE(canCreateFileForWriting(file));
  EXPECT_EQ(readFile(file), "keep me\n");
  EXPECT_EQ(entryCount(tmp.path()), 1u);
}

TEST(Filesystem, ProbeOfADirectoryOrReadOnlyDirectory) {
  test::TempDir tmp;
  const auto sub = tmp.path() / "sub";
  fs::create_directory(sub);
  // The directory's parent is writable here, so the refusal comes from the target itself being a
  // directory.
  EXPECT_FALSE(canCreateFileForWriting(sub));
  EXPECT_TRUE(fs::is_directory(sub));
  // Nobody, root included, creates files at the top of the process file system.
  EXPECT_FALSE(canCreateFileForWriting("/proc/Info.txt"));
  // Skipping returns from the test at this point, so the checks above have run even for root.
  if (runningAsRoot()) GTEST_SKIP() << "permissions do not bind root";
  // Read and execute without write lets names be looked up in the directory but not added to it.
  fs::permissions(sub, fs::owner_read | fs::owner_exe);
  EXPECT_FALSE(canCreateFileForWriting(sub / "Info.txt"));
}

// A stand-in opener on PATH that writes each argument it receives on a line of its own.
class FakeOpener {
public:
  FakeOpener() : path_("PATH", tmp_.path().string()) {
    const auto script = tmp_.path() / "xdg-open";
    // Every call ends with a line "end", so the log shows where one call stops and how many
    // arguments it had. Output is appended, which keeps the calls of one test in order.
    writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                          log().string() + "\"\nprintf 'end\\n' >> \"" + log().string() + "\"\n");
    fs::permissions(script, fs::owner_all);
  }
  fs::path log() const { return tmp_.path() / "calls.log"; }
  // No log file means that the opener was never run, which reads as an empty string.
  std::string calls() const { return fs::exists(log()) ? readFile(log()) : ""; }

private:
  // Declared before the guard because the constructor takes PATH from this directory. Members are
  // destroyed in reverse, so the guard goes while the directory still exists.
  test::TempDir tmp_;
  test::EnvGuard path_;
};

TEST(Filesystem, BrowseToOpensTheNearestExistingDirectory) {
  FakeOpener opener;
  test::TempDir tmp;
  // The blank, the quotes and the dollar sign would be split or expanded if the path went through
  // a shell unquoted.
  const auto odd = tmp.path() / "with blank 'and' \"quotes\" $HOME";
  fs::create_directory(odd);
  writeFile(odd / "file.csv", "1");
  struct Case {
    std::string path;
    std::string opened;
  };
  const Case cases[] = {
      {(odd / "file.csv").string(), odd.string()},
      {(odd / "missing.csv").string(), odd.string()},
      {(odd / "a" / "b" / "c").string(), odd.string()},
      {odd.string(), odd.string()},
  };
  std::string expected;
  for (const auto& c : cases) {
    EXPECT_TRUE(browseTo(c.path)) << c.path;
    // The log is not cleared between cases, so the expected text grows along with it. It is read
    // right after the last call, which requires browseTo to return only once the opener has
    // finished.
    expected += c.opened + "\nend\n";
  }
  EXPECT_EQ(opener.calls(), expected);
}

TEST(Filesystem, BrowseToNeverHandsTheOpenerAnOption) {
  FakeOpener opener;
  test::TempDir tmp;
  fs::create_directory(tmp.path() / "-n");
  const auto previous = fs::current_path();
  // The relative name "-n" exists only from inside this directory. The working directory belongs
  // to the whole process, so it is put back before the checks and before the temporary directory
  // goes away.
  fs::current_path(tmp.path());
  const bool started = browseTo("-n");
  fs::current_path(previous);
  EXPECT_TRUE(started);
  // The "./" in front keeps the opener from reading the name as an option, while it still leads to
  // the same directory.
  EXPECT_EQ(opener.calls(), "./-n\nend\n");
}

// Walking up a relative path ends at an empty one, and that must not fall back to the current
// directory.
TEST(Filesystem, BrowseToStartsNothingWithoutAnExistingPrefix) {
  FakeOpener opener;
  EXPECT_FALSE(browseTo(""));
  EXPECT_FALSE(browseTo("no-such-prefix-anywhere/x/y"));
  EXPECT_EQ(opener.calls(), "");
}

TEST(Filesystem, BrowseToWithoutOpenerFails) {
  test::TempDir empty;
  // PATH holds a single empty directory, so no opener can be found. The path to browse does exist,
  // which leaves the missing opener as the reason for failure.
  test::EnvGuard path("PATH", empty.path().string());
  EXPECT_FALSE(browseTo(empty.path().string()));
}

}  // namespace
}  // namespace kavr
