// The facade's work around the pipeline: the limit checks and the memory summary of a
// compilation, the report, the program image with its data sections, and the image and the
// listing as files.
#include "driver/AWGCompilerImpl.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <typeinfo>

#include <boost/assert/source_location.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem.hpp>
#include <boost/json/serialize.hpp>
#include <boost/throw_exception.hpp>
#include <zlib.h>

#include "assembler/ElfWriter.hpp"
#include "assembler/RawWave.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/CancelCallback.hpp"
#include "common/ErrorMessages.hpp"
#include "common/ProgressCallback.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "driver/CalVer.hpp"
#include "ir/WaveUtil.hpp"
#include "support/Exception.hpp"
#include "support/Logging.hpp"
#include "support/StringUtils.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

namespace {

[[noreturn]] void throwCompiler(const std::string& text) {
  boost::throw_exception(QZAWGCompilerException(text), BOOST_CURRENT_LOCATION);
}

// Limits of pontra's waveform memory: by pipeliner mode and the memory-extension option.
std::uint64_t pontraMemoryLimit(bool pipeliner, bool extended) {
  if (pipeliner) return extended ? 0x180000u : 0x40000u;
  return extended ? 0x7D000000u : 0x10000000u;
}

template <typename Int>
void appendLittleEndian(std::string& out, Int value) {
  using U = std::make_unsigned_t<Int>;
  const U v = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(U); ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

// The line map has four words per instruction: sized once and filled in place, not grown a
// byte at a time.
std::string littleEndianWords(const std::vector<int>& values) {
  // On a little-endian host the words are their own bytes.
  if constexpr (std::endian::native == std::endian::little && sizeof(int) == sizeof(std::int32_t))
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(std::int32_t));
  std::string out(values.size() * sizeof(std::int32_t), '\0');
  char* p = out.data();
  for (int value : values) {
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < sizeof v; ++i) *p++ = static_cast<char>((v >> (8 * i)) & 0xFFu);
  }
  return out;
}

// A compact JSON object of string values and string lists, in the text form the image's
// sections have always had: an empty list is an empty string, and a line break ends it.
class JsonStrings {
public:
  // Room for the few keys of a section at once, not by doublings.
  JsonStrings() {
    text_.reserve(192);
    text_ += '{';
  }
  void put(const char* key, std::string_view value) {
    startKey(key);
    appendImageJsonString(text_, value);
  }
  template <typename List>
  void putList(const char* key, const List& values) {
    startKey(key);
    if (values.empty()) {
      text_ += "\"\"";
      return;
    }
    char separator = '[';
    for (const auto& v : values) {
      text_ += separator;
      separator = ',';
      appendImageJsonString(text_, v);
    }
    text_ += ']';
  }
  std::string finish() && {
    text_ += "}\n";
    return std::move(text_);
  }

private:
  // The keys are our own plain names, with nothing in them to escape.
  void startKey(std::string_view key) {
    if (text_.size() > 1) text_ += ',';
    text_ += '"';
    text_ += key;
    text_ += "\":";
  }
  std::string text_;
};

// Generation of the target: the JSON text and the four characters of the binary record.
std::pair<const char*, const char*> targetOf(AwgDeviceType type) {
  switch (type) {
    case AwgDeviceType::pontra: return {"pontra", "pont"};
    case AwgDeviceType::taldrumQa:
    case AwgDeviceType::taldrumSg:
    case AwgDeviceType::taldrumQcSg:
    case AwgDeviceType::taldrumLi: return {"taldrum", "tald"};
    case AwgDeviceType::bekovist: return {"bekovist", "beko"};
    case AwgDeviceType::lumeta: return {"lumeta", "lume"};
    default: return {"dravona", "drav"};
  }
}

const char* accessModeText(AccessMode mode) {
  switch (mode) {
    case AccessMode::soft: return "soft";
    case AccessMode::direct: return "direct";
    case AccessMode::custom: return "custom";
  }
  throw std::out_of_range("access mode");
}

}  // namespace

AWGCompilerImpl::AWGCompilerImpl(const AWGCompilerConfig& config)
    : config(config),
      constants(getDeviceConstants(config.deviceType)),
      wavetableFront(std::make_shared<WavetableFront>(constants, config.memoryOffset,
                                                      static_cast<std::size_t>(std::max(config.waveCacheSize, 0)),
                                                      config.waveCacheDirectory)),
      compiler(config, constants, wavetableFront),
      assembler(constants) {}

AWGCompilerImpl::~AWGCompilerImpl() = default;

void AWGCompilerImpl::compileFile(const std::string& path) {
  const boost::filesystem::file_status status = boost::filesystem::status(path);
  if (!boost::filesystem::exists(status)) {
    throwCompiler(ErrorMessages::format(ErrorMessageT::noInputFile, path));
  }
  // Only a regular file is read: reading a folder throws from the stream buffer, and a pipe or
  // a device would block or never end. What is not read compiles as the empty text.
  std::string content;
  if (boost::filesystem::is_regular_file(status)) {
    std::ifstream in(path, std::ios::binary);
    if (in) content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  sourceFileName = path;
  compileString(content);
}

void AWGCompilerImpl::compileString(const std::string& code) {
  if (config.fifoPlayMode && !constants.fifoPlayMode) {
    throwCompiler(ErrorMessages::format(ErrorMessageT::fifoUnsupported,
                                        AWGCompilerConfig::getAwgDeviceTypeString(config.deviceType)));
  }
  if (!config.fifoPlayMode && constants.fifoPlayMode) {
    throwCompiler(ErrorMessages::format(ErrorMessageT::fifoRequired,
                                        AWGCompilerConfig::getAwgDeviceTypeString(config.deviceType)));
  }
  // Only the image reads the source: its copy is made once the compile let go of its tree and
  // lists, so a long program is not held once more at the compile's peak.
  std::string().swap(sourceText);
  messages.clear();
  wavetableIR.reset();
  waveMemoryInfo = boost::json::object();

  try {
    wavetableIR = compiler.compileInPlace(code);
  } catch (const CompilerException& e) {
    sourceText = code;
    const auto& driverMessages = compiler.getCompileMessages();
    messages.insert(messages.end(), driverMessages.begin(), driverMessages.end());
    throwCompiler(e.what());
  } catch (...) {
    sourceText = code;
    throw;
  }
  sourceText = code;
  finishCompilation(compiler.lentRecords());
}

void AWGCompilerImpl::failWith(const std::string& text, const char* summary) {
  messages.push_back({CompilerMessage::Error, 0, text});
  throwCompiler(summary);
}

void AWGCompilerImpl::finishCompilation(RecordSpan records) {
  listing = makeListing(records);
  const auto& driverMessages = compiler.getCompileMessages();
  messages.insert(messages.end(), driverMessages.begin(), driverMessages.end());

  assembler.keepListing((config.debugFlags & AWGCompilerConfig::debugMachineCode) != 0);
  assembler.assembleAsmList(records);
  const auto& words = assembler.getOpcode();
  if (config.debugFlags & AWGCompilerConfig::debugMachineCode) {
    std::cout << "Generated machine code:\n" << std::string(47, '-') << "\n";
    assembler.printOpcode(0);
  }

  if (words.size() > constants.maxInstructions) {
    failWith(ErrorMessages::format(ErrorMessageT::programTooLarge, words.size(), constants.maxInstructions),
             "Compiler error while generating assembly");
  }
  if (wavetableIR) {
    std::uint64_t count = 0;
    for (const auto& w : *wavetableIR) {
      if (w->load && w->signal.length != 0) ++count;
    }
    if (count > constants.maxWaveforms) {
      failWith(ErrorMessages::format(ErrorMessageT::tooManyWaveforms, count, constants.maxWaveforms),
               "Compiler error while generating assembly");
    }
  }

  const std::uint64_t total = updateWaveformMemoryInfo();
  if (config.deviceType == AwgDeviceType::pontra) {
    const bool extended = std::find(config.options.begin(), config.options.end(), "VQ") != config.options.end();
    const std::uint64_t limit = pontraMemoryLimit(config.pipeliner, extended);
    if (total > limit) {
      failWith(ErrorMessages::format(ErrorMessageT::waveMemoryTooLarge, total, limit),
               "Compiler error while checking waveform memory");
    }
  }
  if (auto progress = progressCallback.lock()) progress->setProgress(1.0);
}

std::uint64_t AWGCompilerImpl::updateWaveformMemoryInfo() {
  waveMemoryInfo = boost::json::object();
  if (!wavetableIR) return 0;
  const std::uint64_t lineSize = constants.cacheLineSize;
  const std::uint64_t lineCount = constants.cacheLineCount[(config.directCache && config.fifoPlayMode) ? 1 : 0];
  const std::uint64_t capacity = lineSize * lineCount;

  // Sizes are summed in 64 bits: one large waveform must not wrap the total below the limit.
  std::uint64_t total = 0;
  std::uint64_t used = 0;
  std::set<std::uint64_t> fullyCachedLines;
  std::set<std::uint64_t> otherLines;
  const std::uint64_t granularity = static_cast<std::uint64_t>(std::max(constants.waveformGranularity, 1));
  const std::uint64_t minimum = static_cast<std::uint64_t>(std::max(constants.minWaveformLength, 0));
  wavetableIR->forEachUsedWaveform(
      [&](const std::shared_ptr<WaveformIR>& w) {
        const std::uint64_t allocation = static_cast<std::uint32_t>(w->allocationSize);
        if (allocation == 0) return;
        if (w->load && w->signal.length != 0) {
          const std::uint64_t effective =
              std::max((static_cast<std::uint64_t>(w->signal.length) + granularity - 1) / granularity * granularity,
                       minimum);
          const std::uint64_t bits =
              effective * w->signal.channels * static_cast<std::uint64_t>(std::max(constants.bitsPerSample, 0));
          total += (bits + 7) / 8;
        }
        const std::uint64_t share = std::min(capacity, allocation);
        used += share;
        if (share == 0 || lineSize == 0) return;
        const std::uint64_t address = static_cast<std::uint32_t>(w->globalAddress);
        auto& lines = w->fullyCached ? fullyCachedLines : otherLines;
        for (std::uint64_t line = address / lineSize; line <= (address + share - 1) / lineSize; ++line) lines.insert(line);
      },
      WaveOrder::ByAddress);

  const bool exceeds = std::any_of(otherLines.begin(), otherLines.end(),
                                   [&](std::uint64_t line) { return fullyCachedLines.count(line) == 0; });
  waveMemoryInfo.reserve(2);
  waveMemoryInfo["exceedsFpgaMemory"] = exceeds;
  waveMemoryInfo["fpgaMemoryUsed"] =
      constants.waveMemorySize ? static_cast<double>(used) / static_cast<double>(constants.waveMemorySize) : 0.0;
  return total;
}

std::string AWGCompilerImpl::makeListing(RecordSpan records) {
  std::string out;
  out.reserve(records.size() * 32);  // about one line per record: one allocation, not a doubling per line
  Assembler::appendListing(out, records);
  return out;
}

std::string AWGCompilerImpl::getCompileReport() const {
  std::string report;
  for (const auto& m : messages) report += m.str(false) + "\n";
  return report + assembler.getReport();
}

void AWGCompilerImpl::setCancelCallback(std::weak_ptr<CancelCallback> callback) {
  cancelCallback = callback;
  compiler.setCancelCallback(callback);
  wavetableFront->cancelCallback = std::move(callback);
}

void AWGCompilerImpl::setProgressCallback(std::weak_ptr<ProgressCallback> callback) {
  progressCallback = callback;
  compiler.setProgressCallback(std::move(callback));
}

// ---- waveform files

namespace {

// Extension from the last dot of the file name on, stem before it; "." and ".." have none.
std::pair<std::string, std::string> stemAndExtension(const boost::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name == "." || name == "..") return {name, ""};
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

Signal readDeviceWords(const boost::filesystem::path& path) {
  // Only regular files are read: a FIFO or a device behind a waveform name would block the
  // compilation or never end.
  boost::system::error_code ec;
  if (!boost::filesystem::is_regular_file(boost::filesystem::status(path, ec)))
    throwCompiler(ErrorMessages::format(ErrorMessageT::noSuchWaveform, path.string()));
  std::ifstream in(path.string(), std::ios::binary);
  if (!in) throwCompiler(ErrorMessages::format(ErrorMessageT::noSuchWaveform, path.string()));
  std::string bytes;
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure& e) {  // the file buffer throws when a read fails midway
    throwCompiler("could not read waveform file '" + path.string() + "': " + e.code().message());
  }
  const std::size_t count = bytes.size() / 2;  // a trailing odd byte is not a word
  std::vector<double> samples;
  std::vector<std::uint8_t> markers;
  samples.reserve(count);
  markers.reserve(count);
  std::uint8_t bits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto word = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    samples.push_back(util::wave::awg2double(word));
    const std::uint8_t marker = util::wave::awg2marker(word);
    markers.push_back(marker);
    bits |= marker;
  }
  return Signal(samples, markers, MarkerBitsPerChannel{bits});
}

void warnUnreadable(const std::string& name) {
  std::cerr << "Warning: " << ErrorMessages::format(ErrorMessageT::noSuchFile, name) << "\n";
}

// Depth first, each folder's entries in the file system's order, descending into folders but
// not into links to them. An entry that cannot be read is named in a warning and the walk goes
// on past it; only a top folder that cannot be opened throws.
void walkWaveformFolder(const boost::filesystem::path& top, const boost::filesystem::path& cacheDirectory,
                        std::vector<boost::filesystem::path>& intake) {
  namespace fs = boost::filesystem;
  std::vector<fs::directory_iterator> open;
  open.emplace_back(top);
  const fs::directory_iterator end;
  while (!open.empty()) {
    if (open.back() == end) {
      open.pop_back();
      continue;
    }
    const fs::path entry = open.back()->path();
    boost::system::error_code ec;
    const bool folder = fs::is_directory(open.back()->symlink_status(ec));
    const bool cached = !cacheDirectory.empty() && fs::equivalent(entry.parent_path(), cacheDirectory, ec);
    if (!cached && fs::is_regular_file(fs::status(entry, ec))) intake.push_back(entry);
    open.back().increment(ec);
    if (ec) warnUnreadable(entry.parent_path().string());  // the rest of that folder is lost
    if (folder) {
      fs::directory_iterator inner(entry, ec);
      if (ec) warnUnreadable(entry.string());
      else open.push_back(std::move(inner));
    }
  }
}

}  // namespace

void AWGCompilerImpl::addWaveforms(const std::vector<std::string>& files) {
  namespace fs = boost::filesystem;
  waveformFiles.insert(waveformFiles.end(), files.begin(), files.end());

  std::vector<fs::path> intake;
  for (const auto& name : files) {
    try {
      const fs::path path(name);
      const fs::file_status status = fs::status(path);
      if (fs::is_directory(status)) {
        walkWaveformFolder(path, config.waveCacheDirectory, intake);
      } else if (!fs::exists(status)) {
        std::cerr << "Warning: " << ErrorMessages::format(ErrorMessageT::noSuchWaveform, name) << "\n";
      } else {
        intake.push_back(path);
      }
    } catch (const fs::filesystem_error&) {
      warnUnreadable(name);
    }
  }

  const auto cancel = cancelCallback.lock();
  for (const auto& path : intake) {
    if (cancel && cancel->isCancelled()) break;
    const auto [name, extension] = stemAndExtension(path);
    if (extension == ".csv" || extension == ".txt") {
      wavetableFront->newWaveformFromFile(name, path.string(), Waveform::File::Type::Csv);
    } else if (extension == ".bin" || extension == ".wave") {
      wavetableFront->newWaveformFromFile(name, readDeviceWords(path), path.string(), Waveform::File::Type::Raw);
    } else if (extension == ".bin16" || extension == ".wave16") {
      logging::detail::LogRecord(logging::warning)
          << "Attempting to load waveform file in CASTRA sample format. Not yet implemented!";
    }
  }
}

// ---- program image

std::string AWGCompilerImpl::compressSourceString(const std::string& text, const std::string& fileName) {
  z_stream stream{};
  if (deflateInit(&stream, 9) != Z_OK)
    throwCompiler(ErrorMessages::format(ErrorMessageT::cantCompressSections, fileName));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  std::string out;
  int result = Z_OK;
  std::vector<char> buffer(32768);
  do {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    result = deflate(&stream, Z_FINISH);
    out.append(buffer.data(), buffer.size() - stream.avail_out);
  } while (result == Z_OK);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throwCompiler(ErrorMessages::format(ErrorMessageT::cantCompressSections, fileName));
  return out;
}

boost::json::object AWGCompilerImpl::nodeListToJson(
    const std::vector<NodeMapItem>& nodes, const std::unordered_map<NodeMapItem, std::set<AccessMode>>& modes) {
  boost::json::array list;
  for (const auto& node : nodes) {
    boost::json::object obj = node.toJson();
    boost::json::array texts;
    for (AccessMode m : modes.at(node)) texts.emplace_back(accessModeText(m));
    obj["modes"] = std::move(texts);
    list.emplace_back(std::move(obj));
  }
  boost::json::object result;
  result["nodes"] = std::move(list);
  return result;
}

std::string AWGCompilerImpl::getJsonArguments(const std::string& fileName) const {
  JsonStrings json;
  json.put("destination", fileName);
  if (!sourceFileName.empty()) json.put("source", sourceFileName);
  json.putList("waves", waveformFiles);
  return std::move(json).finish();
}

std::string AWGCompilerImpl::getJsonVersion() const {
  JsonStrings json;
  json.put("compiler", std::to_string(asBinary(getPelmarVersion())));
  json.put("target", targetOf(config.deviceType).first);
  json.put("bitstream", std::to_string(constants.bitstreamVersion));
  const int triggering = compiler.getExternalTriggering();
  if (triggering == 1) json.put("external_triggering", "dio");
  if (triggering == 2) json.put("external_triggering", "vorlink");
  const auto options = compiler.getUsedOptions();
  if (!options.empty()) json.putList("required_options", options);
  return std::move(json).finish();
}

std::vector<std::uint32_t> AWGCompilerImpl::getBinVersion() const {
  const char* code = targetOf(config.deviceType).second;
  std::uint32_t target = 0;
  std::memcpy(&target, code, 4);  // the characters in byte order of the little-endian image
  return {asBinary(getPelmarVersion()), target, constants.bitstreamVersion, 0};
}

void AWGCompilerImpl::writeWavesToElfMapped(ElfWriter& writer) {
  wavetableIR->forEachUsedWaveform(
      [&](const std::shared_ptr<WaveformIR>& w) { writer.addWaveform(w, config.sampleFormat, true, 0); },
      WaveOrder::ByIndex);
}

void AWGCompilerImpl::writeWavesToElfAbsolute(ElfWriter& writer) {
  std::uint32_t running = wavetableIR->getFirstWaveformOffset();
  wavetableIR->forEachUsedWaveform(
      [&](const std::shared_ptr<WaveformIR>& w) {
        if (!w->load || w->signal.length == 0) return;
        const std::uint32_t address = w->globalAddress;
        const std::uint32_t padding = (address - running) & (0u - w->alignment);
        const auto raw = writer.addWaveform(w, config.sampleFormat, false, padding);
        running = address + static_cast<std::uint32_t>(raw->size());
      },
      WaveOrder::ByAddress);
}

void AWGCompilerImpl::writeToStream(std::ostream& stream, const std::string& fileName) {
  std::string image;
  std::string error;
  if (!writeImage(image, fileName, error)) {
    if (error.empty()) return;
    throwCompiler(error);
  }
  if (!stream || !stream.write(image.data(), static_cast<std::streamsize>(image.size())))
    throwCompiler(ErrorMessages::format(ErrorMessageT::cantWriteFile, fileName));
}

bool AWGCompilerImpl::writeImage(std::string& image, const std::string& fileName, std::string& error) {
  ElfWriter writer(2);
  if (!fillImage(writer, fileName, error)) return false;
  if (!writer.writeImage(image)) throwCompiler(ErrorMessages::format(ErrorMessageT::cantWriteFile, fileName));
  return true;
}

bool AWGCompilerImpl::fillImage(ElfWriter& writer, const std::string& fileName, std::string& error) {
  if (compiler.getParserContext().hadSyntaxError()) return false;
  const auto& words = assembler.getOpcode();
  if (words.empty() || !wavetableIR) {
    error = errMsg[ErrorMessageT::nothingToWrite];
    return false;
  }

  writer.reserveWaveforms(wavetableIR->getUsedWaveforms().size());
  if (constants.mappedWaveforms)
    writeWavesToElfMapped(writer);
  else
    writeWavesToElfAbsolute(writer);
  writer.setMemoryOffset(static_cast<std::uint32_t>(wavetableIR->getNextSegmentAddress()));
  writer.addCode(words);

  // Texts made here are handed over; the source and the listing stay for another image and
  // are read in place.
  const auto addText = [&](std::string text, std::string_view name) { writer.addData(std::move(text), name); };
  addText(boost::filesystem::path(fileName).filename().string(), ".filename");
  if (config.compressSources) {
    addText(compressSourceString(sourceText, fileName), ".c");
    addText(compressSourceString(listing, fileName), ".asm");
  } else {
    writer.addBorrowedData(sourceText, ".c");
    writer.addBorrowedData(listing, ".asm");
  }

  addText(littleEndianWords(compiler.getLineMap(0)), ".linenr");

  if (config.deviceType == AwgDeviceType::dravona || config.deviceType == AwgDeviceType::morvent) {
    std::string nodes;
    for (const auto& item : compiler.getNodeAccessList()) {
      const auto& direct = dynamic_cast<const DirectAddrNodeMapData&>(*item.data);
      appendLittleEndian(nodes, direct.address);
      appendLittleEndian(nodes, item.size());
    }
    addText(std::move(nodes), ".nodes");
  } else {
    addText(boost::json::serialize(nodeListToJson(compiler.getNodeAccessList(), compiler.getNodeToModeMap())),
            ".nodes_json");
  }

  std::string channels;
  for (int v : compiler.getChannelInfo()) appendLittleEndian(channels, static_cast<std::int32_t>(v));
  addText(std::move(channels), ".channels");

  if (!std::isnan(config.sampleRate) && compiler.usedDeviceSampleRate()) {
    const float rate = static_cast<float>(config.sampleRate);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &rate, sizeof bits);
    std::string text;
    appendLittleEndian(text, bits);
    addText(std::move(text), ".required_sample_rate");
  }

  addText(wavetableIR->getJsonIndex(config.sampleFormat), ".waveforms");
  addText(boost::json::serialize(waveMemoryInfo), ".wavemem");
  addText(getJsonArguments(fileName), ".arguments");
  addText(getJsonVersion(), ".version_json");
  std::string version;
  for (std::uint32_t v : getBinVersion()) appendLittleEndian(version, v);
  addText(std::move(version), ".version_bin");
  return true;
}

// ---- files

namespace {

bool writeAll(int fd, const std::string& bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left != 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Replaces the file at `path` by `bytes`. The bytes go into a new file in the same folder,
// which is renamed over the target only once all of them are written and on disk, so a
// failed or interrupted write never leaves a truncated or partial file in its place. A path
// that names a device or a pipe is written directly: that is no file to replace.
bool replaceFile(const std::string& path, const std::string& bytes) {
  namespace fs = boost::filesystem;
  fs::path target(path);
  // A link is written through, as opening it would do, and stays a link.
  boost::system::error_code ec;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved;
  }
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return false;
  if (exists && !S_ISREG(existing.st_mode)) {
    // Opened without blocking, so a pipe nobody reads fails instead of waiting for ever; the
    // writes then block as usual.
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool written = ::fcntl(fd, F_SETFL, 0) == 0 && writeAll(fd, bytes);
    return (::close(fd) == 0) && written;
  }
  // Replacing would succeed on a file we may not write to; opening it would not.
  if (exists && ::access(target.c_str(), W_OK) != 0) return false;

  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    boost::system::error_code randomFailed;
    const fs::path name = fs::unique_path(".%%%%-%%%%-%%%%-%%%%.tmp", randomFailed);
    if (randomFailed) return false;
    temporary = target.parent_path() / name;
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes);
  if (ok && exists) ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
  if (ok) ok = ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace

void AWGCompilerImpl::writeToFile(const std::string& path) {
  // The image is complete before the file is touched: a compilation that ended in a syntax
  // error has none, and the file keeps what it held.
  if (compiler.getParserContext().hadSyntaxError()) throwCompiler(errMsg[ErrorMessageT::nothingToWrite]);
  std::string image;
  std::string error;
  if (!writeImage(image, path, error)) throwCompiler(errMsg[ErrorMessageT::nothingToWrite]);
  if (!replaceFile(path, image)) throwCompiler(ErrorMessages::format(ErrorMessageT::cantWriteFile, path));
}

void AWGCompilerImpl::writeAssemblerToFile(const std::string& path) {
  if (compiler.getParserContext().hadSyntaxError()) return;
  if (listing.empty()) throwCompiler(errMsg[ErrorMessageT::nothingToWrite]);
  if (!replaceFile(path, getAssemblerHeader(path) + listing + "\n"))
    throwCompiler(ErrorMessages::format(ErrorMessageT::cantWriteFile, path));
}

std::string AWGCompilerImpl::getAssemblerHeader(const std::string& path) const {
  const std::string stars = "//" + std::string(78, '*') + "\n";
  std::string header = stars;
  header += "// " + path + "\n";
  header += "//" + std::string(78, '-') + "\n";
  header += "//\n// This file was generated automatically, do not edit!\n//\n";
  if (!sourceFileName.empty()) header += "// Source file : " + sourceFileName + "\n";
  header += std::string("// Compiler    : qzAWG Compiler Version ") + PelmarVersion::fullVersionWithBuild + "\n";
  header += "// Created     : " + formatTime(boost::posix_time::second_clock::local_time(), false) + "\n";
  header += "//\n";
  header += stars;
  header += "\n\n";
  return header;
}

}  // namespace kavr
