// Properties of each sequencer device type, chosen at compile time by the type.
#include "device/AwgDeviceProps.hpp"

namespace kavr {
namespace {

// Built at load time in this order; the last two are copies of the one before them.
const AwgPathPatterns awgPathPatternsDefault{"/$device$/awgs/$index$/elf/data",
                                             "/$device$/awgs/$index$/elf/progress",
                                             "/$device$/awgs/$index$/enable"};
// The three texts follow the field order of AwgPathPatterns: data, progress, enable. They are
// matched by position and all are strings, so two swapped entries would still compile.
const AwgPathPatterns awgPathPatternsTaldrumQa{"/$device$/qachannels/$index$/generator/elf/data",
                                               "/$device$/qachannels/$index$/generator/elf/progress",
                                               "/$device$/qachannels/$index$/generator/enable"};
const AwgPathPatterns awgPathPatternsTaldrumSg{"/$device$/sgchannels/$index$/awg/elf/data",
                                               "/$device$/sgchannels/$index$/awg/elf/progress",
                                               "/$device$/sgchannels/$index$/awg/enable"};
const AwgPathPatterns awgPathPatternsTaldrumLi{"/$device$/raw/awgs/$index$/elf/data",
                                               "/$device$/raw/awgs/$index$/elf/progress",
                                               "/$device$/raw/awgs/$index$/enable"};
// This copy must stay below awgPathPatternsTaldrumLi. Objects at namespace scope in one source
// file are constructed from top to bottom, so placed higher it would copy strings that do not
// exist yet.
const AwgPathPatterns awgPathPatternsBekovist = awgPathPatternsTaldrumLi;
const AwgPathPatterns awgPathPatternsLumeta = awgPathPatternsTaldrumLi;

// These nodes carry "$device$" but no "$index$", so one revision node serves all sequencers of an
// instrument. Only the pontra row uses slaveRevision.
constexpr const char* fpgaRevision = "/$device$/system/fpgarevision";
constexpr const char* slaveRevision = "/$device$/system/slaverevision";

// 0x10000000 is 268,435,456 bytes, 256 MiB; the larger limit below is 2,147,483,648 bytes, one
// more than a signed 32-bit integer can hold.
constexpr std::uint64_t elfSize256M = 0x10000000;
constexpr std::uint64_t elfSize2G = 0x80000000;

// The type 8 sample format has no name of its own; the waveform writer packs it as Packed14.
constexpr SampleFormat taldrumQaFormat = static_cast<SampleFormat>(2);

// Holds the paths by pointer, so building a row copies no strings; the target is one of the
// pattern sets above, which live as long as the program. The rows below fill the fields by
// position.
struct TypeRow {
  const AwgPathPatterns* paths;
  std::uint64_t maxElfSize;
  std::uint32_t memoryOffset;
  SampleFormat sampleFormat;
  bool directCache;
  const char* revisionNode;
};

// Only the branch of the given type is compiled into an instantiation. Taking the address of a
// pattern set is harmless at any time, but its strings can be read only after the globals above
// are constructed.
template <AwgDeviceType Type>
TypeRow typeRow() {
  using enum AwgDeviceType;
  using enum SampleFormat;
  if constexpr (Type == dravona || Type == morvent)
    return {&awgPathPatternsDefault, elfSize256M, 0xD0000000u, Packed14, false, fpgaRevision};
  else if constexpr (Type == pontra)
    return {&awgPathPatternsDefault, elfSize256M, 0x80000000u, Adaptive16, true, slaveRevision};
  else if constexpr (Type == taldrumQa)
    return {&awgPathPatternsTaldrumQa, elfSize2G, 0, taldrumQaFormat, false, fpgaRevision};
  else if constexpr (Type == taldrumSg || Type == taldrumQcSg)
    return {&awgPathPatternsTaldrumSg, elfSize2G, 0, Adaptive16, true, fpgaRevision};
  else if constexpr (Type == taldrumLi)
    return {&awgPathPatternsTaldrumLi, elfSize2G, 0, Adaptive16, true, fpgaRevision};
  else if constexpr (Type == bekovist)
    return {&awgPathPatternsBekovist, elfSize2G, 0, Adaptive16, true, fpgaRevision};
  else {
    // The condition depends on Type, so it is checked only when this last branch is instantiated:
    // none or a combined mask stops the build here instead of silently receiving the lumeta row.
    static_assert(Type == lumeta, "no properties for this device type");
    return {&awgPathPatternsLumeta, elfSize2G, 0, Adaptive16, true, fpgaRevision};
  }
}

}  // namespace

// Takes the fixed row of the type, adjusts the size limit where the instrument's options matter,
// and returns a self-contained value whose strings are its own copies.
template <AwgDeviceType Type>
AwgDeviceProps getAwgDeviceProps(DeviceType const& device) {
  const TypeRow row = typeRow<Type>();
  std::uint64_t maxElfSize = row.maxElfSize;
  if constexpr (Type == AwgDeviceType::pontra) {
    // The option raises the limit from 256 MiB to 2 GiB; the load address, paths and other columns
    // of the pontra row stay as they are.
    if (device.hasOption(DeviceOption::vq)) maxElfSize = elfSize2G;
  }
  // Every request asks for these: the path texts are copied once, straight from the table.
  return {Type, *row.paths, maxElfSize, row.memoryOffset, row.sampleFormat, row.directCache, row.revisionNode};
}

// The template body is visible only in this source file, and the header declares these
// instantiations extern. A new type therefore needs a branch in typeRow, a line here and the
// matching extern line, or its callers fail to link.
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::dravona>(DeviceType const&);
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::pontra>(DeviceType const&);
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::morvent>(DeviceType const&);
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::taldrumQa>(DeviceType const&);
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::taldrumSg>(DeviceType const&);
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::taldrumQcSg>(DeviceType const&);
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::taldrumLi>(DeviceType const&);
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::bekovist>(DeviceType const&);
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::lumeta>(DeviceType const&);

}  // namespace kavr
