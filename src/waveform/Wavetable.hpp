// The two waveform tables: the front-end table holds every waveform record that exists while
// the program is evaluated, in registration order, found by name; the back-end table is made
// from it after lowering and lays the used waveforms out in device memory.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/AddressImpl.hpp"
#include "ir/Waveform.hpp"

namespace kavr {

struct DeviceConstants;
class CancelCallback;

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

  // A generated record under the given name, holding a copy of the samples.
  std::shared_ptr<W> newWaveform(const std::string& name, const Signal& signal, const std::string& genFunc,
                                 const DeviceConstants& constants) {
    auto record = std::make_shared<W>(name, Waveform::File::Type::Gen, constants);
    record->signal = signal;
    record->genFunc = genFunc;
    insertWaveform(record);
    return record;
  }
};

}  // namespace detail

// The wave indices in use; indices must stay below the limit.
class WaveIndexTracker {
public:
  explicit WaveIndexTracker(std::int32_t limit) : limit(limit) {}
  // Enters every index a record holds, repeated ones once, without testing the limit.
  template <typename W>
  WaveIndexTracker(std::int32_t limit, const detail::WavetableManager<W>& container) : limit(limit) {
    for (const auto& w : container.waveforms) {
      if (w->waveIndex != -1) usedIndices.insert(w->waveIndex);
    }
  }

  std::int32_t assignAuto(std::int32_t index);
  std::int32_t assign(std::int32_t index);
  std::int32_t getNextAutoIndex();
  bool hasGaps() const;
  const std::set<std::int32_t>& usedWaveIndices() const { return usedIndices; }

  std::int32_t limit;
  std::set<std::int32_t> usedIndices;
  std::int32_t nextAutoIndex = 0;
};

class WavetableFront {
public:
  using WarningCallback = std::function<void(const std::string&, int)>;

  WavetableFront(const DeviceConstants& constants, detail::AddressImpl<unsigned int> startAddress,
                 std::size_t cacheSize, const boost::filesystem::path& cacheDirectory);

  void setLineNr(int line) { manager->lineNr = line; }
  void setWarningCallback(WarningCallback callback) { warningCallback = std::move(callback); }
  static void dummyWarning(const std::string& text, int line);

  // A file waveform read on first use. A name registered before marks both records as not
  // unique and keeps finding the first.
  std::shared_ptr<WaveformFront> newWaveformFromFile(const std::string& name, const std::string& path,
                                                     Waveform::File::Type type);
  // A file waveform whose samples are already read, placed at the start address; the same
  // duplicate rule.
  std::shared_ptr<WaveformFront> newWaveformFromFile(const std::string& name, const Signal& signal,
                                                     const std::string& path,
                                                     Waveform::File::Type type);

  // A generated record without samples or generating function, under a name made from the base,
  // the current line and the table's counter; the lowering makes one per wave variable.
  std::shared_ptr<WaveformFront> newEmptyWaveform(const std::string& base);
  // A copy of the record under a new name made from its own; written instead of a record that
  // several wave variables share.
  std::shared_ptr<WaveformFront> copyWaveform(const std::shared_ptr<WaveformFront>& source);

  bool waveformExists(const std::string& name) const { return manager->nameIndex.count(name) != 0; }
  std::shared_ptr<WaveformFront> getWaveformByName(const std::optional<std::string>& name) const;
  // Throws WavetableException unless the name has a record read from a file or generated.
  void checkWaveformInitialized(const std::string& name) const;
  // Samples per channel of the named record after that check; 0 for a file not read yet.
  int getWaveformSampleLength(const std::string& name) const;

  // Reads a CSV record's samples on first use; other records are left as they are.
  void loadWaveform(const std::shared_ptr<WaveformFront>& waveform);

  using const_iterator = std::vector<std::shared_ptr<WaveformFront>>::const_iterator;
  const_iterator begin() const { return manager->waveforms.begin(); }
  const_iterator end() const { return manager->waveforms.end(); }

  const DeviceConstants& constants;
  detail::AddressImpl<unsigned int> startAddress;
  WarningCallback warningCallback = &WavetableFront::dummyWarning;
  std::weak_ptr<CancelCallback> cancelCallback;
  std::unique_ptr<detail::WavetableManager<WaveformFront>> manager;
  WaveIndexTracker indexTracker;

private:
  std::shared_ptr<WaveformFront> registerFileWaveform(std::shared_ptr<WaveformFront> record);
};

// Visiting orders of the used waveforms; both sorts are stable.
enum class WaveOrder : std::int32_t { AsUsed = 0, ByIndex = 1, ByAddress = 2 };

// The back-end table: one WaveformIR per front record, same order, names and wave indices. The
// prefetch pass names the waveforms the program plays; the passes below then run once each, in
// this order: implicit indices, length alignment, allocation sizes, memory layout.
class WavetableIR {
public:
  using Manager = detail::WavetableManager<WaveformIR>;
  using const_iterator = std::vector<std::shared_ptr<WaveformIR>>::const_iterator;

  WavetableIR(const WavetableFront& front, const DeviceConstants& constants, Address32 startAddress,
              std::size_t cacheSize, const boost::filesystem::path& cacheDirectory,
              std::weak_ptr<CancelCallback> cancel);
  WavetableIR(const Manager& manager, const DeviceConstants& constants, Address32 startAddress,
              std::size_t cacheSize, const boost::filesystem::path& cacheDirectory,
              std::weak_ptr<CancelCallback> cancel);

  const_iterator begin() const { return manager->waveforms.begin(); }
  const_iterator end() const { return manager->waveforms.end(); }
  std::size_t size() const { return manager->waveforms.size(); }

  std::shared_ptr<WaveformIR> getWaveformByName(const std::optional<std::string>& name) const;
  void setUsedWaveforms(const std::vector<std::shared_ptr<WaveformIR>>& used);
  const std::vector<std::shared_ptr<WaveformIR>>& getUsedWaveforms() const { return usedWaveforms; }
  void forEachUsedWaveform(const std::function<void(const std::shared_ptr<WaveformIR>&)>& fn,
                           WaveOrder order) const;

  void assignWaveIndexImplicit();
  void alignWaveformSizes();
  void assignWaveformAllocationSizes();
  void updateWaveforms(bool fifo, bool noHeader);
  void allocateWaveforms(bool noHeader);
  void allocateWaveformsForFifo();
  void loadWaveform(const std::shared_ptr<WaveformIR>& waveform);

  Address32 getNextSegmentAddress() const { return nextSegmentAddress; }
  Address32 getFirstWaveformOffset() const { return firstWaveformOffset; }

  // The image's waveform index: {"waveforms": [...]} of the loaded, non-empty used waveforms
  // in wave-index order; the format does not change the text.
  std::string getJsonIndex(SampleFormat format) const;

  const DeviceConstants& constants;
  Address32 nextSegmentAddress;
  Address32 firstWaveformOffset;
  std::unique_ptr<Manager> manager;
  WaveIndexTracker indexTracker;
  std::vector<std::shared_ptr<WaveformIR>> usedWaveforms;
  std::weak_ptr<CancelCallback> cancelCallback;
};

// Which waveform-memory lines hold the leading part of which memory line; one per layout run.
struct CacheLineMap {
  static constexpr std::uint32_t unusedCacheLine = 0xFFFFFFFFu;

  CacheLineMap(std::uint32_t memorySize, std::uint32_t lineSize, std::uint32_t lineCount);
  // Claims the lines of the first min(size, lineCount lines) bytes at the address; false and
  // no change when one of them is taken or the part runs past the end of the memory.
  bool claimLines(Address32 address, std::uint32_t size);

  std::uint32_t memorySize;
  std::uint32_t lineSize;
  std::uint32_t lineCount;
  std::vector<std::uint32_t> lines;
  std::uint32_t freeLines;
};

}  // namespace kavr
