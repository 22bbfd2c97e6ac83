// Schedule-node records and the tree edits of the lowering, the optimiser and the prefetch pass.
#include "ir/Node.hpp"

#include <algorithm>
#include <utility>

#include "common/ErrorMessages.hpp"
#include "support/Exception.hpp"

namespace kavr {


namespace {

[[noreturn]] void throwNotConnected() {
  throw QZAWGCompilerException(
      ErrorMessages::format(ErrorMessageT::prefetchError, errMsg[ErrorMessageT::swapUnconnected]));
}

}  // namespace

Node::Node(NodeType type, int asmId, int deviceCount)
    : nodeId(idCounter_++), asmId(asmId), wavesPerDev(static_cast<std::size_t>(std::max(deviceCount, 0))),
      type(type) {}

Node::Node(std::int32_t nodeId, std::int32_t asmId, std::vector<WaveName> const& wavesPerDev,
           std::int32_t deviceIndex, NodeType type, PlayConfig config, PlayConfig currentCwvf,
           PlayConfig incomingCwvf, AsmRegister indexOffsetReg, std::int32_t length, AsmRegister lengthReg,
           std::int32_t tableIndex, Ptr next, std::vector<Ptr> const& branches, Ptr loop,
           std::weak_ptr<Node> parent, std::int32_t globalRate, std::uint32_t defaultPrecompFlags,
           bool loopBodyRunsAtLeastOnce, bool branchMaySkipAllBodies, std::int32_t trig)
    : nodeId(nodeId), asmId(asmId), wavesPerDev(wavesPerDev), deviceIndex(deviceIndex), type(type),
      config(config), currentCwvf(currentCwvf), incomingCwvf(incomingCwvf), indexOffsetReg(indexOffsetReg),
      length(length), lengthReg(lengthReg), tableIndex(tableIndex), next(std::move(next)), branches(branches),
      loop(std::move(loop)), parent(std::move(parent)), globalRate(globalRate),
      defaultPrecompFlags(defaultPrecompFlags), loopBodyRunsAtLeastOnce(loopBodyRunsAtLeastOnce),
      branchMaySkipAllBodies(branchMaySkipAllBodies), trig(trig) {}

void Node::releaseChildren(std::vector<Ptr>& out) {
  if (next) out.push_back(std::move(next));
  if (loop) out.push_back(std::move(loop));
  for (auto& b : branches) {
    if (b) out.push_back(std::move(b));
  }
  branches.clear();
}

// Nested ownership would destroy a chain one stack frame per node. Instead every child that
// dies with this node gives up its own children to a work list first, so each destructor
// below finds nothing left to release.
Node::~Node() {
  // Most nodes die with no child that would take children of its own along: the links are
  // dropped as they are, without a work list.
  const auto deep = [](const Ptr& c) {
    return c && c.use_count() == 1 && (c->next || c->loop || !c->branches.empty());
  };
  if (!deep(next) && !deep(loop) && std::none_of(branches.begin(), branches.end(), deep)) return;
  std::vector<Ptr> pending;
  releaseChildren(pending);
  while (!pending.empty()) {
    Ptr n = std::move(pending.back());
    pending.pop_back();
    // A node held elsewhere (a placeholder entry, a map of the pass) survives with its links.
    if (n.use_count() == 1) n->releaseChildren(pending);
  }
}

std::optional<std::string> Node::waveAtCurrentDeviceIndex() const {
  if (deviceIndex < 0 || static_cast<std::size_t>(deviceIndex) >= wavesPerDev.size()) return std::nullopt;
  return wavesPerDev[static_cast<std::size_t>(deviceIndex)];
}

std::vector<Node::WaveName> Node::allValidWaves() const {
  std::vector<WaveName> out;
  for (auto const& w : wavesPerDev) {
    if (w) out.push_back(w);
  }
  return out;
}

Node::Ptr Node::clone() const {
  auto c = std::make_shared<Node>(type, asmId, static_cast<int>(wavesPerDev.size()));
  c->deviceIndex = deviceIndex;
  c->wavesPerDev = wavesPerDev;
  c->play.insert(c->play.end(), play.begin(), play.end());
  c->indexOffsetReg = indexOffsetReg;
  c->lengthReg = lengthReg;
  c->trig = trig;
  return c;
}

void Node::insertBefore(Ptr n) {
  Ptr self = shared_from_this();  // throws before anything changes
  if (!n) return;
  Ptr p = parent.lock();
  n->next = self;
  n->parent = parent;
  updateParent(p, self, n);
  parent = n;
}

void Node::updateParent(Ptr p, Ptr const& oldChild, Ptr const& newChild) {
  if (!p) return;
  // Keep both alive while p's links change hands: a caller may pass p's own link.
  Ptr oldKeep = oldChild;
  Ptr newKeep = newChild;
  if (p->next == oldKeep) {
    p->next = newKeep;
  } else if (p->type == NodeType::branch) {
    auto it = std::find(p->branches.begin(), p->branches.end(), oldKeep);
    if (it != p->branches.end()) {
      if (newKeep) {
        *it = newKeep;
      } else {
        p->branches.erase(it);
      }
    }
  } else if (p->loop == oldKeep) {
    p->loop = newKeep;
  }
  if (newKeep) newKeep->parent = p;
}

void Node::swap(Ptr const& aRef, Ptr const& bRef) {
  // Copies: the references may be links that the edits below overwrite.
  Ptr a = aRef;
  Ptr b = bRef;
  if (!a || !b || b->parent.lock() != a) throwNotConnected();

  // A node moved in front of a loop or branch takes the placeholder of the nearest enclosing
  // node that has one of its own.
  Ptr holder = a;
  while (holder && (holder->type == NodeType::loop || holder->type == NodeType::branch)) {
    holder = holder->parent.lock();
  }
  if (holder && holder->asmId > 0) b->asmId = holder->asmId;

  Ptr p = a->parent.lock();
  Ptr n = b->next;
  updateParent(p, a, b);
  updateParent(b, n, a);
  updateParent(a, b, n);
}

// Each frame is one pending call of the edit, so nodes stay alive and are unlinked in the
// same order as nested calls would, without a stack frame per level of nesting.
void Node::remove(Ptr n) {
  struct Frame {
    Ptr node;
    bool bodiesPending;
  };
  std::vector<Frame> frames;
  if (n) frames.push_back({std::move(n), false});
  while (!frames.empty()) {
    Frame& f = frames.back();
    Ptr cur = f.node;
    if (!f.bodiesPending) {
      f.bodiesPending = true;
      Ptr p = cur->parent.lock();
      if (Ptr s = cur->next) {
        if (p) {
          s->parent = p;
          updateParent(p, cur, s);
        }
        cur->next.reset();
      } else if (p) {
        updateParent(p, cur, nullptr);
      }
      if (cur->loop) {
        frames.push_back({cur->loop, false});  // may invalidate f
      }
      continue;
    }
    auto it = std::find_if(cur->branches.begin(), cur->branches.end(), [](Ptr const& b) { return b != nullptr; });
    if (it == cur->branches.end()) {
      frames.pop_back();
      continue;
    }
    Ptr body = std::move(*it);  // its place stays an empty entry
    it->reset();
    frames.push_back({std::move(body), false});
  }
}

Node::Ptr Node::last(Ptr n) {
  while (n && n->next) n = n->next;
  return n;
}

}  // namespace kavr
