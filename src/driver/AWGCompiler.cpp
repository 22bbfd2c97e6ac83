// The facade handle: every operation forwards to the implementation.
#include "driver/AWGCompiler.hpp"

#include "driver/AWGCompilerImpl.hpp"
#include "support/HeapThresholds.hpp"

namespace kavr {

// Holds the compiler's state behind one pointer, so a compile call must come before the image,
// listing and memory summary have content, and waveforms added earlier reach it through the shared
// wavetable front.
AWGCompiler::AWGCompiler(const AWGCompilerConfig& config) : impl_(std::make_unique<AWGCompilerImpl>(config)) {
  settleHeapThresholds();
}
// Defined here because the header only forward-declares AWGCompilerImpl, and unique_ptr needs the
// complete type to delete it.
AWGCompiler::~AWGCompiler() = default;

void AWGCompiler::compileFile(const std::string& path) { impl_->compileFile(path); }
void AWGCompiler::compileString(const std::string& code) { impl_->compileString(code); }
void AWGCompiler::addWaveforms(const std::vector<std::string>& files) { impl_->addWaveforms(files); }
void AWGCompiler::writeToStream(std::ostream& stream, const std::string& fileName) {
  impl_->writeToStream(stream, fileName);
}

// After a syntax error this returns false with the error text untouched; without code words or a
// wavetable it also sets that text. Other failures throw.
bool AWGCompiler::writeImage(std::string& image, const std::string& fileName, std::string& error) {
  return impl_->writeImage(image, fileName, error);
}
void AWGCompiler::writeToFile(const std::string& path) { impl_->writeToFile(path); }
// After a syntax error this returns silently and writes nothing, whereas writeToFile throws.
void AWGCompiler::writeAssemblerToFile(const std::string& path) { impl_->writeAssemblerToFile(path); }
void AWGCompiler::setCancelCallback(std::weak_ptr<CancelCallback> callback) {
  impl_->setCancelCallback(std::move(callback));
}
void AWGCompiler::setProgressCallback(std::weak_ptr<ProgressCallback> callback) {
  impl_->setProgressCallback(std::move(callback));
}
std::string AWGCompiler::getCompileReport() const { return impl_->getCompileReport(); }
boost::json::object AWGCompiler::getJsonWaveformMemoryInfo() const { return impl_->getJsonWaveformMemoryInfo(); }

}  // namespace kavr
