// Waveform records and their size in device memory.
#include "ir/Waveform.hpp"

#include <algorithm>
#include <sstream>
#include <utility>

namespace kavr {

// Builds waveform records in their base, front-end and back-end forms and works out the device
// memory they need. The derived constructors pass the base fields to a Waveform constructor and
// set only their own extras; the back-end ones made from another record also reset the shared
// File. A record keeps just the address of its DeviceConstants, so that object must outlive the
// records made with it.
Waveform::Waveform(std::string name, File::Type type, DeviceConstants const& constants)
    : name(std::move(name)), type(type),
      minLengthSamples(constants.minWaveformLength), constants(&constants) {}

Waveform::Waveform(std::string name, File::Type type, std::string functionArgs, std::shared_ptr<File> file,
                   bool load, Address32 globalAddress, std::string genFunc, int playConfig, int waveIndex,
                   int minLengthSamples, Address32 allocationSize, DeviceConstants const& constants, Signal signal)
    : name(std::move(name)), type(type), functionArgs(std::move(functionArgs)), file(std::move(file)), load(load),
      globalAddress(globalAddress), genFunc(std::move(genFunc)), playConfig(playConfig), waveIndex(waveIndex),
      minLengthSamples(minLengthSamples), allocationSize(allocationSize), constants(&constants),
      signal(std::move(signal)) {}

// The members are listed by hand, so a field added to Waveform must be added here too; only the
// signal differs from a plain copy.
Waveform::Waveform(Waveform const& source, std::shared_ptr<Signal const> lender)
    : name(source.name), type(source.type), functionArgs(source.functionArgs), file(source.file), load(source.load),
      globalAddress(source.globalAddress), genFunc(source.genFunc), playConfig(source.playConfig),
      waveIndex(source.waveIndex), minLengthSamples(source.minLengthSamples), allocationSize(source.allocationSize),
      constants(source.constants), signal(Signal::Borrowed{}, std::move(lender)) {}

Waveform::Waveform(std::shared_ptr<Waveform> const& source, std::string name) : Waveform(*source) {
  this->name = std::move(name);
}

int Waveform::getSizePerDevice() const {
  const std::uint64_t n = static_cast<std::uint32_t>(signal.length);
  if (n == 0) return 0;
  // A granularity of zero would divide by zero below, so anything under 1 counts as 1.
  const std::uint64_t granularity = static_cast<std::uint64_t>(std::max(constants->waveformGranularity, 1));
  const std::uint64_t minimum = static_cast<std::uint64_t>(std::max(constants->minWaveformLength, 0));
  // Rounds up in whole steps: 100 samples at granularity 16 give 115 / 16 * 16 = 112.
  const std::uint64_t rounded = (n + granularity - 1) / granularity * granularity;
  // Applied after rounding, so a short waveform takes the minimum as it stands, even if it is no
  // multiple of the granularity.
  const std::uint64_t effective = std::max(rounded, minimum);
  const std::uint64_t bits = signal.channels * effective * static_cast<std::uint64_t>(constants->bitsPerSample);
  return static_cast<int>((bits + 7) / 8);
}

bool Waveform::operator==(Waveform const& other) const {
  // Files match by their fields, not by pointer; two records without a File match as well.
  const bool sameFile = (!file && !other.file) || (file && other.file && *file == *other.file);
  return name == other.name && type == other.type && functionArgs == other.functionArgs && load == other.load &&
         globalAddress == other.globalAddress && genFunc == other.genFunc && playConfig == other.playConfig &&
         waveIndex == other.waveIndex && minLengthSamples == other.minLengthSamples &&
         allocationSize == other.allocationSize && sameFile && signal == other.signal;
}

WaveformFront::WaveformFront(std::string name, File::Type type, DeviceConstants const& constants)
    : Waveform(std::move(name), type, constants) {}

// useCount and modified are left at their initial 1 and false, while notUnique and arguments carry
// over.
WaveformFront::WaveformFront(std::shared_ptr<WaveformFront> const& source, std::string const& name)
    : Waveform(source, name), notUnique(source->notUnique), arguments(source->arguments) {}

std::string WaveformFront::toString() const {
  const char* origin = type == File::Type::Csv   ? "CSV"
                       : type == File::Type::Raw ? "RAW"
                       : type == File::Type::Gen ? "GEN"
                                                 : "UNDEF";
  std::ostringstream os;
  os << "Name: " << name << " (" << origin << ") " << static_cast<std::int32_t>(signal.length) << " samples & "
     << signal.channels << " channels";
  return os.str();
}

WaveformIR::WaveformIR(std::string name, File::Type type, DeviceConstants const& constants)
    : Waveform(std::move(name), type, constants), alignment(constants.waveAlignment) {}

// Of all front records only the played ones need samples of their own: the samples are
// borrowed until the back end changes them or takes them for the played waveforms.
WaveformIR::WaveformIR(std::shared_ptr<WaveformFront> const& source)
    : Waveform(*source, std::shared_ptr<Signal const>(source, &source->signal)),
      alignment(source->constants->waveAlignment) {
  resetFile();
}

// Copies the whole base record, signal included, where the front-record form borrows the samples.
WaveformIR::WaveformIR(std::shared_ptr<Waveform> const& source)
    : Waveform(*source), alignment(source->constants->waveAlignment) {
  resetFile();
}

// The File is the one object shared with the source, so the source sees the reset too.
void WaveformIR::resetFile() {
  // Records made without a File have nothing to reset.
  if (!file) return;
  // These values match the initial ones in File, and the path stays, so the file can be read
  // again.
  file->hash.clear();
  file->layout = 0;
  file->orientation = 1;
  file->integerFormat = 1;
}

}  // namespace kavr
