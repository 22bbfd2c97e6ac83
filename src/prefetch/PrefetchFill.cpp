// The fill-in of the nodes that carry waveforms: loads and prefetches, plays and table entries,
// and the loop that streams a waveform through a cache slot in halves. Lengths in instructions
// are bytes in 20-bit fields; longer ones go through a register.
#include <algorithm>
#include <string>

#include "asm/AsmCommands.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/AwgDeviceType.hpp"
#include "device/DeviceConstants.hpp"
#include "prefetch/Prefetch.hpp"
#include "values/Resources.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

namespace {

// Used as a constant zero: addi from it loads an immediate, brz on it jumps in every case, and as
// the length register of a play it leaves the whole length to the immediate.
const AsmRegister R0(0);
constexpr std::uint32_t kLengthField = 0x100000;  // first length the 20-bit field cannot hold
constexpr std::uint32_t kLengthMax = 0xFFFFF;

// Each call takes another register number, so callers keep the result in a local, or in the node's
// state when another node's instructions need it.
AsmRegister fresh() { return AsmRegister(Resources::getRegisterNumber()); }

// An offset register numbered 0 counts as no offset, just like an invalid one.
bool isIndexed(const Node& node) { return node.indexOffsetReg.isValid() && node.indexOffsetReg.number != 0; }

// `reg` times 2 to the power of the channel count: the byte offset of a sample offset.
void appendShiftedOffset(AsmList& out, const AsmCommands& commands, AsmRegister target, AsmRegister offset,
                         std::uint32_t channels) {
  // The offset is copied first, because the shifts work in place and the program's own offset
  // register must keep its value. With two channels, offset 100 becomes 400, which is 100 samples
  // of two 2-byte values.
  commands.addi(out, target, offset, Immediate(0));
  for (std::uint32_t c = 0; c < channels; ++c) commands.ssl(out, target);
}

}  // namespace

// A length of zero or less gives 0 and is not raised to the minimum. With granularity 16, minimum
// 32 and 16 bits per sample, 33 samples become 48 and the result is 96 bytes. The added 7 rounds a
// partial byte up.
std::uint32_t Prefetch::effectiveBytes(std::int64_t samples) const {
  if (samples <= 0) return 0;
  const std::int64_t g = std::max(constants.waveformGranularity, 1);
  const std::int64_t rounded = (samples + g - 1) / g * g;
  const std::int64_t eff = std::max<std::int64_t>(constants.minWaveformLength, rounded);
  return static_cast<std::uint32_t>((eff * constants.bitsPerSample + 7) / 8);
}

std::optional<std::size_t> Prefetch::wavePlace(const Node& node) const {
  const Node::WaveName* name = currentWave(node);
  if (!name || !*name) return std::nullopt;
  const std::uint64_t k = denseIndex(node.nodeId);
  // An id below the window wraps to a huge unsigned index in denseIndex, so this one size check
  // also rejects ids on the low side.
  if (k < denseWavePlace.size() && denseWavePlace[k] != 0) return denseWavePlace[k] - 1;
  const auto at = placeOfName(**name);
  // Places are stored plus one, so the largest 32-bit place is left out: adding one would wrap it
  // to 0, the mark for "not looked up yet".
  if (at && k < denseWavePlace.size() && *at < UINT32_MAX) denseWavePlace[k] = static_cast<std::uint32_t>(*at + 1);
  return at;
}

std::optional<std::size_t> Prefetch::placeOfName(const std::string& name) const { return wavetable->positionOf(name); }

// Gives a pointer to the table's own entry, so no reference count changes. The table stays the
// owner, and the pointer from waveOf likewise must not be kept beyond it.
const std::shared_ptr<WaveformIR>* Prefetch::tableEntry(const Node& node) const {
  const auto at = wavePlace(node);
  return at ? &wavetable->at(*at) : nullptr;
}

WaveformIR* Prefetch::waveOf(const Node& node) const {
  const auto* entry = tableEntry(node);
  return entry ? entry->get() : nullptr;
}

void Prefetch::noteWavePlace(const Node& node, std::optional<std::size_t> place) const {
  // The cache has one place per node, for the waveform of the node's own device. A place found for
  // the compiling device is therefore stored only when the two devices are the same.
  if (!place || *place >= UINT32_MAX || node.deviceIndex != config.deviceIndex) return;
  const std::uint64_t k = denseIndex(node.nodeId);
  if (k < denseWavePlace.size()) denseWavePlace[k] = static_cast<std::uint32_t>(*place + 1);
}

MemSize32 Prefetch::clampToCache(MemSize32 n) const {
  std::uint32_t v = n;
  if (!config.directCache) return std::min(v, kLengthMax);
  v = std::min(v, constants.cacheLineSize * constants.cacheLineCount[config.fifoPlayMode ? 1 : 0]);
  v = std::min(v, kLengthMax);
  if (config.fifoPlayMode && constants.cacheLineSize != 0) {
    const std::uint32_t line = constants.cacheLineSize;
    v = (v + line - 1) / line * line;
  }
  return v;
}

bool Prefetch::needsNewCwvf(const std::shared_ptr<Node>& node) const {
  const PlayConfig& c = node->config;
  const PlayConfig& in = node->incomingCwvf;
  // A rate of -1 defers to the node's globalRate. dummyPlay makes the same test to choose its
  // instruction, and the two must agree: a play that skips its configuration word here must not
  // become an instruction that depends on one.
  const bool elidableRate = c.rate == 0 || (c.rate == -1 && node->globalRate <= 0);
  if (node->type == Node::NodeType::play && (c.dummy || c.hold) && elidableRate && constants.cwvfElision) return false;
  const bool same = in.channelMask == c.channelMask && in.rate == c.rate && in.suppress == c.suppress &&
                    in.is4Channel == c.is4Channel && in.markerBits == c.markerBits && in.trigger == c.trigger &&
                    in.precompFlags == c.precompFlags && in.dummy == c.dummy;
  // Hold is left out of the comparison above and judged here: if it is the only difference, a new
  // word is written only when the incoming rate is above 0.
  if (same) return in.hold != c.hold && in.rate > 0;
  return true;
}

// Runs before the fill-in of the load's plays, since it may pick the direct address register they
// read from the load's state. What it fetches depends on the slot: everything, or just the first
// half when the play's own instructions bring in the rest.
void Prefetch::placeLoad(AsmList& out, const std::shared_ptr<Node>& load) {
  const Node::WaveName* name = currentWave(*load);
  PrefetcherNodeState& st = state(load);
  if (!name || !*name) {
    // A load without a waveform fetches nothing, but it is where the global configuration word is
    // written. placePlay relies on this and writes no words of its own while a global
    // configuration is set.
    if (hasGlobalConfig && globalConfigNode) {
      globalConfig = globalConfigNode->config;
      emittedConfigs.push_back(globalConfig);
      writeConfigWord(out, globalConfig.encodeCwvf(load->globalRate));
    }
    return;
  }
  const Cache::Pointer::Ptr slot = st.slot;
  if (!slot) return;
  const WaveformIR* w = waveOf(*load);
  if (!w || slot->size == 0u) return;
  const std::uint32_t size = slot->size;
  if (!st.directAddressReg.isValid()) st.directAddressReg = fresh();
  const AsmRegister dA = st.directAddressReg;
  const AsmRegister cA = st.cacheAddressReg;
  asmCommands->addi(out, dA, R0, Immediate(static_cast<unsigned int>(w->globalAddress)));
  if (!config.directCache && load->next) asmCommands->addi(out, cA, R0, Immediate(static_cast<unsigned int>(slot->address)));

  if (isIndexed(*load)) {
    // A slot used in halves may still be read by a running play, so that play has to end before
    // new data goes in.
    if (slot->halfCount >= 2) asmCommands->wwvf(out);
    const AsmRegister t = fresh();
    appendShiftedOffset(out, *asmCommands, t, load->indexOffsetReg, w->signal.channels);
    // The offset goes into the load's own address register, so normalPlay and splitPlay later
    // start from the indexed position without adding it again.
    asmCommands->addr(out, dA, t);
    if (size < minIndexedSize) {
      asmCommands->wwvf(out);
      asmCommands->prf(out, dA, cA, static_cast<int>(static_cast<std::uint32_t>(clampToCache(size))));
    } else {
      // Just the first half is fetched here. normalPlay fetches and plays the second one after it
      // has started the first.
      asmCommands->prf(out, dA, cA, static_cast<int>(static_cast<std::uint32_t>(clampToCache(size / 2))));
    }
  } else if (config.directCache) {
    // In direct mode a waveform that is not fully cached gets its address register but no
    // prefetch.
    if (st.fullyCached) asmCommands->prf(out, dA, R0, static_cast<int>(static_cast<std::uint32_t>(clampToCache(size))));
  } else if (slot->halfCount >= 2) {
    // Fills the first half of the slot; the loop from splitPlay fetches each later half while it
    // plays.
    asmCommands->prf(out, dA, cA, static_cast<int>(size / 2));
  } else if (size == constants.waveMemorySize) {
    // A slot as large as the whole waveform memory is filled by two prefetches, the second
    // starting h bytes further in both source and target. The wait between them lets the first
    // finish before the second is issued.
    const std::uint32_t h = size / 2;
    asmCommands->prf(out, dA, cA, static_cast<int>(h));
    const AsmRegister a = fresh();
    const AsmRegister b = fresh();
    asmCommands->addi(out, a, cA, Immediate(h));
    asmCommands->addi(out, b, dA, Immediate(h));
    asmCommands->wprf(out);
    asmCommands->prf(out, b, a, static_cast<int>(h));
  } else {
    asmCommands->prf(out, dA, cA, static_cast<int>(size));
  }
  // The plays that follow read from the slot, so the program waits until the last prefetch has
  // arrived.
  if (!config.directCache) asmCommands->wprf(out);
}

// Works without a cache slot: the size comes from the node or the waveform, the target is R0, and
// no wait follows, so the program runs on while the data is fetched.
void Prefetch::placePlainLoad(AsmList& out, const std::shared_ptr<Node>& load) {
  const auto w = waveOf(*load);
  if (!w) return;
  PrefetcherNodeState& st = state(load);
  if (!st.directAddressReg.isValid()) st.directAddressReg = fresh();
  const AsmRegister dA = st.directAddressReg;
  asmCommands->addi(out, dA, R0, Immediate(static_cast<unsigned int>(w->globalAddress)));
  std::uint32_t size = 0;
  if (isIndexed(*load)) {
    const AsmRegister t = fresh();
    // Two bytes per sample and channel: 1000 samples on two channels are 4000 bytes.
    size = static_cast<std::uint32_t>(load->length) * w->signal.channels * 2u;
    appendShiftedOffset(out, *asmCommands, t, load->indexOffsetReg, w->signal.channels);
    asmCommands->addr(out, dA, t);
  } else {
    size = static_cast<std::uint32_t>(w->getSizePerDevice());
  }
  asmCommands->prf(out, dA, R0, static_cast<int>(static_cast<std::uint32_t>(clampToCache(size))));
}

AsmList Prefetch::wvfImpl(AsmRegister address, std::int32_t length, bool now) const {
  AsmList out;
  wvfImpl(out, address, length, now);
  return out;
}

void Prefetch::wvfImpl(AsmList& out, AsmRegister address, std::int32_t length, bool now) const {
  const auto op = [&](AsmRegister a, AsmRegister l, int n) {
    if (now)
      asmCommands->wvfi(out, a, l, n);
    else
      asmCommands->wvf(out, a, l, n);
  };
  // A length up to 0xFFFFF fits the instruction. From 0x100000 on it is put in a register and the
  // immediate is 0.
  if (length < static_cast<std::int32_t>(kLengthField)) {
    op(address, R0, length);
  } else {
    const AsmRegister x = fresh();
    asmCommands->addi(out, x, R0, Immediate(length));
    op(address, x, 0);
  }
}

AsmList Prefetch::wvfRegImpl(AsmRegister address, AsmRegister lengthReg, bool now) const {
  AsmList out;
  wvfRegImpl(out, address, lengthReg, now);
  return out;
}

void Prefetch::wvfRegImpl(AsmList& out, AsmRegister address, AsmRegister lengthReg, bool now) const {
  // The register counts samples, and one shift turns them into bytes: 500 becomes 1000. The shift
  // is made on a copy because the program may read its length register again.
  const AsmRegister x = fresh();
  asmCommands->addi(out, x, lengthReg, Immediate(0));
  out.append(asmCommands->ssl(x));
  if (now)
    asmCommands->wvfi(out, address, x, 0);
  else
    asmCommands->wvf(out, address, x, 0);
}

AsmList Prefetch::wvfs(Assembler::PlayDummyType type, AsmRegister lengthReg, std::int32_t length) const {
  AsmList out;
  wvfs(out, type, lengthReg, length);
  return out;
}

void Prefetch::wvfs(AsmList& out, Assembler::PlayDummyType type, AsmRegister lengthReg, std::int32_t length) const {
  const AsmRegister rr = lengthReg.isValid() ? lengthReg : R0;
  if (length < static_cast<std::int32_t>(kLengthField)) {
    out.append(asmCommands->wvfs(type, rr, length));
    return;
  }
  const AsmRegister x = fresh();
  const std::size_t before = out.entries.size();
  // The instruction carries the largest immediate and the register takes what is left over, on top
  // of any length already in rr. For a length of 0x100000 and no length register, x is 1 and the
  // immediate 0xFFFFF.
  asmCommands->addi(out, x, rr, Immediate(length - static_cast<std::int32_t>(kLengthMax)));
  // A grouped device counts the long dummy length in the upper bits too.
  if (!lengthReg.isValid() && config.deviceCount > 1 && out.entries.size() - before == 1 &&
      effectiveBytes(length) >= kLengthField)
    out.append(asmCommands->addiu(x, x, Immediate(0)));
  out.append(asmCommands->wvfs(type, x, static_cast<int>(kLengthMax)));
}

// Address register and byte length of a play of its load's slot.
Prefetch::PlayExtent Prefetch::playExtent(AsmList& out, const std::shared_ptr<Node>& play, const WaveformIR& w,
                                          const Cache::Pointer& slot) {
  const PrefetcherNodeState& ps = state(play);
  // In direct mode a play reads from the waveform's memory address, otherwise from its address in
  // the cache.
  const AsmRegister own = config.directCache ? ps.directAddressReg : ps.cacheAddressReg;
  const std::uint32_t channels = w.signal.channels;
  if (isIndexed(*play)) {
    const auto bytes = static_cast<std::int32_t>(static_cast<std::uint32_t>(play->length) * channels * 2u);
    // A load at the front serves every play of its waveform and so cannot hold one play's offset.
    // The offset is added here, into a temporary register, which leaves the shared address intact.
    if (allLoadsAtFront) {
      const AsmRegister t = fresh();
      appendShiftedOffset(out, *asmCommands, t, play->indexOffsetReg, channels);
      asmCommands->addr(out, t, own);
      return {t, bytes};
    }
    if (slot.size < minIndexedSize) return {ps.cacheAddressReg, bytes};
    // A large indexed slot is played by halves, so this is half the byte count: 1000 samples on
    // two channels give 2000 of 4000 bytes. normalPlay uses the same number as the distance to the
    // second half.
    return {ps.cacheAddressReg, static_cast<std::int32_t>(static_cast<std::uint32_t>(play->length) * channels)};
  }
  // Only a slot that really streams plays a segment at a time; a slot holding the whole waveform
  // plays all of it, however many branches share the cache.
  const bool streamed = !config.directCache && slot.halfCount >= 2;
  // placePlay sends plays of a streaming slot to splitPlay, so this division takes effect for
  // table entries. The lower bound of 1 prevents a division by zero.
  const std::int32_t segments = streamed ? std::max(ps.segments, 1) : 1;
  return {own, w.getSizePerDevice() / segments};
}

void Prefetch::normalPlay(AsmList& out, const std::shared_ptr<Node>& play, const std::shared_ptr<Node>& load,
                          const WaveformIR& w) {
  // Dereferenced unchecked: placePlay calls this only for a load that has a slot of nonzero size.
  const Cache::Pointer& slot = *state(load).slot;
  const bool now = play->config.now;
  // playExtent may append instructions that compute the address, so it has to come before the play
  // that uses it.
  const PlayExtent e = playExtent(out, play, w, slot);
  // A play as long as the whole waveform memory is issued as two plays of half the length, the
  // second starting h bytes later.
  if (config.deviceType != AwgDeviceType::pontra && static_cast<std::uint32_t>(e.length) == constants.waveMemorySize) {
    const std::int32_t h = e.length / 2;
    wvfImpl(out, e.address, h, now);
    const AsmRegister x = fresh();
    asmCommands->addi(out, x, e.address, Immediate(h));
    wvfImpl(out, x, h, now);
  } else {
    wvfImpl(out, e.address, e.length, now);
  }
  // The load fetched only the first half of this slot. The second is fetched from n bytes further
  // on once the first play is issued, and it is played after the wait.
  if (isIndexed(*play) && !allLoadsAtFront && slot.size >= minIndexedSize) {
    const std::int32_t n = e.length;
    const AsmRegister a = fresh();
    asmCommands->addi(out, a, state(load).directAddressReg, Immediate(n));
    const AsmRegister b = fresh();
    if (!config.directCache) asmCommands->addi(out, b, state(play).cacheAddressReg, Immediate(n));
    asmCommands->prf(out, a, b, n);
    asmCommands->wprf(out);
    wvfImpl(out, config.directCache ? a : b, n, now);
  }
}

void Prefetch::dummyPlay(AsmList& out, const std::shared_ptr<Node>& play) {
  const PlayConfig& c = play->config;
  const std::int32_t len = play->length;
  const AsmRegister lr = play->lengthReg;
  const bool elidableRate = c.rate == 0 || (c.rate == -1 && play->globalRate <= 0);
  // Matches the test in needsNewCwvf: these plays have no configuration word, so hold is passed in
  // the instruction's type instead. The length is half the byte count, so 96 bytes are given as
  // 48.
  if (elidableRate && constants.cwvfElision) {
    wvfs(out, c.hold ? 1u : 0u, lr, static_cast<std::int32_t>(effectiveBytes(len) / 2));
  } else if (lr.isValid() && lr.number != 0) {
    wvfRegImpl(out, R0, lr, c.now);
  } else {
    wvfImpl(out, R0, static_cast<std::int32_t>(effectiveBytes(len)), c.now);
  }
}

void Prefetch::placePlay(AsmList& out, const std::shared_ptr<Node>& play) {
  const std::shared_ptr<Node> load = play->load.lock();
  const Cache::Pointer::Ptr slot = load ? state(load).slot : nullptr;
  // A dummy play needs no waveform and goes on without a slot. Any other play without one produces
  // nothing, not even a configuration word.
  if (!slot && !play->config.dummy) return;
  // The word must precede the play it configures. Under a global configuration it was already
  // written at the load without a waveform.
  if (!hasGlobalConfig && needsNewCwvf(play)) {
    emittedConfigs.push_back(play->config);
    writeConfigWord(out, play->config.encodeCwvf(play->globalRate));
  }
  if (slot && slot->size != 0u) {
    const auto w = waveOf(*play);
    if (!w) return;
    if (!config.directCache && slot->halfCount >= 2)
      splitPlay(out, play);
    else
      normalPlay(out, play, load, *w);
    return;
  }
  if (play->config.dummy) dummyPlay(out, play);
}

void Prefetch::placeTable(AsmList& out, const std::shared_ptr<Node>& table) {
  const std::shared_ptr<Node> load = table->load.lock();
  const Cache::Pointer::Ptr slot = load ? state(load).slot : nullptr;
  if (!slot) return;
  emittedConfigs.push_back(table->config);
  const AsmRegister a = fresh();
  const AsmRegister b = fresh();
  const std::int32_t word = table->config.encodeCwvf(table->globalRate);
  asmCommands->addi(out, b, R0, Immediate(static_cast<unsigned int>(word)));
  // An entry is written in three places at fixed distances: for tableIndex 3, the configuration
  // word goes to 1027, the address to 3 and the length to 2051. An entry whose slot has size 0
  // gets only the first.
  asmCommands->smap(out, a, b, table->tableIndex + 1024);
  if (slot->size == 0u) return;
  const auto w = waveOf(*table);
  if (!w) return;
  const PlayExtent e = playExtent(out, table, *w, *slot);
  asmCommands->smap(out, a, e.address, table->tableIndex);
  asmCommands->addi(out, b, R0, Immediate(e.length));
  asmCommands->smap(out, a, b, table->tableIndex + 2048);
}

void Prefetch::insertPlay(AsmList& out, bool now, const std::string& label, AsmRegister address, MemSize32 length,
                          MemSize32 mask) const {
  out.append(asmCommands->asmLabel(label));
  wvfImpl(out, address, static_cast<std::int32_t>(static_cast<std::uint32_t>(length)), now);
  // Moves the address to the slot's other half for the next prefetch and play. An xnor keeps the
  // bits where the mask is 1 and flips those where it is 0, so with a single 0 bit at 0x1000,
  // 0x2000 becomes 0x3000 and then 0x2000 again.
  if (!config.directCache) asmCommands->xnori(out, address, address, Immediate(static_cast<unsigned int>(mask)));
}

AsmList Prefetch::splitPlay(const std::shared_ptr<Node>& play) {
  AsmList out;
  splitPlay(out, play);
  return out;
}

// Expects the first half of the slot to be filled and the load's address registers to be set. The
// loop plays one half, fetches the next into the other half and repeats until v reaches end.
void Prefetch::splitPlay(AsmList& out, const std::shared_ptr<Node>& play) {
  const std::shared_ptr<Node> load = play->load.lock();
  const PrefetcherNodeState& ls = stateAt(load);
  const Cache::Pointer& slot = *ls.slot;
  const auto w = waveOf(*play);
  const std::uint32_t channels = w->signal.channels;
  const bool now = play->config.now;

  std::uint32_t size = play->length != 0 ? static_cast<std::uint32_t>(play->length) * channels * 2u
                                         : static_cast<std::uint32_t>(w->getSizePerDevice());
  std::uint32_t rest = 0;
  const std::uint32_t hc = slot.halfCount;
  const std::uint32_t ss = slot.size;
  const std::uint32_t half = ss / 2;
  // If the waveform does not fill its last half, that part is played separately. With 5 halves, a
  // slot of 8192 and 18000 bytes, the loop covers 4 halves or 16384 bytes, and rest is 1616.
  if (size < (hc * ss) / 2) {
    const std::uint32_t full = ((hc - 1) * ss) / 2;
    rest = size - full;
    size = full;
  }

  const AsmRegister end = fresh();
  asmCommands->addi(out, end, R0, Immediate(size + static_cast<std::uint32_t>(w->globalAddress)));
  if (isIndexed(*play)) {
    const AsmRegister t = fresh();
    appendShiftedOffset(out, *asmCommands, t, play->indexOffsetReg, channels);
    // An indexed load has added the same offset to its start address, so the end has to move with
    // it or the loop would stop at the wrong place.
    asmCommands->addr(out, end, t);
  }
  // The loop changes both addresses, so it works on copies. A later play of the same load starts
  // again from the original registers.
  const AsmRegister s = fresh();
  asmCommands->addi(out, s, state(play).cacheAddressReg, Immediate(0));
  const AsmRegister v = fresh();
  asmCommands->addi(out, v, ls.directAddressReg, Immediate(0));
  // A later play of the same load finds the slot holding the last halves of the play before
  // it: once that play is out, the first half is fetched again.
  if (!load->play.empty() && load->play.front().lock() != play) {
    asmCommands->wwvf(out);
    asmCommands->prf(out, v, s, static_cast<int>(half));
    asmCommands->wprf(out);
  }

  const std::string playLabel = Resources::newLabel("play");
  const std::string lastLabel = Resources::newLabel("last");
  const std::string doneLabel = Resources::newLabel("done");

  insertPlay(out, now, playLabel, s, half, slot.mask);
  asmCommands->addi(out, v, v, Immediate(half));
  const AsmRegister c = fresh();
  // brgz needs a value above zero, so the 1 makes the loop stop when v equals end exactly. With
  // end 16384 and halves of 4096, c first becomes positive after the fourth play, where it is 1.
  asmCommands->addi(out, c, v, Immediate(1));
  asmCommands->subr(out, c, end);
  if (rest == 0) {
    // Without a rest, the test comes before the prefetch, so nothing past the end is fetched after
    // the last half.
    out.append(asmCommands->brgz(c, doneLabel, false));
    asmCommands->prf(out, v, s, static_cast<int>(half));
    asmCommands->wprf(out);
    out.append(asmCommands->brz(R0, playLabel, false));
  } else {
    // With a rest, the prefetch comes before the test, because the final short piece must be in
    // the slot when the loop leaves for lastLabel.
    asmCommands->prf(out, v, s, static_cast<int>(half));
    asmCommands->wprf(out);
    out.append(asmCommands->brgz(c, lastLabel, false));
    out.append(asmCommands->brz(R0, playLabel, false));
    // Reached only from the branch above, since the jump before it returns to the loop. It plays
    // just the rest bytes of the half fetched last and then runs on to the end label.
    insertPlay(out, now, lastLabel, s, rest, slot.mask);
  }
  out.append(asmCommands->asmLabel(doneLabel));
}

}  // namespace kavr
