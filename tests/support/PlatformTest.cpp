// The platform manifest: which contents mark a RONDA instrument and its 64-bit ARM variant.
#include "support/Platform.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "support/TempDir.hpp"

namespace kavr {
namespace {

// Only top-level string values count, and they are compared exactly, including case and blanks.
// The 64-bit answer needs both keys, so the platform alone is not enough. Broken JSON, an empty
// file or a device that is not a string gives false rather than an exception.
TEST(Platform, ManifestContents) {
  struct Case {
    const char* json;
    bool ronda;
    bool ronda64;
  };
  const Case cases[] = {
      {R"({"device": "ronda"})", true, false},
      {R"({"device": "ronda", "platform": "linuxARM64"})", true, true},
      {R"({"device": "ronda", "platform": "linuxarm64"})", true, false},
      {R"({"device": "RONDA"})", false, false},
      {R"({"device": "ronda "})", false, false},
      {R"({"device": {"x": 1}})", false, false},
      {R"({"device": "other", "platform": "linuxARM64"})", false, false},
      {R"({"platform": "linuxARM64"})", false, false},
      {R"({"nested": {"device": "ronda"}})", false, false},
      {R"({})", false, false},
      {"not json at all", false, false},
      {R"({"device": "ronda")", false, false},
      {"", false, false},
  };
  test::TempDir tmp;
  const auto file = (tmp.path() / "manifest.json").string();
  for (const auto& c : cases) {
    // The temporary stream closes before the next line reads the file. The path is the same for
    // each case, so an answer remembered per path would fail here.
    std::ofstream(file, std::ios::trunc) << c.json;
    EXPECT_EQ(runningOnRondaDevice(file), c.ronda) << c.json;
    EXPECT_EQ(runningOnRonda64Device(file), c.ronda64) << c.json;
  }
}

TEST(Platform, MissingOrUnreadableManifest) {
  test::TempDir tmp;
  // A missing file, a directory and an empty path: each must read as no instrument, without
  // throwing.
  const std::string paths[] = {(tmp.path() / "none.json").string(), tmp.path().string(), ""};
  for (const auto& path : paths) {
    EXPECT_FALSE(runningOnRondaDevice(path)) << path;
    EXPECT_FALSE(runningOnRonda64Device(path)) << path;
  }
}

TEST(Platform, CachedAnswerFollowsTheInstalledManifest) {
  // This machine is a workstation unless it carries the manifest itself.
  const std::string fixed = "/opt/qz/Pelmar/manifest.json";
  // The calls without a path must agree with a fresh read of the installed manifest, whichever
  // machine runs the test.
  EXPECT_EQ(runningOnRondaDevice(), runningOnRondaDevice(fixed));
  EXPECT_EQ(runningOnRonda64Device(), runningOnRonda64Device(fixed));
  // Only without a manifest is the answer known beforehand.
  if (!boost::filesystem::exists(fixed)) {
    EXPECT_FALSE(runningOnRondaDevice());
  }
  EXPECT_EQ(getPlatformName(), "linux64");
}

}  // namespace
}  // namespace kavr
