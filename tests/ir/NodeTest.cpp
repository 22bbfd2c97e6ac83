// Schedule-node records and tree edits. Trees are small and written in a shape text:
// node labels along a chain separated by blanks, a loop body in braces, branch bodies in
// brackets separated by "|" (an empty entry is an empty body).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ir/Node.hpp"
#include "support/Exception.hpp"

namespace kavr {
namespace {

using Ptr = Node::Ptr;
using T = Node::NodeType;

// Labels name nodes in shapes independently of the asm ids that swap rewrites.
std::map<Node const*, int>& labels() {
  // Entries are keyed by raw address and stay after a node dies. That is harmless for nodes from
  // mk, which overwrites any entry left at a reused address. A node made without mk has no entry,
  // and looking it up through operator[] adds one with label 0.
  static std::map<Node const*, int> m;
  return m;
}

Ptr mk(int label, T type = T::play) {
  // The label doubles as the asm id at first, and the third argument gives the node one wave slot.
  auto n = std::make_shared<Node>(type, label, 1);
  labels()[n.get()] = label;
  return n;
}

// Links neighbours in both directions. The first node's parent and the last node's next are left
// alone, so a chain can be hung under a loop or branch before or after this call. A list of one
// changes nothing.
void chain(std::vector<Ptr> const& nodes) {
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    nodes[i - 1]->next = nodes[i];
    nodes[i]->parent = nodes[i - 1];
  }
}
// Only the first body node names the loop as its parent; later ones name their predecessor, which
// chain sets.
void body(Ptr const& loopNode, Ptr const& first) {
  loopNode->loop = first;
  first->parent = loopNode;
}
void bodies(Ptr const& branchNode, std::vector<Ptr> const& firsts) {
  for (auto const& f : firsts) {
    // A null entry is pushed too, so an empty body keeps its position among the branches.
    branchNode->branches.push_back(f);
    if (f) f->parent = branchNode;
  }
}

// Loops along next and recurses only into bodies. A loop 2 holding 3 and 4, followed by a branch 5
// with bodies 6 and 7, prints as "2{3 4} 5[6|7]".
std::string shape(Ptr n) {
  std::ostringstream os;
  for (bool first = true; n; n = n->next, first = false) {
    if (!first) os << ' ';
    os << labels()[n.get()];
    // An empty loop still prints "{}", and a loop link on a node of another type is printed as
    // well, so a misplaced body shows up in the comparison.
    if (n->loop || n->type == T::loop) os << '{' << shape(n->loop) << '}';
    if (n->type == T::branch) {
      os << '[';
      // The separator goes before each entry but the first and a null entry prints nothing, so
      // three empty bodies give "[||]".
      for (std::size_t i = 0; i < n->branches.size(); ++i) os << (i ? "|" : "") << shape(n->branches[i]);
      os << ']';
    }
  }
  return os.str();
}

// Every link's target names its holder as parent; returns the first offender's asm id or -1.
int brokenParent(Ptr const& n) {
  // The starting node's own parent is not checked, since its holder is unknown here. A null start
  // gives -1.
  for (Ptr cur = n; cur; cur = cur->next) {
    std::vector<Ptr> kids{cur->next, cur->loop};
    kids.insert(kids.end(), cur->branches.begin(), cur->branches.end());
    for (auto const& k : kids) {
      // An expired parent locks to null and so counts as broken, just like one that names the
      // wrong node.
      if (k && k->parent.lock() != cur) return k->asmId;
    }
    for (auto const& k : {cur->loop}) {
      if (int b = brokenParent(k); b >= 0) return b;
    }
    for (auto const& k : cur->branches) {
      if (int b = brokenParent(k); b >= 0) return b;
    }
  }
  return -1;
}

TEST(NodeTest, ShortConstructorNumbersNodesFullConstructorKeepsItsId) {
  auto a = mk(1);
  auto b = mk(2);
  EXPECT_EQ(b->nodeId, a->nodeId + 1);

  // The counter holds the id that the next short-constructed node will get. The full constructor
  // must not advance it, which is why mk(3) below receives exactly this value.
  const int before = Node::idCounter_;
  Node full(77, 5, {std::string("w"), std::nullopt}, 0, T::loop, PlayConfig{}, PlayConfig{}, PlayConfig{},
            AsmRegister(3), 16, AsmRegister(-1), 2, nullptr, {}, nullptr, {}, 4, 1u, true, false, 9);
  EXPECT_EQ(Node::idCounter_, before);
  EXPECT_EQ(full.nodeId, 77);
  EXPECT_EQ(full.wavesPerDev.size(), 2u);
  EXPECT_EQ(full.globalRate, 4);
  EXPECT_TRUE(full.loopBodyRunsAtLeastOnce);
  EXPECT_EQ(full.trig, 9);
  EXPECT_EQ(mk(3)->nodeId, before);
}

TEST(NodeTest, ShortConstructorDefaults) {
  Node n(T::setvar, 12, 3);
  EXPECT_EQ(n.asmId, 12);
  EXPECT_EQ(n.wavesPerDev.size(), 3u);
  EXPECT_EQ(n.deviceIndex, -1);
  EXPECT_FALSE(n.indexOffsetReg.isValid());
  EXPECT_FALSE(n.lengthReg.isValid());
  EXPECT_EQ(n.tableIndex, -1);
  EXPECT_EQ(n.globalRate, -1);
  EXPECT_EQ(n.config.channelMask, 0xFFFFFFFFu);
  EXPECT_EQ(n.incomingCwvf.channelMask, 0xFFFFFFFFu);
  // A negative device count has to end as zero slots; converted straight to an unsigned size, -4
  // would ask for a huge vector.
  EXPECT_EQ(Node(T::load, 0, -4).wavesPerDev.size(), 0u);
}

TEST(NodeTest, WavesOfTheCompiledDevice) {
  struct Case {
    int deviceIndex;
    std::optional<std::string> want;
  };
  auto n = std::make_shared<Node>(T::play, 1, 3);
  n->wavesPerDev = {std::string("a"), std::nullopt, std::string("c")};
  // Three different situations give no wave: the unset index -1, index 3 just past the three
  // slots, and index 1, whose slot is empty.
  const Case cases[] = {{-1, std::nullopt}, {0, "a"}, {1, std::nullopt}, {2, "c"}, {3, std::nullopt}};
  for (auto const& c : cases) {
    n->deviceIndex = c.deviceIndex;
    EXPECT_EQ(n->waveAtCurrentDeviceIndex(), c.want) << c.deviceIndex;
  }
  // The loop above leaves deviceIndex at 3, out of range, so this also shows that allValidWaves
  // ignores the index. It skips the empty slot and keeps the order.
  const std::vector<Node::WaveName> valid{std::string("a"), std::string("c")};
  EXPECT_EQ(n->allValidWaves(), valid);
}

TEST(NodeTest, CloneCopiesOnlyIdentityWavesRegistersAndPlayLinks) {
  auto loadNode = mk(4, T::load);
  auto p = std::make_shared<Node>(T::play, 8, 2);
  p->wavesPerDev[1] = "w";
  p->deviceIndex = 1;
  // Values that differ from the defaults are needed here: the checks after the clone tell "not
  // copied" from "copied" by finding the default mask, length 0 and rate -1.
  p->config.channelMask = 3;
  p->length = 64;
  p->indexOffsetReg = AsmRegister(5);
  p->lengthReg = AsmRegister(6);
  p->trig = 2;
  p->globalRate = 3;
  p->play.push_back(loadNode);
  // Gives p both a parent and a successor, so that the clone's empty links prove something.
  chain({loadNode, p, mk(9)});

  auto c = p->clone();
  EXPECT_NE(c->nodeId, p->nodeId);
  EXPECT_EQ(c->type, T::play);
  EXPECT_EQ(c->asmId, 8);
  EXPECT_EQ(c->wavesPerDev, p->wavesPerDev);
  EXPECT_EQ(c->deviceIndex, 1);
  EXPECT_EQ(int(c->indexOffsetReg), 5);
  EXPECT_EQ(int(c->lengthReg), 6);
  EXPECT_EQ(c->trig, 2);
  ASSERT_EQ(c->play.size(), 1u);
  // The link is weak and points to the same load node as the original's; the target is not cloned
  // along.
  EXPECT_EQ(c->play[0].lock(), loadNode);
  EXPECT_EQ(c->config.channelMask, 0xFFFFFFFFu);
  EXPECT_EQ(c->length, 0);
  EXPECT_EQ(c->globalRate, -1);
  EXPECT_FALSE(c->next || c->parent.lock() || c->loop);
}

TEST(NodeTest, InsertBeforeTakesTheLinkThatHeldTheNode) {
  // 1 2{3 4} 5[6|7]
  auto n1 = mk(1), n2 = mk(2, T::loop), n3 = mk(3), n4 = mk(4), n5 = mk(5, T::branch), n6 = mk(6), n7 = mk(7);
  chain({n1, n2, n5});
  body(n2, n3);
  chain({n3, n4});
  bodies(n5, {n6, n7});
  ASSERT_EQ(shape(n1), "1 2{3 4} 5[6|7]");

  // Node 3 is held by the loop link of 2, so 30 must take over that link and 3 becomes its next.
  n3->insertBefore(mk(30));
  EXPECT_EQ(shape(n1), "1 2{30 3 4} 5[6|7]");
  // Node 7 is held by the second branch entry. The new node takes that same slot, so body 6 keeps
  // its position.
  n7->insertBefore(mk(70));
  EXPECT_EQ(shape(n1), "1 2{30 3 4} 5[6|70 7]");
  n5->insertBefore(mk(50));
  EXPECT_EQ(shape(n1), "1 2{30 3 4} 50 5[6|70 7]");
  EXPECT_EQ(brokenParent(n1), -1);

  auto root = mk(0);
  auto top = mk(10);
  chain({root});
  // A root has no holder whose link could be redirected, so the new node simply goes in front and
  // its own parent stays empty.
  root->insertBefore(top);
  EXPECT_EQ(shape(top), "10 0");
  EXPECT_EQ(root->parent.lock(), top);
  EXPECT_FALSE(top->parent.lock());
}

TEST(NodeTest, InsertBeforeOnAnUnownedNodeThrowsAndChangesNothing) {
  // A node on the stack has no shared owner, so obtaining a shared pointer to it throws
  // std::bad_weak_ptr. This must happen before the first link is written, which the check on
  // n->next confirms.
  Node alone(T::play, 1, 1);
  auto n = mk(2);
  EXPECT_THROW(alone.insertBefore(n), std::bad_weak_ptr);
  EXPECT_FALSE(n->next);
}

TEST(NodeTest, UpdateParentReplacesTheOneLinkThatHeldTheChild) {
  struct Case {
    const char* what;
    T parentType;
    int link;  // 0 next, 1 loop, 2 middle branch entry
    bool replaceWithNode;
    const char* want;
  };
  // The parent's type and the link in use decide what a null replacement does: a next or loop link
  // becomes null, but a branch entry is erased, so "1[3|2|5]" shrinks to "1[3|5]" and later
  // entries move up.
  const Case cases[] = {
      {"next", T::play, 0, true, "1 9"},
      {"next cleared", T::play, 0, false, "1"},
      {"loop body", T::loop, 1, true, "1{9}"},
      {"loop body cleared", T::loop, 1, false, "1{}"},
      {"branch entry kept in place", T::branch, 2, true, "1[3|9|5]"},
      {"branch entry erased", T::branch, 2, false, "1[3|5]"},
  };
  for (auto const& c : cases) {
    auto p = mk(1, c.parentType);
    auto old = mk(2);
    if (c.link == 0) chain({p, old});
    if (c.link == 1) body(p, old);
    if (c.link == 2) bodies(p, {mk(3), old, mk(5)});
    auto repl = c.replaceWithNode ? mk(9) : nullptr;
    Node::updateParent(p, old, repl);
    EXPECT_EQ(shape(p), c.want) << c.what;
    if (repl) {
      EXPECT_EQ(repl->parent.lock(), p) << c.what;
    }
  }
}

TEST(NodeTest, UpdateParentOnABranchLeavesItsLoopAlone) {
  auto b = mk(1, T::branch);
  auto inLoop = mk(2);
  body(b, inLoop);
  auto repl = mk(9);
  // The child hangs on the loop link of a node whose type is branch. That link is not searched for
  // this type, so the child stays.
  Node::updateParent(b, inLoop, repl);
  EXPECT_EQ(b->loop, inLoop);
  EXPECT_EQ(repl->parent.lock(), b);  // the parent is set even though nothing was replaced
  // A null parent must be accepted without being dereferenced.
  Node::updateParent(nullptr, inLoop, repl);
}

TEST(NodeTest, SwapMovesTheChildInFront) {
  struct Case {
    const char* what;
    std::function<Ptr(std::vector<Ptr>&)> build;  // returns the root; nodes[0] is a, nodes[1] is b
    const char* want;
    int wantAsmIdOfB;
  };
  // Besides the links, each case fixes the asm id that b ends with. Behind a plain node b takes
  // that node's id, here 2. In front of a loop or branch it takes the id of the nearest enclosing
  // node that is neither, unless that id is 0, in which case b keeps its own.
  const Case cases[] = {
      {"along a chain",
       [](std::vector<Ptr>& v) {
         auto p = mk(1), a = mk(2), b = mk(3), c = mk(4);
         chain({p, a, b, c});
         v = {a, b};
         return p;
       },
       "1 3 2 4", 2},
      {"first node of a loop body goes before the loop",
       [](std::vector<Ptr>& v) {
         // Node 3 leaves the body, so 4 must take over the loop link, while 5 stays the loop's
         // next.
         auto p = mk(1), a = mk(2, T::loop), b = mk(3), c = mk(4), after = mk(5);
         chain({p, a, after});
         body(a, b);
         chain({b, c});
         v = {a, b};
         return p;
       },
       "1 3 2{4} 5", 1},
      {"loop inside a branch: nearest enclosing plain node",
       [](std::vector<Ptr>& v) {
         // Node 3 takes the loop's slot in branch 8. The search for an id passes over 8 and stops
         // at 7.
         auto p = mk(7), br = mk(8, T::branch), a = mk(2, T::loop), b = mk(3);
         chain({p, br});
         bodies(br, {a});
         body(a, b);
         v = {a, b};
         return p;
       },
       "7 8[3 2{}]", 7},
      {"enclosing placeholder id 0 is not taken",
       [](std::vector<Ptr>& v) {
         auto p = mk(0), a = mk(2, T::loop), b = mk(3);
         chain({p, a});
         body(a, b);
         v = {a, b};
         return p;
       },
       "0 3 2{}", 3},
      {"branch entry",
       [](std::vector<Ptr>& v) {
         // Node 3 sits in the second entry; its successor 4 takes that slot and body 5 is
         // untouched.
         auto p = mk(1), a = mk(2, T::branch), b = mk(3), c = mk(4), d = mk(5);
         chain({p, a});
         bodies(a, {d, b});
         chain({b, c});
         v = {a, b};
         return p;
       },
       "1 3 2[5|4]", 1},
  };
  for (auto const& c : cases) {
    std::vector<Ptr> v;
    Ptr root = c.build(v);
    Node::swap(v[0], v[1]);
    EXPECT_EQ(shape(root), c.want) << c.what;
    EXPECT_EQ(v[1]->asmId, c.wantAsmIdOfB) << c.what;
    EXPECT_EQ(brokenParent(root), -1) << c.what;
  }
}

TEST(NodeTest, SwapThroughTheParentsOwnLink) {
  // The caller may hand in the very link that the swap rewrites.
  auto p = mk(1), a = mk(2), b = mk(3);
  chain({p, a, b});
  // The swap overwrites both links passed here. The two nodes must be held by value before the
  // first write, or a reference would come to name another node halfway through.
  Node::swap(p->next, p->next->next);
  EXPECT_EQ(shape(p), "1 3 2");
}

TEST(NodeTest, SwapOfNodesThatAreNotParentAndChildChangesNothing) {
  auto p = mk(1), a = mk(2), b = mk(3), c = mk(4);
  chain({p, a, b, c});
  // In turn: nodes two links apart, parent and child in reverse order, no child, and no parent.
  const std::pair<Ptr, Ptr> bad[] = {{a, c}, {b, a}, {a, nullptr}, {nullptr, b}};
  for (auto const& [x, y] : bad) {
    try {
      Node::swap(x, y);
      // Reached only if swap returns. A try block is used so that the message can be compared too.
      ADD_FAILURE() << "no error";
    } catch (QZAWGCompilerException const& e) {
      EXPECT_EQ(std::string(e.what()), "prefetch Error: tried to swap two not connected nodes");
    }
  }
  // The tree is checked after all four attempts, so the connection test has to come before any
  // relinking.
  EXPECT_EQ(shape(p), "1 2 3 4");
}

TEST(NodeTest, RemoveLetsTheSuccessorTakeThePlace) {
  struct Case {
    const char* what;
    std::function<Ptr(Ptr&)> build;  // returns the root, sets the node to remove
    const char* want;
  };
  const Case cases[] = {
      {"middle of a chain",
       [](Ptr& x) {
         auto a = mk(1), b = mk(2), c = mk(3);
         chain({a, b, c});
         x = b;
         return a;
       },
       "1 3"},
      {"last of a chain",
       [](Ptr& x) {
         auto a = mk(1), b = mk(2);
         chain({a, b});
         x = b;
         return a;
       },
       "1"},
      {"first of a loop body with a successor",
       [](Ptr& x) {
         // Node 3 moves up into the loop link. Node 4 follows the loop itself, not the body, and
         // must stay there.
         auto a = mk(1, T::loop), b = mk(2), c = mk(3), d = mk(4);
         chain({a, d});
         body(a, b);
         chain({b, c});
         x = b;
         return a;
       },
       "1{3} 4"},
      {"only node of a branch body",
       [](Ptr& x) {
         // With no successor to fill it, the entry is erased, giving "1[3]" and not "1[|3]".
         auto a = mk(1, T::branch), b = mk(2), c = mk(3);
         bodies(a, {b, c});
         x = b;
         return a;
       },
       "1[3]"},
      {"first of a branch body with a successor",
       [](Ptr& x) {
         auto a = mk(1, T::branch), b = mk(2), c = mk(3), d = mk(4);
         bodies(a, {d, b});
         chain({b, c});
         x = b;
         return a;
       },
       "1[4|3]"},
  };
  for (auto const& c : cases) {
    Ptr x;
    Ptr root = c.build(x);
    Node::remove(x);
    EXPECT_EQ(shape(root), c.want) << c.what;
    EXPECT_EQ(brokenParent(root), -1) << c.what;
    // The removed node must drop its own next; otherwise it would still share ownership of the
    // rest of the tree.
    EXPECT_FALSE(x->next) << c.what;
  }
  Node::remove(nullptr);
}

TEST(NodeTest, RemoveOfALoopDetachesOnlyTheFirstBodyNode) {
  // 1 2{3 4 5} 6
  auto n1 = mk(1), n2 = mk(2, T::loop), n3 = mk(3), n4 = mk(4), n5 = mk(5), n6 = mk(6);
  chain({n1, n2, n6});
  body(n2, n3);
  chain({n3, n4, n5});
  // Removing a loop also removes its first body node, 3. Node 4 then takes 3's place under the
  // detached loop, and 5 remains behind it.
  Node::remove(n2);
  EXPECT_EQ(shape(n1), "1 6");
  EXPECT_EQ(shape(n2), "2{4 5}");
  EXPECT_EQ(n4->parent.lock(), n2);
  EXPECT_FALSE(n3->next);
  EXPECT_EQ(n2->parent.lock(), n1);  // left as it was
}

TEST(NodeTest, RemoveOfABranchEmptiesEveryBodyWithoutRelinkingSuccessors) {
  // 1 2[3 4|5|] 6
  auto n1 = mk(1), n2 = mk(2, T::branch), n3 = mk(3), n4 = mk(4), n5 = mk(5), n6 = mk(6);
  chain({n1, n2, n6});
  // The null third entry checks that removal skips bodies that are already empty.
  bodies(n2, {n3, n5, nullptr});
  chain({n3, n4});
  Node::remove(n2);
  EXPECT_EQ(shape(n1), "1 6");
  // The three entries remain as nulls. Removing a single child erases its entry, but removing the
  // branch itself does not shrink the list.
  EXPECT_EQ(shape(n2), "2[||]");
  EXPECT_FALSE(n3->next);
  EXPECT_EQ(n4->parent.lock(), n2);  // re-parented, then dropped with n3's link
}

TEST(NodeTest, RemoveOfNestedBodiesUnlinksTheirFirstNodes) {
  // 1 2{3{4 5} 6} ; removing 2 removes 3, which removes 4.
  auto n1 = mk(1), n2 = mk(2, T::loop), n3 = mk(3, T::loop), n4 = mk(4), n5 = mk(5), n6 = mk(6);
  chain({n1, n2});
  body(n2, n3);
  chain({n3, n6});
  body(n3, n4);
  chain({n4, n5});
  // Each level promotes its own successor: 6 becomes the body of 2, and 5 the body of 3.
  Node::remove(n2);
  EXPECT_EQ(shape(n2), "2{6}");
  EXPECT_EQ(shape(n3), "3{5}");
}

TEST(NodeTest, LastFollowsTheChain) {
  auto a = mk(1), b = mk(2, T::loop), c = mk(3);
  chain({a, b});
  body(b, c);
  // Only next links count, so the body node 3 under the last node is not reached.
  EXPECT_EQ(Node::last(a), b);
  EXPECT_EQ(Node::last(b), b);
  EXPECT_EQ(Node::last(nullptr), nullptr);
}

TEST(NodeTest, NodesHeldElsewhereSurviveTheirTree) {
  auto keep = mk(2);
  {
    // When this scope ends, node 1 dies and node 3 is held only by keep->next. Tearing down node 1
    // must stop at a node that someone else still holds.
    auto a = mk(1), c = mk(3);
    chain({a, keep, c});
  }
  ASSERT_TRUE(keep->next);
  EXPECT_EQ(keep->next->asmId, 3);
}

// A compile's nodes share blocks of the store: they stay whole after the store lets go, in
// whatever order they go, and a node made after that starts blocks of its own.
TEST(NodeTest, NodesOfAStoreOutliveItsRelease) {
  for (bool releaseFirst : {true, false}) {
    SCOPED_TRACE(releaseFirst);
    std::vector<Ptr> nodes;
    auto store = std::make_unique<NodeStore>();
    for (int i = 0; i < 100; ++i) nodes.push_back(store->make(i % 3 ? T::play : T::load, i, 2));
    chain(nodes);
    // A long string keeps its text on the heap, so reading it later shows that the node itself is
    // still alive and not merely its memory.
    nodes[50]->wavesPerDev[1] = "a name too long for a short string";
    // Places 1000 between 59 and 60, so 59's next is the new node from here on.
    nodes[60]->insertBefore(store->make(T::setvar, 1000, 1));  // the store's nodes are owned by shared pointers
    if (releaseFirst) store->release();
    Ptr later = store->make(T::branch, 2000, 1);
    store.reset();
    // Dropping the even handles leaves those nodes held only by their predecessor's next link,
    // except node 0, which has none and dies. Node 50 lives through 49, so 51 can still lock its
    // parent below.
    for (std::size_t i = 0; i < nodes.size(); i += 2) nodes[i].reset();
    ASSERT_TRUE(nodes[59]->next);
    EXPECT_EQ(nodes[59]->next->asmId, 1000);
    EXPECT_EQ(nodes[51]->parent.lock()->wavesPerDev[1], "a name too long for a short string");
    EXPECT_EQ(later->type, T::branch);
    for (int i = 1; i < 100; i += 2) {
      EXPECT_EQ(nodes[static_cast<std::size_t>(i)]->asmId, i);
      EXPECT_EQ(nodes[static_cast<std::size_t>(i)]->wavesPerDev.size(), 2u);
    }
  }
}

TEST(NodeTest, MillionNodeChainIsBuiltAndDestroyedWithoutDeepRecursion) {
  constexpr int n = 1'000'000;
  // The first round links through next and the second through loop, so teardown is tried along
  // both kinds of link.
  for (T linkKind : {T::play, T::loop}) {
    auto root = std::make_shared<Node>(linkKind, 0, 1);
    Ptr tail = root;
    for (int i = 1; i < n; ++i) {
      auto x = std::make_shared<Node>(linkKind, i, 1);
      x->parent = tail;
      // A chain of next links, then a nest of loop bodies as deep again.
      (linkKind == T::loop ? tail->loop : tail->next) = x;
      tail = x;
    }
    if (linkKind == T::play) {
      EXPECT_EQ(Node::last(root)->asmId, n - 1);
    }
    // The probe watches the deepest node without owning it. The tail handle must go first, or that
    // node would survive the release of the root.
    std::weak_ptr<Node> probe = tail;
    tail.reset();
    // Frees a million nodes in one step. Nested shared pointer destructors would need a stack
    // frame or more per node.
    root.reset();
    EXPECT_TRUE(probe.expired());
  }
}

TEST(NodeTest, RemoveOfADeepNestOfLoopsDoesNotRecurse) {
  constexpr int n = 200'000;
  auto top = std::make_shared<Node>(T::loop, 0, 1);
  Ptr cur = top;
  for (int i = 1; i < n; ++i) {
    auto x = std::make_shared<Node>(T::loop, i, 1);
    body(cur, x);
    cur = x;
  }
  // Each loop's removal leads to the removal of its body's first node, here through 200,000
  // levels, so the pending work cannot live on the call stack.
  Node::remove(top);
  ASSERT_EQ(top->loop, nullptr);  // its one-node body is gone
}

}  // namespace
}  // namespace kavr
