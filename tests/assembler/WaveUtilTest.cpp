// Sample words of both formats, the reverse conversions and the file hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "assembler/RawWave.hpp"
#include "assembler/SamplePacking.hpp"
#include "ir/Signal.hpp"
#include "ir/WaveUtil.hpp"

using namespace kavr;
using namespace kavr::util::wave;

namespace {
// Keeps the low 16 bits, so a negative packed value becomes its two's complement pattern: -32764
// turns into 0x8004.
std::uint16_t word(int packed) { return static_cast<std::uint16_t>(packed); }

// size() counts bytes, two for a word. Copying avoids reading the char buffer through a pointer of
// another type.
std::vector<std::uint16_t> wordsOf(const RawWave& raw) {
  std::vector<std::uint16_t> w(raw.size() / 2);
  if (!w.empty()) std::memcpy(w.data(), raw.ptr(), raw.size());  // an empty wave has no buffer
  return w;
}
}  // namespace

TEST(SampleWords, PackingOfEachFormat) {
  struct Case {
    const char* what;
    int packed;
    std::uint16_t expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // In the 14-bit format the code, at most 8191 either way, is shifted left by two and the marker
  // fills the low bits: -7.5 is limited to -1.0, gives 0x8004, and marker 2 makes it 0x8006. The
  // 15-bit format shifts by one and keeps one marker bit: -0.25 * 16383 rounds to -4096, which
  // gives 0xE000, and 0xE001 with the marker. The 16-bit format has no marker. NaN packs as zero.
  const Case cases[] = {
      {"14 full scale with markers", double2awg(1.0, 3), 0x7FFF},
      {"14 negative full scale", double2awg(-1.0, 0), 0x8004},
      {"14 above full scale", double2awg(2.0, 0), 0x7FFC},
      {"14 below negative full scale", double2awg(-7.5, 2), 0x8006},
      {"14 half rounds away from zero", double2awg(0.5, 1), 0x4001},
      {"14 negative half", double2awg(-0.5, 0), word(-4096 * 4)},
      {"14 zero", double2awg(0.0, 0), 0x0000},
      {"14 marker masked", double2awg(0.0, 6), 0x0002},
      {"14 infinity", double2awg(inf, 0), 0x7FFC},
      {"14 NaN", double2awg(std::nan(""), 1), 0x0001},
      {"15 negative full scale", double2awg1m(-1.0, 0), 0x8002},
      {"15 quarter with marker", double2awg1m(-0.25, 1), 0xE001},
      {"15 full scale marker masked", double2awg1m(1.0, 2), 0x7FFE},
      {"16 half", double2awg16(0.5), 0x4000},
      {"16 clamped", double2awg16(-3.0), 0x8001},
      {"16 full scale", double2awg16(1.0), 0x7FFF},
      {"16 zero", double2awg16(0.0), 0x0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(word(c.packed), c.expected);
  }
}

// The packing rounds half away from zero exactly as std::round, also one ulp either side of each
// half step and near full scale, where a rounding through another route would be off by one code.
TEST(SampleWords, RoundingMatchesStdRound) {
  const int scales[] = {8191, 16383, 32767};
  // The reference limits the input before scaling, so the result stays within plus and minus the
  // scale. It is not meant for NaN, which this test doesn't pass.
  auto expected = [](double x, int scale) {
    if (x > 1.0) return scale;
    return static_cast<int>(std::round(std::max(x, -1.0) * scale));
  };
  for (int scale : scales) {
    // Goes past full scale to about twice the range on both sides. Near zero each step is taken,
    // elsewhere only one in 98, which keeps the loop short.
    for (int k = -2 * scale - 2; k <= 2 * scale + 2; k += 1 + (k > -40 && k < 40 ? 0 : 97)) {
      const double half = (k + 0.5) / scale;
      // Besides the half step and its neighbours this tries the largest double below 0.5, scaled
      // down. Adding 0.5 to that value and cutting off the fraction would give 1 instead of 0.
      for (double x : {half, std::nextafter(half, 2.0), std::nextafter(half, -2.0), double(k) / scale,
                       0.49999999999999994 / scale, -0.49999999999999994 / scale}) {
        // With marker 0 the packed value is an exact multiple of 4 or 2, so the division recovers
        // the code without rounding, also for negative values.
        const int got = scale == 8191 ? double2awg(x, 0) / 4 : scale == 16383 ? double2awg1m(x, 0) / 2 : double2awg16(x);
        ASSERT_EQ(got, expected(x, scale)) << "x=" << x << " scale=" << scale;
      }
    }
  }
}

TEST(SampleWords, ReadBack) {
  // The marker bits are cleared and the rest is divided by 32767, not by 32764. A full-scale
  // 14-bit word therefore reads back slightly below 1.
  EXPECT_DOUBLE_EQ(awg2double(0x8004), -32764.0 / 32767.0);
  EXPECT_DOUBLE_EQ(awg2double(0x7FFF), 32764.0 / 32767.0);
  EXPECT_EQ(awg2double(0x0003), 0.0);
  EXPECT_EQ(awg2marker(0x7FFF), 3);
  EXPECT_EQ(awg2marker(0x8006), 2);
  // The sample sits above two low bits that are ignored, so the 3 added here must not change the
  // result.
  EXPECT_EQ(awg2double16((32767u << 2) + 3), 1.0);
  EXPECT_DOUBLE_EQ(awg2double16(0x8001u << 2), -32767.0 / 32767.0);
  EXPECT_EQ(awg2double16(0xFFFC0000u), 0.0);  // bits above 17 are not part of the sample

  // Every 14-bit word survives a trip through a double and back.
  for (unsigned int w = 0; w <= 0xFFFF; ++w) {
    const auto original = static_cast<std::uint16_t>(w);
    // The limit of -1.0 packs to -8191, so the four words with code -8192 can't come back and are
    // left out.
    if ((original & 0xFFFC) == 0x8000) continue;  // -8192 has no double that packs to it
    // awg2double divides by 32767 while packing multiplies by 8191, and the code is shifted by
    // two. The factors turn the value into code / 8191, which rounds to the same code again.
    const double x = awg2double(original) * 32767.0 / 8191.0 / 4.0;
    ASSERT_EQ(word(double2awg(x, awg2marker(original))), original) << w;
  }
}

TEST(RawWaves, FormatFollowsTheMarkerBitsOfAllChannels) {
  const std::vector<double> samples = {1.0, -1.0, 0.5, 0.0};
  const std::vector<std::uint8_t> markers = {0, 1, 2, 3};
  struct Case {
    std::vector<std::uint8_t> bits;
    std::vector<std::uint16_t> words;
  };
  // The richest marker use among the channels sets the format for all samples. With no marker bit
  // it is 16 bits, with bit 0 only 15 bits, and with bit 1 on a channel 14 bits. In the 15-bit
  // rows marker 2 is masked to 0, so 0.5 stays 0x4000; in the 14-bit rows it gives 0x4002.
  const Case cases[] = {
      {{0, 0}, {0x7FFF, 0x8001, 0x4000, 0x0000}},
      {{0, 1}, {0x7FFE, 0x8003, 0x4000, 0x0001}},
      {{1, 1}, {0x7FFE, 0x8003, 0x4000, 0x0001}},
      {{0, 2}, {0x7FFC, 0x8005, 0x4002, 0x0003}},
      {{3, 0}, {0x7FFC, 0x8005, 0x4002, 0x0003}},
      {{4, 0}, {0x7FFF, 0x8001, 0x4000, 0x0000}},  // bits above the two markers don't count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bits));
    RawWavePontra16 raw(samples, markers, c.bits);
    EXPECT_EQ(raw.size(), 8u);
    EXPECT_EQ(wordsOf(raw), c.words);
  }
  // This type takes no marker bits per channel and packs as 14 bits, so the words equal those of
  // the two-marker cases.
  RawWaveDravona dravona(samples, markers);
  EXPECT_EQ(wordsOf(dravona), (std::vector<std::uint16_t>{0x7FFC, 0x8005, 0x4002, 0x0003}));
}

TEST(RawWaves, PlaceholderAndEmpty) {
  // Two channels of 1000 samples with two bytes each; the constructor takes the size in bytes.
  RawWavePlaceHolder placeholder(2 * 1000 * 2);
  EXPECT_EQ(placeholder.size(), 4000u);
  const char* bytes = placeholder.ptr();
  for (std::size_t i = 0; i < placeholder.size(); ++i) ASSERT_EQ(bytes[i], 0);
  EXPECT_EQ(RawWaveDravona({}, {}).size(), 0u);
  // Fewer marker bytes than samples must not read past them.
  EXPECT_EQ(wordsOf(RawWaveDravona({0.0, 0.0}, {1})), (std::vector<std::uint16_t>{1, 0}));
}

TEST(FileHash, Sha1OfFileBytes) {
  const std::string path = testing::TempDir() + "wave_hash_test.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out << "abc";
  }
  // The block above closes the stream first, so the bytes are on disk before they are hashed.
  EXPECT_EQ(hash2str(hash(path)), "a9993e364706816aba3e25717850c26c9cd0d89d");
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(3000, 'a');  // spans several read chunks
  }
  // A SHA-1 digest has 160 bits, held as five 32-bit words.
  EXPECT_EQ(hash(path).size(), 5u);
  EXPECT_EQ(hash2str(hash(path)), "00dc3a91d5ec3983f907020d265e10bb036a1ba2");
  std::remove(path.c_str());
  // The file is gone by now. The result is the digest of empty input, so a file that can't be
  // opened is not reported as an error here.
  EXPECT_EQ(hash2str(hash(path)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // Each word is printed as eight hex digits with leading zeros kept; without them digests would
  // vary in length.
  EXPECT_EQ(hash2str({0x1u, 0xABCDEF00u}), "00000001abcdef00");
}

TEST(RawWaves, SignalPackingByFormat) {
  // Two channels interleaved: ch0 uses no marker, ch1 marker bit 0.
  Signal two({1.0, -1.0, 0.0, 0.5}, {0, 1, 0, 1}, MarkerBitsPerChannel{0, 1});
  struct Case {
    SampleFormat format;
    std::vector<std::uint16_t> words;
  };
  // Channel 1 uses marker bit 0, so the adaptive format falls to 15 bits: 1.0 gives 0x7FFE and
  // -1.0 with its marker 0x8003. The other two formats pack as 14 bits whatever the markers.
  const Case cases[] = {
      {SampleFormat::Packed14, {0x7FFC, 0x8005, 0x0000, 0x4001}},
      {static_cast<SampleFormat>(2), {0x7FFC, 0x8005, 0x0000, 0x4001}},
      {SampleFormat::Adaptive16, {0x7FFE, 0x8003, 0x0000, 0x4001}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    EXPECT_EQ(wordsOf(*two.getRawData(c.format)), c.words);
  }
  // A reserve-only signal gives zero bytes in both formats, 1000 * 2 channels * 2 bytes, even
  // though a channel declares markers.
  Signal reserved(Signal::ReserveOnly{}, 1000, MarkerBitsPerChannel{3, 0});
  for (SampleFormat f : {SampleFormat::Packed14, SampleFormat::Adaptive16}) {
    auto raw = reserved.getRawData(f);
    ASSERT_EQ(raw->size(), 4000u);
    EXPECT_EQ(std::vector<char>(raw->ptr(), raw->ptr() + raw->size()), std::vector<char>(4000, 0));
  }
}

// Whole waveforms are packed several samples at a time: every word must be the one the
// single-sample conversion gives, at the half steps, the limits, NaN and the infinities, for
// every length around the block size and with marker bytes missing at the end.
TEST(RawWaves, WholeWaveformMatchesSampleConversion) {
  const double inf = std::numeric_limits<double>::infinity();
  const double edges[] = {0.0,
                          -0.0,
                          1.0,
                          -1.0,
                          std::nextafter(1.0, 2.0),
                          std::nextafter(-1.0, -2.0),
                          0.5 / 8191,
                          -0.5 / 8191,
                          std::nextafter(0.5 / 8191, 0.0),
                          std::nextafter(-0.5 / 8191, 0.0),
                          4096.5 / 8191,
                          -4096.5 / 8191,
                          8190.5 / 8191,
                          std::nextafter(8190.5 / 8191, 0.0),
                          0.5 / 16383,
                          -16382.5 / 16383,
                          0.5 / 32767,
                          std::nextafter(-32766.5 / 32767, 0.0),
                          0.49999999999999994,
                          -0.3333333333333333,
                          1e-300,
                          inf,
                          -inf,
                          std::nan("")};
  std::vector<double> pool;
  std::vector<std::uint8_t> markerPool;
  for (std::size_t round = 0; round < 3; ++round) {
    for (std::size_t k = 0; k < std::size(edges); ++k) {
      // There are 24 edge values and 7 shares no factor with 24, so each round visits all of them,
      // in an order that starts elsewhere. The values thus meet different neighbours and positions
      // within a block.
      pool.push_back(edges[(k * 7 + round * 5) % std::size(edges)]);
      // Marker bytes take values well above 3, so the masking is tested along with the packing.
      markerPool.push_back(static_cast<std::uint8_t>((k * 37 + round * 101) & 0xFF));
    }
  }
  struct Format {
    const char* what;
    std::vector<std::uint8_t> bits;
    // A null function marks the format without marker bits per channel, which is built through
    // RawWaveDravona below.
    int (*pack)(double, unsigned int);
  };
  const Format formats[] = {
      {"14 bits", {}, nullptr},
      {"16 bits", {0}, [](double x, unsigned int) { return double2awg16(x); }},
      {"15 bits", {1}, [](double x, unsigned int m) { return double2awg1m(x, m); }},
      {"14 bits adaptive", {2}, [](double x, unsigned int m) { return double2awg(x, m); }},
  };
  for (const auto& f : formats) {
    // Lengths up to 11 cover no block at all, one or two whole blocks of four, and each tail of
    // one to three samples.
    for (std::size_t length = 0; length <= 11; ++length) {
      for (std::size_t start : {std::size_t{0}, std::size_t{3}, pool.size() - length}) {
        for (std::size_t missing : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
          SCOPED_TRACE(testing::Message() << f.what << " length " << length << " from " << start << " missing "
                                          << missing);
          const std::vector<double> samples(pool.begin() + start, pool.begin() + start + length);
          // The smaller of the two is subtracted because the type is unsigned: length 3 with 5
          // missing must give 0 and not wrap around.
          const std::size_t marked = length - std::min(missing, length);
          const std::vector<std::uint8_t> markers(markerPool.begin() + start, markerPool.begin() + start + marked);
          std::vector<std::uint16_t> expected;
          for (std::size_t i = 0; i < length; ++i) {
            // Samples beyond the last marker byte count as having marker 0, the rule that the
            // packing of whole waves must follow too.
            const unsigned int m = i < marked ? markers[i] : 0u;
            expected.push_back(word(f.pack ? f.pack(samples[i], m) : double2awg(samples[i], m)));
          }
          if (f.pack) {
            EXPECT_EQ(wordsOf(RawWavePontra16(samples, markers, f.bits)), expected);
          } else {
            EXPECT_EQ(wordsOf(RawWaveDravona(samples, markers)), expected);
          }
        }
      }
    }
  }
}

// The processor decides which block packer runs: each one, where this build and this processor
// have it, must give the words of the one-sample conversions at every format's half steps and
// limits, for NaN and the infinities.
TEST(RawWaves, EachBlockPackerMatchesSampleConversion) {
  using packing::Layout;
  using BlockPacker = std::size_t (*)(std::uint16_t*, const double*, const std::uint8_t*, std::size_t, const Layout&);
  struct Packer {
    const char* what;
    BlockPacker pack;
    // False where the processor lacks the wide registers; such a packer must not be called at all.
    bool runs;
  };
  const Packer packers[] = {{"two lanes", packing::packFours, true},
                            {"four lanes", packing::packFoursWide, packing::wideRegisters()}};
  struct Format {
    const char* what;
    // A reference is enough because the layouts are constants that outlive the test.
    const Layout& layout;
    int (*one)(double, unsigned int);
  };
  const Format formats[] = {
      {"14 bits", packing::k14Bit, [](double x, unsigned int m) { return double2awg(x, m); }},
      {"15 bits", packing::k15Bit, [](double x, unsigned int m) { return double2awg1m(x, m); }},
      {"16 bits", packing::k16Bit, [](double x, unsigned int) { return double2awg16(x); }},
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& f : formats) {
    const double s = f.layout.scale;
    std::vector<double> samples = {0.0, -0.0, 1.0, -1.0, std::nextafter(1.0, 2.0), std::nextafter(-1.0, -2.0),
                                   inf, -inf, std::nan(""), 1e-300, -1e-300};
    // Takes the first two half steps, one in the middle and the last below full scale. For 8191
    // these are 0.5, 1.5, 4095.5 and 8190.5, each with both signs.
    for (const double k : {0.0, 1.0, std::floor(s / 2), s - 1}) {
      for (const double sign : {1.0, -1.0}) {
        const double half = sign * (k + 0.5) / s;
        // The neighbours lie one step towards zero and one step away from it, so they must round
        // to different codes.
        samples.insert(samples.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, 2.0 * sign)});
      }
    }
    while (samples.size() % 4 != 3) samples.push_back(0.25);  // a tail the block packers leave
    std::vector<std::uint8_t> markers(samples.size());
    // The pattern sets bits above the markers, which the packers have to mask out for each format.
    for (std::size_t i = 0; i < markers.size(); ++i) markers[i] = static_cast<std::uint8_t>((i * 37 + 5) & 0xFF);

    for (const auto& p : packers) {
      if (!p.runs) continue;
      SCOPED_TRACE(testing::Message() << f.what << ", " << p.what);
      // The filler lets the last check see a write beyond the reported count.
      std::vector<std::uint16_t> words(samples.size(), 0xABCD);
      const std::size_t packed = p.pack(words.data(), samples.data(), markers.data(), samples.size(), f.layout);
      if (packed == 0) continue;  // not in this build
      // The 11 fixed values and 24 half-step values make 35 samples, so 32 are packed in blocks of
      // four and three are left to the caller.
      EXPECT_EQ(packed, samples.size() - 3);
      for (std::size_t i = 0; i < packed; ++i)
        EXPECT_EQ(words[i], word(f.one(samples[i], markers[i]))) << "sample " << i << " = " << samples[i];
      EXPECT_EQ(words[packed], 0xABCD);  // nothing past what it reports
    }
  }
}
