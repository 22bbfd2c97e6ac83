// The two waveform tables: the front-end table holds every waveform record that exists while
// the program is evaluated, in registration order, found by name; the back-end table is made
// from it after lowering and lays the used waveforms out in device memory.
#pragma once

#include <algorithm>
#include <boost/container/flat_set.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/json/fwd.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/AddressImpl.hpp"
#include "common/StageException.hpp"
#include "ir/Waveform.hpp"
#include "support/NameIndex.hpp"
#include "waveform/CsvParser.hpp"

namespace kavr {

struct DeviceConstants;
class CancelCallback;

class WavetableException : public StageException {
public:
  explicit WavetableException(std::string message) : StageException(std::move(message), "Wavetable Exception") {}
};

namespace detail {

// Result reuse without a walk over every record: generated records filed under a key of function
// name and argument values, each cell listing its records in registration order. Doubles count
// as equal within an absolute epsilon, so they enter the key by a grid cell far wider than that,
// and a lookup whose double lies within epsilon of a cell edge looks in both cells. Records are
// filed at the first lookup after they were appended, however they were appended. `modified`
// is only ever set, and a modified record is never reused again, so a lookup that meets one
// drops it from its cell.
class ReuseIndex {
public:
  std::shared_ptr<WaveformFront> find(const std::vector<std::shared_ptr<WaveformFront>>& records,
                                      const std::string& function, const std::vector<Value>& arguments);

private:
  // A cell is every slot holding its key: nearly every cell has one record, and open addressing
  // keeps a record's entry in one array instead of a map node of its own.
  struct Slot {
    std::uint64_t key;
    std::size_t position;
  };
  static constexpr std::size_t kEmpty = ~std::size_t{0};
  static constexpr std::size_t kDropped = kEmpty - 1;

  void fileNewRecords(const std::vector<std::shared_ptr<WaveformFront>>& records);
  void file(std::uint64_t key, std::size_t position);
  void place(std::uint64_t key, std::size_t position);
  std::optional<std::size_t> firstInCell(std::uint64_t key, const std::vector<std::shared_ptr<WaveformFront>>& records,
                                         const std::string& function, const std::vector<Value>& arguments);

  std::vector<Slot> slots;  // a power of two of them, at most half taken, or none
  std::size_t taken = 0;    // slots not empty, dropped ones included
  std::size_t live = 0;     // slots holding a record
  std::size_t filed = 0;    // records below this position have been looked at
};

template <typename W>
struct WavetableManager {
  std::int32_t lineNr = 0;
  std::int32_t waveIndex = 0;
  // Records are indexed by name on the first lookup after they were added: a table whose names
  // nobody asks for (a lowering that ends at its waveform limit) never pays for the index.
  mutable NameIndex nameIndex;
  mutable std::size_t indexedNames = 0;
  std::vector<std::shared_ptr<W>> waveforms;
  ReuseIndex reuseIndex;

  WavetableManager() = default;
  // A table of fresh records made from copies of the given ones, in order (the back end's
  // table read back from its JSON form).
  WavetableManager(std::int32_t lineNr, std::int32_t waveIndex, const std::vector<Waveform>& records)
      : lineNr(lineNr), waveIndex(waveIndex) {
    waveforms.reserve(records.size());
    for (const auto& w : records) insertWaveform(std::make_shared<W>(std::make_shared<Waveform>(w)));
  }

  // Same records (compared field by field), counters and name positions; the reuse index is
  // only a cache of the records and is not compared.
  bool operator==(const WavetableManager& other) const {
    indexNames();
    other.indexNames();
    return lineNr == other.lineNr && waveIndex == other.waveIndex && nameIndex == other.nameIndex &&
           std::equal(waveforms.begin(), waveforms.end(), other.waveforms.begin(), other.waveforms.end(),
                      [](const std::shared_ptr<W>& a, const std::shared_ptr<W>& b) { return *a == *b; });
  }

  // The name of the record at a position, as the name index reads it.
  auto nameAt() const {
    return [this](std::size_t position) -> const std::string& { return waveforms[position]->name; };
  }
  // The place of the record found by the name, NameIndex::npos when there is none.
  std::size_t positionOf(std::string_view name) const {
    indexNames();
    return nameIndex.find(name, nameAt());
  }
  // Brings the index up to every record, in registration order.
  void indexNames() const {
    for (; indexedNames < waveforms.size(); ++indexedNames)
      nameIndex.emplace(waveforms[indexedNames]->name, indexedNames, nameAt());
  }

  // The first record registered under a name is the one found by name.
  void insertWaveform(std::shared_ptr<W> waveform) { waveforms.push_back(std::move(waveform)); }

  // A generated record under the given name, holding a copy of the samples.
  std::shared_ptr<W> newWaveform(const std::string& name, const Signal& signal, const std::string& genFunc,
                                 const DeviceConstants& constants) {
    auto record = std::make_shared<W>(name, Waveform::File::Type::Gen, constants);
    record->signal = signal;
    record->genFunc = genFunc;
    insertWaveform(record);
    return record;
  }

  // The first unmodified record, in registration order, generated by `function` with equal
  // argument values; empty when there is none.
  std::shared_ptr<W> getWaveformForFront(const std::string& function, const std::vector<Value>& arguments) {
    return reuseIndex.find(waveforms, function, arguments);
  }

  // The record keeps its place; its new name finds it, also when another record held that name.
  // The old name's entry goes only when it was this record's: a record registered under a name
  // taken before never held the entry, which stays with the first one.
  void updateWave(const std::shared_ptr<W>& waveform, const std::string& name) {
    std::size_t position = positionOf(waveform->name);
    if (position != NameIndex::npos && waveforms[position] == waveform) {
      nameIndex.erase(waveform->name, nameAt());
    } else {
      auto found = std::find(waveforms.begin(), waveforms.end(), waveform);
      if (found == waveforms.end()) {
        waveform->name = name;  // not a record of this table: nothing here refers to it
        return;
      }
      position = static_cast<std::size_t>(found - waveforms.begin());
    }
    waveform->name = name;
    nameIndex.insertOrAssign(name, position, nameAt());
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
  std::set<std::int32_t> usedWaveIndices() const { return {usedIndices.begin(), usedIndices.end()}; }

  std::int32_t limit;
  // In one sorted block: a table enters its indices mostly in rising order, and a tree made and
  // freed a node for each.
  boost::container::flat_set<std::int32_t> usedIndices;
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

  // A generated record of `function`'s result under a name made from the function, the current
  // line and the table's counter; the call's arguments make it found again for an equal call.
  std::shared_ptr<WaveformFront> newWaveform(const Signal& signal, const std::string& function,
                                             const std::vector<Value>& arguments);
  std::shared_ptr<WaveformFront> newWaveform(Signal&& signal, const std::string& function,
                                             const std::vector<Value>& arguments);
  std::shared_ptr<WaveformFront> newWaveform(Signal&& signal, const std::string& function,
                                             std::vector<Value>&& arguments);
  // The same under the given name.
  std::shared_ptr<WaveformFront> newWaveform(const std::string& name, const Signal& signal,
                                             const std::string& function, const std::vector<Value>& arguments);

  // A generated record without samples or generating function, under a name made from the base,
  // the current line and the table's counter; the lowering makes one per wave variable.
  std::shared_ptr<WaveformFront> newEmptyWaveform(const std::string& base);
  // A copy of the record under a new name made from its own; written instead of a record that
  // several wave variables share.
  std::shared_ptr<WaveformFront> copyWaveform(const std::shared_ptr<WaveformFront>& source);

  bool waveformExists(const std::string& name) const { return manager->positionOf(name) != NameIndex::npos; }
  std::size_t size() const { return manager->waveforms.size(); }
  std::shared_ptr<WaveformFront> getWaveformByName(const std::optional<std::string>& name) const;
  // A name at hand is looked up as it is, not copied into an optional first.
  std::shared_ptr<WaveformFront> getWaveformByName(const std::string& name) const;
  std::shared_ptr<WaveformFront> getWaveformByName(const char* name) const {
    return getWaveformByName(std::string(name));
  }
  // Result reuse: the first unmodified record, in registration order, generated by `function`
  // with as many and equal argument values; empty when there is none. The use count is left alone.
  std::shared_ptr<WaveformFront> getWaveformByFunDescr(const std::string& function,
                                                       const std::vector<Value>& arguments) const;
  // Throws WavetableException unless the name has a record read from a file or generated.
  void checkWaveformInitialized(const std::string& name) const;
  // Samples per channel of the named record after that check; 0 for a file not read yet.
  int getWaveformSampleLength(const std::string& name) const;
  // The named record after the same check, for a caller that reads more of it than its length.
  std::shared_ptr<WaveformFront> getInitializedWaveform(const std::string& name) const;

  // Reads a CSV record's samples on first use; other records are left as they are.
  void loadWaveform(const std::shared_ptr<WaveformFront>& waveform);
  // An explicit wave index: a no-op when the record holds it already; a record holding another
  // index, or an index in use or beyond the limit, throws and leaves the record as it was.
  void assignWaveIndex(const std::shared_ptr<WaveformFront>& waveform, int index);
  // Renames a record in place; afterwards the old name is unknown and the new one finds it.
  void updateWave(const std::shared_ptr<WaveformFront>& waveform, const std::string& name);
  // Records the bytes used under `key` and tells whether the total still fits waveform memory.
  bool updateDioTableUsage(std::size_t key, std::size_t bytes);

  using const_iterator = std::vector<std::shared_ptr<WaveformFront>>::const_iterator;
  const_iterator begin() const { return manager->waveforms.begin(); }
  const_iterator end() const { return manager->waveforms.end(); }

  // Bytes one device needs for the records marked to be loaded.
  std::size_t getMemorySize() const;
  // The debug lines of all records, in registration order, joined without a separator.
  std::string toString() const;

  const DeviceConstants& constants;
  detail::AddressImpl<unsigned int> startAddress;
  CsvParser parser;  // with the parse cache of the configured size and directory
  std::map<std::uint64_t, std::uint64_t> dioTableUsage;
  WarningCallback warningCallback = &WavetableFront::dummyWarning;
  std::weak_ptr<CancelCallback> cancelCallback;
  std::unique_ptr<detail::WavetableManager<WaveformFront>> manager;
  WaveIndexTracker indexTracker;

private:
  std::shared_ptr<WaveformFront> registerFileWaveform(std::shared_ptr<WaveformFront> record);
};

// Visiting orders of the used waveforms; both sorts are stable.
enum class WaveOrder : std::int32_t { AsUsed = 0, ByIndex = 1, ByAddress = 2 };

// `text` as a JSON string in the form the image's JSON sections have always had: `/` escaped,
// control characters but \b \f \n \r \t as \u00XX, bytes from 0x7F on as they are.
void appendImageJsonString(std::string& out, std::string_view text);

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
  std::shared_ptr<WaveformIR> getWaveformByName(const std::string& name) const;
  std::shared_ptr<WaveformIR> getWaveformByName(const char* name) const {
    return getWaveformByName(std::string(name));
  }
  // The place of the record found by the name, for a caller that marks records by place.
  std::optional<std::size_t> positionOf(const std::string& name) const {
    const std::size_t position = manager->positionOf(name);
    if (position == NameIndex::npos) return std::nullopt;
    return position;
  }
  const std::shared_ptr<WaveformIR>& at(std::size_t position) const { return manager->waveforms.at(position); }
  void setUsedWaveforms(const std::vector<std::shared_ptr<WaveformIR>>& used);
  const std::vector<std::shared_ptr<WaveformIR>>& getUsedWaveforms() const { return usedWaveforms; }
  // The visit is inlined into the caller: no call through a function object per waveform.
  template <typename Visit>
  void forEachUsedWaveform(Visit&& visit, WaveOrder order) const {
    if (order == WaveOrder::AsUsed) {
      for (const auto& w : usedWaveforms) visit(w);
      return;
    }
    for (std::size_t p : visitingOrder(order)) visit(usedWaveforms[p]);
  }
  void forEachUsedWaveform(const std::function<void(const std::shared_ptr<WaveformIR>&)>& fn,
                           WaveOrder order) const {
    forEachUsedWaveform<const std::function<void(const std::shared_ptr<WaveformIR>&)>&>(fn, order);
  }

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
  // in wave-index order, every value a string; the format does not change the text.
  std::string getJsonIndex(SampleFormat format) const;

  // Debug form of the whole table, {"wavetableManager": {"lineNr", "waveIndex", "waveforms"}};
  // the used list is not part of it. Reading rebuilds the table with the given settings; a
  // malformed document throws the JSON library's error.
  boost::json::value toJson() const;
  static std::shared_ptr<WavetableIR> fromJson(const boost::json::value& value, const DeviceConstants& constants,
                                               Address32 startAddress, std::size_t cacheSize,
                                               const boost::filesystem::path& cacheDirectory,
                                               std::weak_ptr<CancelCallback> cancel);
  // Both addresses and the containers (see WavetableManager) are equal.
  bool operator==(const WavetableIR& other) const;

  const DeviceConstants& constants;
  Address32 nextSegmentAddress;
  Address32 firstWaveformOffset;
  CsvParser parser;
  std::unique_ptr<Manager> manager;
  WaveIndexTracker indexTracker;
  std::vector<std::shared_ptr<WaveformIR>> usedWaveforms;
  std::weak_ptr<CancelCallback> cancelCallback;

private:
  // Positions in the used list, stably sorted by wave index or by address.
  std::vector<std::size_t> visitingOrder(WaveOrder order) const;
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
