// Waveform records: the base record every waveform of a program is, its front-end form used
// while the program is lowered and its back-end form used by the prefetch pass and memory
// allocation. Records are held by std::shared_ptr; tables own them, nodes and results share them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "common/AddressImpl.hpp"
#include "device/DeviceConstants.hpp"
#include "ir/Signal.hpp"
#include "ir/Value.hpp"

namespace kavr {

class Waveform {
public:
  // Source file of a file waveform, shared by every record copied from the one that owns it.
  struct File {
    enum class Type : std::int32_t {
      Csv = 0,  // CSV or text file, read on first use
      Raw = 1,  // 16-bit device words, read when registered
      Gen = 2,  // made in the program or by the back end
    };

    explicit File(std::string path) : path(std::move(path)) {}
    // "csv", "raw", "gen"; anything else throws std::out_of_range.
    static std::string typeToStr(Type type);
    static Type typeFromStr(std::string const& text);

    bool operator==(File const& other) const = default;

    std::string path;
    std::int32_t layout = 0;         // CSV layout found by the reader
    std::int32_t orientation = 1;    // 1 one column per channel, 0 one line per channel
    std::int32_t integerFormat = 1;  // cleared once a value has a point or an exponent
    std::vector<std::uint32_t> hash;  // SHA-1 words of the file, the parse-cache key
  };

  Waveform(std::string name, File::Type type, DeviceConstants const& constants);
  Waveform(std::string name, File::Type type, std::string functionArgs, std::shared_ptr<File> file, bool load,
           Address32 globalAddress, std::string genFunc, int playConfig, int waveIndex, int minLengthSamples,
           Address32 allocationSize, DeviceConstants const& constants, Signal signal);
  // The source's base fields under another name; the File is shared, the samples copied.
  Waveform(std::shared_ptr<Waveform> const& source, std::string name);
  Waveform(Waveform const&) = default;
  Waveform& operator=(Waveform const&) = default;
  virtual ~Waveform() = default;

  // Bytes one device needs: the length rounded up to the granularity, at least the device
  // minimum, over all channels.
  int getSizePerDevice() const;

  // The device constants are not compared.
  bool operator==(Waveform const& other) const;

  // The JSON form keeps the base record only, and of the File only its path; the reader's
  // caller supplies the constants.
  boost::json::value toJson() const;
  static Waveform fromJson(boost::json::value const& value, DeviceConstants const& constants);

  std::string name;
  File::Type type;
  std::string functionArgs;
  std::shared_ptr<File> file;
  bool load = false;
  Address32 globalAddress{0};
  std::string genFunc;
  std::int32_t playConfig = 0;
  std::int32_t waveIndex = -1;
  std::int32_t minLengthSamples;
  Address32 allocationSize{0};
  DeviceConstants const* constants;
  Signal signal;

protected:
  // The source's fields, each copied once, with samples borrowed from `lender`.
  Waveform(Waveform const& source, std::shared_ptr<Signal const> lender);
};

class WaveformFront : public Waveform {
public:
  WaveformFront(std::string name, File::Type type, DeviceConstants const& constants);
  // A fresh copy-on-write copy: shared by nobody yet and unmodified.
  WaveformFront(std::shared_ptr<WaveformFront> const& source, std::string const& name);

  // One debug line: name, origin, length and channel count.
  std::string toString() const;

  std::int32_t useCount = 1;
  bool modified = false;
  bool notUnique = false;
  std::vector<Value> arguments;  // of the generating call; with genFunc the reuse key
};

class WaveformIR : public Waveform {
public:
  WaveformIR(std::string name, File::Type type, DeviceConstants const& constants);
  // The back-end record of a front record or of one read back from its JSON form. The source's
  // File is reset to unparsed, so the back end reads a CSV waveform afresh. A front record's
  // samples are borrowed, so it must not be written while the back-end record lives.
  explicit WaveformIR(std::shared_ptr<WaveformFront> const& source);
  explicit WaveformIR(std::shared_ptr<Waveform> const& source);

  bool hasLoad = false;
  bool fixedAllocation = false;
  bool fullyCached = false;
  std::uint32_t alignment;

private:
  void resetFile();
};

}  // namespace kavr
