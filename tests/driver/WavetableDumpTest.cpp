// The back end's debug settings on the module's road: the waveform table's dump file and its
// read-back self-check change nothing in the image; a dump that cannot be written is an error
// naming the file; debug flag 8 lists the schedule tree after the header.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include <boost/filesystem.hpp>
#include <boost/json.hpp>

#include "assembler/ElfProbe.hpp"
#include "device/DeviceConstants.hpp"
#include "driver/AWGCompiler.hpp"
#include "driver/CompileRequest.hpp"
#include "driver/Compiler.hpp"
#include "driver/OcelCompiler.hpp"
#include "support/Exception.hpp"
#include "support/TempDir.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {
namespace {

namespace fs = boost::filesystem;

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path.string(), std::ios::binary);
  out << bytes;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waveforms of every origin: a CSV file read where it is played, device words from a binary
// file, generated ones (one with an explicit index, so fillers join), a placeholder, in a
// loop and a branch.
const char* const kProgram =
    "wave g = sine(128, 1.0, 0, 2);\n"
    "wave m = marker(64, 1);\n"
    "wave p = placeholder(96);\n"
    "assignWaveIndex(g, 3);\n"
    "playWave(\"columns\");\n"
    "var i;\n"
    "for (i = 0; i < 3; i++) {\n"
    "  playWave(g);\n"
    "  playWave(\"words\");\n"
    "}\n"
    "if (getUserReg(0)) { playWave(m); } else { playWave(p); playZero(64); }\n"
    "playWave(1, g, 2, m);\n";

struct Road {
  const char* devtype;
  const char* kwargs;
};

class TableDebugSettings : public testing::TestWithParam<Road> {
protected:
  void SetUp() override {
    writeBytes(dir.path() / "columns.csv", "0.5,0.25\n-0.5,1\n0.125,0\n");
    std::string words;
    for (int i = 0; i < 40; ++i) words += std::string{static_cast<char>(i * 4), static_cast<char>(0x10 + i)};
    writeBytes(dir.path() / "words.bin", words);
    std::string kw = GetParam().kwargs;
    kw.insert(kw.size() - 1, std::string(kw.size() > 2 ? ", " : "") + "\"wavepath\": \"" + dir.path().string() +
                                 "\", \"waveforms\": \"columns.csv;words.bin\"");
    kwargs = kw;
  }

  // The module's road, with the configuration changed before the facade is made.
  std::string image(const std::function<void(AWGCompilerConfig&)>& change) const {
    CompileRequest request = checkCompileRequest(GetParam().devtype, "", 0, kwargs);
    change(request.config);
    AWGCompiler compiler(request.config);
    compiler.addWaveforms(request.waveforms);
    compiler.compileString(kProgram);
    std::ostringstream stream(std::ios::out | std::ios::binary);
    compiler.writeToStream(stream, request.filename);
    std::string bytes = stream.str();
    bytes.append((4 - bytes.size() % 4) % 4, '\0');
    return bytes;
  }

  test::TempDir dir;
  std::string kwargs;
};

TEST_P(TableDebugSettings, DumpAndReadBackLeaveTheImageAlone) {
  const std::string plain = compileOcel(kProgram, GetParam().devtype, "", 0, kwargs).first;
  ASSERT_FALSE(plain.empty());
  const std::string dumpPath = (dir.path() / "table.json").string();

  const std::string dumped = image([&](AWGCompilerConfig& c) { c.wavetableDumpPath = dumpPath; });
  EXPECT_TRUE(dumped == plain);

  // The self-check reads the instruction list back from its text as well, whose entries then
  // carry their text positions as source lines: only those words of ".linenr" may differ.
  const std::string roundTrip = image([&](AWGCompilerConfig& c) {
    c.wavetableDumpPath = dumpPath + ".2";
    c.serializationRoundTrip = true;
  });
  ASSERT_EQ(roundTrip.size(), plain.size());
  const auto lines = elfprobe::parse(plain).section(".linenr").h;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const bool lineWord = i >= lines.sh_offset && i < lines.sh_offset + lines.sh_size && (i - lines.sh_offset) % 16 >= 12;
    if (!lineWord) {
      ASSERT_EQ(roundTrip[i], plain[i]) << "byte " << i;
    }
  }

  // The file holds the table as the prefetch stage met it: every record, before the layout.
  const std::string text = readBytes(dumpPath);
  EXPECT_EQ(readBytes(dumpPath + ".2"), text);
  const boost::json::value form = boost::json::parse(text);
  std::vector<std::string> names;
  for (const auto& r : form.at("wavetableManager").at("waveforms").as_array()) {
    names.emplace_back(r.at("name").as_string());
    EXPECT_EQ(r.at("allocationSize"), boost::json::value(0)) << names.back();
  }
  for (const char* name : {"columns", "words"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  const auto type = checkCompileRequest(GetParam().devtype, "", 0, kwargs).config.deviceType;
  const auto constants = getDeviceConstants(type);
  auto back = WavetableIR::fromJson(form, constants, 0, 0, {}, {});
  EXPECT_EQ(back->size(), names.size());
  // The text reader rounds some doubles in their last digit; records still compare equal.
  auto again = WavetableIR::fromJson(boost::json::parse(boost::json::serialize(back->toJson())), constants, 0, 0, {}, {});
  EXPECT_TRUE(*again == *back);
}

INSTANTIATE_TEST_SUITE_P(Devices, TableDebugSettings,
                         testing::Values(Road{"OMBRELSG4", "{}"}, Road{"VELKOLI", "{}"}, Road{"OMBRELLI", "{}"},
                                         Road{"BORRILLI", "{}"}));

std::string failureOf(const std::string& path) {
  CompileRequest request = checkCompileRequest("OMBRELSG4", "", 0, "{}");
  request.config.wavetableDumpPath = path;
  AWGCompiler compiler(request.config);
  try {
    compiler.compileString("wave w = ones(64);\nplayWave(w);\n");
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(TableDump, UnwritablePathNamesTheFile) {
  test::TempDir dir;
  const std::string missing = (dir.path() / "no" / "such" / "table.json").string();
  const std::string message = "Could not write to file '%1%': invalid path or filename";
  auto expected = [&](const std::string& path) {
    std::string m = message;
    return m.replace(m.find("%1%"), 3, path);
  };
  EXPECT_EQ(failureOf(missing), expected(missing));
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(failureOf(dir.path().string()), expected(dir.path().string()));  // a directory
  // Opened as given: shell characters are only part of a name.
  const std::string odd = (dir.path() / "a b;$(touch x)'\".json").string();
  EXPECT_EQ(failureOf(odd), "");
  EXPECT_TRUE(fs::exists(odd));
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
  // A device that takes nothing is a failed write, not a dump.
  if (fs::exists("/dev/full")) {
    EXPECT_EQ(failureOf("/dev/full"), expected("/dev/full"));
  }
}

TEST(TreeDump, PrintedAfterTheHeaderWhenAsked) {
  CompileRequest request = checkCompileRequest("OMBRELSG4", "", 0, "{}");
  const char* const program = "wave w = ones(64);\nplayWave(w);\n";
  {
    AWGCompiler quiet(request.config);
    testing::internal::CaptureStdout();
    quiet.compileString(program);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  request.config.debugFlags = AWGCompilerConfig::debugScheduleTree;
  AWGCompiler loud(request.config);
  testing::internal::CaptureStdout();
  loud.compileString(program);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string header = "Generated Tree:\n" + std::string(47, '-') + "\n";
  ASSERT_EQ(out.rfind(header, 0), 0u) << out;
  // The root, the load moved to the front with the root's placeholder, the start marker and
  // the play in its slot at 0; the play gives its 128 bytes back, so the load's net use is 0.
  EXPECT_EQ(out.substr(header.size()),
            "[       0]load asmID 2\n"
            "[       0]load __ones_1_1 (1) @ 0 with R2 asmID 2 pointing to asmID 0 (0,0)\n"
            "[       0]awg_ready asmID 2\n"
            "[    3ffe]play __ones_1_1 (1) @ 0 (load-asmID 2) with R2 asmID 0 rate -1 globalRate -1 precompFlags 0\n");
}

}  // namespace
}  // namespace kavr
