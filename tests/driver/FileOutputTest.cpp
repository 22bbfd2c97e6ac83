// The image and the listing written as files: what they hold, and that a failed write is
// reported and leaves the file that was there before.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "assembler/ElfImage.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "driver/AWGCompiler.hpp"
#include "driver/AWGCompilerImpl.hpp"
#include "driver/CalVer.hpp"
#include "support/Exception.hpp"
#include "support/TempDir.hpp"

namespace kavr {
namespace {

namespace fs = boost::filesystem;

const char* const program = "var a = 1;\na = a + 2;\n";

AWGCompilerConfig taldrumConfig() {
  AWGCompilerConfig c;
  c.deviceType = AwgDeviceType::taldrumSg;
  c.fifoPlayMode = getDeviceConstants(c.deviceType).fifoPlayMode;
  c.directCache = true;
  return c;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path.string(), std::ios::binary) << bytes; }

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (fs::directory_iterator it(dir), end; it != end; ++it) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The text of the exception, or "" when the call returns.
template <typename Call>
std::string failure(Call call) {
  try {
    call();
  } catch (const QZAWGCompilerException& e) {
    return e.what();
  }
  return "";
}

std::string cantWrite(const std::string& path) { return "Could not write to file '" + path + "': invalid path or filename"; }

// Files of the process may not grow beyond `bytes` while it lives; a write past the limit
// fails as on a full disk.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, previous_);
  }

private:
  rlimit old_{};
  sighandler_t previous_;
};

TEST(FileOutput, ImageFileHoldsTheImageOfItsPath) {
  test::TempDir dir;
  const AWGCompilerConfig config = taldrumConfig();
  AWGCompiler compiler(config);
  compiler.compileString(program);
  const std::string path = (dir.path() / "prog.elf").string();
  compiler.writeToFile(path);

  std::ostringstream stream;
  compiler.writeToStream(stream, path);
  const std::string image = readFile(path);
  EXPECT_EQ(image, stream.str());
  const auto elf = ElfImage::load(image);
  ASSERT_TRUE(elf);
  const auto filename = std::find_if(elf->sections.begin(), elf->sections.end(),
                                     [](const auto& s) { return s.name == ".filename"; });
  ASSERT_NE(filename, elf->sections.end());
  EXPECT_EQ(filename->bytes, "prog.elf");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"prog.elf"});
}

TEST(FileOutput, ImageFileReplacesTheOldFileWhole) {
  test::TempDir dir;
  const AWGCompilerConfig config = taldrumConfig();
  AWGCompiler compiler(config);
  compiler.compileString(program);
  const auto imageFor = [&](const fs::path& path) {
    std::ostringstream stream;
    compiler.writeToStream(stream, path.string());
    return stream.str();
  };

  // A longer file leaves no tail behind, and its permissions stay.
  const fs::path old = dir.path() / "old.elf";
  writeFile(old, std::string(100000, 'x'));
  ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
  compiler.writeToFile(old.string());
  EXPECT_EQ(readFile(old), imageFor(old));
  struct stat st {};
  ASSERT_EQ(::stat(old.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A link is written through and stays a link.
  const fs::path target = dir.path() / "target.elf", link = dir.path() / "link.elf";
  writeFile(target, "old");
  fs::create_symlink(target, link);
  compiler.writeToFile(link.string());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFile(target), imageFor(link));
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"link.elf", "old.elf", "target.elf"}));
}

TEST(FileOutput, FailedImageWriteIsReportedAndKeepsTheOldFile) {
  test::TempDir dir;
  const AWGCompilerConfig config = taldrumConfig();
  const fs::path existing = dir.path() / "prog.elf";
  const fs::path folder = dir.path() / "folder";
  fs::create_directory(folder);
  const fs::path pipe = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  AWGCompiler good(config);
  good.compileString(program);
  AWGCompiler syntaxError(config);
  EXPECT_THROW(syntaxError.compileString("var a = ;\n"), QZAWGCompilerException);
  AWGCompiler nothingCompiled(config);

  struct Case {
    const char* what;
    AWGCompiler& compiler;
    std::string path;
    std::string error;
    rlim_t sizeLimit;  // 0: none
  };
  const std::string missing = (dir.path() / "no" / "prog.elf").string();
  const Case cases[] = {
      {"after a syntax error", syntaxError, existing.string(), "nothing to write, empty input", 0},
      {"before a compilation", nothingCompiled, existing.string(), "nothing to write, empty input", 0},
      {"into a missing folder", good, missing, cantWrite(missing), 0},
      {"onto a folder", good, folder.string(), cantWrite(folder.string()), 0},
      {"onto a full device", good, "/dev/full", cantWrite("/dev/full"), 0},
      {"into a pipe nobody reads", good, pipe.string(), cantWrite(pipe.string()), 0},
      {"beyond the file size limit", good, existing.string(), cantWrite(existing.string()), 256},
  };
  for (const auto& c : cases) {
    writeFile(existing, "old image");
    std::string error;
    {
      std::optional<FileSizeLimit> limit;
      if (c.sizeLimit) limit.emplace(c.sizeLimit);
      error = failure([&] { c.compiler.writeToFile(c.path); });
    }
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(readFile(existing), "old image") << c.what;
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"folder", "pipe", "prog.elf"})) << c.what;
    EXPECT_TRUE(fs::is_empty(folder)) << c.what;
  }
  // A device or a pipe is written to, never replaced by a file.
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The header lines of a listing file, the time of writing replaced by a marker.
std::vector<std::string> headerLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  static const std::regex created(R"(// Created     : \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})");
  for (std::string line; lines.size() < count && std::getline(in, line);)
    lines.push_back(std::regex_match(line, created) ? "// Created     : <time>" : line);
  return lines;
}

std::vector<std::string> expectedHeader(const std::string& path, const std::string& source) {
  std::vector<std::string> lines = {
      "//" + std::string(78, '*'),
      "// " + path,
      "//" + std::string(78, '-'),
      "//",
      "// This file was generated automatically, do not edit!",
      "//",
  };
  if (!source.empty()) lines.push_back("// Source file : " + source);
  lines.push_back(std::string("// Compiler    : qzAWG Compiler Version ") + PelmarVersion::fullVersionWithBuild);
  lines.push_back("// Created     : <time>");
  lines.push_back("//");
  lines.push_back("//" + std::string(78, '*'));
  lines.push_back("");
  lines.push_back("");
  return lines;
}

TEST(FileOutput, ListingFileIsTheHeaderAndTheImagesListing) {
  test::TempDir dir;
  const fs::path source = dir.path() / "prog.ocel";
  writeFile(source, program);
  const AWGCompilerConfig config = taldrumConfig();

  struct Case {
    bool fromFile;
    std::string listingPath;
  };
  const Case cases[] = {
      {false, (dir.path() / "text.asm").string()},
      {true, (dir.path() / "." / "file.asm").string()},
  };
  for (const auto& c : cases) {
    AWGCompiler compiler(config);
    if (c.fromFile) compiler.compileFile(source.string());
    else compiler.compileString(program);
    compiler.writeAssemblerToFile(c.listingPath);
    const std::string text = readFile(c.listingPath);
    const auto expected = expectedHeader(c.listingPath, c.fromFile ? source.string() : "");
    EXPECT_EQ(headerLines(text, expected.size()), expected);

    std::ostringstream stream;
    compiler.writeToStream(stream, "output");
    const auto elf = ElfImage::load(stream.str());
    ASSERT_TRUE(elf);
    const auto asmSection = std::find_if(elf->sections.begin(), elf->sections.end(),
                                         [](const auto& s) { return s.name == ".asm"; });
    ASSERT_NE(asmSection, elf->sections.end());
    ASSERT_FALSE(asmSection->bytes.empty());
    const std::string header = compiler.impl().getAssemblerHeader(c.listingPath);
    EXPECT_EQ(text.substr(text.size() - asmSection->bytes.size() - 1), asmSection->bytes + "\n");
    EXPECT_EQ(text.size(), header.size() + asmSection->bytes.size() + 1);
  }
}

TEST(FileOutput, FailedListingWriteIsReportedAndKeepsTheOldFile) {
  test::TempDir dir;
  const AWGCompilerConfig config = taldrumConfig();
  const fs::path existing = dir.path() / "prog.asm";
  AWGCompiler good(config);
  good.compileString(program);
  AWGCompiler syntaxError(config);
  EXPECT_THROW(syntaxError.compileString("var a = ;\n"), QZAWGCompilerException);
  AWGCompiler nothingCompiled(config);

  struct Case {
    const char* what;
    AWGCompiler& compiler;
    std::string path;
    std::string error;
    rlim_t sizeLimit;
  };
  const std::string missing = (dir.path() / "no" / "prog.asm").string();
  const std::string fresh = (dir.path() / "new.asm").string();
  const Case cases[] = {
      // A syntax error writes nothing and is no failure of the listing.
      {"after a syntax error", syntaxError, existing.string(), "", 0},
      {"after a syntax error, new file", syntaxError, fresh, "", 0},
      {"before a compilation", nothingCompiled, fresh, "nothing to write, empty input", 0},
      {"into a missing folder", good, missing, cantWrite(missing), 0},
      {"onto a full device", good, "/dev/full", cantWrite("/dev/full"), 0},
      {"beyond the file size limit", good, existing.string(), cantWrite(existing.string()), 256},
  };
  for (const auto& c : cases) {
    writeFile(existing, "old listing");
    std::string error;
    {
      std::optional<FileSizeLimit> limit;
      if (c.sizeLimit) limit.emplace(c.sizeLimit);
      error = failure([&] { c.compiler.writeAssemblerToFile(c.path); });
    }
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(readFile(existing), "old listing") << c.what;
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"prog.asm"}) << c.what;
  }
}

}  // namespace
}  // namespace kavr
