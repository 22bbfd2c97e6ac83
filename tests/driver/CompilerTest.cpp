// The pipeline driver: line ends, the device-number check, the fixed points that end a
// compilation, the closing entries, the synchronisation clears and the line map.
#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem.hpp>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "driver/Compiler.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {
namespace {

// Holds what one compilation needs. The compiler is built on first use, so a test changes config
// after creating this object but before its first call of compiler().
struct Driver {
  explicit Driver(AwgDeviceType type = AwgDeviceType::taldrumSg) : constants(getDeviceConstants(type)) {
    config.deviceType = type;
    config.fifoPlayMode = constants.fifoPlayMode;
    front = std::make_shared<WavetableFront>(constants, 0, 0, boost::filesystem::path());
  }
  Compiler& compiler() {
    if (!driver) driver = std::make_unique<Compiler>(config, constants, front);
    return *driver;
  }
  // Gives the text of a CompilerException, or an empty string on success. The compiler stays alive
  // afterwards, so its messages and instruction list can still be examined. Other exceptions reach
  // the test.
  std::string failure(const std::string& text) {
    try {
      compiler().compile(text);
    } catch (const CompilerException& e) {
      return e.what();
    }
    return "";
  }

  AWGCompilerConfig config;
  DeviceConstants constants;
  std::shared_ptr<WavetableFront> front;
  // Declared last and therefore destroyed first, while the configuration, constants and wavetable
  // it was built from still exist.
  std::unique_ptr<Compiler> driver;
};

TEST(Compiler, UnifiesLineEndings) {
  Driver d;
  // A lone \r becomes a line end only in text without any \r\n. Once a pair occurs, just the pairs
  // are replaced, so "a\r\nb\rc" keeps its second \r.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a\r\nb\r\n", "a\nb\n"}, {"a\r\nb\rc", "a\nb\rc"}, {"a\rb\r", "a\nb\n"}, {"a\nb", "a\nb"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(d.compiler().unifyLineEndings(c.in), c.out);
}

TEST(Compiler, DeviceNumberIsCheckedFirst) {
  Driver d;
  // With one device the only valid number is 0. The source also has a syntax error, and the
  // absence of parser messages shows that parsing was not reached.
  d.config.deviceIndex = 1;
  EXPECT_EQ(d.failure("var a = ;"), "invalid device nr 1, just 1 devices activated");
  EXPECT_TRUE(d.compiler().getCompileMessages().empty());
}

TEST(Compiler, NoTreeGivesNothingAndNoMessages) {
  Driver d;
  // A waveform registered before compiling must still be in the returned table, even though these
  // texts produce no records. The three texts run through one compiler, so nothing may pile up
  // between runs.
  d.front->newWaveformFromFile("w", "w.csv", Waveform::File::Type::Csv);
  for (const char* text : {"", "// nothing\n", "\n\n"}) {
    auto [records, table] = d.compiler().compile(text);
    EXPECT_TRUE(records.empty());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 1u);
    EXPECT_TRUE(d.compiler().getCompileMessages().empty());
  }
}

TEST(Compiler, SyntaxErrorsAreParserMessages) {
  Driver d;
  EXPECT_EQ(d.failure("var a = 1;\nvar = 2;\n"), "Syntax error while parsing sequence");
  const auto messages = d.compiler().getCompileMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].type, CompilerMessage::Error);
  EXPECT_EQ(messages[0].line, 2);
  // Syntax errors are kept by the parser context and do not set the compiler's own error flag,
  // though getCompileMessages reports them. Code that looks at only one of the two flags misses
  // the other kind.
  EXPECT_FALSE(d.compiler().messages().hadCompilerError());
  EXPECT_TRUE(d.compiler().getParserContext().hadSyntaxError());
}

TEST(Compiler, LoweringErrorEndsAfterLowering) {
  Driver d;
  EXPECT_EQ(d.failure("var a = 1;\na = nothere;\n"), "Compiler error while evaluating sequence");
  EXPECT_TRUE(d.compiler().messages().hadCompilerError());
  EXPECT_EQ(d.compiler().getCompileMessages().at(0).line, 2);
}

TEST(Compiler, ClosingEntriesAndLineMap) {
  Driver d;
  auto [records, table] = d.compiler().compile("var a = 1;\na = a + 2;\n");
  // Guards the indexes below: with fewer than three records, n - 3 would wrap around.
  ASSERT_GE(records.size(), 3u);
  const std::size_t n = records.size();
  EXPECT_EQ(records[n - 3].str(), "\twwvf");
  EXPECT_EQ(records[n - 2].str(), "\tnop");
  EXPECT_EQ(records[n - 1].str(), "\tend");
  EXPECT_EQ(d.compiler().getChannelInfo(), (std::vector<int>{0, 0}));
  EXPECT_FALSE(d.compiler().usedDeviceSampleRate());
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->getUsedWaveforms().empty());

  // one record of four words per entry that is neither a placeholder nor a label
  const auto map = d.compiler().getLineMap(10);
  std::size_t instructions = 0, position = 0;
  // The four words are the address, starting at the given 10, the instruction number from 0, the
  // position from 1 and the source line. Labels advance the position but get no record. For an
  // instruction, a label and another instruction, the second record starts 11, 1, 3.
  for (const auto& entry : d.compiler().getAsmList().entries) {
    if (entry.instruction.command == Assembler::Command::none) continue;
    ++position;
    if (entry.instruction.command == Assembler::Command::label) continue;
    // Checked before each read, so a map that is too short ends the test instead of being read
    // past its end.
    ASSERT_LT(4 * instructions + 3, map.size());
    EXPECT_EQ(map[4 * instructions], 10 + static_cast<int>(instructions));
    EXPECT_EQ(map[4 * instructions + 1], static_cast<int>(instructions));
    EXPECT_EQ(map[4 * instructions + 2], static_cast<int>(position));
    EXPECT_EQ(map[4 * instructions + 3], entry.line);
    ++instructions;
  }
  EXPECT_EQ(map.size(), 4 * instructions);
  EXPECT_EQ(map.back(), 0);  // end carries line 0
}

TEST(Compiler, DravonaProgramsStartWithTheSynchronisationClears) {
  for (AwgDeviceType type : {AwgDeviceType::dravona, AwgDeviceType::morvent}) {
    Driver d(type);
    auto records = d.compiler().compile("var a = 1;\na = a + 2;\n").first;
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].str(), "\tst R0, 68");
    EXPECT_EQ(records[1].str(), "\tst R0, 69");
  }
  // The default device type shows that the two clears depend on the device and are not put in
  // front of every program.
  Driver other;
  EXPECT_NE(other.compiler().compile("var a = 1;\na = a + 2;\n").first[0].str(), "\tst R0, 68");
}

TEST(Compiler, SourceLineComments) {
  Driver d;
  d.config.sourceLineComments = true;
  // The empty second line gets no comment but still counts, so the next statement is numbered 3.
  auto records = d.compiler().compile("var a = 1;\n\na = a + 2;\n").first;
  std::vector<std::string> comments;
  for (const auto& r : records) {
    if (!r.comment.empty()) comments.push_back(r.comment);
  }
  EXPECT_EQ(comments, (std::vector<std::string>{"1: var a = 1;", "3: a = a + 2;"}));
}

TEST(Compiler, RegisterShortageKeepsTheListForTheListing) {
  // Sixteen variables changed in one loop are all live at once: the allocation runs out.
  std::string program;
  for (int r = 1; r <= 16; ++r) program += "var v" + std::to_string(r) + " = " + std::to_string(r) + ";\n";
  program += "var i;\nfor (i = 0; i < 3; i++) {\n";
  for (int r = 1; r <= 16; ++r) program += "  v" + std::to_string(r) + " = v" + std::to_string(r) + " + i;\n";
  program += "}\n";
  Driver d;
  d.config.debugFlags = AWGCompilerConfig::debugOutputFile;
  testing::internal::CaptureStdout();
  EXPECT_EQ(d.failure(program), "Compiler error while assembling output file");
  // The capture ends before the first ASSERT, since leaving the test early would keep standard
  // output redirected for later tests.
  const std::string out = testing::internal::GetCapturedStdout();
  const auto messages = d.compiler().getCompileMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "run out of free registers, please reduce complexity");
  EXPECT_EQ(messages[0].line, 16);  // the sixteenth variable

  // The list stays as the prefetch pass left it: every statement, closed by end, in virtual
  // registers; the listing printed before the failure shows it.
  const auto& entries = d.compiler().getAsmList().entries;
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().instruction.command, Assembler::Command::end);
  std::set<int> lines;
  for (const auto& e : entries) lines.insert(e.line);
  for (int line = 1; line <= 34; ++line) EXPECT_TRUE(lines.count(line) || line == 17) << line;
  EXPECT_GE(d.compiler().getAsmList().maxRegister(), 16);
  EXPECT_NE(out.find("\tend"), std::string::npos);
}

// Turns records into their printed text, so that programs from different compilers can be compared
// and differences are readable.
std::vector<std::string> texts(const std::vector<Assembler>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.str());
  return out;
}

// Contains a loop and a two-way branch, so the comparisons cover jumps as well as straight code.
const char* const kLoopProgram =
    "var a = 1;\nvar i;\nfor (i = 0; i < 3; i++) {\n  a = a + i;\n}\nif (a) { a = 2; } else { a = 3; }\n";

// The records left in the list are the ones a copy returns: the list's empty entries are no
// records, and a compile that ends early lends none.
TEST(Compiler, LentRecordsAreTheReturnedOnes) {
  Driver copied;
  const auto expected = texts(copied.compiler().compile(kLoopProgram).first);
  ASSERT_FALSE(expected.empty());
  Driver lent;
  lent.compiler().compileInPlace(kLoopProgram);
  // Read and compared before the next compileInPlace on the same compiler, which replaces what is
  // lent.
  const RecordSpan records = lent.compiler().lentRecords();
  std::vector<std::string> read;
  for (const Assembler& r : records)
    if (r.command != Assembler::Command::none) read.push_back(r.str());
  EXPECT_EQ(read, expected);
  // size() already leaves out the empty entries that the loop had to filter. While holdsEmpty() is
  // true, it must not be taken as the number of entries to step through.
  EXPECT_EQ(records.size(), expected.size());
  EXPECT_TRUE(records.holdsEmpty());

  lent.compiler().compileInPlace("// nothing\n");
  EXPECT_TRUE(lent.compiler().lentRecords().empty());
  // Equal ends show that no empty entries are left over from the previous program, which a count
  // of records alone might hide.
  EXPECT_EQ(lent.compiler().lentRecords().begin(), lent.compiler().lentRecords().end());
}

TEST(Compiler, TextRoundTripGivesTheSameProgram) {
  Driver plain;
  const auto expected = texts(plain.compiler().compile(kLoopProgram).first);
  Driver roundTrip;
  // Only this setting differs from the plain driver, so a difference in the records would come
  // from the trip through text.
  roundTrip.config.serializationRoundTrip = true;
  EXPECT_EQ(texts(roundTrip.compiler().compile(kLoopProgram).first), expected);
}

TEST(Compiler, InstructionListDump) {
  const auto dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path();
  boost::filesystem::create_directories(dir);
  Driver d;
  d.config.asmListDumpPath = (dir / "list.txt").string();
  d.compiler().compile(kLoopProgram);
  std::ifstream in(*d.config.asmListDumpPath);
  std::stringstream dumped;
  dumped << in.rdbuf();
  EXPECT_NE(dumped.str().find("start"), std::string::npos);
  // The dump has to be readable by the matching parser, not just by people.
  EXPECT_NO_THROW(AsmList::deserialize(dumped.str()));

  Driver missing;
  // The dump does not create missing folders, so opening this path fails and the compile throws.
  missing.config.asmListDumpPath = (dir / "no" / "such" / "list.txt").string();
  try {
    missing.compiler().compile(kLoopProgram);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Could not write to file '" + *missing.config.asmListDumpPath + "': invalid path or filename");
  }
  boost::filesystem::remove_all(dir);
}

TEST(Compiler, FinalListPrintedOnlyWhenAsked) {
  // With default debug flags a compile must leave standard output empty.
  Driver quiet;
  testing::internal::CaptureStdout();
  quiet.compiler().compile(kLoopProgram);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  Driver loud;
  loud.config.debugFlags = AWGCompilerConfig::debugOutputFile;
  testing::internal::CaptureStdout();
  loud.compiler().compile(kLoopProgram);
  const std::string out = testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 can match only at the very start, so nothing may be
  // printed before the heading and its 47 dashes.
  EXPECT_EQ(out.rfind("\nOutput file:\n" + std::string(47, '-') + "\n", 0), 0u);
  EXPECT_NE(out.find("wwvf"), std::string::npos);
}

}  // namespace
}  // namespace kavr
