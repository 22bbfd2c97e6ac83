// Registration and lookup of waveform records in both tables; the back-end passes that give
// the used waveforms their indices, sizes and device addresses; the image's waveform index.
#include "waveform/Wavetable.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <functional>
#include <numeric>
#include <string_view>

#include "common/CancelCallback.hpp"
#include "common/ErrorMessages.hpp"
#include "device/DeviceConstants.hpp"
#include "support/LanguageEscaping.hpp"
#include "support/Logging.hpp"
#include "waveform/MemoryAllocator.hpp"

namespace kavr {

namespace {

// "__<base>_<line>_<counter>", made at its final size in one go: a lowering names a waveform
// for every wave variable, up to a million of them.
std::string getUniqueName(const std::string& base, std::int32_t line, std::int32_t counter) {
  // Twelve characters hold any 32-bit number, at most eleven with its sign, so to_chars cannot run
  // out of room and its error code needs no check.
  char digits[2 * 12];
  char* const lineEnd = std::to_chars(digits, digits + 12, line).ptr;
  char* const end = std::to_chars(lineEnd, lineEnd + 12, counter).ptr;
  const std::size_t lineDigits = static_cast<std::size_t>(lineEnd - digits);
  const std::size_t counterDigits = static_cast<std::size_t>(end - lineEnd);
  std::string name(base.size() + 4 + lineDigits + counterDigits, '_');
  char* out = name.data() + 2;
  out = std::copy(base.begin(), base.end(), out) + 1;
  out = std::copy(digits, lineEnd, out) + 1;
  std::copy(lineEnd, end, out);
  return name;
}

// A step of 0 means no rounding and avoids the division by zero. The step need not be a power of
// two: 100 in steps of 16 gives 115 / 16 = 7, so 112.
std::uint64_t roundUp(std::uint64_t value, std::uint64_t step) {
  return step == 0 ? value : (value + step - 1) / step * step;
}

// Samples per channel the device stores for a length: 0 stays 0, anything else is rounded to
// the granularity and raised to the device minimum.
std::uint64_t effectiveLength(const Waveform& w) {
  const auto n = static_cast<std::uint32_t>(w.signal.length);
  if (n == 0) return 0;
  // The minimum is applied after rounding and is not rounded itself. With a granularity of 16 and
  // a minimum of 32, length 20 becomes 32 and length 40 becomes 48.
  return std::max<std::uint64_t>(roundUp(n, static_cast<std::uint64_t>(w.constants->waveformGranularity)),
                                 static_cast<std::uint64_t>(w.constants->minWaveformLength));
}

// Bytes for all channels together, with a started byte counted whole. Two channels of 48 stored
// samples at 16 bits are 1536 bits, so 192 bytes.
std::uint64_t dataSize(const Waveform& w) {
  const std::uint64_t bits =
      static_cast<std::uint64_t>(w.signal.channels) * effectiveLength(w) *
      static_cast<std::uint64_t>(w.constants->bitsPerSample);
  return (bits + 7) / 8;
}

// What the allocators reserve: the data in steps of 64 bytes, so 200 bytes take 256. An empty
// waveform takes 0.
std::uint32_t allocationSizeOf(const Waveform& w) { return static_cast<std::uint32_t>(roundUp(dataSize(w), 64)); }

// Width shared by every channel: 0 without marker bits, 1 with bit 0 only, 2 otherwise.
int markerBitWidth(const Signal& s) {
  // The channels are merged with OR, so the widest one decides for all. Markers {0, 1} give width
  // 1, while {0, 2} give 2, since bit 1 needs two bits even when bit 0 is unused.
  unsigned bits = 0;
  for (auto b : s.markerBits) bits |= b & 3u;
  return bits == 0 ? 0 : bits == 1 ? 1 : 2;
}

// Callers pass the result of locking a weak pointer, so an absent or expired callback counts as
// not cancelled.
bool cancelled(const std::shared_ptr<CancelCallback>& cancel) { return cancel && cancel->isCancelled(); }

void requireLoad(const WaveformIR& w) {
  if (!w.load) throw WavetableException(ErrorMessages::format(ErrorMessageT::waveformNotLoaded, w.name));
}

}  // namespace

// ---- wave indices

std::int32_t WaveIndexTracker::assignAuto(std::int32_t index) {
  // Explicit indices come through here too, by way of assign. Both checks come before the
  // insertion, so a refused index leaves the set as it was.
  if (usedIndices.count(index)) throw WavetableException(errMsg[ErrorMessageT::waveformIndexUsed]);
  if (index >= limit) throw WavetableException(errMsg[ErrorMessageT::waveformIndexTooLarge]);
  usedIndices.insert(index);
  return index;
}

// Restarts the automatic search at 0, so that it looks again for the lowest free index.
std::int32_t WaveIndexTracker::assign(std::int32_t index) {
  nextAutoIndex = 0;
  return assignAuto(index);
}

// Reserves nothing: repeated calls give the same index until it is passed to assignAuto. With 0, 1
// and 3 in use it returns 2, and once 2 is taken, 4.
std::int32_t WaveIndexTracker::getNextAutoIndex() {
  while (usedIndices.count(nextAutoIndex)) ++nextAutoIndex;
  return nextAutoIndex;
}

// Compares against the search position as it stands, so the answer is as fresh as the last
// getNextAutoIndex. With 0, 1 and 3 in use and the search at 2, 2 < 3 reports a gap.
bool WaveIndexTracker::hasGaps() const { return !usedIndices.empty() && nextAutoIndex < *usedIndices.rbegin(); }

// ---- result reuse

namespace {

// Every step can be undone, so two different inputs give two different results. Close inputs are
// spread into the low bits, which choose the slot in the index.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Cells 2^-40 wide, edges halfway between multiples, so that 0, 0.5 or 1 sit mid-cell. The map is
// monotonic, so every double within epsilon of x has its cell between those of x - eps and x + eps.
double cellOf(double x) { return std::floor(x * 0x1p40 + 0.5); }

// 0.0 and -0.0 compare equal but have different bits; both must give the same key, or equal
// arguments would be missed.
std::uint64_t cellBits(double cell) { return std::bit_cast<std::uint64_t>(cell == 0.0 ? 0.0 : cell); }

// One argument's share of the key; the position enters so that swapped arguments differ.
std::uint64_t term(std::size_t position, std::int32_t kind, std::uint64_t payload) {
  // The kind takes part as well as the payload, so the integer 1 and the boolean true, which share
  // the payload 1, get different terms.
  return mix(payload ^ mix((static_cast<std::uint64_t>(position) << 3) | static_cast<std::uint32_t>(kind)));
}

// Equal values must give equal payloads, otherwise find would miss a record. The reverse is not
// needed: unequal values with one payload are told apart by matches.
std::uint64_t payloadOf(const Value& v) {
  switch (v.kind) {
    case Value::eINT: return static_cast<std::uint32_t>(boost::get<int>(v.data));
    case Value::eBOOL: return boost::get<bool>(v.data) ? 1 : 0;
    // A record is filed under the one cell of its value; the tolerance for nearly equal doubles is
    // handled on the lookup side, in find.
    case Value::eDOUBLE: return cellBits(cellOf(boost::get<double>(v.data)));
    case Value::eSTRING: return std::hash<std::string>{}(boost::get<std::string>(v.data));
    default: return 0;
  }
}

std::uint64_t baseKey(const std::string& function, std::size_t count) {
  return mix(std::hash<std::string>{}(function)) + mix(count);
}

// The terms are added rather than chained, so find can move one argument to a neighbouring cell by
// adding a difference instead of hashing the whole call again. The position inside each term keeps
// the order of arguments significant.
std::uint64_t recordKey(const WaveformFront& w) {
  std::uint64_t key = baseKey(w.genFunc, w.arguments.size());
  for (std::size_t i = 0; i < w.arguments.size(); ++i) key += term(i, w.arguments[i].kind, payloadOf(w.arguments[i]));
  return key;
}

// The final word on a match, for the index as well as for the plain walk. A modified record is
// refused even when function and arguments agree, and the sizes are compared before the loop
// indexes both lists.
bool matches(const WaveformFront& w, const std::string& function, const std::vector<Value>& arguments) {
  if (w.type != Waveform::File::Type::Gen || w.genFunc != function || w.modified ||
      w.arguments.size() != arguments.size())
    return false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!(w.arguments[i] == arguments[i])) return false;
  }
  return true;
}

// Returns the first match in registration order. The indexed lookup has to give the same record,
// since find switches between the two.
std::shared_ptr<WaveformFront> scan(const std::vector<std::shared_ptr<WaveformFront>>& records,
                                    const std::string& function, const std::vector<Value>& arguments) {
  for (const auto& w : records) {
    if (matches(*w, function, arguments)) return w;
  }
  return nullptr;
}

// More doubles on a cell edge than this, and the lookup walks all records instead of probing
// 2^n cells.
constexpr std::size_t maxEdgeDoubles = 6;

}  // namespace

// filed counts the records looked at, including those skipped, so each call goes through just the
// records added since the last one. A list shorter than that count cannot be the same list grown
// longer.
void detail::ReuseIndex::fileNewRecords(const std::vector<std::shared_ptr<WaveformFront>>& records) {
  if (records.size() < filed) {  // the list was replaced: start over
    slots.clear();
    taken = live = filed = 0;
  }
  for (; filed < records.size(); ++filed) {
    const WaveformFront& w = *records[filed];
    // A record without a generating function (a wave variable's) is found by no named call.
    if (w.type != Waveform::File::Type::Gen || w.modified || w.genFunc.empty()) continue;
    // The key is computed once, at filing. A record whose arguments change afterwards stays in its
    // old slot, so such a change has to come with the modified flag.
    file(recordKey(w), filed);
  }
}

// Grows by refiling the live slots alone, so that dropped ones do not pile up.
void detail::ReuseIndex::file(std::uint64_t key, std::size_t position) {
  // Keeps at least half of the slots empty, which the probe loops need in order to end. Dropped
  // slots count in taken but not in the new size: the ninth entry into 16 slots makes 64 if all
  // eight are live, but stays at 16 if three are.
  if ((taken + 1) * 2 > slots.size()) {
    std::vector<Slot> old(std::max<std::size_t>(16, std::bit_ceil((live + 1) * 4)), Slot{0, kEmpty});
    old.swap(slots);
    // place counts every entry again, so both counters start from zero.
    taken = live = 0;
    for (const Slot& s : old) {
      // Relies on kDropped and kEmpty both lying above every real position.
      if (s.position < kDropped) place(s.key, s.position);
    }
  }
  place(key, position);
}

// Linear probing: a busy slot sends the entry to the next one, wrapping at the end. The mask works
// because the slot count is a power of two. Entries with equal keys each get a slot, and dropped
// slots are not reused, so taken rises every time.
void detail::ReuseIndex::place(std::uint64_t key, std::size_t position) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = key & mask;
  while (slots[i].position != kEmpty) i = (i + 1) & mask;
  slots[i] = Slot{key, position};
  ++taken;
  ++live;
}

// The first match in registration order is the lowest position among the cell's matches.
std::optional<std::size_t> detail::ReuseIndex::firstInCell(
    std::uint64_t key, const std::vector<std::shared_ptr<WaveformFront>>& records, const std::string& function,
    const std::vector<Value>& arguments) {
  // Without slots the mask below would wrap to all ones and the first access would be out of
  // bounds.
  if (slots.empty()) return std::nullopt;
  const std::size_t mask = slots.size() - 1;
  std::optional<std::size_t> found;
  // The chain ends at the first empty slot. That is why a dropped entry is marked rather than
  // emptied: an empty slot would hide the entries placed behind it.
  for (std::size_t i = key & mask; slots[i].position != kEmpty; i = (i + 1) & mask) {
    Slot& slot = slots[i];
    // The whole key is compared, not just the masked part, so most foreign entries in the chain
    // are passed without touching their record.
    if (slot.key != key || slot.position == kDropped) continue;
    const WaveformFront& w = *records[slot.position];
    if (w.modified) {
      // Modified records are dropped when a probe meets them. live falls but taken does not,
      // because the slot still lengthens the chain until the next refiling.
      slot.position = kDropped;
      --live;
      continue;
    }
    // The walk goes on after a match, since slot order need not be registration order: wrapping
    // and refiling can put position 7 ahead of position 2. Testing the position first saves
    // comparing arguments for a record that could not win.
    if ((!found || slot.position < *found) && matches(w, function, arguments)) found = slot.position;
  }
  return found;
}

// Gives the record that scan would give, but usually from a few slots. Arguments become a key and
// the key's cell is probed; a double near a cell edge adds a second candidate cell. Cases the key
// cannot express go to scan.
std::shared_ptr<WaveformFront> detail::ReuseIndex::find(const std::vector<std::shared_ptr<WaveformFront>>& records,
                                                        const std::string& function,
                                                        const std::vector<Value>& arguments) {
  // Records without a function are not filed; only a walk finds them.
  if (function.empty()) return scan(records, function, arguments);
  // A value of no known kind makes the comparison throw; walking all records throws at the same record.
  for (const Value& v : arguments) {
    if (v.kind < Value::eINT || v.kind > Value::eSTRING) return scan(records, function, arguments);
  }
  // Has to precede the probes, so that records registered since the last lookup can be found.
  fileNewRecords(records);

  std::uint64_t key = baseKey(function, arguments.size());
  std::uint64_t edgeShift[maxEdgeDoubles];
  std::size_t edges = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const Value& v = arguments[i];
    if (v.kind != Value::eDOUBLE) {
      key += term(i, v.kind, payloadOf(v));
      continue;
    }
    const double x = boost::get<double>(v.data);
    // A record equal to x within epsilon may have been filed under either of these cells. A cell
    // is about 9.1e-13 wide and the span here about 4.4e-16, so near 1 only one double in some two
    // thousand touches an edge.
    const double low = cellOf(x - DBL_EPSILON), high = cellOf(x + DBL_EPSILON);
    const std::uint64_t lowTerm = term(i, v.kind, cellBits(low));
    key += lowTerm;
    if (cellBits(low) == cellBits(high)) continue;
    // One shift describes a move to the adjacent cell and nothing else, so any other distance,
    // including NaN, is left to the walk. The check of edges also keeps the array below within its
    // bounds.
    if (edges == maxEdgeDoubles || high - low != 1.0) return scan(records, function, arguments);
    // The difference may wrap around as an unsigned number; adding it to the key still yields the
    // sum with the high cell's term exactly.
    edgeShift[edges++] = term(i, v.kind, cellBits(high)) - lowTerm;
  }

  std::optional<std::size_t> first;
  // Each bit of choice selects the low or high cell of one edge double. Without edges there is a
  // single probe, with two edges four (neither, first, second, both), and at the limit of six 64.
  for (std::uint32_t choice = 0; choice < (1u << edges); ++choice) {
    std::uint64_t probe = key;
    for (std::size_t e = 0; e < edges; ++e) {
      if (choice & (1u << e)) probe += edgeShift[e];
    }
    // Matches can lie in several cells, so the lowest position over all probes is kept, which is
    // the earliest registration.
    if (auto p = firstInCell(probe, records, function, arguments); p && (!first || *p < *first)) first = p;
  }
  return first ? records[*first] : nullptr;
}

// ---- front-end table

WavetableFront::WavetableFront(const DeviceConstants& constants,
                               detail::AddressImpl<unsigned int> startAddress, std::size_t cacheSize,
                               const boost::filesystem::path& cacheDirectory)
    : constants(constants),
      startAddress(startAddress),
      parser(cacheSize, cacheDirectory),
      manager(std::make_unique<detail::WavetableManager<WaveformFront>>()),
      indexTracker(static_cast<std::int32_t>(constants.maxWaveforms)) {}

// Writes to the log and nothing else; the number that comes with the warning is ignored.
void WavetableFront::dummyWarning(const std::string& text, int) {
  logging::detail::LogRecord(logging::warning) << "Warning not tracked: " << text;
}

// A repeated name is not an error here: both records are marked and both stay in the list. The
// lookup has to come before the insertion, or the record could find itself.
std::shared_ptr<WaveformFront> WavetableFront::registerFileWaveform(std::shared_ptr<WaveformFront> record) {
  if (const std::size_t position = manager->positionOf(record->name); position != NameIndex::npos) {
    manager->waveforms[position]->notUnique = true;
    record->notUnique = true;
  }
  manager->insertWaveform(record);
  return record;
}

// Leaves the signal as constructed. For a CSV record the samples arrive with loadWaveform, so the
// length is not known from the file before that.
std::shared_ptr<WaveformFront> WavetableFront::newWaveformFromFile(const std::string& name,
                                                                   const std::string& path,
                                                                   Waveform::File::Type type) {
  auto record = std::make_shared<WaveformFront>(name, type, constants);
  record->file = std::make_shared<Waveform::File>(path);
  return registerFileWaveform(std::move(record));
}

std::shared_ptr<WaveformFront> WavetableFront::newWaveformFromFile(const std::string& name,
                                                                   const Signal& signal,
                                                                   const std::string& path,
                                                                   Waveform::File::Type type) {
  auto record = std::make_shared<WaveformFront>(name, type, constants);
  record->file = std::make_shared<Waveform::File>(path);
  record->signal = signal;
  record->globalAddress = startAddress;
  return registerFileWaveform(std::move(record));
}

// The unnamed overloads copy what they were given by reference and pass it on to the one that
// takes both by rvalue, where the record is built.
std::shared_ptr<WaveformFront> WavetableFront::newWaveform(const Signal& signal, const std::string& function,
                                                           const std::vector<Value>& arguments) {
  return newWaveform(Signal(signal), function, arguments);
}

std::shared_ptr<WaveformFront> WavetableFront::newWaveform(Signal&& signal, const std::string& function,
                                                           const std::vector<Value>& arguments) {
  return newWaveform(std::move(signal), function, std::vector<Value>(arguments));
}

std::shared_ptr<WaveformFront> WavetableFront::newWaveform(Signal&& signal, const std::string& function,
                                                           std::vector<Value>&& arguments) {
  // The counter advances with every generated name, so two calls on one line differ:
  // "__gauss_12_3" and then "__gauss_12_4".
  auto record = std::make_shared<WaveformFront>(getUniqueName(function, manager->lineNr, manager->waveIndex++),
                                                Waveform::File::Type::Gen, constants);
  record->signal = std::move(signal);
  record->genFunc = function;
  record->arguments = std::move(arguments);
  manager->insertWaveform(record);
  return record;
}

// The given name is used unchanged and the counter does not move.
std::shared_ptr<WaveformFront> WavetableFront::newWaveform(const std::string& name, const Signal& signal,
                                                           const std::string& function,
                                                           const std::vector<Value>& arguments) {
  auto record = std::make_shared<WaveformFront>(name, Waveform::File::Type::Gen, constants);
  record->signal = signal;
  record->genFunc = function;
  record->arguments = arguments;
  manager->insertWaveform(record);
  return record;
}

// Has neither a file nor a generating function, so checkWaveformInit refuses it until one of them
// is set.
std::shared_ptr<WaveformFront> WavetableFront::newEmptyWaveform(const std::string& base) {
  auto record = std::make_shared<WaveformFront>(getUniqueName(base, manager->lineNr, manager->waveIndex++),
                                                Waveform::File::Type::Gen, constants);
  manager->insertWaveform(record);
  return record;
}

std::shared_ptr<WaveformFront> WavetableFront::copyWaveform(const std::shared_ptr<WaveformFront>& source) {
  auto record =
      std::make_shared<WaveformFront>(source, getUniqueName(source->name, manager->lineNr, manager->waveIndex++));
  manager->insertWaveform(record);
  return record;
}

std::shared_ptr<WaveformFront> WavetableFront::getWaveformByName(
    const std::optional<std::string>& name) const {
  // No name and an unknown name both give null, so callers have one case to test.
  return name ? getWaveformByName(*name) : nullptr;
}

std::shared_ptr<WaveformFront> WavetableFront::getWaveformByName(const std::string& name) const {
  const std::size_t position = manager->positionOf(name);
  return position == NameIndex::npos ? nullptr : manager->waveforms[position];
}

std::shared_ptr<WaveformFront> WavetableFront::getWaveformByFunDescr(const std::string& function,
                                                                     const std::vector<Value>& arguments) const {
  return manager->getWaveformForFront(function, arguments);
}

namespace {

// A wave variable that was declared but never given a waveform has neither a file nor a
// generating function.
void checkWaveformInit(const std::shared_ptr<WaveformFront>& record, const std::string& name) {
  // The missing record is reported first, since the next check reads through the pointer.
  if (!record) throw WavetableException(ErrorMessages::format(ErrorMessageT::waveformNotFound, name));
  if (!record->file && record->genFunc.empty()) throw WavetableException(errMsg[ErrorMessageT::uninitializedWaveform]);
}

}  // namespace

void WavetableFront::checkWaveformInitialized(const std::string& name) const {
  checkWaveformInit(getWaveformByName(name), name);
}

int WavetableFront::getWaveformSampleLength(const std::string& name) const {
  return static_cast<int>(getInitializedWaveform(name)->signal.length);
}

std::shared_ptr<WaveformFront> WavetableFront::getInitializedWaveform(const std::string& name) const {
  auto record = getWaveformByName(name);
  checkWaveformInit(record, name);
  return record;
}

// -1 stands for no index. Giving the same index again does nothing, while a different one is
// refused, so an index once set stays.
void WavetableFront::assignWaveIndex(const std::shared_ptr<WaveformFront>& waveform, int index) {
  if (waveform->waveIndex == index) return;
  if (waveform->waveIndex != -1)
    throw WavetableException(ErrorMessages::format(ErrorMessageT::waveformIndexAssigned, waveform->name));
  // The tracker goes first: if it throws for a used or too large index, the waveform is still
  // without one.
  indexTracker.assign(index);
  waveform->waveIndex = index;
}

void WavetableFront::updateWave(const std::shared_ptr<WaveformFront>& waveform, const std::string& name) {
  manager->updateWave(waveform, name);
}

// The new size replaces the key's old one before everything is summed: with 100 under key 1 and
// 200 under key 2, setting key 1 to 150 gives 350. A sum equal to the wave memory already returns
// false, and the entry is kept even then.
bool WavetableFront::updateDioTableUsage(std::size_t key, std::size_t bytes) {
  dioTableUsage[key] = bytes;
  std::uint64_t sum = 0;
  for (const auto& [k, used] : dioTableUsage) sum += used;
  return sum < constants.waveMemorySize;
}

// Counts only the records marked to be loaded; the others take no room on the device.
std::size_t WavetableFront::getMemorySize() const {
  std::uint64_t sum = 0;
  for (const auto& w : manager->waveforms) {
    if (w->load) sum += static_cast<std::uint32_t>(w->getSizePerDevice());
  }
  return static_cast<std::size_t>(sum);
}

std::string WavetableFront::toString() const {
  std::string text;
  for (const auto& w : manager->waveforms) text += w->toString();
  return text;
}

// ---- back-end table

WavetableIR::WavetableIR(const WavetableFront& front, const DeviceConstants& constants, Address32 startAddress,
                         std::size_t cacheSize, const boost::filesystem::path& cacheDirectory,
                         std::weak_ptr<CancelCallback> cancel)
    : constants(constants),
      nextSegmentAddress(startAddress),
      firstWaveformOffset(startAddress),
      parser(cacheSize, cacheDirectory),
      manager(std::make_unique<Manager>()),
      indexTracker(static_cast<std::int32_t>(constants.maxWaveforms), *front.manager),
      cancelCallback(std::move(cancel)) {
  // Both counters carry on from the front end, so names generated here, such as those of fillers,
  // do not repeat the front end's.
  manager->lineNr = front.manager->lineNr;
  manager->waveIndex = front.manager->waveIndex;
  // Sized once for every record: neither the list nor the name index grows on the way.
  manager->waveforms.reserve(front.manager->waveforms.size());
  manager->nameIndex.reserve(front.manager->waveforms.size());
  // One back-end record for each front-end record, inserted in the same order.
  for (const auto& w : front) manager->insertWaveform(std::make_shared<WaveformIR>(w));
}

WavetableIR::WavetableIR(const Manager& source, const DeviceConstants& constants, Address32 startAddress,
                         std::size_t cacheSize, const boost::filesystem::path& cacheDirectory,
                         std::weak_ptr<CancelCallback> cancel)
    : constants(constants),
      nextSegmentAddress(startAddress),
      firstWaveformOffset(startAddress),
      parser(cacheSize, cacheDirectory),
      manager(std::make_unique<Manager>(source)),
      indexTracker(static_cast<std::int32_t>(constants.maxWaveforms), source),
      cancelCallback(std::move(cancel)) {}

std::shared_ptr<WaveformIR> WavetableIR::getWaveformByName(const std::optional<std::string>& name) const {
  return name ? getWaveformByName(*name) : nullptr;
}

std::shared_ptr<WaveformIR> WavetableIR::getWaveformByName(const std::string& name) const {
  const std::size_t position = manager->positionOf(name);
  return position == NameIndex::npos ? nullptr : manager->waveforms.at(position);
}

// The played waveforms are the ones whose samples the back end pads and writes out; padding
// copies borrowed samples, and the image reads the rest where they lie.
void WavetableIR::setUsedWaveforms(const std::vector<std::shared_ptr<WaveformIR>>& used) {
  if (&used != &usedWaveforms) usedWaveforms = used;
}

// Returns positions into usedWaveforms, not the records, so the list itself keeps its order.
std::vector<std::size_t> WavetableIR::visitingOrder(WaveOrder order) const {
  std::vector<std::size_t> positions(usedWaveforms.size());
  if (order != WaveOrder::ByIndex && order != WaveOrder::ByAddress) {
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    return positions;
  }
  // The key above the position: a plain sort of the pairs is the stable sort by key, with no
  // merge buffer and no trip through the records for every comparison. The sign bit is flipped
  // so that wave indices compare as signed numbers.
  static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "a position and its key share one word");
  for (std::size_t p = 0; p < positions.size(); ++p) {
    const WaveformIR& w = *usedWaveforms[p];
    const std::uint32_t key = order == WaveOrder::ByIndex ? static_cast<std::uint32_t>(w.waveIndex) ^ 0x80000000u
                                                          : static_cast<std::uint32_t>(w.globalAddress);
    // Needs positions below 2^32. Wave indices 2, -1 and 0 get the keys 0x80000002, 0x7FFFFFFF and
    // 0x80000000, so the order is positions 1, 2, 0; equal keys fall back to the position.
    positions[p] = (std::uint64_t{key} << 32) | p;
  }
  std::sort(positions.begin(), positions.end());
  for (auto& p : positions) p &= 0xFFFFFFFFu;
  return positions;
}

// Indices already set are kept, and waveforms without one take the lowest free index. If 0 and 4
// are set and one waveform has none, it gets 1, and fillers then take 2 and 3.
void WavetableIR::assignWaveIndexImplicit() {
  for (const auto& w : usedWaveforms) {
    if (w->waveIndex != -1) continue;
    w->waveIndex = indexTracker.assignAuto(indexTracker.getNextAutoIndex());
  }
  // Reading the highest index of an empty set would be undefined.
  if (indexTracker.usedIndices.empty()) return;

  // Every index below the highest one gets a waveform, so the device's index table has no hole.
  const std::int32_t highest = *indexTracker.usedIndices.rbegin();
  const std::int32_t first = indexTracker.getNextAutoIndex();
  if (first >= highest) return;
  const Signal filler(Signal::ReserveOnly{}, static_cast<std::size_t>(constants.minWaveformLength),
                      MarkerBitsPerChannel{0});
  // The search is repeated after each filler, because the next free index may lie beyond several
  // used ones. The highest index itself is in use, so the search passes it and the loop ends.
  for (std::int32_t i = first; i < highest; i = indexTracker.getNextAutoIndex()) {
    auto w = manager->newWaveform(getUniqueName("filler", manager->lineNr, manager->waveIndex), filler, "filler",
                                  constants);
    ++manager->waveIndex;
    usedWaveforms.push_back(w);
    // Without this the later passes would refuse the filler in requireLoad.
    w->load = true;
    w->waveIndex = indexTracker.assignAuto(i);
  }
}

// Changes the signals themselves, unlike effectiveLength, which only computes a size. Empty
// waveforms are skipped so that they stay empty.
void WavetableIR::alignWaveformSizes() {
  for (const auto& w : usedWaveforms) {
    const std::size_t length = w->signal.length;
    if (length == 0) continue;
    const std::uint64_t aligned = roundUp(length, static_cast<std::uint64_t>(w->constants->waveformGranularity));
    // A negative minimum is raised to 0 first, since as an unsigned number it would be huge. With
    // granularity 16, length 20 and minimum 48, aligned is 32 and the target 48. The target is at
    // least the length, so samples are added and none cut.
    const std::uint64_t target = std::max<std::uint64_t>(aligned, static_cast<std::uint64_t>(std::max(0, w->minLengthSamples)));
    if (target != length) w->signal.resizeSamples(static_cast<std::size_t>(target));
  }
}

// Prepares the FIFO allocation, which reads allocationSize instead of computing it. After a
// cancellation the remaining waveforms keep the size they had.
void WavetableIR::assignWaveformAllocationSizes() {
  const auto cancel = cancelCallback.lock();
  for (const auto& w : usedWaveforms) {
    if (cancelled(cancel)) continue;
    requireLoad(*w);
    // The file has to be read first, because the size depends on its length and channels.
    if (w->type == Waveform::File::Type::Csv) loadWaveform(w);
    w->allocationSize = allocationSizeOf(*w);
  }
}

namespace {

// A CSV record is read once: afterwards its samples are there.
template <typename W>
void loadCsvRecord(CsvParser& parser, const std::shared_ptr<W>& waveform, AwgDeviceType deviceType) {
  if (waveform->type != Waveform::File::Type::Csv) return;
  waveform->signal.checkAllocation();
  // Samples already present mean the file was read before. The test looks at the data only after
  // checkAllocation has run on the signal.
  if (!waveform->signal.data.empty()) return;
  try {
    parser.csvFileToWaveform(waveform, deviceType);
  } catch (const CsvException& e) {
    // Rethrown as a table error with the same text, so callers see one exception type for loading.
    throw WavetableException(e.what());
  }
}

}  // namespace

void WavetableFront::loadWaveform(const std::shared_ptr<WaveformFront>& waveform) {
  loadCsvRecord(parser, waveform, constants.deviceType);
}

void WavetableIR::loadWaveform(const std::shared_ptr<WaveformIR>& waveform) {
  loadCsvRecord(parser, waveform, constants.deviceType);
}

// noHeader matters for the plain layout only; the FIFO allocation does not take it.
void WavetableIR::updateWaveforms(bool fifo, bool noHeader) {
  if (fifo)
    allocateWaveformsForFifo();
  else
    allocateWaveforms(noHeader);
}

// Works in two passes. The first packs the waveforms from offset 0, as the header's size depends
// on how many there are; the second moves them all behind the header and claims cache lines at the
// final addresses.
void WavetableIR::allocateWaveforms(bool noHeader) {
  const auto cancel = cancelCallback.lock();
  const std::uint64_t line = constants.cacheLineSize;
  const std::uint32_t base = nextSegmentAddress;
  std::uint32_t offset = 0;
  std::uint64_t count = 0;
  std::uint32_t previousSize = 0;

  forEachUsedWaveform(
      [&](const std::shared_ptr<WaveformIR>& w) {
        if (cancelled(cancel)) return;
        requireLoad(*w);
        if (w->type == Waveform::File::Type::Csv) loadWaveform(w);
        const std::uint32_t size = allocationSizeOf(*w);
        const std::uint64_t lineEnd = roundUp(offset, line);
        // A waveform joins the current line only if its predecessor was no larger than a line and
        // it fits whole into the rest. With 256-byte lines and sizes 64, 128 and 128, the first
        // two start at 0 and 64; the third would end at 320, so it starts at 256.
        if (!(count > 0 && previousSize <= line && std::uint64_t{offset} + size <= lineEnd)) {
          offset = static_cast<std::uint32_t>(lineEnd);
          w->alignment = static_cast<std::uint32_t>(line);
        }
        w->globalAddress = offset + base;
        offset += size;
        ++count;
        previousSize = size;
      },
      noHeader ? WaveOrder::AsUsed : WaveOrder::ByIndex);

  std::uint32_t header = 0;
  if (!noHeader) {
    // Adding line - 1 and cutting off the remainder rounds 32 * count + 84 up to whole cache
    // lines. Three waveforms and 256-byte lines give 180 bytes, so the header takes 256 and the
    // waveforms keep their alignment to lines.
    const std::uint64_t raw = 32 * count + line + 83;
    header = static_cast<std::uint32_t>(line ? raw - raw % line : raw);
  }

  CacheLineMap lines(constants.waveMemorySize, constants.cacheLineSize, constants.cacheLineCount[0]);
  // Lines are claimed in the order of use, not of index, so where two waveforms compete for a line
  // the one used earlier gets it.
  for (const auto& w : usedWaveforms) {
    w->globalAddress += header;
    const std::uint64_t bytes = dataSize(*w);
    if (bytes == 0) continue;
    // The size is capped before it is narrowed, as a plain cast could turn a very large one into a
    // small one.
    if (lines.claimLines(w->globalAddress, static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu))))
      w->fullyCached = true;
  }
  // The first waveform lies behind the header, and the next segment starts behind the header and
  // all waveforms.
  firstWaveformOffset += header;
  nextSegmentAddress += header + offset;
}

// Fixed waveforms first, each on cache lines of its own, which the others then avoid; the others
// get free lines while any fit and otherwise reload through lines no fixed waveform holds.
void WavetableIR::allocateWaveformsForFifo() {
  // Takes the sizes from assignWaveformAllocationSizes, which has to run first: a waveform whose
  // allocationSize is 0 is skipped and gets no address.
  MemoryAllocator allocator(constants, nextSegmentAddress);
  std::set<unsigned long> fixedLines;
  const std::uint64_t line = constants.cacheLineSize;
  const std::uint32_t leadingLines = constants.cacheLineCount[1];
  try {
    for (const auto& w : usedWaveforms) {
      if (w->allocationSize == 0u || !w->fixedAllocation) continue;
      // A fixed waveform has no fallback: if no block is found, the whole allocation fails.
      const MemoryBlock block = allocator.allocateCLAligned(w->allocationSize);
      if (!block.valid)
        throw WavetableException(
            "Waveform allocation error: Waveforms requiring fixed allocation exceed cache memory size");
      // Notes at most leadingLines lines per block and stops at its end. With 256-byte lines, a
      // block of 640 bytes and a limit of 4, offsets 0, 256 and 512 are noted and 768 is already
      // outside.
      for (std::uint64_t k = 0; k < leadingLines; ++k) {
        const std::uint64_t a = block.start + k * line;
        if (a >= block.end) break;
        fixedLines.insert(allocator.lineOf(a));
      }
      w->globalAddress = block.start;
      w->fullyCached = block.cached;
    }
    // A second pass, so that fixedLines is complete before any other waveform may have to reload.
    for (const auto& w : usedWaveforms) {
      if (w->allocationSize == 0u || w->fixedAllocation) continue;
      MemoryBlock block = allocator.allocateCLAligned(w->allocationSize);
      if (!block.valid) {
        block = allocator.allocateReloadingCL(w->allocationSize, fixedLines);
        if (!block.valid) throw WavetableException("Waveform allocation error: Out of memory");
        // A waveform that reloads shares its lines with others, so it must not count as cached.
        block.cached = false;
      }
      w->globalAddress = block.start;
      w->fullyCached = block.cached;
    }
  } catch (const AllocatorException& e) {
    throw WavetableException(std::string("Waveform allocation error: ") + e.what());
  }
  // The next segment starts after the last block in the allocator's list, or at the base address
  // if nothing was allocated.
  nextSegmentAddress = allocator.blocks.empty() ? allocator.baseAddress : allocator.blocks.back().end;
}

void appendImageJsonString(std::string& out, std::string_view text) {
  out += '"';
  appendJsonEscaped(out, text, true);
  out += '"';
}

// No waveform gives an empty string in place of the list, as the index always had it.
std::string WavetableIR::getJsonIndex(SampleFormat) const {
  std::string text;
  // An entry takes some two hundred characters: room for all of them at once, not by doublings.
  text.reserve(32 + 256 * usedWaveforms.size());
  // Assigning to the string keeps the room reserved above.
  text = "{\"waveforms\":";
  const std::size_t listStart = text.size();
  text += '[';
  bool any = false;
  // The fixed texts between the values go in as one piece each, and the numbers with them:
  // an entry is a handful of appends, not one per key, quote and number.
  struct Piece {
    // put does not check for room, so a longer text needs a larger buffer. The longer of the two
    // pieces has 62 fixed characters and two numbers of at most 20, which makes 102.
    char bytes[128];
    // Points into the object's own buffer, so a copied Piece would go on writing into the
    // original.
    char* end = bytes;
    void put(std::string_view s) { end = std::copy(s.begin(), s.end(), end); }
    void put(std::int64_t value) {
      char digits[24];
      const char* const last = std::to_chars(digits, digits + sizeof digits, value).ptr;
      put(std::string_view(digits, static_cast<std::size_t>(last - digits)));
    }
    std::string_view view() const { return {bytes, static_cast<std::size_t>(end - bytes)}; }
  };
  // An empty value adds nothing to the text, so it is not scanned for escapes.
  const auto escaped = [&text](std::string_view value) {
    if (!value.empty()) appendJsonEscaped(text, value, true);
  };
  using namespace std::string_view_literals;
  forEachUsedWaveform(
      [&](const std::shared_ptr<WaveformIR>& w) {
        // Waveforms not loaded or without samples are left out, so the list can be shorter than
        // usedWaveforms, or empty.
        if (!w->load || w->signal.length == 0) return;
        // The comma depends on an entry having been written, not on the position, because earlier
        // waveforms may have been skipped.
        text += any ? ",{\"name\":\""sv : "{\"name\":\""sv;
        any = true;
        escaped(w->name);
        text += "\",\"filename\":\""sv;
        escaped(w->file ? std::string_view(w->file->path) : std::string_view());
        text += "\",\"function\":\""sv;
        escaped(w->functionArgs);
        Piece channels;
        channels.put("\",\"channels\":\""sv);
        channels.put(std::int64_t{w->signal.channels});
        channels.put("\",\"marker_bits\":\""sv);
        text += channels.view();
        // One width per channel, each a single digit.
        const char width = static_cast<char>('0' + markerBitWidth(w->signal));
        // The shared width is repeated for each channel: two channels of which one uses marker bit
        // 1 give "2;2".
        for (std::uint16_t c = 0; c < w->signal.channels; ++c) {
          if (c) text += ';';
          text += width;
        }
        Piece rest;
        rest.put("\",\"length\":\""sv);
        rest.put(std::int64_t{static_cast<std::int32_t>(w->signal.length)});
        rest.put("\",\"timestamp\":\"0000000000000000\",\"play_config\":\""sv);
        rest.put(std::int64_t{w->playConfig});
        rest.put("\"}"sv);
        text += rest.view();
      },
      WaveOrder::ByIndex);
  if (any) {
    text += "]}";
  } else {
    // Cuts the opening bracket off again, which leaves {"waveforms":""} as the whole text.
    text.resize(listStart);
    text += "\"\"}";
  }
  return text;
}

// ---- cache lines

CacheLineMap::CacheLineMap(std::uint32_t memorySize, std::uint32_t lineSize, std::uint32_t lineCount)
    : memorySize(memorySize),
      lineSize(lineSize),
      lineCount(lineCount),
      lines(lineSize == 0 || lineSize > memorySize ? 0 : memorySize / lineSize, unusedCacheLine),
      freeLines(static_cast<std::uint32_t>(lines.size())) {}

// All or nothing: either every line of the range was free and is now taken, or the map is
// unchanged and the result is false.
bool CacheLineMap::claimLines(Address32 address, std::uint32_t size) {
  if (lineSize == 0 || memorySize == 0 || size == 0) return false;
  // A waveform larger than lineCount lines claims just its first lineCount lines.
  const std::uint64_t n = std::min<std::uint64_t>(size, std::uint64_t{lineCount} * lineSize);
  const std::uint32_t a = address;
  const std::uint64_t o = a % memorySize;
  // A range that would run past the end of the memory is refused rather than wrapped. A count of 0
  // lines makes n zero, and the subtraction of 1 below must not see that.
  if (o + n > memorySize || n == 0) return false;
  const std::uint64_t first = o / lineSize;
  const std::uint64_t last = (o + n - 1) / lineSize;
  // If the memory is not a multiple of the line size, the rest at its end has no entry in the map.
  if (last >= lines.size()) return false;
  // The whole range is tested before anything is written, so a refusal has nothing to undo.
  for (std::uint64_t k = first; k <= last; ++k) {
    if (lines[k] != unusedCacheLine) return false;
  }
  const std::uint32_t lineStart = a - a % lineSize;
  for (std::uint64_t k = first; k <= last; ++k) {
    // Each entry records the address at which its line starts: for address 300 and 256-byte lines
    // these are 256, 512 and 768.
    lines[k] = lineStart + static_cast<std::uint32_t>((k - first) * lineSize);
    if (freeLines > 0) --freeLines;
  }
  return true;
}

}  // namespace kavr
