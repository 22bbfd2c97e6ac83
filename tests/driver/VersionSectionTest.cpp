// The ".version_json" section: its two optional keys, the external triggering and the options
// a program relies on, appear only when the built-in registry recorded them.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "assembler/ElfImage.hpp"
#include "builtins/CustomFunctions.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "driver/AWGCompilerImpl.hpp"
#include "driver/CalVer.hpp"

namespace kavr {
namespace {

// No built-in records the two yet, so the test writes them into the driver's registry, its only
// holder. An explicit instantiation may name a private member: that is how it is reached.
struct RegistryOf {
  using type = std::shared_ptr<CustomFunctions> Compiler::*;
  friend type registryMember(RegistryOf);
};
template <typename Tag, typename Tag::type Member>
struct Expose {
  friend typename Tag::type registryMember(Tag) { return Member; }
};
template struct Expose<RegistryOf, &Compiler::customFunctions>;

CustomFunctions& registry(Compiler& compiler) { return *(compiler.*registryMember(RegistryOf{})); }

std::string versionSection(AWGCompilerImpl& impl) {
  std::ostringstream out;
  impl.writeToStream(out, "output");
  const auto image = ElfImage::load(out.str());
  if (!image) return "<no image>";
  for (const auto& s : image->sections) {
    if (s.name == ".version_json") return s.bytes;
  }
  return "<no section>";
}

TEST(VersionSection, OptionalKeysOnlyWhenRecorded) {
  const struct {
    std::int32_t triggering;
    std::set<std::string> options;
    std::string keys;  // what follows the three keys that are always there
  } cases[] = {
      {0, {}, ""},
      {1, {}, R"(,"external_triggering":"dio")"},
      {2, {}, R"(,"external_triggering":"vorlink")"},
      {3, {}, ""},  // no kind of its own
      {0, {"VQ"}, R"(,"required_options":["VQ"])"},
      {2, {"VQ", "RONDA"}, R"(,"external_triggering":"vorlink","required_options":["RONDA","VQ"])"},
  };
  AWGCompilerConfig config;
  config.deviceType = AwgDeviceType::taldrumSg;
  config.fifoPlayMode = getDeviceConstants(config.deviceType).fifoPlayMode;
  config.directCache = true;
  for (const auto& c : cases) {
    AWGCompilerImpl impl(config);
    impl.compileString("var a = 1;\na = a + 2;\n");
    registry(impl.compiler).externalTriggering = c.triggering;
    registry(impl.compiler).usedOptions = c.options;
    EXPECT_EQ(versionSection(impl), R"({"compiler":")" + std::to_string(asBinary(getPelmarVersion())) +
                                        R"(","target":"taldrum","bitstream":")" +
                                        std::to_string(impl.constants.bitstreamVersion) + "\"" + c.keys + "}\n")
        << c.triggering;
  }
}

}  // namespace
}  // namespace kavr
