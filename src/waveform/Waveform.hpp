// Waveform records: the base record with name, origin, play and index settings, placement
// and samples, and its front-end form used while the program is evaluated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assembler/AddressImpl.hpp"
#include "values/Value.hpp"
#include "waveform/Signal.hpp"

namespace kavr {

struct DeviceConstants;

class Waveform {
public:
  struct File {
    enum class Type : std::int32_t { Csv = 0, Raw = 1, Gen = 2 };

    explicit File(std::string path) : path(std::move(path)) {}

    std::string path;
    std::int32_t layout = 0;
    std::int32_t orientation = 1;
    std::int32_t integerFormat = 1;
    std::vector<std::uint32_t> hash;
  };

  Waveform(std::string name, File::Type type, const DeviceConstants& constants);
  virtual ~Waveform() = default;

  std::string name;
  File::Type type;
  std::string functionArgs;
  std::shared_ptr<File> file;
  bool load = false;
  detail::AddressImpl<unsigned int> globalAddress{0};
  std::string genFunc;
  std::int32_t playConfig = 0;
  std::int32_t waveIndex = -1;
  std::int32_t minLengthSamples;
  detail::AddressImpl<unsigned int> allocationSize{0};
  const DeviceConstants* constants;
  Signal signal;
};

class WaveformFront : public Waveform {
public:
  using Waveform::Waveform;

  std::int32_t useCount = 1;
  bool modified = false;
  bool notUnique = false;
  std::vector<Value> arguments;
};

}  // namespace kavr
