// Where the loads of the schedule tree go, and which cache slot each gets. Waveforms that fit the
// memory together are all loaded once at the start; otherwise the loads stay at their plays and
// the placement optimisation moves and merges them.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/assert/source_location.hpp>
#include <boost/throw_exception.hpp>

#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/AwgDeviceType.hpp"
#include "device/DeviceConstants.hpp"
#include "prefetch/Prefetch.hpp"
#include "support/Exception.hpp"
#include "values/Resources.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

namespace {

using Kind = Node::NodeType;

[[noreturn]] void prefetchError(const std::string& text) {
  boost::throw_exception(QZAWGCompilerException(ErrorMessages::format(ErrorMessageT::prefetchError, text)),
                         BOOST_CURRENT_LOCATION);
}

bool hasWave(const Node& n) {
  const Node::WaveName* name = Prefetch::currentWave(n);
  return name && name->has_value();
}

// Pushes n's successors the way every walk here does: next, the branch bodies, the loop body.
void pushChildren(std::vector<std::shared_ptr<Node>>& stack, const Node& n) {
  stack.push_back(n.next);
  for (const auto& b : n.branches) stack.push_back(b);
  stack.push_back(n.loop);
}

}  // namespace

std::vector<std::size_t> Prefetch::memoryDevices() const {
  std::vector<std::size_t> devices;
  if (config.deviceCount >= 2 && config.deviceType == AwgDeviceType::pontra) {
    for (std::int32_t d = 0; d < config.deviceCount; ++d) devices.push_back(static_cast<std::size_t>(d));
  } else {
    devices.push_back(static_cast<std::size_t>(config.deviceIndex));
  }
  return devices;
}

std::uint32_t Prefetch::getMemoryHighWatermark() const {
  std::uint32_t highest = 0;
  for (const std::size_t d : memoryDevices()) {
    for (const auto& w : getUsedWavesForDevice(d)) {
      const std::uint32_t end = static_cast<std::uint32_t>(w->globalAddress) -
                                static_cast<std::uint32_t>(config.memoryOffset) +
                                static_cast<std::uint32_t>(w->getSizePerDevice());
      highest = std::max(highest, end);
    }
  }
  return highest;
}

std::uint32_t Prefetch::getRequiredMemory() const {
  std::uint32_t largest = 0;
  for (const std::size_t d : memoryDevices()) {
    std::uint64_t sum = 0;
    for (const auto& w : getUsedWavesForDevice(d)) sum += static_cast<std::uint32_t>(w->getSizePerDevice());
    // Beyond 32 bits it fits no memory either.
    largest = std::max(largest, static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX)));
  }
  return largest;
}

void Prefetch::placeLoads() {
  if (!root) return;
  const AwgDeviceType type = config.deviceType;
  if (type == AwgDeviceType::taldrumSg || type == AwgDeviceType::taldrumQcSg) {
    const std::uint32_t high = getMemoryHighWatermark();
    if (high > constants.waveMemorySize) {
      makePendingLoads(false);
      const double bytesPerSample = std::max(constants.bitsPerSample / 8, 1);
      boost::throw_exception(
          QZAWGCompilerException(ErrorMessages::format(
              ErrorMessageT::waveMemoryFull, (high - constants.waveMemorySize) / bytesPerSample / 1000.0,
              constants.waveMemorySize / bytesPerSample / 1000.0)),
          BOOST_CURRENT_LOCATION);
    }
  }

  std::shared_ptr<Node> start = root;
  if (getRequiredMemory() <= constants.waveMemorySize || config.directCache) {
    allLoadsAtFront = true;
    makePendingLoads(true);
    start = moveLoadsToFront(root);
  } else {
    makePendingLoads(false);
  }

  if (start) {
    const bool grouped = config.deviceCount >= 2 && type == AwgDeviceType::pontra;
    std::shared_ptr<Node> startNode;
    if (grouped) {
      startNode = newNode(Kind::sync_pontra, start->asmId);
    } else if (type == AwgDeviceType::pontra || type == AwgDeviceType::taldrumQa || type == AwgDeviceType::taldrumSg ||
               type == AwgDeviceType::taldrumQcSg) {
      startNode = newNode(Kind::awg_ready, start->asmId);
    }
    if (startNode) {
      hold(startNode);
      if (start->next) {
        start->next->insertBefore(startNode);
      } else {
        start->next = startNode;
        startNode->parent = start;
      }
    }
  }

  if (!allLoadsAtFront) {
    const bool grouped = config.deviceCount >= 2 && type == AwgDeviceType::pontra;
    warningCallback(errMsg[grouped ? ErrorMessageT::cacheOverflowSync : ErrorMessageT::cacheOverflowGaps]);
    optimize(root);
  }
  // Only the lowering makes synchronisations: a tree without one has nothing to reorder.
  if (hasDravonaSync) optimizeSync(root);

  root->currentCwvf = root->config;
  optimizeCwvf(root);
  computeIncomingCwvf(root, root->config);
  allocate(root, *cache);
}

std::shared_ptr<Node> Prefetch::moveLoadsToFront(const std::shared_ptr<Node>& top) {
  if (!top || !top->next) return top;
  // One walk finds the loads of every waveform in walk order; taking a load out changes the
  // order of none of the others, so each front load takes over its own loads as a walk per
  // waveform would, without walking the tree once per waveform. A play whose load was never made
  // stands for it, found where the load would have been, just before it; without loads the
  // program wrote, the plays waiting for loads are those, in the order the walk would find them.
  // The loads sit in one list, each with its waveform's place in the used list, and are counted
  // out by waveform; the list holds them while they leave the tree.
  const auto device = static_cast<std::size_t>(config.deviceIndex);
  const UsedWaves& used = usedWaves.at(device);
  // The counts are per waveform and the loads per play: most programs keep all of them in this
  // frame.
  boost::container::small_vector<std::pair<std::uint32_t, std::shared_ptr<Node>>, 32> found;
  const auto add = [&](std::optional<std::size_t> position, const std::shared_ptr<Node>& m) {
    if (position && *position < used.slot.size() && used.slot[*position] != 0)
      found.emplace_back(used.slot[*position] - 1, m);
  };
  if (defersLoads() && !hasProgramLoads) {
    found.reserve(pendingLoads.size());
    for (const PendingLoad& p : pendingLoads) {
      if (findState(p.play)->loadPending) add(p.position, p.play);
    }
  } else {
    // The walk changes no link: it holds the owning links themselves until the loads are found.
    WalkStack<const std::shared_ptr<Node>*> stack{&top->next};
    while (!stack.empty()) {
      const std::shared_ptr<Node>& m = *stack.back();
      stack.pop_back();
      if (!m) continue;
      stack.push_back(&m->next);
      for (const auto& b : m->branches) stack.push_back(&b);
      stack.push_back(&m->loop);
      if (m->type == Kind::play || m->type == Kind::table) {
        // Still pending here means the play had a place, so it names a waveform for this device.
        if (const PrefetcherNodeState* s = findState(m); s && s->loadPending)
          add(m->deviceIndex == config.deviceIndex ? wavePlace(*m) : placeOfName(**loadedWave(*m)), m);
        continue;
      }
      if (m->type == Kind::load) add(wavePlace(*m), m);
    }
  }
  boost::container::small_vector<std::uint32_t, 64> first(used.inOrder.size() + 1, 0);
  for (const auto& f : found) ++first[f.first + 1];
  for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
  boost::container::small_vector<std::uint32_t, 64> byWave(found.size());
  {
    boost::container::small_vector<std::uint32_t, 64> next(first.begin(), first.end() - 1);
    for (std::size_t k = 0; k < found.size(); ++k) byWave[next[found[k].first]++] = static_cast<std::uint32_t>(k);
  }

  std::shared_ptr<Node> cur = top;
  for (std::size_t i = 0; i < used.inOrder.size(); ++i) {
    const auto& w = used.inOrder[i];
    if (!w->hasLoad) continue;
    auto front = newNode(Kind::load, top->asmId);
    hold(front);
    if (device < front->wavesPerDev.size()) front->wavesPerDev[device] = w->name;
    front->deviceIndex = config.deviceIndex;
    PrefetcherNodeState& fs = state(front);
    if (config.directCache) {
      fs.directAddressReg = AsmRegister(Resources::getRegisterNumber());
      fs.fullyCached = w->fullyCached;
    } else {
      fs.cacheAddressReg = AsmRegister(Resources::getRegisterNumber());
    }
    if (cur->next) {
      cur->next->insertBefore(front);
    } else {
      cur->next = front;
      front->parent = cur;
    }
    cur = front;

    std::size_t served = 0;
    for (std::uint32_t j = first[i]; j < first[i + 1]; ++j) {
      const Node& m = *found[byWave[j]].second;
      served += m.type == Kind::load ? m.play.size() : 1;
    }
    front->play.reserve(served);
    for (std::uint32_t j = first[i]; j < first[i + 1]; ++j) {
      const std::shared_ptr<Node>& m = found[byWave[j]].second;
      if (m->type != Kind::load) {  // a play whose load was never made
        front->play.push_back(m);
        m->load = front;
        PrefetcherNodeState& ps = state(m);
        ps.loadPending = false;
        if (config.directCache)
          ps.directAddressReg = fs.directAddressReg;
        else
          ps.cacheAddressReg = fs.cacheAddressReg;
        continue;
      }
      for (const auto& entry : m->play) {
        const auto p = entry.lock();
        front->play.push_back(entry);
        if (!p) continue;
        p->load = front;
        if (config.directCache)
          state(p).directAddressReg = fs.directAddressReg;
        else
          state(p).cacheAddressReg = fs.cacheAddressReg;
      }
      // The successor takes m's place.
      const auto parent = m->parent.lock();
      auto successor = m->next;
      m->next.reset();
      hold(m);
      Node::updateParent(parent, m, successor);
    }
  }
  return cur;
}

void Prefetch::optimizeSync(const std::shared_ptr<Node>& top) {
  std::vector<std::shared_ptr<Node>> stack{top};
  std::shared_ptr<Node> sync;
  while (!stack.empty()) {
    auto n = std::move(stack.back());
    stack.pop_back();
    if (!n) continue;
    pushChildren(stack, *n);
    if (n->type == Kind::sync_dravona) {
      sync = n;
    } else if (n->type == Kind::load && sync) {
      // The load goes in front of the sync, which stays remembered for the loads after it.
      if (n->parent.lock() == sync) Node::swap(sync, n);
    } else {
      sync.reset();
    }
  }
}

std::shared_ptr<Node> Prefetch::nodeByCachePointer(const Cache::Pointer::Ptr& slot) const {
  if (!slot || !slot->waveform) return nullptr;
  const std::string& name = slot->waveform->name;
  std::vector<std::shared_ptr<Node>> stack{root};
  while (!stack.empty()) {
    auto n = std::move(stack.back());
    stack.pop_back();
    if (!n) continue;
    if (n->type == Kind::load) {
      if (const Node::WaveName* w = currentWave(*n); w && *w && **w == name) return n;
    }
    for (const auto& b : n->branches) stack.push_back(b);
    stack.push_back(n->loop);
    stack.push_back(n->next);
  }
  return nullptr;
}

// Bodies of branches and loops start from a copy of the slot list: the walk of a body nests,
// bounded by the nesting of bodies in the program, not by the length of the tree.
void Prefetch::allocate(const std::shared_ptr<Node>& first, Cache& model) { allocateIn(first, model, false); }

// A body's scope lives on the stack of the walk, a copy of the slot list and nothing else. Only
// a load on the body's own chain changes the list (a play changes slots, which the scope
// shares), so the copy is made at the first of them: until then the list it would copy is the
// one the body was entered with, and a body without a load of its own reads that one.
void Prefetch::allocateIn(const std::shared_ptr<Node>& first, Cache& outer, bool scoped) {
  std::optional<Cache> scope;
  Cache* model = &outer;
  // Only a load can leave the tree on the way, merged into another: the walk holds it and its
  // successor. Any other node it reads through the link that owns it.
  std::shared_ptr<Node> held;
  for (const std::shared_ptr<Node>* link = &first; *link;) {
    const std::shared_ptr<Node>& n = *link;
    if (n->type == Kind::load) {
      const std::shared_ptr<Node> load = n;
      std::shared_ptr<Node> next = load->next;
      if (scoped && !scope) model = &scope.emplace(outer);
      allocateLoad(load, *model);
      held = std::move(next);
      link = &held;
      continue;
    }
    switch (n->type) {
      case Kind::play:
      case Kind::table:
        if (const auto load = n->load.lock()) {
          try {
            model->play(state(load).slot, state(n).playState);
          } catch (const CacheException& e) {
            prefetchError(e.what());
          }
        } else if (!n->config.dummy) {
          prefetchError("play without load");
        }
        break;
      case Kind::branch: {
        // A body that is only a merged load leaves the branch's list on the way: walk a copy.
        const std::vector<std::shared_ptr<Node>> bodies = n->branches;
        for (const auto& body : bodies) allocateIn(body, *model, true);
        break;
      }
      case Kind::loop:
        if (n->loop) allocateIn(n->loop, *model, true);
        break;
      case Kind::lock:
        overwritableWaves[n->waveAtCurrentDeviceIndex().value_or("")] = true;
        break;
      case Kind::unlock:
        overwritableWaves[n->waveAtCurrentDeviceIndex().value_or("")] = false;
        break;
      default:
        break;
    }
    link = &n->next;
  }
}

void Prefetch::allocateLoad(const std::shared_ptr<Node>& n, Cache& model) {
  const Node::WaveName* name = currentWave(*n);
  if (!name || !*name) return;
  PrefetcherNodeState& ns = state(n);
  if (const auto x = n->load.lock(); x && x->type == Kind::load) {
    const Cache::Pointer::Ptr held = state(x).slot;
    if (held && held->halfCount >= 2) {
      ns.slot = held;
      return;
    }
    if (held && model.stillInMemory(held)) {
      model.reuse(held);
      if (const auto y = nodeByCachePointer(held)) mergeLoads(n, y);
      return;
    }
  }
  std::shared_ptr<Node> firstPlay;
  if (!n->play.empty()) firstPlay = n->play.front().lock();
  if (!allLoadsAtFront && !firstPlay) return;
  const std::shared_ptr<WaveformIR>* entry = tableEntry(*n);
  if (!entry) return;
  const std::shared_ptr<WaveformIR>& w = *entry;
  std::uint32_t size = static_cast<std::uint32_t>(w->getSizePerDevice());
  if (!allLoadsAtFront && firstPlay->length != 0)
    size = static_cast<std::uint32_t>(firstPlay->length) * w->signal.channels * 2u;
  try {
    ns.slot = model.allocate(w, size, overwritableWaves, maxBranches, allLoadsAtFront);
  } catch (const CacheException& e) {
    prefetchError(e.what());
  }
}

bool Prefetch::sameLoads(const std::shared_ptr<Node>& a, const std::shared_ptr<Node>& b) const {
  const bool aw = hasWave(*a);
  const bool bw = hasWave(*b);
  const bool sameWave = (aw && bw && **currentWave(*a) == **currentWave(*b)) || (!aw && !bw);
  return sameWave && stateAt(a).segments == stateAt(b).segments && a->indexOffsetReg == b->indexOffsetReg;
}

std::int32_t Prefetch::getUsedCache(const std::shared_ptr<Node>& start) const {
  std::int64_t total = 0;
  std::vector<std::shared_ptr<Node>> stack{start};
  while (!stack.empty()) {
    auto n = std::move(stack.back());
    stack.pop_back();
    if (!n) continue;
    pushChildren(stack, *n);
    if (!hasWave(*n)) continue;
    const PrefetcherNodeState& ns = stateAt(n);
    const WaveformIR* w = waveOf(*n);
    if (!w) continue;
    const std::int64_t bytes =
        n->length != 0 ? static_cast<std::int64_t>(n->length) * w->signal.channels * 2 : w->getSizePerDevice();
    const std::int64_t own = bytes / std::max(ns.segments, 1);
    if (n->type == Kind::load) total += own;
    if (n->type == Kind::play && ns.playState != Cache::PointerState::ready) total -= own;
  }
  return static_cast<std::int32_t>(total);
}

void Prefetch::optimize(const std::shared_ptr<Node>& start) {
  std::vector<std::shared_ptr<Node>> stack{start};
  const auto restart = [&] { stack.push_back(root); };
  while (!stack.empty()) {
    auto n = std::move(stack.back());
    stack.pop_back();
    if (!n) continue;
    if (n->type != Kind::load) {
      if (n->type == Kind::loop) {
        stack.push_back(n->next);
        stack.push_back(n->loop);
      } else if (n->type == Kind::branch) {
        stack.push_back(n->next);
        for (const auto& b : n->branches) stack.push_back(b);
      } else {
        stack.push_back(n->next);
      }
      continue;
    }
    const auto p = n->parent.lock();
    if (!p) {
      stack.push_back(n->next);
      continue;
    }
    if (p->type == Kind::setvar && p->indexOffsetReg == n->indexOffsetReg) {
      const auto pp = p->parent.lock();
      if (pp && pp->type != Kind::loop) n->asmId = p->asmId;
      stack.push_back(n->next);
      continue;
    }
    if (p->type == Kind::load) {
      n->asmId = p->asmId;
      bool merged = false;
      for (auto a = p; a;) {
        if (!hasWave(*a)) break;
        if (sameLoads(a, n)) {
          mergeLoads(n, a);
          merged = true;
          break;
        }
        const auto up = a->parent.lock();
        a = up && up->type == Kind::load ? up : nullptr;
      }
      if (merged) {
        restart();
        continue;
      }
      stack.push_back(n->next);
      continue;
    }
    const auto wave = waveOf(*n);
    const std::uint32_t bytes = wave ? static_cast<std::uint32_t>(wave->getSizePerDevice()) : 0u;
    const std::uint32_t share = bytes / static_cast<std::uint32_t>(std::max(state(n).segments, 1));
    if (p->type == Kind::play) {
      if (sameLoads(n, p)) {
        if (state(n).segments >= 2) {
          stack.push_back(n->next);
        } else {
          state(p).playState = Cache::PointerState::ready;
          mergeLoads(n, p->load.lock());
          restart();
        }
        continue;
      }
      const auto pp = p->parent.lock();
      const std::uint32_t budget = pp ? state(pp).budget : 0u;
      if (budget >= share) {
        Node::swap(p, n);
        n->asmId = p->asmId;
        restart();
      } else {
        stack.push_back(n->next);
      }
      continue;
    }
    if (state(p).budget < share) {
      stack.push_back(n->next);
      continue;
    }
    if (p->type == Kind::loop && p->loop == n) {
      if (state(n).loopMoves > 0) {
        --state(n).loopMoves;
        Node::swap(p, n);
      } else if (n->load.lock()) {
        Node::swap(p, n);
      } else {
        auto copy = n->clone();
        hold(copy);
        const auto last = Node::last(n);
        Node::updateParent(last, nullptr, copy);
        copy->asmId = last->asmId;
        assignLoad(copy, n, config.directCache);
        Node::swap(p, n);
      }
      restart();
      continue;
    }
    if (p->type == Kind::loop && p->next == n && p->loop) {
      ++state(n).loopMoves;
      const auto last = Node::last(p->loop);
      n->asmId = last->asmId;
      Node::updateParent(p, n, n->next);
      n->next.reset();
      Node::updateParent(last, nullptr, n);
      restart();
      continue;
    }
    Node::swap(p, n);
    restart();
  }
}

}  // namespace kavr
