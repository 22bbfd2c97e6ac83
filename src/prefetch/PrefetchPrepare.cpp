// Tree preparation: a load in front of every play of a waveform (or one in front of a lock,
// shared by the plays the lock keeps in the cache), no empty branch bodies, copies of a setvar
// at the start of every loop body around it, and the loaded waveforms marked and recorded per
// device in order of first use.
#include <algorithm>

#include "device/AWGCompilerConfig.hpp"
#include "prefetch/Prefetch.hpp"
#include "values/Resources.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

namespace {

using Kind = Node::NodeType;

}  // namespace

// Depth first along next chains: loop bodies before the code after the loop, branch bodies
// (the last one first) before the code after the branch. What the edits insert lies behind
// the point reached and is not handled again.
void Prefetch::prepareTree(const std::shared_ptr<Node>& start) {
  if (defersLoads()) pendingLoads.reserve(playCount);
  WalkStack<Pending> stack{{start, 0}};
  Bodies bodies{{nullptr, 0}};
  while (!stack.empty()) {
    Pending k = std::move(stack.back());
    stack.pop_back();
    const std::shared_ptr<Node>& n = k.node;
    if (!n) continue;
    bool pushNext = true;
    switch (n->type) {
      case Kind::load:
        // A load the program wrote itself, not one made for a play.
        if (const Node::WaveName* name = currentWave(*n); name && *name && n->play.empty()) markAndCollect(*n);
        break;
      case Kind::play:
      case Kind::table:
        linkLoad(n);
        break;
      case Kind::branch:
        removeBranches(k, stack, bodies);
        pushNext = false;
        break;
      case Kind::loop:
        if (n->next) stack.emplace_back(n->next, k.body);
        if (n->loop) {
          bodies.push_back({n.get(), k.body});
          stack.emplace_back(n->loop, static_cast<std::uint32_t>(bodies.size() - 1));
        }
        pushNext = false;
        break;
      case Kind::setvar:
        expandSetVar(k, bodies);
        break;
      case Kind::lock:
        if (!config.directCache) lockLoads(n);
        break;
      case Kind::plainload:
        collectUsedWaves(n);
        break;
      default:
        break;
    }
    if (pushNext && n->next) stack.emplace_back(n->next, k.body);
  }
}

void Prefetch::linkLoad(const std::shared_ptr<Node>& play) {
  if (defersLoads()) {
    deferLoad(play);
    return;
  }
  if (auto load = createLoad(play)) play->insertBefore(std::move(load));
}

bool Prefetch::defersLoads() const { return deferPlayLoads && (config.directCache || !hasLock); }

// What createLoad does for the play, in the same order: the register numbers stay the same.
void Prefetch::deferLoad(const std::shared_ptr<Node>& play) {
  if (!play || (play->type != Kind::play && play->type != Kind::table)) return;
  if (play->load.lock() || play->config.dummy) return;
  const AsmRegister address(Resources::getRegisterNumber());
  auto& playState = state(play);
  (config.directCache ? playState.directAddressReg : playState.cacheAddressReg) = address;
  playState.loadPending = true;
  const std::optional<std::size_t> place = markAndCollect(*play);
  noteWavePlace(*play, place);
  pendingLoads.push_back({play, address, place});
}

const Node::WaveName* Prefetch::loadedWave(const Node& play) const {
  const auto d = static_cast<std::size_t>(config.deviceIndex);
  if (config.deviceIndex < 0 || d >= play.wavesPerDev.size()) return nullptr;
  return &play.wavesPerDev[d];
}

void Prefetch::makePendingLoads(bool unmovedOnly) {
  for (const PendingLoad& p : pendingLoads) {
    const std::shared_ptr<Node>& play = p.play;
    if (!findState(play)->loadPending) continue;
    if (unmovedOnly && p.position) continue;
    auto load = newNode(Kind::load, play->asmId);
    hold(load);
    load->wavesPerDev = play->wavesPerDev;
    load->deviceIndex = config.deviceIndex;
    load->indexOffsetReg = play->indexOffsetReg;
    auto& playState = state(play);
    playState.loadPending = false;
    const std::int32_t segments = playState.segments;
    auto& loadState = state(load);
    (config.directCache ? loadState.directAddressReg : loadState.cacheAddressReg) = p.address;
    loadState.segments = segments;
    play->load = load;
    load->play.push_back(play);
    play->insertBefore(std::move(load));
  }
}

std::shared_ptr<Node> Prefetch::createLoad(const std::shared_ptr<Node>& play) {
  if (!play || (play->type != Kind::play && play->type != Kind::table)) return nullptr;
  if (play->load.lock() || play->config.dummy) return nullptr;
  const AsmRegister address(Resources::getRegisterNumber());
  auto load = newNode(Kind::load, play->asmId);
  hold(load);
  load->wavesPerDev = play->wavesPerDev;
  load->deviceIndex = config.deviceIndex;  // the compiling device, whatever the play names
  load->indexOffsetReg = play->indexOffsetReg;
  auto& loadState = state(load);
  (config.directCache ? loadState.directAddressReg : loadState.cacheAddressReg) = address;
  // What assignLoad does, without looking the load's state up again.
  play->load = load;
  auto& playState = state(play);
  (config.directCache ? playState.directAddressReg : playState.cacheAddressReg) = address;
  load->play.push_back(play);
  markAndCollect(*play);
  return load;
}

// The play shares the address register of the cache mode in force.
void Prefetch::assignLoad(const std::shared_ptr<Node>& play, const std::shared_ptr<Node>& load, bool direct) {
  if (!play || !load) return;
  play->load = load;
  auto& playState = state(play);
  const auto& loadState = state(load);
  if (direct) {
    playState.directAddressReg = loadState.directAddressReg;
  } else {
    playState.cacheAddressReg = loadState.cacheAddressReg;
  }
}

void Prefetch::mergeLoads(const std::shared_ptr<Node>& from, const std::shared_ptr<Node>& to) {
  if (!from || !to || from->type != Kind::load || to->type != Kind::load) return;
  if (!to->load.lock()) {
    for (const auto& entry : from->play) {
      const auto play = entry.lock();
      if (!play) continue;
      assignLoad(play, to, config.directCache);
      const bool listed =
          std::any_of(to->play.begin(), to->play.end(), [&](const auto& p) { return p.lock() == play; });
      if (!listed) to->play.push_back(entry);
    }
  }
  hold(from);
  Node::remove(from);
}

// Every device's waveform, read in place: a list of copied names per play is not needed.
std::optional<std::size_t> Prefetch::markAndCollect(const Node& node) {
  std::optional<std::size_t> compiling;
  for (std::size_t d = 0; d < node.wavesPerDev.size(); ++d) {
    const auto& name = node.wavesPerDev[d];
    if (!name) continue;
    const auto at = placeOfName(*name);
    if (!at) continue;
    wavetable->at(*at)->hasLoad = true;
    if (d < usedWaves.size()) collectUsed(d, *at);
    if (static_cast<std::int64_t>(d) == config.deviceIndex) compiling = at;
  }
  return compiling;
}

// The first locked play gets the load, placed in front of the lock; every later one hands its
// load over to it.
void Prefetch::lockLoads(const std::shared_ptr<Node>& lock) {
  const Node::WaveName* wave = currentWave(*lock);
  if (!wave || !*wave) return;
  std::shared_ptr<Node> shared;
  std::shared_ptr<Node> cur = lock;
  while (auto play = findLockedPlay(cur->next, **wave)) {
    if (auto old = play->load.lock()) {
      hold(old);
      Node::remove(old);
    }
    if (shared) {
      mergeLoads(play->load.lock(), shared);
    } else if ((shared = createLoad(play))) {
      shared->asmId = lock->asmId;
      lock->insertBefore(shared);
    }
    cur = play;
  }
}

// Follows the chain after the lock first, then the bodies met on the way, the last met first.
std::shared_ptr<Node> Prefetch::findLockedPlay(const std::shared_ptr<Node>& start, const std::string& wave) const {
  if (!start) return nullptr;
  std::vector<std::shared_ptr<Node>> stack{start};
  while (!stack.empty()) {
    auto b = std::move(stack.back());
    stack.pop_back();
    const Node::WaveName* name = currentWave(*b);
    const bool named = name && *name && **name == wave;
    if (b->type == Kind::play && named) return b;
    for (const auto& q : b->branches) {
      if (q) stack.push_back(q);
    }
    if (b->loop) stack.push_back(b->loop);
    if (b->next && !(b->type == Kind::unlock && named)) stack.push_back(b->next);
  }
  return nullptr;
}

void Prefetch::removeBranches(const Pending& k, WalkStack<Pending>& stack, Bodies& bodies) {
  const std::shared_ptr<Node>& b = k.node;
  if (!b || b->type != Kind::branch) return;
  if (std::erase(b->branches, nullptr) > 0) b->branchMaySkipAllBodies = true;
  if (b->branches.empty()) {
    if (auto parent = b->parent.lock()) {
      hold(b);
      Node::updateParent(parent, b, b->next);
      stack.emplace_back(b->next, k.body);
    }
    return;
  }
  stack.emplace_back(b->next, k.body);
  bodies.push_back({b.get(), k.body});
  const auto own = static_cast<std::uint32_t>(bodies.size() - 1);
  for (const auto& body : b->branches) stack.emplace_back(body, own);
}

// Every loop around the setvar, at any depth, repeats the assignment at the start of its body.
void Prefetch::expandSetVar(const Pending& k, const Bodies& bodies) {
  const std::shared_ptr<Node>& s = k.node;
  for (std::uint32_t b = k.body; b != 0; b = bodies[b].up) {
    Node* p = bodies[b].container;
    if (p->type == Kind::loop && p->loop) {
      auto copy = newNode(Kind::setvar, s->asmId);
      hold(copy);
      copy->indexOffsetReg = s->indexOffsetReg;
      p->loop->insertBefore(std::move(copy));
    }
  }
}

}  // namespace kavr
