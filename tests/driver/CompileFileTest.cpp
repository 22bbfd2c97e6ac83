// compileFile of the facade: paths that name nothing, a folder or a pipe, a file with a syntax
// error, and a file that compiles into the same program as its text, with its path recorded.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "assembler/ElfImage.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "driver/AWGCompiler.hpp"
#include "driver/AWGCompilerImpl.hpp"
#include "support/Exception.hpp"
#include "support/TempDir.hpp"

namespace kavr {
namespace {

// The play mode is looked up from the constants of the same device type, so changing the type here
// keeps the two consistent.
AWGCompilerConfig taldrumConfig() {
  AWGCompilerConfig c;
  c.deviceType = AwgDeviceType::taldrumSg;
  c.fifoPlayMode = getDeviceConstants(c.deviceType).fifoPlayMode;
  c.directCache = true;
  return c;
}

// The temporary stream is destroyed at the end of its statement, which flushes and closes the file
// before the caller gets the path. Binary mode keeps line ends exactly as given.
std::string writeFile(const boost::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path.string(), std::ios::binary) << bytes;
  return path.string();
}

// The text of the exception compileFile throws, or "" when it returns.
std::string compileFileFailure(AWGCompiler& compiler, const std::string& path) {
  // Only the compiler's own exception type is turned into text; another type escapes and fails the
  // calling test.
  try {
    compiler.compileFile(path);
  } catch (const QZAWGCompilerException& e) {
    return e.what();
  }
  return "";
}

// Returns the message of the exception from writing, or "" when writing succeeds. On a throw it
// also checks that no partial output reached the stream.
std::string writeFailure(AWGCompiler& compiler) {
  std::ostringstream out;
  try {
    compiler.writeToStream(out, "output");
  } catch (const QZAWGCompilerException& e) {
    EXPECT_TRUE(out.str().empty());
    return e.what();
  }
  return "";
}

// A missing image or section comes back as a marker text, so a comparison with expected content
// fails with a readable reason.
std::string section(const std::string& image, const std::string& name) {
  const auto elf = ElfImage::load(image);
  if (!elf) return "<no image>";
  for (const auto& s : elf->sections) {
    if (s.name == name) return s.bytes;
  }
  return "<no section>";
}

std::string imageOf(AWGCompiler& compiler) {
  std::ostringstream out;
  compiler.writeToStream(out, "output");
  return out.str();
}

TEST(CompileFile, PathsThatNameNoFileAreRefused) {
  test::TempDir dir;
  const std::string file = writeFile(dir.path() / "prog.ocel", "var a = 1;\n");
  const std::string cases[] = {
      (dir.path() / "missing.ocel").string(),
      (dir.path() / "no" / "such" / "prog.ocel").string(),
      file + "/inside",  // a regular file is no folder
      "",
  };
  const AWGCompilerConfig config = taldrumConfig();
  for (const auto& path : cases) {
    // A fresh compiler for each path ensures that the empty report and empty source name result
    // from this failure alone, not from an earlier case.
    AWGCompiler compiler(config);
    EXPECT_EQ(compileFileFailure(compiler, path), "Input file '" + path + "' does not exist");
    EXPECT_EQ(compiler.getCompileReport(), "");
    EXPECT_EQ(compiler.impl().sourceFileName, "");
    EXPECT_EQ(writeFailure(compiler), "nothing to write, empty input");
  }
}

TEST(CompileFile, UnreadablePathsCompileAsAnEmptyProgram) {
  test::TempDir dir;
  const boost::filesystem::path fifo = dir.path() / "pipe.ocel";
  // An assertion that ends the test, since without the pipe its path would name nothing and
  // exercise the refusal instead.
  ASSERT_EQ(::mkfifo(fifo.string().c_str(), 0600), 0);
  // Neither may block or read without end: a pipe without a writer, a folder.
  const std::string cases[] = {dir.path().string(), fifo.string()};
  const AWGCompilerConfig config = taldrumConfig();
  for (const auto& path : cases) {
    AWGCompiler compiler(config);
    EXPECT_EQ(compileFileFailure(compiler, path), "") << path;
    EXPECT_EQ(compiler.getCompileReport(), "");
    EXPECT_EQ(compiler.impl().sourceText, "");
    // Unlike a refused path, which leaves the name empty, an unreadable one is still recorded; the
    // failure only shows up on writing.
    EXPECT_EQ(compiler.impl().sourceFileName, path);
    EXPECT_EQ(writeFailure(compiler), "nothing to write, empty input");
  }
}

TEST(CompileFile, SyntaxErrorIsTheFailureAndNothingIsWritten) {
  test::TempDir dir;
  const std::string path = writeFile(dir.path() / "bad.ocel", "var a = 1;\nvar b = ;\n");
  const AWGCompilerConfig config = taldrumConfig();
  AWGCompiler compiler(config);
  EXPECT_EQ(compileFileFailure(compiler, path), "Syntax error while parsing sequence");
  const std::string report = compiler.getCompileReport();
  EXPECT_EQ(report.rfind("Compiler Error (line: 2): ", 0), 0u) << report;
  std::ostringstream out;
  // After a syntax error writing returns normally with no output, whereas an empty program makes
  // it throw. Callers therefore learn of the error from compileFile, not from this call.
  EXPECT_NO_THROW(compiler.writeToStream(out, "output"));
  EXPECT_TRUE(out.str().empty());
}

TEST(CompileFile, CompilesLikeItsTextAndRecordsThePath) {
  test::TempDir dir;
  const std::string text = "var a = 1;\r\na = a + 2;\r\n";  // read as bytes: line ends stay as written
  const std::string path = writeFile(dir.path() / "prog.ocel", text);
  const AWGCompilerConfig config = taldrumConfig();
  AWGCompiler fromFile(config);
  ASSERT_EQ(compileFileFailure(fromFile, path), "");
  AWGCompiler fromText(config);
  // The same bytes compiled from memory serve as the reference, so differences in code or line
  // table can come only from the file route.
  fromText.compileString(text);

  const std::string image = imageOf(fromFile), reference = imageOf(fromText);
  EXPECT_EQ(section(image, ".text"), section(reference, ".text"));
  EXPECT_EQ(section(image, ".linenr"), section(reference, ".linenr"));
  EXPECT_EQ(section(image, ".c"), text);
  std::string escaped;
  // Slashes appear escaped in the recorded arguments: /tmp/a becomes \/tmp\/a. No other character
  // is escaped here, so the temporary path must not contain quotes or backslashes.
  for (char c : path) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
  // The newline sits in a separate ordinary literal because a raw string would keep the backslash
  // and the n as two characters.
  EXPECT_EQ(section(image, ".arguments"), R"({"destination":"output","source":")" + escaped + R"(","waves":""})" "\n");
  // A program compiled from text has no source entry at all, rather than an empty one.
  EXPECT_EQ(section(reference, ".arguments"), R"({"destination":"output","waves":""})" "\n");
  EXPECT_EQ(fromFile.getCompileReport(), "");
}

}  // namespace
}  // namespace kavr
