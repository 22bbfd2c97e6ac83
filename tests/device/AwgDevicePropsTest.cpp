// Per-type properties of the compiler configuration, with and without option VQ.
#include <gtest/gtest.h>

#include "device/AWGCompilerConfig.hpp"
#include "device/AwgDeviceProps.hpp"

namespace kavr {
namespace {

using A = AwgDeviceType;

// Maps a type known only at run time to the matching instantiation of getAwgDeviceProps, which
// takes the type as a template argument. A new type needs its own case here before the tables can
// use it.
AwgDeviceProps propsOf(A type, const DeviceType& device) {
  switch (type) {
    case A::dravona: return getAwgDeviceProps<A::dravona>(device);
    case A::pontra: return getAwgDeviceProps<A::pontra>(device);
    case A::morvent: return getAwgDeviceProps<A::morvent>(device);
    case A::taldrumQa: return getAwgDeviceProps<A::taldrumQa>(device);
    case A::taldrumSg: return getAwgDeviceProps<A::taldrumSg>(device);
    case A::taldrumQcSg: return getAwgDeviceProps<A::taldrumQcSg>(device);
    case A::taldrumLi: return getAwgDeviceProps<A::taldrumLi>(device);
    case A::bekovist: return getAwgDeviceProps<A::bekovist>(device);
    case A::lumeta: return getAwgDeviceProps<A::lumeta>(device);
    // Values without a case leave the switch and are reported below.
    default: break;
  }
  ADD_FAILURE() << "no properties for " << static_cast<std::uint32_t>(type);
  // The failure above does not end the test, so a value-initialized record is returned and the
  // caller's comparisons still run.
  return {};
}

TEST(AwgDeviceProps, ValuesPerType) {
  // Each row holds the results for one type, with the model name used to construct the device.
  const struct {
    A type;
    const char* model;
    // The limits with and without the option differ only for pontra, which rises from 268435456 to
    // 2147483648, a factor of eight. The larger number does not fit a signed 32-bit integer, hence
    // the 64-bit type.
    std::uint64_t maxElfSize, maxElfSizeVq;
    std::uint32_t memoryOffset;
    std::uint32_t sampleFormat;
    bool directCache;
    const char* elfData;
    const char* revision;
  } rows[] = {
      {A::dravona, "VELKO", 268435456, 268435456, 0xD0000000u, 0, false,
       "/$device$/awgs/$index$/elf/data", "/$device$/system/fpgarevision"},
      {A::pontra, "CASTRA8", 268435456, 2147483648, 0x80000000u, 1, true,
       "/$device$/awgs/$index$/elf/data", "/$device$/system/slaverevision"},
      {A::morvent, "VELKOQA", 268435456, 268435456, 0xD0000000u, 0, false,
       "/$device$/awgs/$index$/elf/data", "/$device$/system/fpgarevision"},
      {A::taldrumQa, "OMBRELQA2", 2147483648, 2147483648, 0, 2, false,
       "/$device$/qachannels/$index$/generator/elf/data", "/$device$/system/fpgarevision"},
      {A::taldrumSg, "OMBRELSG4", 2147483648, 2147483648, 0, 1, true,
       "/$device$/sgchannels/$index$/awg/elf/data", "/$device$/system/fpgarevision"},
      {A::taldrumQcSg, "OMBRELQC", 2147483648, 2147483648, 0, 1, true,
       "/$device$/sgchannels/$index$/awg/elf/data", "/$device$/system/fpgarevision"},
      {A::taldrumLi, "OMBRELLI", 2147483648, 2147483648, 0, 1, true,
       "/$device$/raw/awgs/$index$/elf/data", "/$device$/system/fpgarevision"},
      {A::bekovist, "BORRILLI", 2147483648, 2147483648, 0, 1, true,
       "/$device$/raw/awgs/$index$/elf/data", "/$device$/system/fpgarevision"},
      {A::lumeta, "KETOROLI", 2147483648, 2147483648, 0, 1, true,
       "/$device$/raw/awgs/$index$/elf/data", "/$device$/system/fpgarevision"},
  };
  for (const auto& r : rows) {
    // Adds the model to every failure in the inner loop, since most of the comparisons there carry
    // no text of their own.
    SCOPED_TRACE(r.model);
    // The lists vary the case, a trailing space and a second option. All other fields must stay
    // the same whichever list is used.
    for (const char* options : {"", "VQ", "VQ\nRONDA", "vq", "VQ "}) {
      const DeviceType device(r.model, options);
      const auto p = propsOf(r.type, device);
      // The device itself says whether the option is installed, so this test checks that the size
      // limit agrees with hasOption. Which texts count as the option is written out separately in
      // the next test.
      const bool vq = device.hasOption(DeviceOption::vq);
      EXPECT_EQ(p.deviceType, r.type);
      EXPECT_EQ(p.maxElfSize, vq ? r.maxElfSizeVq : r.maxElfSize) << '"' << options << '"';
      EXPECT_EQ(p.memoryOffset, r.memoryOffset);
      // The enumeration is compared as a number because the table stores plain numbers.
      EXPECT_EQ(static_cast<std::uint32_t>(p.sampleFormat), r.sampleFormat);
      EXPECT_EQ(p.directCache, r.directCache);
      EXPECT_EQ(p.paths.elfData, r.elfData);
      EXPECT_EQ(p.revisionNode, r.revision);
    }
  }
}

TEST(AwgDeviceProps, PontraReadsOnlyTheInstalledVqOption) {
  // Pins how the option text is read, by way of the limit it selects. The name is case-sensitive,
  // and its position in the list does not matter. Spaces around the whole list are ignored, as in
  // " VQ \n", but a space before an inner line break makes "VQ \nRONDA" miss the option.
  const struct {
    const char* options;
    std::uint64_t maxElfSize;
  } cases[] = {
      {"", 268435456}, {"VQ", 2147483648}, {"RONDA\nVQ", 2147483648}, {"vq", 268435456},
      {"VQ \nRONDA", 268435456}, {" VQ \n", 2147483648},
  };
  for (const auto& c : cases)
    EXPECT_EQ(getAwgDeviceProps<A::pontra>(DeviceType("CASTRA8", c.options)).maxElfSize,
              c.maxElfSize)
        << '"' << c.options << '"';
}

TEST(AwgDeviceProps, PathPatternSets) {
  // A default-constructed device is enough because the paths follow from the type alone; no model
  // or option is needed.
  const DeviceType device;
  // The $device$ and $index$ markers are expected unexpanded. Within a row the data and progress
  // paths share the elf branch, while enable sits one level above it.
  const struct {
    A type;
    const char* data;
    const char* progress;
    const char* enable;
  } rows[] = {
      {A::dravona, "/$device$/awgs/$index$/elf/data", "/$device$/awgs/$index$/elf/progress",
       "/$device$/awgs/$index$/enable"},
      {A::taldrumQa, "/$device$/qachannels/$index$/generator/elf/data",
       "/$device$/qachannels/$index$/generator/elf/progress",
       "/$device$/qachannels/$index$/generator/enable"},
      {A::taldrumQcSg, "/$device$/sgchannels/$index$/awg/elf/data",
       "/$device$/sgchannels/$index$/awg/elf/progress", "/$device$/sgchannels/$index$/awg/enable"},
      {A::lumeta, "/$device$/raw/awgs/$index$/elf/data", "/$device$/raw/awgs/$index$/elf/progress",
       "/$device$/raw/awgs/$index$/enable"},
  };
  for (const auto& r : rows) {
    const auto p = propsOf(r.type, device);
    EXPECT_EQ(p.paths.elfData, r.data);
    EXPECT_EQ(p.paths.elfProgress, r.progress);
    EXPECT_EQ(p.paths.enable, r.enable);
  }
}

TEST(AWGCompilerConfig, ChannelGroupingMode) {
  // For pontra the two factors multiply to 8 in each valid mode: count 1 gives 4x2, 2 gives 2x4
  // and 4 gives 1x8. Other counts, zero and negative ones included, give an empty text, and so do
  // the other types tried, even with a count that pontra accepts.
  const struct {
    A type;
    std::int32_t count;
    const char* text;
  } cases[] = {
      {A::pontra, 1, "4x2"}, {A::pontra, 2, "2x4"},    {A::pontra, 4, "1x8"},
      {A::pontra, 3, ""},    {A::pontra, 0, ""},       {A::pontra, -1, ""},
      {A::taldrumSg, 1, ""}, {A::taldrumSg, 2, ""},    {A::dravona, 4, ""},
  };
  for (const auto& c : cases) {
    // A new configuration for each case keeps values from carrying over; only the two fields set
    // below differ between cases.
    AWGCompilerConfig config;
    config.deviceType = c.type;
    config.deviceCount = c.count;
    EXPECT_EQ(config.getChannelGroupingModeString(), c.text)
        << static_cast<std::uint32_t>(c.type) << ' ' << c.count;
  }
}

}  // namespace
}  // namespace kavr
