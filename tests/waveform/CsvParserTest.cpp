// The CSV reader: layouts, orientation and number format of small files, device sample words
// per device type, and every refusal with its text and line; both waveform tables read a CSV
// record on first use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "waveform/CsvFiles.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {
namespace {

using namespace testing_csv;
using T = AwgDeviceType;

// Runs small CSV texts through the reader and compares the signal, or the exception's text, with
// what each case states. Plain cases write the text into a temporary directory, build a record
// that points at it and hand both to a parser made with a cache size of 0. Tests of good files go
// through readCsv, which turns a CsvException into a string, while the table of refusals calls the
// parser itself so that it can look at the record afterwards. The last two tests take the same
// path through WavetableFront and WavetableIR, where the reader's text arrives in a
// WavetableException.
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Layout {
  const char* what;
  std::string text;
  T type;
  std::uint16_t channels;
  std::size_t length;
  std::vector<double> data;
  std::vector<std::uint8_t> marker;  // none given: all 0
  std::vector<std::uint8_t> bits;
  // Facts the reader leaves in the record's File. In these cases layout is 0 without a time
  // header, 1 for a header of two fields and 2 for one of three; orientation is 1 when lines are
  // samples and 0 when they are channels. integerFormat is 1 for words, but also in both time
  // header cases, whose values are fractions.
  int layout, orientation, integerFormat;
};

TEST(CsvParser, ReadsEachLayoutOrientationAndNumberFormat) {
  // The low two bits of a word are markers. On a 16-bit device the rest stays in place: 65535 has
  // markers 3 and leaves 65532, which is -4 as a signed 16-bit number. On an 18-bit device the
  // rest is shifted down: 0x1FFFD has marker 1 and leaves 0x7FFF, which is 32767 and so 1.0. In a
  // file with a time column per line, a missing channel value reads as 0.
  const Layout cases[] = {
      {"two lines of two fractions: a tie gives one column per channel", "0.5,0.25\n-0.5,1\n", T::dravona, 2, 2,
       {0.5, 0.25, -0.5, 1.0}, {}, {0, 0}, 0, 1, 0},
      {"one line of three words: one line per channel", "1,2,3\n", T::dravona, 1, 3, {0, 0, 0}, {1, 2, 3}, {3}, 0, 0,
       1},
      {"the same words on an 18-bit device", "1,2,3\n", T::lumeta, 1, 3, {0, 0, 0}, {1, 2, 3}, {3}, 0, 0, 1},
      {"16-bit words in decimal, hexadecimal and octal", "32765\n0x7FFD\n010\n65535\n", T::dravona, 1, 4,
       {32764 / 32767.0, 32764 / 32767.0, 8 / 32767.0, -4 / 32767.0}, {1, 1, 0, 3}, {3}, 0, 1, 1},
      {"18-bit words: a 16-bit sample above two marker bits", "262143\n0x1FFFD\n4\n", T::lumeta, 1, 3,
       {-1 / 32767.0, 1.0, 1 / 32767.0}, {3, 1, 0}, {3}, 0, 1, 1},
      {"18-bit words on another 18-bit device", "262143\n0x1FFFD\n", T::taldrumSg, 1, 2, {-1 / 32767.0, 1.0}, {3, 1},
       {3}, 0, 1, 1},
      {"one fraction makes the whole file floating point", "1\n-1\n0.5\n", T::dravona, 1, 3, {1.0, -1.0, 0.5}, {}, {0},
       0, 1, 0},
      {"comments, blank lines, carriage returns, a trailing comment",
       "% a comment\r\n\r\n  0.5, 0.25 % trailing\r\n\n-0.5;1\r\n% end\n", T::dravona, 2, 2, {0.5, 0.25, -0.5, 1.0}, {},
       {0, 0}, 0, 1, 0},
      {"fewer lines than columns: the lines are the channels", "0.1,0.2,0.3\n0.4,0.5,0.6\n", T::dravona, 2, 3,
       {0.1, 0.4, 0.2, 0.5, 0.3, 0.6}, {}, {0, 0}, 0, 0, 0},
      {"runs of tabs, blanks and semicolons separate once", "0.5\t\t0.25  ;  0.125\n", T::dravona, 1, 3,
       {0.5, 0.25, 0.125}, {}, {0}, 0, 0, 0},
      {"infinity, hexadecimal, underflow, a plus sign", "0.5,inf,-0x1p-1,1e-400,+2.5e1\n", T::dravona, 1, 5,
       {0.5, kInf, -0.5, 0.0, 25.0}, {}, {0}, 0, 0, 0},
      {"the longest numeric prefix counts", "0.5abc,1.5.2\n", T::dravona, 1, 2, {0.5, 1.5}, {}, {0}, 0, 0, 0},
      {"a time header of three fields: a time and a value per channel",
       "% Time (s), ch1, ch2\n0, 0.5, -0.5\n1e-9, 0.25\n", T::dravona, 2, 2, {0.5, -0.5, 0.25, 0.0}, {}, {0, 0}, 2, 1,
       1},
      {"a time header of two fields: the channels in blocks, each from a negative time",
       "% Time (s), value\n-1e-9,0.1\n1e-9 0.2\n-1e-9;0.3\n1e-9\t0.4\n", T::dravona, 2, 2, {0.1, 0.3, 0.2, 0.4}, {},
       {0, 0}, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory per case, so reusing the name w.csv never picks up the text of the case
    // before.
    Files files;
    const Read r = readCsv(files.write("w.csv", c.text), c.type);
    // The lines below dereference the optional, so a failed read has to end the test here; the
    // reader's message says why.
    ASSERT_TRUE(r.signal) << r.error;
    EXPECT_EQ(r.signal->channels, c.channels);
    EXPECT_EQ(r.signal->length, c.length);
    // Doubles are compared exactly. The expected values are written as the quotient itself, such
    // as 32764 / 32767.0, and not as rounded decimals.
    EXPECT_EQ(r.signal->data, c.data);
    EXPECT_EQ(r.signal->marker, c.marker.empty() ? std::vector<std::uint8_t>(c.data.size(), 0) : c.marker);
    EXPECT_EQ(r.signal->markerBits, MarkerBitsPerChannel(c.bits));
    EXPECT_FALSE(r.signal->reserveOnly);
    EXPECT_EQ(r.file.layout, c.layout);
    EXPECT_EQ(r.file.orientation, c.orientation);
    EXPECT_EQ(r.file.integerFormat, c.integerFormat);
    EXPECT_TRUE(r.file.hash.empty());  // the cache is off
  }
}

TEST(CsvParser, NotANumberIsASample) {
  Files files;
  // Kept out of the table above because NaN differs from itself, so comparing whole vectors would
  // fail even on a correct read.
  const Read r = readCsv(files.write("w.csv", "0.5,nan\n"));
  ASSERT_TRUE(r.signal) << r.error;
  ASSERT_EQ(r.signal->data.size(), 2u);
  EXPECT_TRUE(std::isnan(r.signal->data[1]));
}

struct Refusal {
  const char* what;
  std::string text;
  T type;
  std::string message;  // "%s" stands for the file's path
};

// Replaces the first "%s" only. The message must contain one: without it find returns npos and
// replace throws std::out_of_range.
std::string withPath(std::string message, const std::string& path) {
  return message.replace(message.find("%s"), 2, path);
}

TEST(CsvParser, RefusesBadFilesWithTheirMessageAndLine) {
  const std::string inconsistent = "CSV file '%s' has an inconsistent number of channels";
  const std::string empty = "CSV file '%s' exists but is empty";
  const auto notNumeric = [](int line) {
    return "wrong value in CSV file '%s' (line " + std::to_string(line) + "), only numerical values are allowed";
  };
  const auto outOfRange = [](int line) {
    return "value in CSV file '%s' (line " + std::to_string(line) + ") out of range";
  };
  // The limits are tested one past the largest word: 65536 for 16 bits and 262144 for 18. The
  // binary case passes its length, 13, because the text holds zero bytes that would otherwise end
  // it, and its literal is split after \x7f so that the E is not read as another hexadecimal
  // digit.
  const Refusal cases[] = {
      {"only comments and blank lines", "% only a comment\n\n  \n", T::dravona, empty},
      {"an empty file", "", T::dravona, empty},
      {"a short line", "1,2\n3\n", T::dravona, inconsistent},
      {"a leading separator counts a column", ",1\n,2\n", T::dravona, inconsistent},
      {"a short channel line", "0.1,0.2,0.3\n0.4,0.5\n", T::dravona, inconsistent},
      {"letters, on the 0-based data line", "a,b,c\nd,e,f\n", T::dravona, notNumeric(0)},
      {"letters after a comment", "% c\n0.5\nx\n", T::dravona, notNumeric(1)},
      {"a channel line counts as its data line", "0.1,0.2,0.3\n0.4,x,0.6\n", T::dravona, notNumeric(1)},
      {"a negative word", "1\n2\n-1\n", T::dravona, outOfRange(2)},
      {"a 16-bit device's word past 65535", "65536\n", T::dravona, outOfRange(0)},
      {"the other 16-bit device", "65536\n", T::morvent, outOfRange(0)},
      {"an 18-bit device's word past 262143", "262144\n", T::lumeta, outOfRange(0)},
      {"a word past 64 bits", "99999999999999999999\n", T::lumeta, outOfRange(0)},
      {"a double overflow", "0.5\n1e999\n", T::dravona, outOfRange(1)},
      {"a time, on its line in the file", "% Time (s)\n\n% note\nx,0.5\n", T::dravona, notNumeric(4)},
      {"a blocked value, on its 1-based data line", "% Time (s)\n-1,0.5\n\n1,abc\n", T::dravona, notNumeric(2)},
      {"a column value, on its 1-based data line", "% Time (s), a, b\n0, 0.5, 0.25\n\n1, 0.5, x\n", T::dravona,
       notNumeric(2)},
      {"a column value overflow", "% Time (s), a, b\n0, 1e999\n", T::dravona, outOfRange(1)},
      // Layouts whose lines cannot give every channel its place.
      {"times never turn negative: no channel", "% Time (s)\n0,0.5\n1e-9,-0.5\n", T::dravona, inconsistent},
      {"a first block from a positive time", "% Time (s)\n0,0.1\n1,0.2\n-1,0.3\n1,0.4\n", T::dravona, inconsistent},
      {"blocks of unequal length", "% Time (s)\n-1,0.1\n1,0.2\n1,0.3\n-1,0.4\n", T::dravona, inconsistent},
      {"more values than header columns", "% Time (s), a, b\n0,0.1,0.2,0.3\n1,0.4\n", T::dravona, inconsistent},
      {"fewer lines than header columns", "% Time (s), a, b, c\n0,0.1,0.2,0.3\n", T::dravona, inconsistent},
      {"binary bytes", std::string("\x7f" "ELF\x01\x01\x00\xff\xfe\n\x00\x00\n", 13), T::dravona, notNumeric(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Files files;
    const std::string path = files.write("w.csv", c.text);
    // The record is built here and not inside readCsv, which hands back a signal only after
    // success; the checks after the catch need the record as the failed read left it.
    auto w = csvRecord(path, c.type);
    CsvParser parser(0, {});
    try {
      parser.csvFileToWaveform(w, c.type);
      // Records the failure and goes on, so one file that is wrongly accepted does not hide the
      // remaining cases.
      ADD_FAILURE() << "read";
    } catch (const CsvException& e) {
      EXPECT_EQ(e.what(), withPath(c.message, path));
    }
    EXPECT_TRUE(w->signal.data.empty());  // nothing half-filled stays behind
    EXPECT_EQ(w->signal.length, 0u);
  }
}

TEST(CsvParser, RefusesWhatCannotBeRead) {
  Files files;
  boost::filesystem::create_directory(files.dir.path() / "dir.csv");
  // A path with no file and a path that is a directory both give the message of an empty file.
  for (const std::string& path : {files.path("missing.csv"), files.path("dir.csv")}) {
    EXPECT_EQ(readCsv(path).error, "CSV file '" + path + "' exists but is empty");
  }
  CsvParser parser(0, {});
  std::shared_ptr<WaveformFront> none;
  auto noFile = std::make_shared<WaveformFront>("w", Waveform::File::Type::Csv, getDeviceConstants(T::dravona));
  // A null record and a record whose file was never set are refused alike, before there is any
  // path to name in the message.
  for (const auto& w : {none, noFile}) {
    try {
      parser.csvFileToWaveform(w, T::dravona);
      ADD_FAILURE() << "read";
    } catch (const CsvException& e) {
      EXPECT_STREQ(e.what(), "no waveform with the name '%1%' found");
    }
  }
}

TEST(CsvParser, LongLinesAreReadOrRefusedWithAMessage) {
  Files files;
  std::string line;
  // The comma at the end adds no column, so the length below is exactly 5,000,000. A leading comma
  // does count as one, as the refusals show.
  for (int i = 0; i < 5'000'000; ++i) line += "1,";
  const Read wide = readCsv(files.write("wide.csv", line + "\n"));
  ASSERT_TRUE(wide.signal) << wide.error;
  EXPECT_EQ(wide.signal->channels, 1);
  EXPECT_EQ(wide.signal->length, 5'000'000u);
  // Every word is 1: sample 0 with marker 1. Checking the last marker shows that the end of the
  // line was read too.
  EXPECT_EQ(wide.signal->marker.back(), 1);

  // Many short lines, some across the ends of the reader's chunks.
  std::string text;
  std::vector<double> expected;
  // Lines grow from 11 bytes for i = 0 to 19 for i = 29999, so line ends do not fall at one fixed
  // spacing. The fractions .5 and .25 are exact in binary, which allows the exact comparison
  // below.
  for (int i = 0; i < 30'000; ++i) {
    text += std::to_string(i) + ".5;-" + std::to_string(i) + ".25\r\n";
    expected.push_back(i + 0.5);
    expected.push_back(-(i + 0.25));
  }
  const Read many = readCsv(files.write("many.csv", text));
  ASSERT_TRUE(many.signal) << many.error;
  EXPECT_EQ(many.signal->data, expected);

  // One token of ten million letters without a separator or line end; the message names the line
  // and does not quote the text.
  const std::string path = files.write("garbage.csv", std::string(10'000'000, 'x'));
  EXPECT_EQ(readCsv(path).error,
            "wrong value in CSV file '" + path + "' (line 0), only numerical values are allowed");
}

TEST(CsvParser, RefusesMoreChannelsThanASignalCounts) {
  Files files;
  std::string text;
  // With fewer lines than columns the lines become the channels. That would be 65536 channels, one
  // more than a 16-bit count can hold.
  for (int i = 0; i < 65537; ++i) text += "1,";
  text += "\n";
  // Starts at 1 because the wide line is already the first of the 65536.
  for (int i = 1; i < 65536; ++i) text += "1\n";  // 65536 lines against 65537 columns
  const std::string path = files.write("w.csv", text);
  EXPECT_EQ(readCsv(path).error, "CSV file '" + path + "' has an inconsistent number of channels");
}

// ---- through the waveform tables

TEST(CsvTables, FrontTableReadsOnFirstUseOnlyAndRethrowsTheReadersText) {
  Files files;
  const DeviceConstants constants = getDeviceConstants(T::dravona);
  WavetableFront table(constants, 0u, 0, {});
  const auto good =
      table.newWaveformFromFile("good", files.write("good.csv", "0.5\n0.25\n"), Waveform::File::Type::Csv);
  const auto bad = table.newWaveformFromFile("bad", files.write("bad.csv", "0.5\nx\n"), Waveform::File::Type::Csv);
  EXPECT_EQ(table.getWaveformSampleLength("good"), 0);  // registered, not read

  table.loadWaveform(good);
  EXPECT_EQ(good->signal.data, (std::vector<double>{0.5, 0.25}));
  // Changing the file between the two loads is what proves the second does not read again: a new
  // read would give the single sample 0.125.
  files.write("good.csv", "0.125\n");
  table.loadWaveform(good);
  EXPECT_EQ(good->signal.data, (std::vector<double>{0.5, 0.25}));

  for (int attempt = 0; attempt < 2; ++attempt) {  // a failed read is tried again, and fails again
    try {
      table.loadWaveform(bad);
      ADD_FAILURE() << "read";
    } catch (const WavetableException& e) {
      // The table passes on the reader's text unchanged, path and 0-based line included; only the
      // exception type differs.
      EXPECT_EQ(e.what(), "wrong value in CSV file '" + files.path("bad.csv") +
                              "' (line 1), only numerical values are allowed");
    }
  }
}

TEST(CsvTables, BackEndTableReadsWhatTheFrontNeverRead) {
  Files files;
  const DeviceConstants constants = getDeviceConstants(T::dravona);
  WavetableFront front(constants, 0u, 0, {});
  std::string text;
  for (int i = 0; i < 20; ++i) text += "0.5,-0.5\n";  // 2 channels of 20 samples
  // Both records are registered before the back-end tables are built from the front, and
  // loadWaveform is not called on either, so their signals are still unread at that point.
  front.newWaveformFromFile("w", files.write("w.csv", text), Waveform::File::Type::Csv)->load = true;
  front.newWaveformFromFile("bad", files.write("bad.csv", "1,2\n3\n"), Waveform::File::Type::Csv)->load = true;

  WavetableIR ir(front, constants, 0u, 0, {}, {});
  // Only "w" is marked as used, so the bad file registered beside it does not disturb the sizing.
  ir.setUsedWaveforms({ir.getWaveformByName("w")});
  // Sizing needs the channel count and length, so the file has to be read by the end of this call;
  // the checks below rely on that.
  ir.assignWaveformAllocationSizes();
  const auto w = ir.getWaveformByName("w");
  EXPECT_EQ(w->signal.channels, 2);
  EXPECT_EQ(w->signal.length, 20u);
  EXPECT_EQ(w->allocationSize, 128u);  // 24 samples of 2 channels in 16 bits, rounded up to 64 bytes

  // A second table over the same front, this time using only the bad file, whose refusal surfaces
  // from the sizing call.
  WavetableIR failing(front, constants, 0u, 0, {}, {});
  failing.setUsedWaveforms({failing.getWaveformByName("bad")});
  try {
    failing.assignWaveformAllocationSizes();
    ADD_FAILURE() << "sized";
  } catch (const WavetableException& e) {
    EXPECT_EQ(e.what(), "CSV file '" + files.path("bad.csv") + "' has an inconsistent number of channels");
  }
}

}  // namespace
}  // namespace kavr
