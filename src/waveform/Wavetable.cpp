// Registration and lookup of front-end waveform records.
#include "waveform/Wavetable.hpp"

#include "support/Logging.hpp"

namespace kavr {

WavetableFront::WavetableFront(const DeviceConstants& constants,
                               detail::AddressImpl<unsigned int> startAddress, std::size_t,
                               const boost::filesystem::path&)
    : constants(constants),
      startAddress(startAddress),
      manager(std::make_unique<detail::WavetableManager<WaveformFront>>()) {}

void WavetableFront::dummyWarning(const std::string& text, int) {
  logging::detail::LogRecord(logging::warning) << "Warning not tracked: " << text;
}

std::shared_ptr<WaveformFront> WavetableFront::newWaveformFromFile(const std::string& name,
                                                                   const Signal& signal,
                                                                   const std::string& path,
                                                                   Waveform::File::Type type) {
  auto record = std::make_shared<WaveformFront>(name, type, constants);
  record->file = std::make_shared<Waveform::File>(path);
  record->signal = signal;
  record->globalAddress = startAddress;
  if (auto it = manager->nameIndex.find(name); it != manager->nameIndex.end()) {
    manager->waveforms[it->second]->notUnique = true;
    record->notUnique = true;
  }
  manager->insertWaveform(record);
  return record;
}

std::shared_ptr<WaveformFront> WavetableFront::getWaveformByName(
    const std::optional<std::string>& name) const {
  if (!name) return nullptr;
  auto it = manager->nameIndex.find(*name);
  return it == manager->nameIndex.end() ? nullptr : manager->waveforms[it->second];
}

}  // namespace kavr
