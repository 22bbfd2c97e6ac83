// The facade's implementation: the device constants, the front-end waveform table, the
// pipeline driver, the assembler and the results of the last compilation.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/json/object.hpp>

#include "assembler/AWGAssembler.hpp"
#include "common/CompilerMessageCollection.hpp"
#include "device/DeviceConstants.hpp"
#include "device/NodeMap.hpp"
#include "driver/Compiler.hpp"
#include "ir/Assembler.hpp"
#include "ir/AssemblerRecords.hpp"

namespace kavr {

class CancelCallback;
class ElfWriter;
class ProgressCallback;
class WavetableFront;
class WavetableIR;
struct AWGCompilerConfig;

class AWGCompilerImpl {
public:
  explicit AWGCompilerImpl(const AWGCompilerConfig& config);
  ~AWGCompilerImpl();

  void compileFile(const std::string& path);
  void compileString(const std::string& code);
  void addWaveforms(const std::vector<std::string>& files);
  void writeToStream(std::ostream& stream, const std::string& fileName);
  // The image into `image`. False when there is none: with the message in `error` for a
  // program that has nothing to write, with `error` empty after a syntax error. Throws when
  // the image cannot be made.
  bool writeImage(std::string& image, const std::string& fileName, std::string& error);
  void writeToFile(const std::string& path);
  void writeAssemblerToFile(const std::string& path);
  // The comment block above the listing in its file: the file's path, the source file, the
  // compiler version and the local time of writing.
  std::string getAssemblerHeader(const std::string& path) const;
  void setCancelCallback(std::weak_ptr<CancelCallback> callback);
  void setProgressCallback(std::weak_ptr<ProgressCallback> callback);
  std::string getCompileReport() const;
  boost::json::object getJsonWaveformMemoryInfo() const { return waveMemoryInfo; }

  // The checks and results after the pipeline: listing, assembly, the instruction, waveform
  // count and memory limits, the memory summary. Separate so the limits can be driven with
  // made-up records and tables.
  void finishCompilation(RecordSpan records);
  void finishCompilation(const std::vector<Assembler>& records) { finishCompilation(RecordSpan(records)); }
  std::uint64_t updateWaveformMemoryInfo();

  static std::string makeListing(RecordSpan records);
  static std::string makeListing(const std::vector<Assembler>& records) { return makeListing(RecordSpan(records)); }
  static std::string compressSourceString(const std::string& text, const std::string& fileName);
  static boost::json::object nodeListToJson(const std::vector<NodeMapItem>& nodes,
                                            const std::unordered_map<NodeMapItem, std::set<AccessMode>>& modes);
  std::string getJsonArguments(const std::string& fileName) const;
  std::string getJsonVersion() const;
  std::vector<std::uint32_t> getBinVersion() const;

  const AWGCompilerConfig& config;
  DeviceConstants constants;
  std::shared_ptr<WavetableFront> wavetableFront;
  std::shared_ptr<WavetableIR> wavetableIR;
  Compiler compiler;
  std::string sourceFileName;
  std::string sourceText;
  std::string listing;
  std::vector<CompilerMessage> messages;
  boost::json::object waveMemoryInfo;
  AWGAssembler assembler;
  std::vector<std::string> waveformFiles;
  std::weak_ptr<CancelCallback> cancelCallback;
  std::weak_ptr<ProgressCallback> progressCallback;

private:
  // Everything of the image into `writer`; false as writeImage. The source and the listing are
  // lent to it.
  bool fillImage(ElfWriter& writer, const std::string& fileName, std::string& error);
  void writeWavesToElfMapped(ElfWriter& writer);
  void writeWavesToElfAbsolute(ElfWriter& writer);
  // Records the limit error without a line and ends the compilation with the summary.
  [[noreturn]] void failWith(const std::string& text, const char* summary);
};

}  // namespace kavr
