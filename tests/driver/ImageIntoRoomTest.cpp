// The image a compile writes into room its caller makes: the bytes of the image it otherwise
// hands back in the outcome, padded to whole words, whatever the room held before; no room is
// asked for where there is no image, and room that cannot be made ends the compile.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "driver/ImageBuffer.hpp"
#include "driver/OcelCompiler.hpp"

namespace kavr {
namespace {

// Room first filled with 0xAA, so that a byte the image leaves unwritten shows.
class StringRoom final : public ImageBuffer {
public:
  char* room(std::size_t size) override {
    ++calls;
    bytes.assign(size, '\xAA');
    return bytes.data();
  }
  std::string bytes;
  int calls = 0;
};

class NoRoom final : public ImageBuffer {
public:
  char* room(std::size_t) override { throw std::runtime_error("no room"); }
};

TEST(ImageIntoRoom, HoldsTheImageOfTheOutcome) {
  struct Case {
    const char* name;
    const char* code;
    const char* devtype;
  };
  const Case cases[] = {
      {"14-bit samples", "wave w = gauss(128, 64, 16);\nwave r = 0.5 * ramp(64, 0, 1);\nplayWave(w);\nplayWave(r);",
       "VELKOLI"},
      {"adaptive samples with markers", "wave a = sine(64, 1, 0, 2);\nwave m = marker(64, 1);\nplayWave(a);\nplayWave(m);",
       "OMBRELSG4"},
      {"no waveforms", "var a = 1;\nsetUserReg(0, a);", "OMBRELSG4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CompileOutcome plain = runCompileOcel(c.code, c.devtype, "", 0, "{}");
    ASSERT_FALSE(plain.failed()) << plain.error;
    StringRoom room;
    const CompileOutcome into = runCompileOcel(c.code, c.devtype, "", 0, "{}", &room);
    ASSERT_FALSE(into.failed()) << into.error;
    EXPECT_TRUE(into.image.empty());
    EXPECT_EQ(room.calls, 1);
    EXPECT_EQ(room.bytes.size() % 4, 0u);
    EXPECT_EQ(room.bytes, plain.image);
    EXPECT_EQ(into.extra, plain.extra);
  }
}

TEST(ImageIntoRoom, NoRoomIsAskedForWithoutAnImage) {
  StringRoom room;
  EXPECT_TRUE(runCompileOcel("var x = ;", "OMBRELSG4", "", 0, "{}", &room).failed());
  EXPECT_TRUE(runCompileOcel("playWave(nosuchwave);", "OMBRELSG4", "", 0, "{}", &room).failed());
  EXPECT_TRUE(runCompileOcel("", "FOO", "", 0, "{}", &room).failed());
  EXPECT_EQ(room.calls, 0);
}

TEST(ImageIntoRoom, RoomThatCannotBeMadeEndsTheCompile) {
  NoRoom room;
  EXPECT_THROW(runCompileOcel("wave w = ones(64);\nplayWave(w);", "OMBRELSG4", "", 0, "{}", &room),
               std::runtime_error);
}

}  // namespace
}  // namespace kavr
