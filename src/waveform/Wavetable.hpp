// The front-end waveform table: every waveform record that exists while the program is
// evaluated, in registration order, found by name.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "assembler/AddressImpl.hpp"
#include "waveform/Waveform.hpp"

namespace kavr {

struct DeviceConstants;

class WavetableException : public std::exception {
public:
  explicit WavetableException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override {
    return message_.empty() ? "Wavetable Exception" : message_.c_str();
  }

private:
  std::string message_;
};

namespace detail {

template <typename W>
struct WavetableManager {
  std::int32_t lineNr = 0;
  std::int32_t waveIndex = 0;
  std::unordered_map<std::string, std::size_t> nameIndex;
  std::vector<std::shared_ptr<W>> waveforms;

  // The first record registered under a name is the one found by name.
  void insertWaveform(std::shared_ptr<W> waveform) {
    const std::size_t position = waveforms.size();
    nameIndex.emplace(waveform->name, position);
    waveforms.push_back(std::move(waveform));
  }
};

}  // namespace detail

class WavetableFront {
public:
  using WarningCallback = std::function<void(const std::string&, int)>;

  WavetableFront(const DeviceConstants& constants, detail::AddressImpl<unsigned int> startAddress,
                 std::size_t cacheSize, const boost::filesystem::path& cacheDirectory);

  void setLineNr(int line) { manager->lineNr = line; }
  void setWarningCallback(WarningCallback callback) { warningCallback = std::move(callback); }
  static void dummyWarning(const std::string& text, int line);

  // A file waveform whose samples are already read; a name registered before marks both
  // records as not unique and keeps finding the first.
  std::shared_ptr<WaveformFront> newWaveformFromFile(const std::string& name, const Signal& signal,
                                                     const std::string& path,
                                                     Waveform::File::Type type);

  bool waveformExists(const std::string& name) const { return manager->nameIndex.count(name) != 0; }
  std::shared_ptr<WaveformFront> getWaveformByName(const std::optional<std::string>& name) const;

  const DeviceConstants& constants;
  detail::AddressImpl<unsigned int> startAddress;
  WarningCallback warningCallback = &WavetableFront::dummyWarning;
  std::unique_ptr<detail::WavetableManager<WaveformFront>> manager;
};

}  // namespace kavr
