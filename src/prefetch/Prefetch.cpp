// The prefetch pass: its state, the order of its tree passes, the record of used waveforms
// per device, the parallel-branch counts and the placeholder fill-in of the node kinds that
// carry no waveform.
#include "prefetch/Prefetch.hpp"

#include <algorithm>
#include <limits>

#include <boost/assert/source_location.hpp>
#include <boost/throw_exception.hpp>

#include "asm/AsmCommands.hpp"
#include "common/CancelCallback.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "support/Exception.hpp"
#include "values/Resources.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

const std::uint32_t Prefetch::minIndexedSize = 4096;

namespace {

using Kind = Node::NodeType;

// Configuration of a program whose plays share none: no channel, the default rate, every
// output suppressed.
constexpr PlayConfig initialConfig() {
  PlayConfig c;
  c.channelMask = 0;
  c.rate = -1;
  c.suppress = PlayConfig::suppressField.mask() >> PlayConfig::suppressField.shift;
  return c;
}
constexpr std::int32_t initialConfigWord = initialConfig().encodeCwvf(-1);
static_assert(initialConfigWord == 0x4FFFC0);

AsmRegister freshRegister() { return AsmRegister(Resources::getRegisterNumber()); }

}  // namespace

Prefetch::Prefetch(const AWGCompilerConfig& config, const DeviceConstants& constants,
                   std::shared_ptr<AsmCommands> asmCommands, std::shared_ptr<Node> root,
                   std::shared_ptr<WavetableIR> wavetable, const std::function<void(const std::string&)>& warningCallback,
                   std::weak_ptr<CancelCallback> cancelCallback)
    : config(config),
      constants(constants),
      root(std::move(root)),
      asmCommands(std::move(asmCommands)),
      cache(std::make_shared<Cache>(constants.waveMemorySize, constants.cachePageSize, config.directCache)),
      usedWaves(static_cast<std::size_t>(std::max(config.deviceCount, 0))),
      wavetable(std::move(wavetable)),
      warningCallback(warningCallback),
      cancelCallback(std::move(cancelCallback)) {
  reserveStates();
  if (this->root) state(this->root).budget = cache->getSize();
}

std::shared_ptr<Node> Prefetch::newNode(Node::NodeType type, std::int32_t asmId) const {
  if (asmCommands) return asmCommands->makeNode(type, asmId, config.deviceCount);
  return std::make_shared<Node>(type, asmId, config.deviceCount);
}

PrefetcherNodeState& Prefetch::addState(const std::shared_ptr<Node>& node) {
  if (!node) return noNodeState ? *noNodeState : noNodeState.emplace();
  const std::uint64_t k = denseIndex(node->nodeId);
  if (k < denseSpan) {
    if (k >= denseStates.size()) {
      denseStates.resize(k + 1);
      denseHeld.resize(k + 1, 0);
    }
    if (!denseHeld[k]) {
      denseHeld[k] = 1;
      ++stateCount;
    }
    return denseStates[k];
  }
  const auto [it, added] = nodeState.try_emplace(node->nodeId);
  if (added) ++stateCount;
  return it->second;
}

std::vector<std::shared_ptr<Node>> Prefetch::allNodes() const {
  std::vector<std::shared_ptr<Node>> nodes;
  std::vector<std::shared_ptr<Node>> pending{root};
  while (!pending.empty()) {
    auto n = std::move(pending.back());
    pending.pop_back();
    if (!n) continue;
    nodes.push_back(n);
    pending.push_back(n->next);
    pending.push_back(n->loop);
    for (auto it = n->branches.rbegin(); it != n->branches.rend(); ++it) pending.push_back(*it);
  }
  return nodes;
}

void Prefetch::preparePlays() {
  prepareTree(root);
  countBranches(root);
  definePlaySize(root);
}

// Every node gets a state, and every play a load with one: sized once, before the first
// state, the store of a long program neither grows nor rehashes on the way. The nodes the pass
// adds take ids from the thread's next one on.
void Prefetch::reserveStates() {
  std::size_t nodes = 0;
  std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
  std::int64_t highest = std::numeric_limits<std::int64_t>::min();
  // Counts only: the order of the walk does not matter, so it follows each chain in place and
  // keeps only the bodies it passes waiting.
  WalkStack<const Node*> pending{root.get()};
  while (!pending.empty()) {
    const Node* n = pending.back();
    pending.pop_back();
    for (; n; n = n->next.get()) {
      nodes += n->type == Kind::play ? 2 : 1;
      playCount += n->type == Kind::play || n->type == Kind::table ? 1 : 0;
      hasDravonaSync = hasDravonaSync || n->type == Kind::sync_dravona;
      hasLock = hasLock || n->type == Kind::lock;
      hasProgramLoads = hasProgramLoads || (n->type == Kind::load && n != root.get());
      lowest = std::min<std::int64_t>(lowest, n->nodeId);
      highest = std::max<std::int64_t>(highest, n->nodeId);
      if (n->loop) pending.push_back(n->loop.get());
      for (const auto& b : n->branches) {
        if (b) pending.push_back(b.get());
      }
    }
  }
  if (nodes == 0) return;
  // The pass holds a few nodes of its own; a load per play only where the loads stay at the plays.
  heldNodes.reserve(16);
  const std::int64_t next = std::max<std::int64_t>(highest + 1, Node::idCounter_);
  const std::int64_t span = next - lowest + static_cast<std::int64_t>(nodes) + 64;
  // Ids spread far apart would make a window mostly empty: the map serves them instead.
  if (span > 8 * static_cast<std::int64_t>(nodes) + 4096) {
    nodeState.reserve(nodes);
    return;
  }
  firstDenseId = static_cast<std::int32_t>(lowest);
  denseSpan = static_cast<std::uint64_t>(span);
  denseStates.reserve(denseSpan);
  denseHeld.reserve(denseSpan);
  // Only a tree that plays or loads has waveform nodes to remember places for.
  if (playCount > 0 || hasProgramLoads) denseWavePlace.assign(denseSpan, 0);
}

// Small waveforms and the first one played always keep their place; a larger one does when its
// play may repeat (inside a loop or a branch) or follows the play of a waveform that reloads,
// unless a long play in between leaves time to stream it.
void Prefetch::determineFixedWaves() {
  const std::uint64_t leadingBytes = std::uint64_t{constants.cacheLineCount[1]} * constants.cacheLineSize;
  const std::int64_t longPlayBytes = std::int64_t{constants.fixedWaveMaxLines} * constants.cacheLineSize;
  const auto keepsPlaceByAncestors = [&](const Node& play) {
    for (auto g = play.parent.lock(); g; g = g->parent.lock()) {
      if (g->type == Kind::play) {
        if (std::int64_t{constants.bitsPerSample} * g->length / 8 > longPlayBytes) return false;
        if (const auto gw = waveOf(*g); gw && !gw->fixedAllocation) return true;
      } else if (g->type == Kind::loop || g->type == Kind::branch) {
        return true;
      }
    }
    return false;
  };

  bool first = true;
  std::vector<std::shared_ptr<Node>> pending{root};
  while (!pending.empty()) {
    const auto n = std::move(pending.back());
    pending.pop_back();
    if (!n) continue;
    if (n->type == Kind::play) {
      if (const auto w = waveOf(*n); w && !w->fixedAllocation) {
        if (std::uint64_t{static_cast<std::uint32_t>(w->allocationSize)} < leadingBytes || first ||
            keepsPlaceByAncestors(*n))
          w->fixedAllocation = true;
        first = false;
      }
    }
    pending.push_back(n->next);
    if (n->type == Kind::loop) pending.push_back(n->loop);
    if (n->type == Kind::branch) {
      for (const auto& b : n->branches) pending.push_back(b);
    }
  }
}

void Prefetch::collectUsed(std::size_t device, std::size_t position) {
  UsedWaves& used = usedWaves[device];
  if (position >= used.slot.size()) used.slot.resize(std::max(position + 1, wavetable->size()), 0);
  if (used.slot[position]) return;
  used.inOrder.push_back(wavetable->at(position));
  used.slot[position] = static_cast<std::uint32_t>(used.inOrder.size());
}

void Prefetch::collectUsedWaves(const std::shared_ptr<Node>& node) {
  for (std::size_t d = 0; d < usedWaves.size() && d < node->wavesPerDev.size(); ++d) {
    const auto& name = node->wavesPerDev[d];
    if (!name) continue;
    if (const auto at = placeOfName(*name)) collectUsed(d, *at);
  }
}

const std::vector<std::shared_ptr<WaveformIR>>& Prefetch::getUsedWavesForDevice(std::size_t device) const {
  return usedWaves.at(device).inOrder;
}

// Each node is held by one link and so given its count once, before anything reads it: the
// order in which the chains are walked changes no count. A chain is followed in place; only
// the bodies met on the way wait. The counting changes no link, so the walk holds the links.
void Prefetch::countBranches(const std::shared_ptr<Node>& start) {
  if (!start) return;
  WalkStack<std::pair<const std::shared_ptr<Node>*, std::int32_t>> pending;
  pending.emplace_back(&start, state(start).parallelBranches);
  while (!pending.empty()) {
    auto [link, own] = pending.back();
    pending.pop_back();
    for (;;) {
      const Node& k = **link;
      if (k.type == Kind::play || k.type == Kind::table) {
        if (own == 0) own = 1;
      } else if (k.type == Kind::branch) {
        const std::int32_t s = own + static_cast<std::int32_t>(k.branches.size()) - 1;
        maxBranches = std::max(maxBranches, s);
        for (const auto& q : k.branches) {
          if (!q) continue;
          PrefetcherNodeState& qs = state(q);
          if (qs.parallelBranches < s) {
            qs.parallelBranches = s;
            pending.emplace_back(&q, s);
          }
        }
      } else if (k.loop) {
        state(k.loop).parallelBranches = own;
        pending.emplace_back(&k.loop, own);
      }
      if (!k.next) break;
      state(k.next).parallelBranches = own;
      link = &k.next;
    }
  }
}

Prefetch::IdPositions::IdPositions(const AsmList& list) {
  const std::size_t n = list.entries.size();
  const std::size_t denseLimit = n < kAbsent / 4 ? 2 * n + 64 : 0;
  // The entries lie in one block: read through a pointer, and a negative id is out of the
  // window as a large unsigned one.
  const AsmList::Asm* const entries = list.entries.data();
  std::size_t denseSize = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto id = static_cast<std::uint32_t>(entries[i].id);
    if (id < denseLimit && id >= denseSize) denseSize = std::size_t{id} + 1;
  }
  dense_.assign(denseSize, kAbsent);
  std::uint32_t* const dense = dense_.data();
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t id = entries[i].id;
    if (static_cast<std::uint32_t>(id) < denseSize) {
      if (dense[id] == kAbsent) dense[id] = static_cast<std::uint32_t>(i);
    } else {
      sparse_.try_emplace(id, i);
    }
  }
}

std::optional<std::size_t> Prefetch::IdPositions::find(std::int32_t id) const {
  if (id >= 0 && static_cast<std::size_t>(id) < dense_.size()) {
    if (dense_[id] == kAbsent) return std::nullopt;
    return dense_[id];
  }
  const auto it = sparse_.find(id);
  if (it == sparse_.end()) return std::nullopt;
  return it->second;
}

AsmList Prefetch::fillInPlaceholders(const AsmList& list) {
  AsmList copy = list;
  return fillInPlaceholders(std::move(copy));
}

// The input's entries move into the result only after the walk, the last step that can throw:
// a failed fill-in leaves the caller's list as it was.
AsmList Prefetch::fillInPlaceholders(AsmList&& list) {
  Fill fill{list, IdPositions(list), {}, {}};
  // At most one insert per node and the start word: the moves of a growing vector are saved.
  fill.inserts.reserve(stateCount + 1);
  // Most nodes write an instruction or two.
  fill.placed.entries.reserve(2 * stateCount + 1);
  placeCommands(fill, root);

  // Instructions placed before one entry keep the order in which the walk placed them. The
  // walk mostly goes in program order: a sorted list is left as it is, with no buffer for a sort.
  const auto byPosition = [](const Insert& a, const Insert& b) { return a.at < b.at; };
  if (!std::is_sorted(fill.inserts.begin(), fill.inserts.end(), byPosition))
    std::stable_sort(fill.inserts.begin(), fill.inserts.end(), byPosition);
  const std::size_t added = fill.placed.entries.size();
  const std::size_t total = list.entries.size() + added;
  if (list.entries.front_free_capacity() >= added) return mergeInFront(std::move(list), fill, added);
  // Room in front for the entries the driver puts before the program, so that those cost no
  // second move of the whole list.
  constexpr std::size_t kDriverRoom = 2;
  AsmList filled;
  filled.entries = AsmList::Entries(kDriverRoom, total, boost::container::reserve_only_tag_t());
  // Sized for all of them above: no entry needs a check for room, and a long run between
  // inserts moves in whole.
  const auto moveRun = [&filled](AsmList::Entries& from, std::size_t begin, std::size_t end) {
    constexpr std::size_t kLongRun = 8;
    if (end - begin >= kLongRun) {
      filled.entries.Base::insert(filled.entries.end(), std::make_move_iterator(from.begin() + begin),
                                  std::make_move_iterator(from.begin() + end));
      return;
    }
    for (std::size_t k = begin; k < end; ++k) filled.entries.Base::push_back(std::move(from[k]));
  };
  std::size_t done = 0;
  for (const Insert& run : fill.inserts) {
    moveRun(list.entries, done, run.at);
    done = run.at;
    moveRun(fill.placed.entries, run.first, run.first + run.count);
  }
  moveRun(list.entries, done, list.entries.size());
  list.entries.clear();
  return filled;
}

// The driver's list keeps room in front: the inserted entries take that room and every entry
// moves down by the inserts after it, so a long program's entries are not held twice. Writes
// never pass the entry being read, as each position written has been read already.
AsmList Prefetch::mergeInFront(AsmList&& list, Fill& fill, std::size_t added) {
  AsmList::Entries& entries = list.entries;
  const std::size_t count = entries.size();
  for (std::size_t k = 0; k < added; ++k) entries.Base::emplace_front();
  std::size_t to = 0;
  auto next = fill.inserts.begin();
  for (std::size_t i = 0; i <= count; ++i) {
    for (; next != fill.inserts.end() && next->at == i; ++next) {
      for (std::size_t k = next->first; k < next->first + next->count; ++k)
        entries[to++] = std::move(fill.placed.entries[k]);
    }
    if (i == count) break;
    if (to != added + i) entries[to] = std::move(entries[added + i]);
    ++to;
  }
  return std::move(list);
}

void Prefetch::writeConfigWord(AsmList& out, std::int32_t word) const {
  if (static_cast<std::uint32_t>(word) < 0x1000000u) {
    out.append(asmCommands->cwvf(word));
    return;
  }
  const AsmRegister r = freshRegister();
  asmCommands->addi(out, r, AsmRegister(0), Immediate(word));
  out.append(asmCommands->cwvfr(r));
}

void Prefetch::placeCommands(Fill& fill, const std::shared_ptr<Node>& first) {
  if (!first) return;
  if (first == root && !hasGlobalConfig) {
    const auto& entries = fill.source.entries;
    std::size_t at = 0;
    while (at < entries.size() && entries[at].instruction.command == Assembler::Command::comment) ++at;
    const std::size_t first = fill.placed.entries.size();
    writeConfigWord(fill.placed, initialConfigWord);
    fill.inserts.push_back({at, first, fill.placed.entries.size() - first});
  }
  const auto cancel = cancelCallback.lock();
  // The fill-in changes no link of the tree: the walk follows the owning links themselves
  // instead of taking a reference to every node.
  for (const std::shared_ptr<Node>* n = &first; *n; n = &(*n)->next) {
    placeSingleCommand(fill, *n);
    if (cancel && cancel->isCancelled()) break;
  }
}

std::size_t Prefetch::findPlaceholder(const Fill& fill, const std::shared_ptr<Node>& node) const {
  if (const auto at = fill.firstIndexOfId.find(node->asmId)) return *at;
  boost::throw_exception(QZAWGCompilerException(errMsg[ErrorMessageT::prefetchInvalidId]), BOOST_CURRENT_LOCATION);
}

void Prefetch::placeSingleCommand(Fill& fill, const std::shared_ptr<Node>& node) {
  const std::size_t p = findPlaceholder(fill, node);
  asmCommands->currentLine = fill.source.entries[p].line;
  AsmList& out = fill.placed;
  const std::size_t first = out.entries.size();
  switch (node->type) {
    case Kind::load:
      placeLoad(out, node);
      break;
    case Kind::plainload:
      placePlainLoad(out, node);
      break;
    case Kind::play:
      placePlay(out, node);
      break;
    case Kind::table:
      placeTable(out, node);
      break;
    case Kind::branch:
      for (const auto& body : node->branches) placeCommands(fill, body);
      return;
    case Kind::loop:
      placeCommands(fill, node->loop);
      return;
    case Kind::sync_dravona:
      if (config.deviceCount >= 2) {
        // b is drawn before a: that order fixes the numbers the two registers get.
        const AsmRegister b = freshRegister();
        const AsmRegister a = freshRegister();
        asmCommands->syncDravona(out, a, b, node->deviceIndex == 0);
      }
      break;
    case Kind::sync_pontra:
      if (config.deviceCount >= 2 && config.deviceType == AwgDeviceType::pontra) out.append(asmCommands->asmSyncPontra());
      break;
    case Kind::awg_ready:
      out.append(asmCommands->st(AsmRegister(0), 146));
      break;
    default:
      break;
  }
  if (out.entries.size() != first) fill.inserts.push_back({p, first, out.entries.size() - first});
}

std::uint32_t Prefetch::getUsedChannels() const {
  std::uint32_t channels = 0;
  for (const auto& c : emittedConfigs) channels |= ~c.suppress;
  return channels;
}

bool Prefetch::getUsedFourChannelMode() const {
  for (const auto& c : emittedConfigs) {
    if (c.is4Channel) return true;
  }
  return false;
}

}  // namespace kavr
