// The image a compile hands back in its outcome: the whole laid-out image with zeros in every
// gap, padded with zeros to whole words; a failed compile hands back none.
#include <gtest/gtest.h>

#include <string>

#include "assembler/ElfProbe.hpp"
#include "driver/OcelCompiler.hpp"

namespace kavr {
namespace {

TEST(CompileOutcome, ImageIsWholeAndPaddedToWords) {
  struct Case {
    const char* name;
    const char* code;
    const char* devtype;
    // Number of sections whose name starts with .wf_ that the image must hold; the program without
    // waves expects 0.
    std::size_t waveforms;
  };
  const Case cases[] = {
      {"14-bit samples", "wave w = gauss(128, 64, 16);\nwave r = 0.5 * ramp(64, 0, 1);\nplayWave(w);\nplayWave(r);",
       "VELKOLI", 2},
      {"adaptive samples with markers",
       "wave a = sine(64, 1, 0, 2);\nwave m = marker(64, 1);\nplayWave(a);\nplayWave(m);", "OMBRELSG4", 2},
      {"no waveforms", "var a = 1;\nsetUserReg(0, a);", "OMBRELSG4", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CompileOutcome outcome = runCompileOcel(c.code, c.devtype, "", 0, "{}");
    ASSERT_FALSE(outcome.failed()) << outcome.error;
    const std::string& f = outcome.image;
    EXPECT_EQ(f.size() % 4, 0u);
    const auto im = elfprobe::parse(f);
    const std::size_t end = im.eh.e_shoff + im.eh.e_shnum * sizeof(Elf32_Shdr);
    // Stops the test here, because sizes are unsigned and an end past the image would make the
    // subtraction below wrap to a huge number.
    ASSERT_LE(end, f.size());
    // Together with the multiple of 4 this allows only the smallest padding: a header table ending
    // at byte 1002 needs an image of 1004 bytes, and 1008 would fail.
    EXPECT_LT(f.size() - end, 4u);
    const std::string gaps = elfprobe::uncoveredBytes(f, im);
    EXPECT_EQ(gaps, std::string(gaps.size(), '\0'));
    std::size_t waveforms = 0;
    for (const auto& s : im.sh)
      if (s.name.rfind(".wf_", 0) == 0) {
        ++waveforms;
        EXPECT_EQ(s.bytes.size(), s.h.sh_size) << s.name;
        // Samples that were never copied in would leave zeros here. An empty section fails too,
        // since it equals an empty string.
        EXPECT_NE(s.bytes, std::string(s.bytes.size(), '\0')) << s.name;
      }
    EXPECT_EQ(waveforms, c.waveforms);
  }
}

TEST(CompileOutcome, AFailedCompileHasNoImage) {
  for (const char* code : {"var x = ;", "playWave(nosuchwave);"}) {
    SCOPED_TRACE(code);
    const CompileOutcome outcome = runCompileOcel(code, "OMBRELSG4", "", 0, "{}");
    EXPECT_TRUE(outcome.failed());
    EXPECT_TRUE(outcome.image.empty());
  }
  // An unknown device type comes back as a failed outcome, not as an exception, even when the
  // source is empty.
  const CompileOutcome refused = runCompileOcel("", "FOO", "", 0, "{}");
  EXPECT_TRUE(refused.failed());
  EXPECT_TRUE(refused.image.empty());
}

}  // namespace
}  // namespace kavr
