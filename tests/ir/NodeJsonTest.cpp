// JSON form of schedule nodes and play settings: the exact objects, two-step reading with links
// as node ids, and the refusals of values of the wrong kind.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "ir/Node.hpp"

namespace kavr {
namespace {

using Ptr = Node::Ptr;
using T = Node::NodeType;
namespace json = boost::json;

// Checks that nodes and play settings survive the way into JSON and back. Writing looks up the
// node's own asm id in a map and stores the number found there, while links to other nodes are
// stored as node ids. Reading first creates the nodes from their objects and then resolves the
// links through a map from node id to node, so the targets must exist before the second step.
// Expected texts are compared whole, which fixes key order and number format too. The refusal
// tests start from a valid object and spoil one entry at a time.
const std::string kDefaultConfig =
    R"({"channelMask":4294967295,"rate":0,"suppress":0,"is4Channel":false,"markerBits":0,"trigger":0,)"
    R"("precompFlags":0,"now":false,"hold":false,"dummy":false})";

// The node id is set after construction, which makes the expected texts independent of how many
// nodes were created earlier. Note the order of the arguments: node id first, then asm id.
Ptr mk(T type, int nodeId, int asmId, int devices = 1) {
  auto n = std::make_shared<Node>(type, asmId, devices);
  n->nodeId = nodeId;
  return n;
}

void link(Ptr const& parent, Ptr const& child) {
  // The forward link owns the child, while the link back to the parent is weak. The two together
  // form no ownership cycle, but the parent has to be kept alive by someone else.
  parent->next = child;
  child->parent = parent;
}

// Reads objects back the way the instruction list does: all nodes first, then the links.
std::vector<Ptr> readBack(std::vector<json::value> const& objects) {
  std::vector<Ptr> nodes;
  std::unordered_map<int, Ptr> byId;
  for (auto const& o : objects) {
    nodes.push_back(Node::fromJson(o));
    // The map is complete before any link is resolved, so a node may point to one that comes later
    // in the list. If two objects had the same node id, the later one would be found.
    byId[nodes.back()->nodeId] = nodes.back();
  }
  // Node i takes its links from object i, so both lists must keep the same order.
  for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i]->installPointers(byId, objects[i]);
  return nodes;
}

// A complete object that reads without error. Tests change or remove one entry, so a refusal can
// be put down to that entry.
json::object baseObject() { return mk(T::setvar, 1, 0)->toJson({{0, 0}}).as_object(); }

TEST(PlayConfigJson, ExactObjectAndRoundTrip) {
  PlayConfig c;
  c.channelMask = 1;
  // A negative rate and true or false in differing places make swapped or unsigned fields visible
  // in the text.
  c.rate = -1;
  c.suppress = 5;
  c.is4Channel = true;
  c.markerBits = 0xA;
  c.trigger = 1;
  c.precompFlags = 2;
  c.now = true;
  c.hold = false;
  c.dummy = true;
  EXPECT_EQ(json::serialize(c.toJson()),
            R"({"channelMask":1,"rate":-1,"suppress":5,"is4Channel":true,"markerBits":10,"trigger":1,)"
            R"("precompFlags":2,"now":true,"hold":false,"dummy":true})");
  EXPECT_EQ(json::serialize(PlayConfig().toJson()), kDefaultConfig);

  const PlayConfig back = PlayConfig::fromJson(c.toJson());
  EXPECT_EQ(back.encodeCwvf(3), c.encodeCwvf(3));
  EXPECT_EQ(back.rate, -1);
  EXPECT_TRUE(back.now);
  EXPECT_TRUE(back.dummy);
  // The default mask has all 32 bits set and lies above the signed 32-bit range, so it must not
  // come back clipped or negative.
  EXPECT_EQ(PlayConfig::fromJson(PlayConfig().toJson()).channelMask, 0xFFFFFFFFu);
}

TEST(PlayConfigJson, EveryKeyRequired) {
  for (char const* key : {"channelMask", "rate", "suppress", "is4Channel", "markerBits", "trigger",
                          "precompFlags", "now", "hold", "dummy"}) {
    // The object is made anew for each key, so exactly one key is missing at a time.
    json::object o = PlayConfig().toJson().as_object();
    o.erase(key);
    EXPECT_ANY_THROW(PlayConfig::fromJson(o)) << key;
  }
  // An array is refused even before a key could be looked up.
  EXPECT_ANY_THROW(PlayConfig::fromJson(json::array{}));
}

TEST(NodeJson, ExactObject) {
  auto load = mk(T::load, 1, 0);
  auto play = mk(T::play, 3, 7, 2);
  auto after = mk(T::unlock, 4, 9);
  link(load, play);
  link(play, after);
  // Device 0 keeps no waveform and is written as an empty name, which gives ["","w1"].
  play->wavesPerDev[1] = "w1";
  play->deviceIndex = 1;
  play->length = 64;
  play->indexOffsetReg = AsmRegister(5);
  play->config.channelMask = 3;
  play->config.rate = 2;
  play->config.now = true;

  const std::string expected =
      R"({"nodeId":3,"asmId":2,"wavesPerDev":["","w1"],"deviceIndex":1,"type":"play","length":64,)"
      R"("lengthReg":-1,"indexOffsetReg":5,"tableIndex":-1,"play":[],"next":4,"branches":[],"loop":-1,)"
      R"("parent":1,"globalRate":-1,"defaultPrecompFlags":0,"loopBodyRunsAtLeastOnce":false,)"
      R"("branchMaySkipAllBodies":false,"trig":0,"config":{"channelMask":3,"rate":2,"suppress":0,)"
      R"("is4Channel":false,"markerBits":0,"trigger":0,"precompFlags":0,"now":true,"hold":false,)"
      R"("dummy":false},"currentCwvf":)" +
      kDefaultConfig + R"(,"incomingCwvf":)" + kDefaultConfig + "}";
  // The node's own asm id 7 is written as 2, as the map says. The following node has asm id 9,
  // which the map lacks, and writing still succeeds because links use node ids: "next" is 4 and
  // "parent" is 1.
  EXPECT_EQ(json::serialize(play->toJson({{7, 2}, {0, 0}})), expected);
}

TEST(NodeJson, LinksWrittenAsNodeIds) {
  auto branch = mk(T::branch, 10, 1);
  auto a = mk(T::play, 5, 2);
  auto b = mk(T::rate, 7, 3);
  // An empty branch keeps its position and is written as -1, so the later branches do not move up.
  branch->branches = {a, nullptr, b};
  auto loop = mk(T::loop, 11, 4);
  loop->loop = a;
  auto load = mk(T::load, 12, 5);
  load->play = {a, b};
  std::unordered_map<int, int> ids{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  // 5 and 7 are the node ids of the two targets. Their asm ids, 2 and 3, do not appear.
  EXPECT_EQ(json::serialize(branch->toJson(ids).at("branches")), "[5,-1,7]");
  EXPECT_EQ(json::serialize(loop->toJson(ids).at("loop")), "5");
  EXPECT_EQ(json::serialize(load->toJson(ids).at("play")), "[5,7]");

  // A parent that no longer exists is no node.
  auto orphan = mk(T::play, 20, 1);
  {
    auto gone = mk(T::load, 21, 1);
    // The parent link is weak, so it expires when the block ends and the last owner of the node
    // goes away.
    orphan->parent = gone;
  }
  EXPECT_EQ(orphan->toJson(ids).at("parent"), json::value(-1));
}

TEST(NodeJson, MissingAsmIdFails) {
  auto n = mk(T::play, 1, 42);
  try {
    // The map knows asm id 1, which here is the node id, but not the node's asm id 42. Writing
    // fails instead of inventing a number.
    n->toJson({{1, 0}});
    FAIL() << "no exception";
  } catch (std::out_of_range const& e) {
    EXPECT_STREQ(e.what(), "unordered_map::at: key not found");
  }
}

// Every field and every link survives; links resolve to the nodes read back, not to copies.
TEST(NodeJson, TreeRoundTrip) {
  auto root = mk(T::load, 0, 0, 2);
  auto play = mk(T::play, 1, 1, 2);
  auto branch = mk(T::branch, 2, 2, 2);
  auto body1 = mk(T::setvar, 3, 3, 2);
  auto body2 = mk(T::rate, 4, 4, 2);
  auto loop = mk(T::loop, 5, 5, 2);
  auto inLoop = mk(T::table, 6, 6, 2);
  link(root, play);
  link(play, branch);
  // The empty branch in the middle checks that positions are kept in both directions.
  branch->branches = {body1, nullptr, body2};
  body1->parent = branch;
  body2->parent = branch;
  branch->branchMaySkipAllBodies = true;
  link(branch, loop);
  loop->loop = inLoop;
  inLoop->parent = loop;
  loop->loopBodyRunsAtLeastOnce = true;
  // These links are weak as well: the play and table nodes are owned through next and loop, not
  // through this list.
  root->play = {play, inLoop};

  play->wavesPerDev = {"a", std::nullopt};
  play->deviceIndex = 0;
  play->config.channelMask = 0xFFFFFFFFu;
  play->config.rate = -1;
  play->config.suppress = 0x27c;
  play->config.is4Channel = true;
  play->config.markerBits = 0xF;
  play->config.trigger = 3;
  play->config.precompFlags = 2;
  play->config.hold = true;
  play->currentCwvf.dummy = true;
  play->incomingCwvf.now = true;
  play->indexOffsetReg = AsmRegister(0);
  // The largest register number must survive as a valid register and not be taken for none.
  play->lengthReg = AsmRegister(2147483647);
  play->length = -5;
  play->globalRate = 9;
  play->defaultPrecompFlags = 0xFFFFFFFFu;
  play->trig = 77;
  inLoop->tableIndex = 12;
  body2->globalRate = 4;

  std::vector<Ptr> original{root, play, branch, body1, body2, loop, inLoop};
  std::unordered_map<int, int> ids;
  // Asm ids 0 to 6 are written as 100 to 106. The nodes read back carry the written number, which
  // is why the comparison below adds 100.
  for (int i = 0; i < 7; ++i) ids[i] = 100 + i;
  std::vector<json::value> objects;
  for (auto const& n : original) objects.push_back(n->toJson(ids));

  // Reading takes the node id from the object and must leave the shared counter as it was.
  const int countBefore = Node::idCounter_;
  auto back = readBack(objects);
  EXPECT_EQ(Node::idCounter_, countBefore);

  // Links are compared by node id because the original and the restored tree consist of different
  // objects. A missing link counts as -1.
  auto idOf = [](Ptr const& n) { return n ? n->nodeId : -1; };
  for (std::size_t i = 0; i < original.size(); ++i) {
    SCOPED_TRACE(i);
    Node const& o = *original[i];
    Node const& r = *back[i];
    EXPECT_EQ(r.nodeId, o.nodeId);
    EXPECT_EQ(r.asmId, 100 + o.asmId);
    EXPECT_EQ(r.wavesPerDev, o.wavesPerDev);
    EXPECT_EQ(r.deviceIndex, o.deviceIndex);
    EXPECT_EQ(r.type, o.type);
    for (auto [rc, oc] : {std::pair{&r.config, &o.config}, {&r.currentCwvf, &o.currentCwvf},
                          {&r.incomingCwvf, &o.incomingCwvf}}) {
      // Comparing the written texts covers all the settings that go into the JSON, without listing
      // them again here.
      EXPECT_EQ(json::serialize(rc->toJson()), json::serialize(oc->toJson()));
    }
    EXPECT_EQ(r.indexOffsetReg, o.indexOffsetReg);
    EXPECT_EQ(r.length, o.length);
    EXPECT_EQ(r.lengthReg, o.lengthReg);
    EXPECT_EQ(r.tableIndex, o.tableIndex);
    EXPECT_EQ(r.globalRate, o.globalRate);
    EXPECT_EQ(r.defaultPrecompFlags, o.defaultPrecompFlags);
    EXPECT_EQ(r.loopBodyRunsAtLeastOnce, o.loopBodyRunsAtLeastOnce);
    EXPECT_EQ(r.branchMaySkipAllBodies, o.branchMaySkipAllBodies);
    EXPECT_EQ(r.trig, o.trig);
    EXPECT_EQ(idOf(r.next), idOf(o.next));
    EXPECT_EQ(idOf(r.loop), idOf(o.loop));
    EXPECT_EQ(idOf(r.parent.lock()), idOf(o.parent.lock()));
    ASSERT_EQ(r.branches.size(), o.branches.size());
    for (std::size_t b = 0; b < r.branches.size(); ++b) EXPECT_EQ(idOf(r.branches[b]), idOf(o.branches[b]));
    ASSERT_EQ(r.play.size(), o.play.size());
    for (std::size_t p = 0; p < r.play.size(); ++p) EXPECT_EQ(idOf(r.play[p].lock()), idOf(o.play[p].lock()));
  }
  // Here the pointers themselves are compared: a link has to lead to the node in the list, and a
  // second node with the same id would not do.
  EXPECT_EQ(back[0]->next, back[1]);
  EXPECT_EQ(back[2]->branches[2], back[4]);
  EXPECT_EQ(back[6]->parent.lock(), back[5]);
}

TEST(NodeJson, EmptyAndInvalidValues) {
  auto n = mk(T::lock, 1, 0, 3);
  const json::value v = n->toJson({{0, 0}});
  EXPECT_EQ(json::serialize(v.at("wavesPerDev")), R"(["","",""])");
  EXPECT_EQ(v.at("lengthReg"), json::value(-1));
  auto back = Node::fromJson(v);
  // Three empty names come back as three entries without a waveform, so the number of devices is
  // not lost.
  EXPECT_EQ(back->wavesPerDev, std::vector<Node::WaveName>(3));

  // An empty name cannot be told from no waveform; any negative register is invalid.
  json::object o = v.as_object();
  o["wavesPerDev"] = json::array{"", "x"};
  // -7 reads as an invalid register just like -1, while the 0 on the next line is the valid
  // register R0.
  o["indexOffsetReg"] = -7;
  o["lengthReg"] = 0;
  back = Node::fromJson(o);
  EXPECT_EQ(back->wavesPerDev, (std::vector<Node::WaveName>{std::nullopt, "x"}));
  EXPECT_FALSE(back->indexOffsetReg.isValid());
  EXPECT_EQ(back->lengthReg, AsmRegister(0));

  // The incoming settings may be missing and then take their defaults. The keys tried in the next
  // test's missing-key loop have no such fallback.
  o.erase("incomingCwvf");
  o["config"].as_object()["channelMask"] = 4294967295u;
  o["config"].as_object()["rate"] = -1;
  back = Node::fromJson(o);
  EXPECT_EQ(back->incomingCwvf.channelMask, 0xFFFFFFFFu);
  EXPECT_EQ(json::serialize(back->incomingCwvf.toJson()), kDefaultConfig);
  EXPECT_EQ(back->config.channelMask, 0xFFFFFFFFu);
  EXPECT_EQ(back->config.rate, -1);
}

TEST(NodeJson, FieldKindsOnReading) {
  struct Case {
    char const* key;
    json::value value;
    bool accepted;
    std::int64_t readAs;  // for accepted integer cases
  };
  // The signed length accepts a signed 64-bit integer and keeps its low half: 4294967297 is 2^32 +
  // 1 and reads as 1. The unsigned flags also accept a floating-point number if it is whole, so
  // 3.0 passes and 2.5 does not, and they refuse negatives. Type names are matched with their
  // case.
  const std::vector<Case> cases{
      {"length", 5, true, 5},
      {"length", 4294967297LL, true, 1},  // low 32 bits
      {"length", 5.0, false, 0},
      {"length", "5", false, 0},
      {"length", 18446744073709551615ULL, false, 0},  // beyond signed 64 bits
      {"defaultPrecompFlags", 3.0, true, 3},
      {"defaultPrecompFlags", 4294967298LL, true, 2},
      {"defaultPrecompFlags", -1, false, 0},
      {"defaultPrecompFlags", 2.5, false, 0},
      {"defaultPrecompFlags", "3", false, 0},
      {"trig", true, false, 0},
      {"loopBodyRunsAtLeastOnce", 1, false, 0},
      {"type", 2, false, 0},
      {"type", "unknown", false, 0},
      {"type", "Play", false, 0},
      {"wavesPerDev", json::array{1}, false, 0},
      {"wavesPerDev", "w", false, 0},
      {"config", json::array{}, false, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + json::serialize(c.value));
    json::object o = baseObject();
    o[c.key] = c.value;
    if (!c.accepted) {
      EXPECT_ANY_THROW(Node::fromJson(o));
      continue;
    }
    auto n = Node::fromJson(o);
    // Accepted rows name either length or defaultPrecompFlags, so choosing between these two
    // fields is enough.
    EXPECT_EQ(std::string(c.key) == "length" ? std::int64_t(n->length) : std::int64_t(n->defaultPrecompFlags),
              c.readAs);
  }

  // The link keys are absent from this list because this step does not read them, and incomingCwvf
  // because it is optional.
  for (char const* key : {"nodeId", "asmId", "wavesPerDev", "deviceIndex", "type", "length", "lengthReg",
                          "indexOffsetReg", "tableIndex", "globalRate", "defaultPrecompFlags",
                          "loopBodyRunsAtLeastOnce", "branchMaySkipAllBodies", "trig", "config", "currentCwvf"}) {
    json::object o = baseObject();
    o.erase(key);
    try {
      Node::fromJson(o);
      ADD_FAILURE() << key;
    } catch (std::out_of_range const& e) {
      // The message names the key, so a failure points to the entry that is missing.
      EXPECT_EQ(e.what(), "missing key \"" + std::string(key) + "\"");
    }
  }
  json::object wrongKind = baseObject();
  wrongKind["config"].as_object()["rate"] = "1";
  try {
    Node::fromJson(wrongKind);
    ADD_FAILURE();
  } catch (std::invalid_argument const& e) {
    // For a nested object the message gives the path from outside to inside, first "config" and
    // then "rate", followed by the kind that was expected.
    EXPECT_NE(std::string(e.what()).find("\"config\": \"rate\": not an int64"), std::string::npos) << e.what();
  }
  // The link keys are read only by the second step.
  json::object o = baseObject();
  o.erase("next");
  auto n = Node::fromJson(o);
  // Without "next" the node itself could still be made. The missing key is noticed when the links
  // are installed.
  EXPECT_ANY_THROW(n->installPointers({}, o));
  EXPECT_ANY_THROW(Node::fromJson(json::value(3)));
}

TEST(NodeJson, UnknownLinkTargetsStayEmpty) {
  json::object o = baseObject();
  auto other = mk(T::play, 5, 0);
  auto seven = mk(T::play, 7, 0);
  std::unordered_map<int, Ptr> byId{{5, other}, {7, seven}};
  o["next"] = 99;
  o["branches"] = json::array{5, -1, 7};
  o["play"] = json::array{99, 5};
  o["parent"] = -1;
  auto n = Node::fromJson(o);
  // Unknown targets are reported on standard output and not by an exception, so the output is
  // captured to compare it.
  testing::internal::CaptureStdout();
  n->installPointers(byId, o);
  const std::string out = testing::internal::GetCapturedStdout();
  // Two messages are expected, one for "next" and one for the first entry of "play". The -1 in
  // "branches" and "parent" means no node and is passed over silently.
  EXPECT_EQ(out,
            "attempting to install ptr to  node 99 which is not present.\n"
            "attempting to install ptr to  node 99 which is not present.\n");
  EXPECT_EQ(n->next, nullptr);
  ASSERT_EQ(n->branches.size(), 3u);
  EXPECT_EQ(n->branches[0], other);
  EXPECT_EQ(n->branches[1], nullptr);
  EXPECT_EQ(n->branches[2], seven);
  ASSERT_EQ(n->play.size(), 2u);
  // An unknown target leaves an empty entry, so the list keeps its length and the node behind it
  // stays at index 1.
  EXPECT_TRUE(n->play[0].expired());
  EXPECT_EQ(n->play[1].lock(), other);

  // Node 5 exists, but a link must be an integer; 5.0 is refused even though it is a whole number.
  o["next"] = 5.0;
  EXPECT_ANY_THROW(n->installPointers(byId, o));
}

TEST(NodeJson, KindTexts) {
  const std::vector<std::pair<T, std::string>> kinds{
      {T::load, "load"},     {T::play, "play"},
      {T::branch, "branch"}, {T::loop, "loop"},
      {T::setvar, "setvar"}, {T::rate, "rate"},
      {T::lock, "lock"},     {T::unlock, "unlock"},
      {T::sync_dravona, "sync_dravona"}, {T::table, "table"},
      {T::setprecomp, "setprecomp"},     {T::sync_pontra, "sync_pontra"},
      {T::plainload, "plainload"},       {T::awg_ready, "awg_ready"},
  };
  for (auto const& [kind, text] : kinds) {
    EXPECT_EQ(Node::type2str(kind), text);
    EXPECT_EQ(Node::str2type(text), kind);
  }
  // A kind outside the list is printed as "unknown". That word is not accepted when reading, as
  // the loop below shows, so such a kind does not survive a round trip.
  EXPECT_EQ(Node::type2str(static_cast<T>(0x400)), "unknown");
  for (std::string bad : {"unknown", "", "LOAD", "load "}) {
    try {
      Node::str2type(bad);
      ADD_FAILURE() << bad;
    } catch (std::out_of_range const& e) {
      EXPECT_STREQ(e.what(), "unordered_map::at: key not found");
    }
  }
}

// Every kind, each field away from its default, through the compact text and back: the node
// read back writes the same text.
TEST(NodeJson, EveryKindThroughTheText) {
  const T kinds[] = {T::load,  T::play,   T::branch,       T::loop,  T::setvar,     T::rate,        T::lock,
                     T::unlock, T::sync_dravona, T::table, T::setprecomp, T::sync_pontra, T::plainload, T::awg_ready};
  std::vector<Ptr> chain;
  std::unordered_map<int, int> ids;
  int nodeId = 40;
  for (T kind : kinds) {
    auto n = mk(kind, nodeId, nodeId + 1000, 2);
    // Asm ids start at 1040 and are written as 0, 1, 2 and so on, so a node that wrote its own asm
    // id instead of the mapped one would be noticed.
    ids[nodeId + 1000] = nodeId - 40;
    n->wavesPerDev[1] = "w" + std::to_string(nodeId);
    n->deviceIndex = 1;
    // Over the 14 nodes this gives rates from -3 to 3; node 40, for example, gets 40 % 7 - 3 = 2.
    n->config.rate = nodeId % 7 - 3;
    n->config.suppress = static_cast<unsigned>(nodeId);
    n->currentCwvf.markerBits = 5;
    n->incomingCwvf.hold = true;
    n->indexOffsetReg = AsmRegister(nodeId % 5);
    n->length = -nodeId;
    n->globalRate = nodeId % 13;
    // The top bit is set, so the value exceeds the signed 32-bit range and would turn negative if
    // it were handled as an int.
    n->defaultPrecompFlags = 0x80000000u + static_cast<unsigned>(nodeId);
    n->trig = nodeId * 3;
    if (!chain.empty()) link(chain.back(), n);
    chain.push_back(n);
    ++nodeId;
  }
  // Positions in the chain follow kinds: 2 is the branch, 3 the loop and 0 the load, so the extra
  // links sit on nodes of the matching kind.
  chain[2]->branches = {chain[4], nullptr};
  chain[3]->loop = chain[5];
  chain[0]->play = {chain[1], chain[9]};

  std::vector<json::value> objects;
  std::vector<std::string> texts;
  for (auto const& n : chain) {
    texts.push_back(json::serialize(n->toJson(ids)));
    // The text is parsed again instead of reusing the object, so reading has to cope with the
    // number kinds the parser chooses.
    objects.push_back(json::parse(texts.back()));
  }
  auto back = readBack(objects);
  std::unordered_map<int, int> same;
  // A restored node already carries the written number, for example 0 in place of 1040. Mapping
  // these numbers to themselves makes the second text comparable with the first.
  for (auto const& [asmId, written] : ids) same[written] = written;
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i]->type, kinds[i]);
    EXPECT_EQ(json::serialize(back[i]->toJson(same)), texts[i]) << Node::type2str(kinds[i]);
  }
}

TEST(NodeJson, ShortText) {
  // The short text shows the asm id 12 and not the node id 1.
  EXPECT_EQ(mk(T::play, 1, 12)->toString(), "Node (asm id 12, type play)");
  // A negative asm id and a kind without a name are printed as they are, without an exception.
  EXPECT_EQ(mk(static_cast<T>(0x800), 1, -1)->toString(), "Node (asm id -1, type unknown)");
}

}  // namespace
}  // namespace kavr
