// Reading CSV waveform text. The first pass classifies the file line by line: the layout in
// force when a line is read decides what is learnt from it. The second pass fills the samples by
// the layout found last, into buffers sized from what the first pass counted, so a file whose
// lines do not fit its layout is refused before anything is written out of place.
#include "waveform/CsvParser.hpp"

#include <locale.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "common/ErrorMessages.hpp"
#include "ir/Signal.hpp"
#include "ir/WaveUtil.hpp"

namespace kavr {

namespace {

using File = Waveform::File;

// A set of separator characters, each matched singly.
class Separators {
public:
  constexpr explicit Separators(std::string_view chars) : table{} {
    for (char c : chars) table[static_cast<unsigned char>(c)] = true;
  }
  constexpr bool operator()(char c) const { return table[static_cast<unsigned char>(c)]; }

private:
  bool table[256];
};

// Plain values, and the split of a time-column line into its time and its one value.
constexpr Separators kPlain(",; \t");
// The "% Time (s)" header and the lines holding a time and one value per channel: no blank.
constexpr Separators kField(",;\t");

bool isCsvSeparator(char c) { return kPlain(c); }

constexpr std::size_t kMaxChannels = 65535;  // the signal counts channels in 16 bits

constexpr bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isWhite(s.front())) s.remove_prefix(1);
  while (!s.empty() && isWhite(s.back())) s.remove_suffix(1);
  return s;
}

// Calls fn for every field between separators; runs of separators count as one, and empty
// fields are dropped.
template <typename F>
void forEachField(std::string_view line, const Separators& separator, F&& fn) {
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n) {
    while (i < n && separator(line[i])) ++i;
    const std::size_t start = i;
    while (i < n && !separator(line[i])) ++i;
    if (i > start) fn(line.substr(start, i - start));
  }
}

std::size_t countFields(std::string_view line, const Separators& separator) {
  std::size_t count = 0;
  forEachField(line, separator, [&](std::string_view) { ++count; });
  return count;
}

// One column more for each separator that follows a non-separator or starts the line, unless it
// is the line's last character.
std::size_t countColumns(std::string_view line) {
  std::size_t count = 1;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (isCsvSeparator(line[i]) && (i == 0 || !isCsvSeparator(line[i - 1])) && i + 1 != line.size()) ++count;
  }
  return count;
}

CsvException inconsistent(const std::string& path) {
  return CsvException(ErrorMessages::format(ErrorMessageT::csvInconsistentChannels, path));
}
CsvException notNumeric(const std::string& path, std::size_t line) {
  return CsvException(ErrorMessages::format(ErrorMessageT::csvNotNumeric, path, line));
}
CsvException outOfRange(const std::string& path, std::size_t line) {
  return CsvException(ErrorMessages::format(ErrorMessageT::csvValueOutOfRange, path, line));
}
CsvException empty(const std::string& path) {
  return CsvException(ErrorMessages::format(ErrorMessageT::csvEmpty, path));
}

// strtod and strtoll read up to a NUL: the field is copied out of its line.
class CText {
public:
  explicit CText(std::string_view s) {
    if (s.size() < sizeof small_) {
      std::memcpy(small_, s.data(), s.size());
      small_[s.size()] = '\0';
      text_ = small_;
    } else {
      large_.assign(s);
      text_ = large_.c_str();
    }
  }
  const char* c_str() const { return text_; }

private:
  char small_[64];
  std::string large_;
  const char* text_;
};

// Numbers are read the same whatever locale the host process has set.
locale_t cLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  return c;
}

// The longest numeric prefix, after leading white space; hexadecimal, "inf" and "nan" forms
// included. Only an overflow is out of range: a value too small for a double reads as its
// nearest one.
double parseDouble(std::string_view text, const std::string& path, std::size_t line) {
  // Plain decimal text, the common case, where from_chars reads exactly what strtod does.
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* digits = begin != end && *begin == '-' ? begin + 1 : begin;
  if (digits != end && ((*digits >= '0' && *digits <= '9') || *digits == '.') &&
      !(digits + 1 != end && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))) {
    double value;
    if (std::from_chars(begin, end, value).ec == std::errc()) return value;
  }
  const CText c(text);
  char* stop = nullptr;
  errno = 0;
  const locale_t locale = cLocale();
  const double value = locale ? strtod_l(c.c_str(), &stop, locale) : std::strtod(c.c_str(), &stop);
  if (stop == c.c_str()) throw notNumeric(path, line);
  if (errno == ERANGE && std::isinf(value)) throw outOfRange(path, line);
  return value;
}

// A signed 64-bit integer in the base its prefix gives ("0x" hexadecimal, "0" octal).
long long parseWord(std::string_view text, const std::string& path, std::size_t line) {
  // Plain decimal text, the common case, where from_chars reads exactly what strtoll does.
  if (!text.empty() && text.front() >= '1' && text.front() <= '9') {
    long long word;
    const auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), word);
    if (ec == std::errc::result_out_of_range) throw outOfRange(path, line);
    if (ec == std::errc()) return word;
  }
  const CText c(text);
  char* stop = nullptr;
  errno = 0;
  const long long word = std::strtoll(c.c_str(), &stop, 0);
  if (stop == c.c_str()) throw notNumeric(path, line);
  if (errno == ERANGE) throw outOfRange(path, line);
  return word;
}

struct Sample {
  double value;
  std::uint8_t marker;
};

// A plain value: a floating-point sample, or a device sample word, 16 bits wide on the devices
// of the dravona generation and 18 bits on all others.
Sample plainSample(std::string_view text, const File& file, AwgDeviceType type, std::size_t line) {
  if (file.integerFormat == 0) return {parseDouble(text, file.path, line), 0};
  const long long word = parseWord(text, file.path, line);
  const bool narrow = type == AwgDeviceType::dravona || type == AwgDeviceType::morvent;
  if (word < 0 || word > (narrow ? 0xFFFF : 0x3FFFF)) throw outOfRange(file.path, line);
  const auto low = static_cast<unsigned short>(word & 0xFFFF);
  return {narrow ? util::wave::awg2double(low) : util::wave::awg2double16(static_cast<unsigned>(word)),
          util::wave::awg2marker(low)};
}

// The lines of a file, split at '\n', read in large chunks; only a line that crosses a chunk's
// end is copied.
class LineReader {
public:
  // Only a regular file is read: a FIFO or a device behind a waveform name would block the
  // compilation or never end.
  explicit LineReader(const std::string& path) {
    boost::system::error_code ec;
    if (boost::filesystem::is_regular_file(boost::filesystem::status(path, ec))) file_ = std::fopen(path.c_str(), "rb");
  }
  ~LineReader() {
    if (file_) std::fclose(file_);
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  bool failed() const { return failed_; }

  // The next line without its '\n', valid until the next call; false at the end.
  bool next(std::string_view& line) {
    if (carried_) {
      carry_.clear();
      carried_ = false;
    }
    for (;;) {
      if (begin_ < end_) {
        const char* p = buffer_.get() + begin_;
        const std::size_t n = end_ - begin_;
        if (const void* newline = std::memchr(p, '\n', n)) {
          const auto length = static_cast<std::size_t>(static_cast<const char*>(newline) - p);
          begin_ += length + 1;
          if (carry_.empty()) {
            line = std::string_view(p, length);
            return true;
          }
          carry_.append(p, length);
          return takeCarry(line);
        }
        carry_.append(p, n);
        begin_ = end_;
      }
      if (eof_ || !file_) return !carry_.empty() && takeCarry(line);
      end_ = std::fread(buffer_.get(), 1, kChunk, file_);
      begin_ = 0;
      if (end_ < kChunk) {
        eof_ = true;
        failed_ = std::ferror(file_) != 0;
      }
    }
  }

private:
  bool takeCarry(std::string_view& line) {
    line = carry_;
    carried_ = true;
    return true;
  }

  static constexpr std::size_t kChunk = std::size_t{1} << 16;

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kChunk);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::string carry_;
  bool carried_ = false;
  bool eof_ = false;
  bool failed_ = false;
};

// Walks a file's lines: blank lines are skipped, a line beginning with '%' goes to `comment`,
// every other line to `data` with its number in the file, cut at its first '%'.
template <typename Comment, typename Data>
void walkLines(const std::string& path, Comment&& comment, Data&& data) {
  LineReader reader(path);
  if (!reader.isOpen()) throw empty(path);
  std::string_view raw;
  std::size_t number = 0;
  while (reader.next(raw)) {
    ++number;
    const std::string_view line = trim(raw);
    if (line.empty()) continue;
    if (line.front() == '%') {
      comment(line);
      continue;
    }
    data(number, line.substr(0, line.find('%')));
  }
  if (reader.failed()) throw empty(path);
}

void noComment(std::string_view) {}

// The time of a time-column line: the text before its first separator, or the whole line.
std::size_t timeEnd(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (kPlain(line[i])) return i;
  }
  return std::string_view::npos;
}

// What the first pass learns besides the File's layout and number format.
struct Scan {
  std::size_t lines = 0;    // data lines
  std::size_t columns = 0;  // values per line, or channels counted from the times
  // Plain lines must hold as many values as the first line has columns (one column per channel)
  // or as many as the first line holding any (one line per channel). Which rule holds is known
  // only at the end, so the first line breaking each is kept: no buffer is sized for a file that
  // is refused, however many samples its first line promises.
  std::optional<std::size_t> notColumns;
  std::size_t firstValues = 0;
  std::optional<std::size_t> notFirst;
};

void scanPlainLine(std::string_view line, File& file, Scan& scan, std::size_t row) {
  if (scan.columns == 0) scan.columns = countColumns(line);
  // A hexadecimal word may hold an 'e' and still be a word.
  if (file.integerFormat == 1 && !line.starts_with("0x") &&
      std::any_of(line.begin(), line.end(), [](char c) { return c == '.' || c == 'e'; }))
    file.integerFormat = 0;
  const std::size_t values = countFields(line, kPlain);
  if (!scan.notColumns && values != scan.columns) scan.notColumns = row;
  if (scan.firstValues == 0)
    scan.firstValues = values;
  else if (!scan.notFirst && values != scan.firstValues)
    scan.notFirst = row;
}

Scan scanFile(File& file) {
  Scan scan;
  double previousTime = 1.0;  // so that a first negative time counts the first channel
  walkLines(
      file.path,
      [&](std::string_view line) {
        if (file.layout == 1 || line.size() < 10 || line.find("% Time (s)") == std::string_view::npos) return;
        const std::size_t fields = countFields(line, kField);
        if (fields > 2) {
          file.layout = 2;
          scan.columns = fields - 1;
        } else {
          file.layout = 1;
        }
      },
      [&](std::size_t number, std::string_view line) {
        const std::size_t row = scan.lines++;
        if (file.layout == 0) {
          scanPlainLine(line, file, scan, row);
        } else if (file.layout == 1) {
          const double time = parseDouble(line.substr(0, timeEnd(line)), file.path, number);
          if (previousTime > 0 && time < 0) ++scan.columns;
          previousTime = time;
        }
      });
  if (scan.lines == 0) throw empty(file.path);
  return scan;
}

void sizeSamples(Signal& signal, std::size_t count, std::size_t length) {
  signal.data.assign(count, 0.0);
  signal.marker.assign(count, 0);
  signal.length = length;
}

// A line more or less in the second pass means the file changed in between.
void checkRow(std::size_t row, const Scan& scan, const std::string& path) {
  if (row >= scan.lines) throw inconsistent(path);
}

// Plain values, one column per channel: line r holds sample r of every channel. A line with
// another number of values fails once the lines before it are read.
void fillColumns(const File& file, const Scan& scan, AwgDeviceType type, Signal& signal) {
  const std::size_t channels = signal.channels;
  const bool fits = !scan.notColumns;
  if (fits) sizeSamples(signal, scan.lines * channels, scan.lines);
  std::size_t row = 0;
  walkLines(file.path, noComment, [&](std::size_t, std::string_view line) {
    checkRow(row, scan, file.path);
    if (countFields(line, kPlain) != channels) throw inconsistent(file.path);
    std::size_t column = 0;
    forEachField(line, kPlain, [&](std::string_view text) {
      const Sample sample = plainSample(text, file, type, row);
      if (fits) {
        const std::size_t index = row * channels + column;
        signal.data[index] = sample.value;
        signal.marker[index] = sample.marker;
        signal.markerBits[column] |= sample.marker;
      }
      ++column;
    });
    ++row;
  });
  if (!fits || row != scan.lines) throw inconsistent(file.path);
}

// Plain values, one line per channel: value j of line r is sample j of channel r. The width is
// set by the first line holding any value.
void fillLines(const File& file, const Scan& scan, AwgDeviceType type, Signal& signal) {
  const std::size_t channels = signal.channels;
  const std::size_t width = scan.firstValues;
  const bool fits = !scan.notFirst;
  if (fits) sizeSamples(signal, width * channels, width);
  std::size_t row = 0;
  bool sized = false;
  walkLines(file.path, noComment, [&](std::size_t, std::string_view line) {
    checkRow(row, scan, file.path);
    const std::size_t values = countFields(line, kPlain);
    if (sized ? values != width : values != 0 && values != width) throw inconsistent(file.path);
    sized = sized || values != 0;
    std::size_t column = 0;
    forEachField(line, kPlain, [&](std::string_view text) {
      const Sample sample = plainSample(text, file, type, row);
      if (fits) {
        const std::size_t index = column * channels + row;
        signal.data[index] = sample.value;
        signal.marker[index] = sample.marker;
        signal.markerBits[row] |= sample.marker;
      }
      ++column;
    });
    ++row;
  });
  if (!fits || row != scan.lines) throw inconsistent(file.path);
}

// A time and one value per channel on every line; missing values stay 0.0.
void fillTimeColumns(const File& file, const Scan& scan, Signal& signal) {
  const std::size_t channels = signal.channels;
  if (scan.lines > std::numeric_limits<std::size_t>::max() / channels) throw std::bad_alloc();
  sizeSamples(signal, scan.lines * channels, scan.lines);
  std::size_t row = 0;
  walkLines(file.path, noComment, [&](std::size_t, std::string_view line) {
    checkRow(row, scan, file.path);
    if (countFields(line, kField) > channels + 1) throw inconsistent(file.path);
    std::size_t field = 0;
    forEachField(line, kField, [&](std::string_view text) {
      if (field > 0) signal.data[row * channels + field - 1] = parseDouble(text, file.path, row + 1);
      ++field;
    });
    ++row;
  });
  if (row != scan.lines) throw inconsistent(file.path);
}

// A time and one value on every line, the channels one block after another, each block
// starting where a negative time follows a positive one. Every channel needs a block of the
// same length, else the samples would not land where they belong.
void fillTimeBlocks(const File& file, const Scan& scan, Signal& signal) {
  const std::size_t channels = signal.channels;
  const std::size_t length = scan.lines / channels;
  sizeSamples(signal, scan.lines, length);
  std::size_t row = 0;
  std::size_t channel = 0;
  std::size_t sample = 0;
  double previousTime = -1.0;
  walkLines(file.path, noComment, [&](std::size_t, std::string_view line) {
    checkRow(row, scan, file.path);
    const std::size_t split = timeEnd(line);
    const std::string_view timeText = line.substr(0, split);
    const std::string_view valueText = split == std::string_view::npos ? line : trim(line.substr(split + 1));
    const double value = parseDouble(valueText, file.path, row + 1);
    const double time = parseDouble(timeText, file.path, row + 1);
    if (previousTime > 0 && time < 0) {
      ++channel;
      sample = 0;
    }
    if (channel >= channels || sample >= length) throw inconsistent(file.path);
    signal.data[channel + sample * channels] = value;
    previousTime = time;
    ++sample;
    ++row;
  });
  if (row != scan.lines) throw inconsistent(file.path);
}

}  // namespace

void CsvParser::read(Waveform* waveform, AwgDeviceType deviceType) {
  if (!waveform || !waveform->file) throw CsvException(errMsg[ErrorMessageT::waveformNotFound]);
  File& file = *waveform->file;
  if (file.hash.empty()) file.hash = getHash(file.path);

  CachedFile cached = getCachedFile(file.hash);
  if (!cached.data.empty()) {
    const auto channels = static_cast<std::uint16_t>(cached.markerBits.size());
    const std::size_t length = cached.data.size() / channels;
    waveform->signal = Signal(std::move(cached.data), std::move(cached.marker), std::move(cached.markerBits), channels,
                              false, length);
    return;
  }

  // Every read classifies the file afresh, whatever an earlier, failed one found.
  file.layout = 0;
  file.orientation = 1;
  file.integerFormat = 1;
  const Scan scan = scanFile(file);

  // Whichever count is smaller gives the channels: the lines, or the columns, a tie the columns.
  file.orientation = scan.lines < scan.columns ? 0 : 1;
  const std::size_t channels = file.orientation == 0 ? scan.lines : scan.columns;
  if (channels == 0 || channels > kMaxChannels) throw inconsistent(file.path);

  Signal signal;
  signal.channels = static_cast<std::uint16_t>(channels);
  signal.markerBits.assign(channels, 0);
  switch (file.layout) {
    case 2: fillTimeColumns(file, scan, signal); break;
    case 1: fillTimeBlocks(file, scan, signal); break;
    default:
      if (file.orientation == 1)
        fillColumns(file, scan, deviceType, signal);
      else
        fillLines(file, scan, deviceType, signal);
  }
  waveform->signal = std::move(signal);

  const Signal& s = waveform->signal;
  cacheFile(file.path, file.hash, s.channels, std::vector<unsigned char>(s.markerBits.begin(), s.markerBits.end()),
            waveform->playConfig, s.data, s.marker);
}

}  // namespace kavr
