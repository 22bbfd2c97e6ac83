// Play-configuration tracking: the configuration in force after and on reaching each node,
// the rate and precompensation flags carried along, the shared configuration of all plays,
// and the messages for precompensation flags that branches or loops leave undetermined.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "prefetch/PrefetchFixture.hpp"
#include "support/Exception.hpp"

namespace kavr {
namespace {

using test::NodePtr;
using test::Pass;
using test::PlayArgs;
using test::T;

// "none" for the undetermined configuration, else its settings.
std::string cfg(const PlayConfig& c) {
  // The text is "none" when each field tested here has its default value. is4Channel, markerBits
  // and trigger are tested but not printed below: a configuration with only trigger set reads
  // "mask 4294967295 rate 0", and two that differ only in these three can give the same text.
  if (c.channelMask == 0xFFFFFFFFu && c.rate == 0 && c.suppress == 0 && !c.is4Channel && c.markerBits == 0 &&
      c.trigger == 0 && c.precompFlags == 0 && !c.dummy && !c.hold && !c.now) {
    return "none";
  }
  std::string s = "mask " + std::to_string(c.channelMask) + " rate " + std::to_string(c.rate);
  if (c.suppress) s += " suppress " + std::to_string(c.suppress);
  if (c.precompFlags) s += " precomp " + std::to_string(c.precompFlags);
  if (c.hold) s += " hold";
  if (c.dummy) s += " dummy";
  if (c.now) s += " now";
  return s;
}

// Arguments with an explicit play rate and the other fields at their defaults. A play made without
// them has rate -1 and takes the rate carried to it.
PlayArgs rate(int r) {
  PlayArgs a;
  a.rate = r;
  return a;
}

// A device whose dummy and hold plays of no definite rate need no configuration word.
struct Tracked : Pass {
  // "a" has one channel and "b" two, so their plays show as mask 1 and mask 3. The tests tell by
  // the mask which play set a configuration.
  Tracked() : Pass(AwgDeviceType::taldrumSg) {
    wave("a", 64);
    wave("b", 64, 2);
  }
  // What placeLoads does after placing the loads.
  void track(Prefetch& pass) {
    // The order matters: optimizeCwvf fills in the rates and flags of the plays, and the incoming
    // configurations are made from those finished values. With the calls swapped, a play after one
    // of rate -1 would meet -1 instead of the carried rate.
    root->currentCwvf = root->config;
    pass.optimizeCwvf(root);
    pass.computeIncomingCwvf(root, root->config);
  }
  // Builds a program, tracks it and gives the message of the compiler exception, or an empty
  // string when tracking succeeds. build has to call program() itself. It runs outside the try
  // block, as make() does, so an exception from either ends the test instead of passing for a
  // tracking message.
  std::string run(std::function<void()> build) {
    build();
    auto pass = make();
    try {
      track(pass);
    } catch (const QZAWGCompilerException& e) {
      return e.what();
    }
    return "";
  }
};

TEST(PlayConfigTracking, OneConfigurationForAllPlays) {
  struct Case {
    const char* name;
    std::function<std::vector<NodePtr>(Tracked&)> program;
    bool shared;
    int firstNode;  // index of the play that set the shared configuration
  };
  // The cases without a shared configuration still expect node 0 as globalConfigNode: a later play
  // that differs clears the flag but leaves the node that was noted first. An elidable dummy play
  // is passed over, which moves the expected index to 1.
  const Case cases[] = {
      {"three plays alike", [](Tracked& p) { return std::vector<NodePtr>{p.play("a"), p.play("a"), p.play("a")}; },
       true, 0},
      {"an elidable dummy play first does not count",
       [](Tracked& p) { return std::vector<NodePtr>{p.zero(), p.play("a"), p.play("a")}; }, true, 1},
      {"a play of another rate", [](Tracked& p) { return std::vector<NodePtr>{p.play("a"), p.play("a", rate(2))}; },
       false, 0},
      {"a play on two channels", [](Tracked& p) { return std::vector<NodePtr>{p.play("a"), p.play("b")}; }, false, 0},
  };
  for (const auto& c : cases) {
    // Tracking writes into the nodes, so each case gets a tree of its own.
    Tracked p;
    const auto nodes = c.program(p);
    p.program(nodes);
    auto pass = p.make();
    p.track(pass);
    EXPECT_EQ(pass.hasGlobalConfig, c.shared) << c.name;
    EXPECT_EQ(pass.globalConfigNode, nodes[static_cast<std::size_t>(c.firstNode)]) << c.name;
  }
}

TEST(PlayConfigTracking, RateAndPrecompensationCarriedToPlays) {
  Tracked p;
  auto follows = p.play("a"), own = p.play("a", rate(2)), flagged = p.play("a");
  auto r = p.rate(3), s = p.precomp(2);
  // The program order is set here and not by the order of creation above: rate 3, a play that
  // follows it, a play with its own rate 2, flags 2, and a last play that takes both carried
  // values.
  p.program({r, follows, own, s, flagged});
  auto pass = p.make();
  p.track(pass);
  EXPECT_EQ(cfg(follows->config), "mask 1 rate 3");
  EXPECT_EQ(follows->globalRate, 3);
  EXPECT_EQ(cfg(own->config), "mask 1 rate 2");
  EXPECT_EQ(cfg(flagged->config), "mask 1 rate 3 precomp 2");
  EXPECT_EQ(flagged->defaultPrecompFlags, 2u);
  // The own rate of a play counts for that play alone. After the play of rate 2 the carried rate
  // is still 3, and the last play gets 3 as well.
  EXPECT_EQ(s->globalRate, 3);
  EXPECT_EQ(cfg(s->config), "mask 1 rate 2");  // the configuration in force there
  // A change of flags is not a configuration in itself: the last play still meets what the play
  // before it set, without the flags. They show only in its own config.
  EXPECT_EQ(cfg(flagged->incomingCwvf), "mask 1 rate 2");
  EXPECT_EQ(cfg(own->incomingCwvf), "mask 1 rate 3");
  EXPECT_EQ(cfg(follows->incomingCwvf), "none");
}

TEST(PlayConfigTracking, BranchesAgreeOrLeaveNothingKnown) {
  struct Case {
    const char* name;
    std::vector<const char*> bodies;  // one play per body, "" for a dummy play
    bool maySkip;
    std::string after;  // the configuration the play after the branch meets
  };
  const Case cases[] = {
      {"both bodies end alike", {"a", "a"}, false, "mask 1 rate -1"},
      {"the bodies differ", {"a", "b"}, false, "none"},
      {"a skippable body ending as before", {"a"}, true, "mask 1 rate -1"},
      {"a skippable body ending otherwise", {"b"}, true, "none"},
      {"an elidable body keeps the configuration", {"a", ""}, false, "mask 1 rate -1"},
  };
  for (const auto& c : cases) {
    Tracked p;
    auto b = p.branch();
    b->branchMaySkipAllBodies = c.maySkip;
    std::vector<std::vector<NodePtr>> bodies;
    // A dummy play of no definite rate is elidable here, so a body made of one ends with the
    // configuration it was entered with.
    for (const char* w : c.bodies) bodies.push_back({*w ? p.play(w) : p.zero()});
    Pass::bodies(b, bodies);
    // Rate 5 keeps the configuration of this play apart from the one it meets, so a mix-up of
    // config and incomingCwvf would show.
    auto after = p.play("a", rate(5));
    // The leading play puts "mask 1 rate -1" in force. A branch that may skip its bodies has this
    // as one more outcome: a body ending in "a" agrees with it, one ending in "b" (mask 3) does
    // not, and nothing is known afterwards.
    p.program({p.play("a"), b, after});
    auto pass = p.make();
    p.track(pass);
    EXPECT_EQ(cfg(after->incomingCwvf), c.after) << c.name;
    EXPECT_EQ(cfg(b->currentCwvf), c.after) << c.name;
    EXPECT_EQ(cfg(b->config), c.after) << c.name;
    // every body starts from what was in force before the branch
    for (const auto& body : b->branches) EXPECT_EQ(cfg(body->incomingCwvf), "mask 1 rate -1") << c.name;
  }
}

TEST(PlayConfigTracking, LoopsThatChangeTheConfiguration) {
  struct Case {
    const char* name;
    const char* inBody;
    bool atLeastOnce;
    std::string bodyEntry;
    std::string after;
  };
  // The body is entered from before the loop with mask 1 and from its own end with mask 3 if it
  // plays "b", so its entry is unknown. After the loop the same two outcomes remain if the body
  // may not run; if it runs at least once, only mask 3 is left.
  const Case cases[] = {
      {"the body changes it, may not run", "b", false, "none", "none"},
      {"the body changes it, runs at least once", "b", true, "none", "mask 3 rate -1"},
      {"the body plays alike", "a", false, "mask 1 rate -1", "mask 1 rate -1"},
  };
  for (const auto& c : cases) {
    Tracked p;
    auto l = p.loop(c.atLeastOnce);
    auto inner = p.play(c.inBody);
    // The setvar makes the first node of the body differ from its play, so the entry configuration
    // is checked both at the start of the body and further along the chain.
    Pass::body(l, {p.setvar(4), inner});
    auto after = p.play("a", rate(5));
    p.program({p.play("a"), l, after});
    auto pass = p.make();
    p.track(pass);
    EXPECT_EQ(cfg(l->loop->incomingCwvf), c.bodyEntry) << c.name;
    EXPECT_EQ(cfg(inner->incomingCwvf), c.bodyEntry) << c.name;
    EXPECT_EQ(cfg(after->incomingCwvf), c.after) << c.name;
    // The loop node itself is reached once, from the play before it, so its incoming configuration
    // stays known even where that of its body is not.
    EXPECT_EQ(cfg(l->incomingCwvf), "mask 1 rate -1") << c.name;
  }
}

TEST(PlayConfigTracking, LoopEndingInAnElidablePlay) {
  Tracked p;
  auto l = p.loop(true);
  auto dummy = p.zero();
  Pass::body(l, {p.play("b"), dummy});
  p.program({p.play("a"), l});
  auto pass = p.make();
  p.track(pass);
  // The loop takes over the config of the last body node, not its currentCwvf. Here the two
  // differ: the elided dummy play has mask 0 in its own config, while the configuration in force
  // behind it is still mask 3 from "b".
  EXPECT_EQ(cfg(l->currentCwvf), cfg(dummy->config));
  EXPECT_EQ(cfg(dummy->config), "mask 0 rate -1 dummy");
  EXPECT_EQ(cfg(dummy->currentCwvf), "mask 3 rate -1");
}

TEST(PlayConfigTracking, PrecompensationFlagsMustBeDeterminate) {
  const std::string branches = "final value of precompensation flags must be consistent in all branches";
  const std::string loops = "precompensation flags are indeterminate after loop execution";
  struct Case {
    const char* name;
    std::function<void(Tracked&)> build;
    std::string message;
  };
  const Case cases[] = {
      {"set in one body, then a play",
       [](Tracked& p) {
         // The branch leaves flags 1 or 0 depending on the body taken, and the play behind it
         // would need one definite value.
         auto b = p.branch();
         Pass::bodies(b, {{p.precomp(1)}, {p.play("a")}});
         p.program({b, p.play("a")});
       },
       branches},
      {"set in one body, then a loop",
       [](Tracked& p) {
         // A loop counts as a use of the flags just as a play does, even though its body holds
         // only a setvar. The setvar between branch and loop decides nothing.
         auto b = p.branch(), l = p.loop();
         Pass::bodies(b, {{p.play("a")}, {p.precomp(1)}});
         Pass::body(l, {p.setvar(2)});
         p.program({b, p.setvar(3), l});
       },
       branches},
      {"set in one body, set again after the branch",
       [](Tracked& p) {
         // The differing outcomes do no harm when new flags are set before the next play, branch
         // or loop.
         auto b = p.branch();
         Pass::bodies(b, {{p.precomp(1)}, {p.play("a")}});
         p.program({b, p.setvar(3), p.precomp(2), p.play("a")});
       },
       ""},
      {"set in one body, nothing plays after",
       [](Tracked& p) {
         auto b = p.branch();
         Pass::bodies(b, {{p.precomp(1)}, {p.play("a")}});
         p.program({b, p.setvar(3)});
       },
       ""},
      {"set alike in both bodies",
       [](Tracked& p) {
         auto b = p.branch();
         Pass::bodies(b, {{p.precomp(1), p.play("a")}, {p.precomp(1)}});
         p.program({b, p.play("a")});
       },
       ""},
      {"a loop body starting with other flags, set again after the loop",
       [](Tracked& p) {
         // The body leaves flags 1 where 0 came in. That is accepted because both places reached
         // from the end of the body, its own start and the chain after the loop, set flags before
         // anything plays.
         auto l = p.loop();
         Pass::body(l, {p.precomp(1), p.play("a")});
         p.program({l, p.precomp(2), p.play("a")});
       },
       ""},
      {"a loop body starting with other flags, a play after the loop",
       [](Tracked& p) {
         // The play after the loop meets flags 1 if the body ran and 0 if it did not.
         auto l = p.loop();
         Pass::body(l, {p.precomp(1), p.play("a")});
         p.program({l, p.play("a")});
       },
       loops},
      {"a loop body setting flags after a play",
       [](Tracked& p) {
         // Setting flags after the loop does not help here: the play in the body meets 0 in the
         // first round and 1 in later ones.
         auto l = p.loop();
         Pass::body(l, {p.play("a"), p.precomp(1)});
         p.program({l, p.precomp(2), p.play("a")});
       },
       loops},
  };
  for (const auto& c : cases) {
    Tracked p;
    EXPECT_EQ(p.run([&] { c.build(p); }), c.message) << c.name;
  }
}

// The tracking as nested calls, every loop body walked a second time from nothing known when
// its outcome differs from what it was entered with: what the pass's explicit stacks, which
// walk each body once, must agree with on any tree.
struct Reference {
  bool elision;

  // Equality as the tracking sees it: now is left out, and hold counts only with a positive rate.
  // Two configurations of rate 0 that differ in hold match, two of rate 2 do not. The rates are
  // compared first, so the result does not depend on the order of the arguments.
  static bool matches(const PlayConfig& x, const PlayConfig& y) {
    return x.channelMask == y.channelMask && x.rate == y.rate && x.suppress == y.suppress &&
           x.is4Channel == y.is4Channel && x.markerBits == y.markerBits && x.trigger == y.trigger &&
           x.precompFlags == y.precompFlags && x.dummy == y.dummy && (y.rate <= 0 || x.hold == y.hold);
  }
  static bool undetermined(const PlayConfig& c) { return matches(c, PlayConfig{}); }
  // Tells whether flags are set again before they matter. Only the given chain is searched,
  // without entering bodies or going on after the parent node. A branch or loop counts as a use,
  // and a chain that ends first, or is empty, counts as set.
  static bool setBeforeUse(const Node* n) {
    for (; n; n = n->next.get()) {
      if (n->type == T::setprecomp) return true;
      if (n->type == T::play || n->type == T::branch || n->type == T::loop) return false;
    }
    return true;
  }
  // A dummy or hold play needs no configuration when it has rate 0, or rate -1 with no positive
  // rate carried to it. The second test reads globalRate, so forward has to store that before
  // asking.
  bool elidable(const Node& n) const {
    return elision && (n.config.dummy || n.config.hold) &&
           (n.config.rate == 0 || (n.config.rate == -1 && n.globalRate <= 0));
  }

  // Walks one chain, filling config, currentCwvf, rates and flags. The three states are passed by
  // value: what a body changes comes back only through the fields of its last node, which the
  // branch and loop cases read.
  void forward(Node* n, PlayConfig cur, int rate, unsigned precomp) const {
    for (; n; n = n->next.get()) {
      switch (n->type) {
        case T::play:
          n->globalRate = rate;
          if (n->config.rate == -1) n->config.rate = rate;
          n->defaultPrecompFlags = precomp;
          n->config.precompFlags = precomp;
          // An elidable play gets its rate and flags like the others but leaves the configuration
          // in force alone.
          if (!elidable(*n)) cur = n->config;
          break;
        case T::rate:
          // The node shows the configuration in force where it stands, while its globalRate
          // already holds the new rate and is read, not written. The setprecomp case does the same
          // with defaultPrecompFlags.
          n->config = cur;
          rate = n->globalRate;
          n->defaultPrecompFlags = precomp;
          break;
        case T::setprecomp:
          n->config = cur;
          n->globalRate = rate;
          precomp = n->defaultPrecompFlags;
          break;
        case T::branch: {
          n->globalRate = rate;
          if (n->branches.empty()) break;
          // The state on entry is the first candidate for the common outcome, as it is what
          // remains when all bodies are skipped. If one body surely runs, the first body's outcome
          // replaces it below, and the others are compared with that.
          PlayConfig ref = cur;
          unsigned refPrecomp = precomp;
          bool first = true, all = true, differ = false;
          for (const auto& body : n->branches) {
            forward(body.get(), cur, rate, precomp);
            // The last node is used without a test, so a body must hold at least one node.
            // RandomTree keeps to this.
            const Node* e = Node::last(body).get();
            if (first && !n->branchMaySkipAllBodies) {
              ref = e->currentCwvf;
              refPrecomp = e->defaultPrecompFlags;
            }
            first = false;
            all = all && matches(e->currentCwvf, ref);
            differ = differ || e->defaultPrecompFlags != refPrecomp;
          }
          // Disagreeing bodies leave the default configuration. An agreed outcome that matches the
          // default is replaced by it too, which clears a hold or now that matches() ignores. The
          // carried rate is not taken from the bodies, unlike in the loop case.
          cur = all && !undetermined(ref) ? ref : PlayConfig{};
          n->config = cur;
          precomp = refPrecomp;
          if (differ && !setBeforeUse(n->next.get())) throw QZAWGCompilerException("195");
          break;
        }
        case T::loop:
          // These values are final for a loop without a body; otherwise config and currentCwvf are
          // overwritten with the outcome of the body.
          n->config = cur;
          n->currentCwvf = cur;
          n->globalRate = rate;
          n->defaultPrecompFlags = precomp;
          if (n->loop) {
            forward(n->loop.get(), cur, rate, precomp);
            const Node* e = Node::last(n->loop).get();
            cur = e->config;
            n->config = cur;
            rate = e->globalRate;
            // When the body changes the flags, its later rounds start with other flags than the
            // first one did, and the chain after the loop may meet either value. Both must set
            // flags before using them; if they do, the body's final flags are carried on.
            if (e->defaultPrecompFlags != precomp) {
              if (!setBeforeUse(n->loop.get()) || !setBeforeUse(n->next.get())) throw QZAWGCompilerException("196");
              precomp = e->defaultPrecompFlags;
            }
          }
          break;
        default:
          n->config = cur;
          n->globalRate = rate;
          n->defaultPrecompFlags = precomp;
          break;
      }
      n->currentCwvf = cur;
    }
  }

  // Second walk: stores what each node meets and returns the configuration at the end of the
  // chain. It relies on forward having run, as it reads the finished configs of plays and the
  // agreed currentCwvf of branches.
  PlayConfig incoming(Node* n, PlayConfig cur) const {
    for (; n; n = n->next.get()) {
      n->incomingCwvf = cur;
      if (n->type == T::play && !elidable(*n)) {
        cur = n->config;
      } else if (n->type == T::branch) {
        for (const auto& body : n->branches) incoming(body.get(), cur);
        cur = n->currentCwvf;
      } else if (n->type == T::loop && n->loop) {
        const PlayConfig r = incoming(n->loop.get(), cur);
        // The second walk overwrites the incoming configurations in the body, since later rounds
        // enter it differently. Its result is dropped: r from the first walk decides what follows
        // the loop.
        if (!matches(cur, r)) incoming(n->loop.get(), PlayConfig{});
        cur = n->loopBodyRunsAtLeastOnce ? r : matches(cur, r) ? cur : PlayConfig{};
      }
    }
    return cur;
  }
};

// Random programs of plays (two waveforms, three rates, dummy and hold forms), rate and
// precompensation changes, setvars, nested loops and branches; the same seed builds the same tree.
struct RandomTree {
  std::mt19937 rng;
  explicit RandomTree(unsigned seed) : rng(seed) {}
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  std::vector<NodePtr> chain(Tracked& p, int depth) {
    std::vector<NodePtr> out;
    const int length = 1 + pick(4);
    for (int i = 0; i < length; ++i) {
      // Kinds 9 to 11 are loops and branches and are drawn only while depth is left, which ends
      // the recursion.
      const int kind = pick(depth > 0 ? 12 : 9);
      PlayArgs a;
      a.rate = std::vector<int>{-1, 0, 2}[static_cast<std::size_t>(pick(3))];
      switch (kind) {
        case 0: case 1: case 2: out.push_back(p.play(pick(2) ? "a" : "b", a)); break;
        case 3: out.push_back(p.zero(a)); break;
        case 4: a.hold = true; out.push_back(p.play("a", a)); break;
        case 5: out.push_back(p.rate(pick(2) ? 3 : -1)); break;
        // Flags are set in only a quarter of these draws, which keeps down the number of trees
        // rejected for undetermined flags.
        case 6: out.push_back(pick(4) ? p.setvar(1) : p.precomp(static_cast<unsigned>(pick(2)))); break;
        case 7: case 8: out.push_back(p.setvar(2)); break;
        case 9: case 10: {
          auto l = p.loop(pick(2) == 0);
          Pass::body(l, chain(p, depth - 1));
          out.push_back(l);
          break;
        }
        default: {
          auto b = p.branch();
          b->branchMaySkipAllBodies = pick(2) == 0;
          std::vector<std::vector<NodePtr>> bodies;
          for (int k = 1 + pick(3); k > 0; --k) bodies.push_back(chain(p, depth - 1));
          Pass::bodies(b, bodies);
          out.push_back(b);
        }
      }
    }
    return out;
  }
};

// Lists a node, then its branch bodies, then its loop body, then the next node. Trees of the same
// shape give equal positions, so nodes of two trees can be compared by index.
void preorder(const NodePtr& first, std::vector<Node*>& out) {
  for (auto n = first; n; n = n->next) {
    out.push_back(n.get());
    for (const auto& b : n->branches) preorder(b, out);
    preorder(n->loop, out);
  }
}

TEST(PlayConfigTracking, AgreesWithNestedWalksOnRandomTrees) {
  int compared = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    // Two equal trees are needed because both walks write their results into the nodes.
    Tracked mine, theirs;
    RandomTree a(seed), b(seed);
    mine.program(a.chain(mine, 4));
    theirs.program(b.chain(theirs, 4));
    auto pass = mine.make();
    std::string mineOutcome, theirOutcome;
    try {
      mine.track(pass);
    } catch (const QZAWGCompilerException& e) {
      mineOutcome = std::string(e.what()).substr(0, 5);
    }
    const Reference ref{mine.constants.cwvfElision};
    try {
      theirs.root->currentCwvf = theirs.root->config;
      ref.forward(theirs.root.get(), theirs.root->currentCwvf, theirs.root->globalRate, theirs.root->defaultPrecompFlags);
      ref.incoming(theirs.root.get(), theirs.root->config);
    } catch (const QZAWGCompilerException& e) {
      theirOutcome = e.what();
    }
    EXPECT_EQ(mineOutcome.empty(), theirOutcome.empty()) << "seed " << seed;
    // A walk that throws leaves the rest of the tree unfilled, so only trees that both walks
    // finish are compared node by node. For the others it is enough that both threw; the message
    // texts are not compared.
    if (!mineOutcome.empty() || !theirOutcome.empty()) continue;
    std::vector<Node*> x, y;
    preorder(mine.root, x);
    preorder(theirs.root, y);
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      const std::string where = "seed " + std::to_string(seed) + " node " + std::to_string(i);
      EXPECT_EQ(cfg(x[i]->config), cfg(y[i]->config)) << where;
      EXPECT_EQ(cfg(x[i]->currentCwvf), cfg(y[i]->currentCwvf)) << where;
      EXPECT_EQ(cfg(x[i]->incomingCwvf), cfg(y[i]->incomingCwvf)) << where;
      EXPECT_EQ(x[i]->globalRate, y[i]->globalRate) << where;
      EXPECT_EQ(x[i]->defaultPrecompFlags, y[i]->defaultPrecompFlags) << where;
    }
    ++compared;
  }
  // Without this the test could pass with nearly every tree skipped.
  EXPECT_GT(compared, 200);  // most trees get through the precompensation checks
}

}  // namespace
}  // namespace kavr
