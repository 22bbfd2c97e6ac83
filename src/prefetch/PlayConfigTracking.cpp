// Play-configuration tracking: the configuration, global rate and precompensation flags in
// force along the program, whether one configuration serves every play, and the configuration
// in force on reaching each node, which decides where the fill-in writes a configuration word.
// Bodies are walked with explicit stacks of chains, so nesting costs no call depth.
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/assert/source_location.hpp>
#include <boost/throw_exception.hpp>

#include "common/ErrorMessages.hpp"
#include "device/DeviceConstants.hpp"
#include "prefetch/Prefetch.hpp"
#include "support/Exception.hpp"

namespace kavr {

namespace {

using Kind = Node::NodeType;

// Nothing known: the record no play has filled.
const PlayConfig undetermined{};

// `now` never counts; `hold` only against a configuration of a definite rate.
bool matches(const PlayConfig& x, const PlayConfig& y) {
  return x.channelMask == y.channelMask && x.rate == y.rate && x.suppress == y.suppress &&
         x.is4Channel == y.is4Channel && x.markerBits == y.markerBits && x.trigger == y.trigger &&
         x.precompFlags == y.precompFlags && x.dummy == y.dummy && (y.rate <= 0 || x.hold == y.hold);
}

bool isUndetermined(const PlayConfig& c) {
  return c.channelMask == undetermined.channelMask && c.rate == 0 && c.suppress == 0 && !c.is4Channel &&
         c.markerBits == 0 && c.trigger == 0 && c.precompFlags == 0 && !c.dummy;
}

// Along the chain from n, the flags are set again before anything plays or branches.
bool precompSetBeforeUse(const Node* n) {
  for (; n; n = n->next.get()) {
    if (n->type == Kind::setprecomp) return true;
    if (n->type == Kind::play || n->type == Kind::branch || n->type == Kind::loop) return false;
  }
  return true;
}

[[noreturn]] void fail(ErrorMessageT message) {
  boost::throw_exception(QZAWGCompilerException(errMsg[message]), BOOST_CURRENT_LOCATION);
}

// One chain of the forward pass, with what its current branch or loop has gathered from the
// bodies walked so far. The pass changes no link: a chain follows the owning links themselves.
struct ForwardChain {
  ForwardChain(const std::shared_ptr<Node>& node, const PlayConfig& cur, std::int32_t rate, std::uint32_t precomp)
      : node(&node), cur(cur), rate(rate), precomp(precomp) {}

  const std::shared_ptr<Node>* node;
  PlayConfig cur;
  std::int32_t rate;
  std::uint32_t precomp;
  const Node* last = nullptr;
  bool inBodies = false;
  std::size_t body = 0;
  bool firstBody = true;
  bool allMatch = true;
  bool flagsDiffer = false;
  PlayConfig ref;
  std::uint32_t refPrecomp = 0;
};

void advance(ForwardChain& c) {
  Node& n = **c.node;
  n.currentCwvf = c.cur;
  c.last = &n;
  c.node = &n.next;
  c.inBodies = false;
}

void bodyEnded(ForwardChain& c, const Node& e) {
  Node& n = **c.node;
  if (n.type == Kind::branch) {
    if (c.firstBody && !n.branchMaySkipAllBodies) {
      c.ref = e.currentCwvf;
      c.refPrecomp = e.defaultPrecompFlags;
    }
    c.firstBody = false;
    c.allMatch = c.allMatch && matches(e.currentCwvf, c.ref);
    c.flagsDiffer = c.flagsDiffer || e.defaultPrecompFlags != c.refPrecomp;
    return;
  }
  c.cur = e.config;
  n.config = c.cur;
  c.rate = e.globalRate;
  if (e.defaultPrecompFlags != c.precomp) {
    if (!precompSetBeforeUse(n.loop.get()) || !precompSetBeforeUse(n.next.get())) fail(ErrorMessageT::precompAfterLoop);
    c.precomp = e.defaultPrecompFlags;
  }
  advance(c);
}

void branchEnded(ForwardChain& c) {
  Node& n = **c.node;
  const PlayConfig outcome = c.allMatch && !isUndetermined(c.ref) ? c.ref : undetermined;
  c.cur = outcome;
  n.config = outcome;
  c.precomp = c.refPrecomp;
  if (c.flagsDiffer && !precompSetBeforeUse(n.next.get())) fail(ErrorMessageT::precompBranchesDiffer);
  advance(c);
}

// One chain of the incoming pass; `phase` is set once the node's bodies are under way.
struct IncomingChain {
  IncomingChain(Node* node, const PlayConfig& cur) : node(node), head(node), entry(cur), cur(cur) {}

  Node* node;
  const Node* head;
  PlayConfig entry;
  PlayConfig cur;
  bool phase = false;
  std::size_t body = 0;
  PlayConfig bodyResult;
};

bool same(const PlayConfig& a, const PlayConfig& b) {
  return a.channelMask == b.channelMask && a.rate == b.rate && a.suppress == b.suppress &&
         a.is4Channel == b.is4Channel && a.markerBits == b.markerBits && a.trigger == b.trigger &&
         a.precompFlags == b.precompFlags && a.now == b.now && a.hold == b.hold && a.dummy == b.dummy;
}

// What a loop body ends with, per configuration it is entered with. A body is entered with
// few distinct configurations, so each outcome is walked once however deep the loops nest.
class BodyOutcomes {
public:
  const PlayConfig* find(const Node* head, const PlayConfig& entry) const {
    const auto it = known.find(head);
    if (it == known.end()) return nullptr;
    for (const auto& [in, out] : it->second) {
      if (same(in, entry)) return &out;
    }
    return nullptr;
  }
  void add(const Node* head, const PlayConfig& entry, const PlayConfig& outcome) {
    known[head].emplace_back(entry, outcome);
  }

private:
  std::unordered_map<const Node*, std::vector<std::pair<PlayConfig, PlayConfig>>> known;
};

PlayConfig afterLoop(const Node& loop, const PlayConfig& cur, const PlayConfig& body) {
  if (loop.loopBodyRunsAtLeastOnce) return body;
  return matches(cur, body) ? cur : undetermined;
}

}  // namespace

bool Prefetch::elidable(const Node& play) const {
  const PlayConfig& c = play.config;
  return constants.cwvfElision && (c.dummy || c.hold) && (c.rate == 0 || (c.rate == -1 && play.globalRate <= 0));
}

void Prefetch::optimizeCwvf(const std::shared_ptr<Node>& start) {
  if (!start) return;
  WalkStack<ForwardChain, 8> chains;
  chains.emplace_back(start, start->currentCwvf, start->globalRate, start->defaultPrecompFlags);
  while (!chains.empty()) {
    ForwardChain& c = chains.back();
    if (!*c.node) {
      const Node* e = c.last;
      chains.pop_back();
      if (!chains.empty() && e) bodyEnded(chains.back(), *e);
      continue;
    }
    Node& n = **c.node;
    if (c.inBodies) {  // a branch between two bodies
      while (c.body < n.branches.size() && !n.branches[c.body]) ++c.body;
      if (c.body == n.branches.size()) {
        branchEnded(c);
        continue;
      }
      ForwardChain body(n.branches[c.body++], c.cur, c.rate, c.precomp);
      chains.push_back(std::move(body));
      continue;
    }
    switch (n.type) {
      case Kind::play:
      case Kind::table:
        n.globalRate = c.rate;
        if (n.config.rate == -1) n.config.rate = c.rate;
        n.defaultPrecompFlags = c.precomp;
        n.config.precompFlags = c.precomp;
        if (n.type == Kind::table || !elidable(n)) {
          c.cur = n.config;
          globalCwvf(*c.node);
        }
        break;
      case Kind::rate:
        n.config = c.cur;
        c.rate = n.globalRate;
        n.defaultPrecompFlags = c.precomp;
        break;
      case Kind::setprecomp:
        n.config = c.cur;
        n.globalRate = c.rate;
        c.precomp = n.defaultPrecompFlags;
        break;
      case Kind::branch:
        n.globalRate = c.rate;
        if (n.branches.empty()) break;
        c.inBodies = true;
        c.body = 0;
        c.firstBody = true;
        c.allMatch = true;
        c.flagsDiffer = false;
        c.ref = c.cur;
        c.refPrecomp = c.precomp;
        continue;
      case Kind::loop:
        n.config = c.cur;
        n.currentCwvf = c.cur;
        n.globalRate = c.rate;
        n.defaultPrecompFlags = c.precomp;
        if (!n.loop) break;
        c.inBodies = true;
        {
          ForwardChain body(n.loop, c.cur, c.rate, c.precomp);
          chains.push_back(std::move(body));
        }
        continue;
      default:
        n.config = c.cur;
        n.globalRate = c.rate;
        n.defaultPrecompFlags = c.precomp;
        break;
    }
    advance(c);
  }
}

void Prefetch::globalCwvf(const std::shared_ptr<Node>& play) {
  if (!play || play->type != Kind::play || elidable(*play)) return;
  if (globalConfig.channelMask == undetermined.channelMask) {
    globalConfig = play->config;
    globalConfigNode = play;
    hasGlobalConfig = true;
  } else if (!matches(play->config, globalConfig)) {
    hasGlobalConfig = false;
  }
}

// A loop whose body changes the configuration is entered with nothing known on every turn
// but the first; the fields of its body are those of that second turn. Each body is written
// once, from the configuration it is finally entered with, after its outcome from the
// configuration before the loop has been found without writing.
PlayConfig Prefetch::computeIncomingCwvf(const std::shared_ptr<Node>& start, PlayConfig incoming) {
  BodyOutcomes outcomes;
  const auto outcome = [this, &outcomes](Node* head, const PlayConfig& entry) {
    if (const PlayConfig* known = outcomes.find(head, entry)) return *known;
    WalkStack<IncomingChain, 8> chains{IncomingChain(head, entry)};
    for (;;) {
      IncomingChain& c = chains.back();
      if (!c.node) {
        const PlayConfig result = c.cur;
        outcomes.add(c.head, c.entry, result);
        chains.pop_back();
        if (chains.empty()) return result;
        IncomingChain& up = chains.back();
        up.cur = afterLoop(*up.node, up.cur, result);
        up.node = up.node->next.get();
        continue;
      }
      Node& n = *c.node;
      if ((n.type == Kind::play && !elidable(n)) || n.type == Kind::table) {
        c.cur = n.config;
      } else if (n.type == Kind::branch) {
        c.cur = n.currentCwvf;
      } else if (n.type == Kind::loop && n.loop) {
        if (const PlayConfig* known = outcomes.find(n.loop.get(), c.cur)) {
          c.cur = afterLoop(n, c.cur, *known);
        } else {
          IncomingChain body(n.loop.get(), c.cur);
          chains.push_back(std::move(body));
          continue;
        }
      }
      c.node = n.next.get();
    }
  };

  WalkStack<IncomingChain, 8> chains{IncomingChain(start.get(), incoming)};
  for (;;) {
    IncomingChain& c = chains.back();
    if (!c.node) {
      const PlayConfig result = c.cur;
      chains.pop_back();
      if (chains.empty()) return result;
      continue;  // the branch or loop above goes on from its own record
    }
    Node& n = *c.node;
    if (!c.phase) n.incomingCwvf = c.cur;
    if ((n.type == Kind::play && !elidable(n)) || n.type == Kind::table) {
      c.cur = n.config;
    } else if (n.type == Kind::branch) {
      c.phase = true;
      while (c.body < n.branches.size() && !n.branches[c.body]) ++c.body;
      if (c.body < n.branches.size()) {
        IncomingChain body(n.branches[c.body++].get(), c.cur);
        chains.push_back(std::move(body));
        continue;
      }
      c.cur = n.currentCwvf;
    } else if (n.type == Kind::loop && n.loop) {
      if (!c.phase) {
        c.phase = true;
        c.bodyResult = outcome(n.loop.get(), c.cur);
        IncomingChain body(n.loop.get(), matches(c.cur, c.bodyResult) ? c.cur : undetermined);
        chains.push_back(std::move(body));
        continue;
      }
      c.cur = afterLoop(n, c.cur, c.bodyResult);
    }
    c.node = n.next.get();
    c.phase = false;
    c.body = 0;
  }
}

}  // namespace kavr
