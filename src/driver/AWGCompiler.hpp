// The compiler's public object: one configured compiler for one sequencer. It takes waveform
// files, compiles one program text and hands out the ELF program image, the compile report
// and the waveform memory summary. A handle over AWGCompilerImpl.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

namespace kavr {

class AWGCompilerImpl;
class CancelCallback;
class ProgressCallback;
struct AWGCompilerConfig;

class AWGCompiler {
public:
  // The configuration must outlive the facade.
  explicit AWGCompiler(const AWGCompilerConfig& config);
  ~AWGCompiler();
  AWGCompiler(const AWGCompiler&) = delete;
  AWGCompiler& operator=(const AWGCompiler&) = delete;

  void compileFile(const std::string& path);
  void compileString(const std::string& code);
  void addWaveforms(const std::vector<std::string>& files);
  void writeToStream(std::ostream& stream, const std::string& fileName);
  // The image into `image`; false when there is none, see AWGCompilerImpl::writeImage.
  bool writeImage(std::string& image, const std::string& fileName, std::string& error);
  // The image, and the listing with a comment header, as files. A file is replaced only by a
  // complete one: a failed write leaves what was there before.
  void writeToFile(const std::string& path);
  void writeAssemblerToFile(const std::string& path);
  void setCancelCallback(std::weak_ptr<CancelCallback> callback);
  void setProgressCallback(std::weak_ptr<ProgressCallback> callback);
  std::string getCompileReport() const;
  boost::json::object getJsonWaveformMemoryInfo() const;

  AWGCompilerImpl& impl() { return *impl_; }

private:
  std::unique_ptr<AWGCompilerImpl> impl_;
};

}  // namespace kavr
