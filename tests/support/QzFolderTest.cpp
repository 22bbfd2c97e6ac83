// Application folders: base directories from HOME or the password database, component
// folders below them, session names and directory creation.
#include "support/QzFolder.hpp"

#include <fstream>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "support/EnvGuard.hpp"
#include "support/Exception.hpp"
#include "support/Platform.hpp"
#include "support/TempDir.hpp"

namespace kavr {
namespace {

namespace fs = boost::filesystem;

// Looks up the real user, not the effective one. A user without an entry or home directory gives
// an empty string. The entry lives in storage owned by the C library, and the return value is a
// copy.
std::string passwordHome() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

// The bases "/data" and "/settings" go without the "Kavrin" level, but only when spelled exactly
// so: "/data/" gets it like any home directory. A sub folder with a leading slash is still
// appended and does not replace the base.
TEST(QzFolder, FolderPathBelowABase) {
  const QzFolder folder("Halmery");
  struct Case {
    const char* base;
    const char* sub;
    const char* path;
  };
  const Case cases[] = {
      {"/data", "x", "/data/Pelmar/Halmery/x"},
      {"/settings", "", "/settings/Pelmar/Halmery"},
      {"/data/", "", "/data/Kavrin/Pelmar/Halmery"},
      {"/home/u", "", "/home/u/Kavrin/Pelmar/Halmery"},
      {"/home/u/", "awg", "/home/u/Kavrin/Pelmar/Halmery/awg"},
      {"", "", "Kavrin/Pelmar/Halmery"},
      {"/home/u", "/abs", "/home/u/Kavrin/Pelmar/Halmery/abs"},
  };
  for (const auto& c : cases) EXPECT_EQ(folder.folderPath(c.base, c.sub).string(), c.path) << c.base;
  // The explicit length of 12 keeps the NUL and the text behind it in the string; the path must
  // end at the NUL, after "/home/u".
  EXPECT_EQ(folder.folderPath(std::string("/home/u\0junk", 12), "").string(),
            "/home/u/Kavrin/Pelmar/Halmery");
}

TEST(QzFolder, UserDataFollowsHome) {
  if (runningOnRondaDevice()) GTEST_SKIP() << "on an instrument the base is fixed";
  // A HOME that is set but empty is used as it is. Only an unset one, given as nullopt, leads to
  // the password database.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::string("/home/someone"), "/home/someone"},
      {std::string(""), ""},
      {std::string("/with blank"), "/with blank"},
      {std::nullopt, passwordHome()},
  };
  for (const auto& [home, expected] : cases) {
    test::EnvGuard guard("HOME", home);
    if (expected.empty() && !home) continue;  // no password entry for this user
    EXPECT_EQ(QzFolder::qzFolder(QzFolder::UserData), expected);
    EXPECT_EQ(QzFolder::qzFolder(QzFolder::Settings), expected);
  }
  test::EnvGuard guard("HOME", "/home/u");
  const QzFolder folder("Halmery");
  EXPECT_EQ((folder.folderPath(folder.qzFolder(QzFolder::UserData), "") / "awg" / "waves").string(),
            "/home/u/Kavrin/Pelmar/Halmery/awg/waves");
}

TEST(QzFolder, InstallationIsTheExecutablesGrandparent) {
  test::EnvGuard guard("HOME", "/home/fallback");
  const auto exe = fs::read_symlink("/proc/self/exe");
  // Two levels up, so a program at /x/bin/test gives /x. One that lies directly in the root has no
  // grandparent, the path comes out empty, and HOME takes over.
  const auto expected = exe.parent_path().parent_path();
  EXPECT_EQ(QzFolder::qzFolder(QzFolder::Installation),
            expected.empty() ? "/home/fallback" : expected.string());
}

TEST(QzFolder, UnknownDirectoryType) {
  test::EnvGuard guard("HOME", "/home/u");
  // 3 and the two larger values match no folder kind, so each must be refused instead of falling
  // into one of the known ones.
  for (const std::uint32_t value : {3u, 100u, 0xFFFFFFFFu}) {
    try {
      QzFolder::qzFolder(static_cast<QzFolder::DirectoryType>(value));
      // Reached only if nothing was thrown. The failure is not fatal, so the remaining values are
      // still tried.
      ADD_FAILURE() << "no exception for " << value;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Unknown directory type.");
      EXPECT_EQ(e.code(), make_error_code(GeneralError));
    }
  }
}

// A name is "session_", a stamp of eight digits, an underscore and six digits, then an underscore
// and the given text. A single digit is padded to two, while other text, even empty, is added
// unchanged.
TEST(QzFolder, SessionDirectoryNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"7", "_07"}, {"12", "_12"}, {"", "_"}, {"abc", "_abc"},
  };
  for (const auto& [name, suffix] : cases) {
    const auto text = QzFolder::sessionSaveDirectoryName(name);
    const std::string tail(suffix);
    ASSERT_EQ(text.rfind("session_", 0), 0u) << text;
    // For "7" this is 8 + 15 + 3 = 26. The length has to hold before the fixed positions below are
    // read, so a mismatch ends the test.
    ASSERT_EQ(text.size(), 8 + 15 + tail.size()) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    const auto stamp = text.substr(8, 15);
    EXPECT_EQ(stamp[8], '_') << text;
    for (std::size_t i = 0; i < stamp.size(); ++i)
      if (i != 8) {
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << text;
      }
  }
}

TEST(QzFolder, MakeDirectoriesCreatesAndChecks) {
  test::TempDir tmp;
  const auto deep = tmp.path() / "a" / "b" / "c";
  makeDirectories(deep);
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(fs::is_empty(deep));  // the writability probe cleaned up
  // Calling it again on an existing directory is no error.
  EXPECT_NO_THROW(makeDirectories(deep));
  EXPECT_TRUE(isDirectoryWriteable(deep));
  EXPECT_FALSE(isDirectoryWriteable(tmp.path() / "missing"));
}

TEST(QzFolder, MakeDirectoriesFailures) {
  test::TempDir tmp;
  const auto file = tmp.path() / "file";
  std::ofstream(file.string()) << "x";
  // A regular file stands where a parent directory is needed, so creation fails for root as well.
  const auto below = file / "sub";
  try {
    makeDirectories(below);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    // Boost writes a path in double quotes, which is why they appear inside the single ones. The
    // text after the prefix is the reason for the failure; its wording is left open, but it must
    // not be empty.
    const std::string prefix = "Could not create directory '\"" + below.string() + "\"'. ";
    EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
    EXPECT_GT(std::string(e.what()).size(), prefix.size());
    EXPECT_EQ(e.code(), make_error_code(FileError));
  }
  try {
    // The directory exists, so creating it succeeds and it is the write check that fails, with the
    // other message.
    makeDirectories("/proc");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Could not access directory '\"/proc\"'.");
  }
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  // The quote in the name shows how Boost escapes it when writing a path: an ampersand goes in
  // front, so quote"d reads quote&"d in the message.
  const auto locked = tmp.path() / "quote\"d";
  fs::create_directory(locked);
  fs::permissions(locked, fs::owner_read | fs::owner_exe);
  try {
    makeDirectories(locked);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Could not access directory '\"" + tmp.path().string() + "/quote&\"d\"'.");
    EXPECT_EQ(e.code(), make_error_code(FileError));
  }
  // Placed after the handler so that the permissions come back whether or not the call threw,
  // before the temporary directory is removed.
  fs::permissions(locked, fs::owner_all);
}

}  // namespace
}  // namespace kavr
