// The pipeline driver: line ends, the device-number check, the fixed points that end a
// compilation, the closing entries, the synchronisation clears and the line map.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "driver/Compiler.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {
namespace {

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
  std::unique_ptr<Compiler> driver;
};

TEST(Compiler, UnifiesLineEndings) {
  Driver d;
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a\r\nb\r\n", "a\nb\n"}, {"a\r\nb\rc", "a\nb\rc"}, {"a\rb\r", "a\nb\n"}, {"a\nb", "a\nb"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(d.compiler().unifyLineEndings(c.in), c.out);
}

TEST(Compiler, DeviceNumberIsCheckedFirst) {
  Driver d;
  d.config.deviceIndex = 1;
  EXPECT_EQ(d.failure("var a = ;"), "invalid device nr 1, just 1 devices activated");
  EXPECT_TRUE(d.compiler().getCompileMessages().empty());
}

TEST(Compiler, NoTreeGivesNothingAndNoMessages) {
  Driver d;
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
  for (const auto& entry : d.compiler().getAsmList().entries) {
    if (entry.instruction.command == Assembler::Command::none) continue;
    ++position;
    if (entry.instruction.command == Assembler::Command::label) continue;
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
  Driver other;
  EXPECT_NE(other.compiler().compile("var a = 1;\na = a + 2;\n").first[0].str(), "\tst R0, 68");
}

TEST(Compiler, SourceLineComments) {
  Driver d;
  d.config.sourceLineComments = true;
  auto records = d.compiler().compile("var a = 1;\n\na = a + 2;\n").first;
  std::vector<std::string> comments;
  for (const auto& r : records) {
    if (!r.comment.empty()) comments.push_back(r.comment);
  }
  EXPECT_EQ(comments, (std::vector<std::string>{"1: var a = 1;", "3: a = a + 2;"}));
}

}  // namespace
}  // namespace kavr
