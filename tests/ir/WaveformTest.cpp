// Waveform records: defaults, copies and what they share, the back-end reset of the source
// file, equality and the size one device needs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/DeviceConstants.hpp"
#include "ir/Waveform.hpp"

namespace kavr {
namespace {

using Type = Waveform::File::Type;

// Function-local statics give each device one table that lives to the end of the program. Records
// keep the address of the table they are given, so a reference to a temporary would leave them
// dangling. A device without a case of its own gets pontra's table.
DeviceConstants const& consts(AwgDeviceType t) {
  static const DeviceConstants dravona = getDeviceConstants(AwgDeviceType::dravona);
  static const DeviceConstants pontra = getDeviceConstants(AwgDeviceType::pontra);
  static const DeviceConstants bekovist = getDeviceConstants(AwgDeviceType::bekovist);
  static const DeviceConstants taldrumLi = getDeviceConstants(AwgDeviceType::taldrumLi);
  switch (t) {
    case AwgDeviceType::dravona: return dravona;
    case AwgDeviceType::bekovist: return bekovist;
    case AwgDeviceType::taldrumLi: return taldrumLi;
    default: return pontra;
  }
}

TEST(WaveformTest, SizePerDeviceFollowsTheDeviceLengthRules) {
  struct Case {
    AwgDeviceType device;
    std::uint16_t channels;
    std::size_t length;
    int bytes;
  };
  // The sizes are samples after rounding x channels x 2 bytes. Bekovist with 97 samples goes up to
  // 2 x 48 = 144, so 288 bytes; with 2 channels of 50 the minimum of 96 wins, giving 96 x 2 x 2 =
  // 384. In the last row the low 32 bits leave 5 samples, which pontra raises to 32, hence 64
  // bytes.
  const Case cases[] = {
      {AwgDeviceType::pontra, 2, 0, 0},        // empty whatever the channel count
      {AwgDeviceType::pontra, 1, 1, 64},       // raised to the minimum of 32 samples
      {AwgDeviceType::pontra, 1, 33, 96},      // rounded up to 48
      {AwgDeviceType::pontra, 2, 33, 192},
      {AwgDeviceType::pontra, 4, 32, 256},
      {AwgDeviceType::dravona, 1, 1, 32},      // minimum 16
      {AwgDeviceType::dravona, 1, 17, 48},     // granularity 8
      {AwgDeviceType::taldrumLi, 1, 16, 64},
      {AwgDeviceType::bekovist, 1, 97, 288},   // granularity 48
      {AwgDeviceType::bekovist, 2, 50, 384},   // minimum 96
      {AwgDeviceType::pontra, 0, 40, 0},
      {AwgDeviceType::pontra, 1, (std::size_t{1} << 32) + 5, 64},  // the low 32 bits of the length count
  };
  for (auto const& c : cases) {
    Waveform w("w", Type::Gen, consts(c.device));
    // One zero entry per channel: the row's channel count reaches the signal through the length of
    // this vector.
    MarkerBitsPerChannel bits(c.channels, 0);
    w.signal = Signal(Signal::ReserveOnly{}, c.length, bits);
    w.minLengthSamples = 4096;  // the record's own minimum does not enter
    EXPECT_EQ(w.getSizePerDevice(), c.bytes)
        << "device " << static_cast<int>(c.device) << ", " << c.channels << " x " << c.length;
  }
}

TEST(WaveformTest, NewRecordsTakeTheirDefaults) {
  auto const& pontra = consts(AwgDeviceType::pontra);
  Waveform w("a", Type::Csv, pontra);
  EXPECT_EQ(w.name, "a");
  EXPECT_EQ(w.type, Type::Csv);
  EXPECT_FALSE(w.file);
  EXPECT_FALSE(w.load);
  EXPECT_EQ(w.globalAddress, 0u);
  EXPECT_EQ(w.playConfig, 0);
  EXPECT_EQ(w.waveIndex, -1);
  EXPECT_EQ(w.minLengthSamples, static_cast<int>(pontra.minWaveformLength));
  EXPECT_EQ(w.allocationSize, 0u);
  // Compares addresses: the record refers to the caller's constants instead of holding its own
  // copy.
  EXPECT_EQ(w.constants, &pontra);
  EXPECT_TRUE(w.signal == Signal());

  WaveformFront f("f", Type::Gen, pontra);
  EXPECT_EQ(f.useCount, 1);
  EXPECT_FALSE(f.modified || f.notUnique);
  EXPECT_TRUE(f.arguments.empty());

  WaveformIR ir("i", Type::Raw, pontra);
  // The three flags are joined with ||, so a single one that is set fails the check.
  EXPECT_FALSE(ir.hasLoad || ir.fixedAllocation || ir.fullyCached);
  EXPECT_EQ(ir.alignment, pontra.waveAlignment);
}

TEST(WaveformTest, CopiesShareTheFileAndCopyTheSamples) {
  auto const& pontra = consts(AwgDeviceType::pontra);
  // The fields set below get values that differ from the defaults, such as useCount 3 against 1,
  // so that a carried-over field can be told from one that starts afresh.
  auto src = std::make_shared<WaveformFront>("src", Type::Csv, pontra);
  src->file = std::make_shared<Waveform::File>("/w/src.csv");
  src->signal = Signal(std::vector<double>{0.5, 0.25}, 1);
  src->useCount = 3;
  src->modified = true;
  src->notUnique = true;
  src->arguments = {Value(2), Value(std::string("x"))};
  src->waveIndex = 4;

  // The copy takes over the file, index, arguments and notUnique, but starts its own life with
  // useCount 1 and modified false.
  WaveformFront copy(src, "copy");
  EXPECT_EQ(copy.name, "copy");
  EXPECT_EQ(copy.file, src->file);
  EXPECT_EQ(copy.waveIndex, 4);
  EXPECT_EQ(copy.useCount, 1);
  EXPECT_FALSE(copy.modified);
  EXPECT_TRUE(copy.notUnique);
  ASSERT_EQ(copy.arguments.size(), 2u);
  EXPECT_TRUE(copy.arguments[1] == Value(std::string("x")));
  // Writing through the copy and reading the source back proves that the samples are separate
  // storage, unlike the file.
  copy.signal.data[0] = -1.0;
  EXPECT_EQ(src->signal.data[0], 0.5);

  // The explicit conversion passes the front record as a plain Waveform pointer, so this covers
  // copying into the base type.
  Waveform base(std::shared_ptr<Waveform>(src), "base");
  EXPECT_EQ(base.name, "base");
  EXPECT_EQ(base.file, src->file);
}

TEST(WaveformTest, BackEndRecordResetsTheSharedFile) {
  auto const& pontra = consts(AwgDeviceType::pontra);
  auto first = std::make_shared<WaveformFront>("w", Type::Csv, pontra);
  first->file = std::make_shared<Waveform::File>("/w/w.csv");
  // Layout, orientation and format start at values other than the 0, 1 and 1 expected after the
  // reset; otherwise the checks would pass without one.
  first->file->layout = 2;
  first->file->orientation = 0;
  first->file->integerFormat = 0;
  first->file->hash = {1, 2, 3, 4, 5};
  first->load = true;
  first->waveIndex = 7;
  auto second = std::make_shared<WaveformFront>(first, "w2");

  // Only second is passed in, yet the reset happens in place on the file it shares with first.
  // Whoever still holds that file loses its hash and format settings too; the path stays.
  WaveformIR ir(second);
  EXPECT_EQ(ir.name, "w2");
  EXPECT_EQ(ir.waveIndex, 7);
  EXPECT_TRUE(ir.load);
  EXPECT_FALSE(ir.hasLoad);
  EXPECT_EQ(ir.alignment, pontra.waveAlignment);
  for (auto const* f : {ir.file.get(), first->file.get()}) {
    EXPECT_TRUE(f->hash.empty());
    EXPECT_EQ(f->layout, 0);
    EXPECT_EQ(f->orientation, 1);
    EXPECT_EQ(f->integerFormat, 1);
    EXPECT_EQ(f->path, "/w/w.csv");
  }

  // A record without a file must also convert: there is nothing to reset and the pointer stays
  // null.
  auto generated = std::make_shared<Waveform>("g", Type::Gen, pontra);
  WaveformIR fromBase(generated);
  EXPECT_FALSE(fromBase.file);
  EXPECT_EQ(fromBase.name, "g");
}

TEST(WaveformTest, EqualityIgnoresTheConstantsButNotTheFile) {
  auto const& pontra = consts(AwgDeviceType::pontra);
  auto const& dravona = consts(AwgDeviceType::dravona);
  auto base = [&](DeviceConstants const& c) {
    Waveform w("w", Type::Gen, c);
    // The constructor takes this minimum from the device constants, so it is pinned to keep the
    // two devices' records from differing in it.
    w.minLengthSamples = 32;
    w.signal = Signal(std::vector<double>{0.1, 0.2}, 1);
    return w;
  };
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*change)(Waveform&);
    bool equal;
  };
  const Case cases[] = {
      {"nothing", [](Waveform&) {}, true},
      {"sample within tolerance", [](Waveform& w) { w.signal.data[0] += 1e-14; }, true},
      {"name", [](Waveform& w) { w.name = "v"; }, false},
      {"play config", [](Waveform& w) { w.playConfig = 3; }, false},
      {"allocation size", [](Waveform& w) { w.allocationSize = 64u; }, false},
      {"file on one side only", [](Waveform& w) { w.file = std::make_shared<Waveform::File>("p"); }, false},
      {"sample", [](Waveform& w) { w.signal.data[1] = 0.3; }, false},
  };
  for (auto const& c : cases) {
    // Both records are built anew for each row, so a change to b can't leak into the next one.
    Waveform a = base(pontra);
    Waveform b = base(dravona);
    c.change(b);
    EXPECT_EQ(a == b, c.equal) << c.what;
  }

  Waveform a = base(pontra), b = base(pontra);
  // Two separate file objects with the same path compare equal, so equality looks at the contents,
  // not the pointers; a differing hash then breaks it.
  a.file = std::make_shared<Waveform::File>("p");
  b.file = std::make_shared<Waveform::File>("p");
  EXPECT_TRUE(a == b);
  b.file->hash = {1};
  EXPECT_FALSE(a == b);
}

TEST(WaveformTest, FrontRecordDebugLine) {
  auto const& pontra = consts(AwgDeviceType::pontra);
  struct Case {
    Type type;
    const char* want;
  };
  const Case cases[] = {
      {Type::Csv, "Name: w (CSV) 3 samples & 2 channels"},
      {Type::Raw, "Name: w (RAW) 3 samples & 2 channels"},
      {Type::Gen, "Name: w (GEN) 3 samples & 2 channels"},
      {static_cast<Type>(7), "Name: w (UNDEF) 3 samples & 2 channels"},
  };
  for (auto const& c : cases) {
    WaveformFront f("w", c.type, pontra);
    // Six values over 2 channels make the 3 samples in the expected text: the line counts samples
    // per channel.
    f.signal = Signal(std::vector<double>(6), 2);
    EXPECT_EQ(f.toString(), c.want);
  }
}

}  // namespace
}  // namespace kavr
