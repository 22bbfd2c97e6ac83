// JSON form of schedule nodes (links as node ids), the kind texts and the one-line node text.
// The form travels inside the instruction list's text form; reading it is reading outside input.
#include <array>
#include <iostream>
#include <stdexcept>
#include <utility>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "ir/JsonFields.hpp"
#include "ir/Node.hpp"

namespace kavr {

namespace {

using T = Node::NodeType;

// Turns a node into a JSON object and back, with links between nodes written as ids. Reading takes
// two steps: fromJson builds a node without links, and once the nodes stand in a map by id,
// installPointers looks the ids up and sets the links. A link may name a node that is read later,
// so one pass could not resolve them. The table here serves both directions of the kind text.
constexpr std::array<std::pair<T, char const*>, 14> kindTexts{{
    {T::load, "load"},
    {T::play, "play"},
    {T::branch, "branch"},
    {T::loop, "loop"},
    {T::setvar, "setvar"},
    {T::rate, "rate"},
    {T::lock, "lock"},
    {T::unlock, "unlock"},
    {T::sync_dravona, "sync_dravona"},
    {T::table, "table"},
    {T::setprecomp, "setprecomp"},
    {T::sync_pontra, "sync_pontra"},
    {T::plainload, "plainload"},
    {T::awg_ready, "awg_ready"},
}};

// The text callers of the standard map lookup have always seen for a missing key.
[[noreturn]] void throwKeyNotFound() { throw std::out_of_range("unordered_map::at: key not found"); }

// Since -1 stands for no node and resolve turns it back into null silently, no node may carry -1
// as its own id.
std::int64_t idOf(Node::Ptr const& n) { return n ? n->nodeId : -1; }
std::int64_t regOf(AsmRegister const& r) { return r.isValid() ? r.number : -1; }

Node::Ptr resolve(std::unordered_map<int, Node::Ptr> const& nodesById, boost::json::value const& v) {
  const std::int32_t id = detail::jsonInt32(v);
  if (id == -1) return nullptr;
  auto it = nodesById.find(id);
  if (it != nodesById.end()) return it->second;
  // An id other than -1 that the map lacks is reported and then treated as no link, so reading
  // goes on.
  std::cout << "attempting to install ptr to  node " << id << " which is not present." << std::endl;
  return nullptr;
}

}  // namespace

std::string Node::type2str(NodeType type) {
  for (auto const& [kind, text] : kindTexts) {
    if (kind == type) return text;
  }
  // This text is not in the table, so str2type throws on it and a node written with it cannot be
  // read back.
  return "unknown";
}

Node::NodeType Node::str2type(std::string const& text) {
  static const std::unordered_map<std::string, NodeType> byText = [] {
    std::unordered_map<std::string, NodeType> m;
    // The table's declared size must equal its number of rows: a spare slot would hold a null
    // text, and building a string key from null is undefined.
    for (auto const& [kind, t] : kindTexts) m.emplace(t, kind);
    return m;
  }();
  auto it = byText.find(text);
  if (it == byText.end()) throwKeyNotFound();
  return it->second;
}

std::string Node::toString() const {
  return "Node (asm id " + std::to_string(asmId) + ", type " + type2str(type) + ")";
}

boost::json::value Node::toJson(std::unordered_map<int, int> const& asmIdMap) const {
  // The asmId is written as its mapped number: with 57 mapped to 3 the object holds 3, and
  // fromJson makes a node with asmId 3. An id without a mapping throws before anything is built.
  // The nodeId stays unmapped, because the links name nodes by it.
  auto asmIt = asmIdMap.find(asmId);
  if (asmIt == asmIdMap.end()) throwKeyNotFound();

  boost::json::array waves;
  // A null entry becomes an empty string, so later entries keep their positions; fromJson turns it
  // back into a default WaveName.
  for (auto const& w : wavesPerDev) waves.emplace_back(w ? *w : std::string());
  boost::json::array plays;
  // Only written before any load exists; a play that is gone is written as no node.
  for (auto const& p : play) plays.emplace_back(idOf(p.lock()));
  boost::json::array bodies;
  for (auto const& b : branches) bodies.emplace_back(idOf(b));

  boost::json::object o;
  o["nodeId"] = nodeId;
  o["asmId"] = asmIt->second;
  o["wavesPerDev"] = std::move(waves);
  o["deviceIndex"] = deviceIndex;
  o["type"] = type2str(type);
  o["length"] = length;
  o["lengthReg"] = regOf(lengthReg);
  o["indexOffsetReg"] = regOf(indexOffsetReg);
  o["tableIndex"] = tableIndex;
  o["play"] = std::move(plays);
  o["next"] = idOf(next);
  o["branches"] = std::move(bodies);
  o["loop"] = idOf(loop);
  // The parent is held weakly; one that is gone locks to null and is written as -1.
  o["parent"] = idOf(parent.lock());
  o["globalRate"] = globalRate;
  o["defaultPrecompFlags"] = defaultPrecompFlags;
  o["loopBodyRunsAtLeastOnce"] = loopBodyRunsAtLeastOnce;
  o["branchMaySkipAllBodies"] = branchMaySkipAllBodies;
  o["trig"] = trig;
  o["config"] = config.toJson();
  o["currentCwvf"] = currentCwvf.toJson();
  o["incomingCwvf"] = incomingCwvf.toJson();
  return o;
}

Node::Ptr Node::fromJson(boost::json::value const& value) {
  using namespace detail;
  boost::json::object const& o = value.as_object();

  const std::vector<WaveName> waves = jsonField(o, "wavesPerDev", [](boost::json::value const& v) {
    std::vector<WaveName> out;
    for (auto const& w : v.as_array()) {
      boost::json::string const& name = w.as_string();
      out.push_back(name.empty() ? WaveName() : WaveName(std::string(name)));
    }
    return out;
  });
  const std::int32_t id = jsonInt32(o, "nodeId");
  const std::int32_t asmId = jsonInt32(o, "asmId");
  const std::int32_t deviceIndex = jsonInt32(o, "deviceIndex");
  const NodeType type = str2type(jsonField(o, "type", [](boost::json::value const& v) {
    return std::string(v.as_string());
  }));
  auto readConfig = [](boost::json::value const& v) { return PlayConfig::fromJson(v); };
  const PlayConfig config = jsonField(o, "config", readConfig);
  const PlayConfig currentCwvf = jsonField(o, "currentCwvf", readConfig);
  // This key may be absent; the record is then a default PlayConfig, whose channelMask of all ones
  // marks it as unfilled.
  const PlayConfig incomingCwvf = o.contains("incomingCwvf") ? jsonField(o, "incomingCwvf", readConfig) : PlayConfig();
  const AsmRegister indexOffsetReg(jsonInt32(o, "indexOffsetReg"));
  const std::int32_t length = jsonInt32(o, "length");
  const AsmRegister lengthReg(jsonInt32(o, "lengthReg"));
  const std::int32_t tableIndex = jsonInt32(o, "tableIndex");
  const std::int32_t globalRate = jsonInt32(o, "globalRate");
  const std::uint32_t defaultPrecompFlags = jsonUint32(o, "defaultPrecompFlags");
  const bool loopBodyRunsAtLeastOnce = jsonBool(o, "loopBodyRunsAtLeastOnce");
  const bool branchMaySkipAllBodies = jsonBool(o, "branchMaySkipAllBodies");
  const std::int32_t trig = jsonInt32(o, "trig");

  // Play, next, branches, loop and parent start out empty here, which installPointers relies on
  // when it appends to the lists.
  return std::make_shared<Node>(id, asmId, waves, deviceIndex, type, config, currentCwvf, incomingCwvf,
                                indexOffsetReg, length, lengthReg, tableIndex, nullptr, std::vector<Ptr>{}, nullptr,
                                std::weak_ptr<Node>{}, globalRate, defaultPrecompFlags, loopBodyRunsAtLeastOnce,
                                branchMaySkipAllBodies, trig);
}

void Node::installPointers(std::unordered_map<int, Ptr> const& nodesById, boost::json::value const& value) {
  boost::json::object const& o = value.as_object();
  // Resolved in full before any link changes, so a faulty object leaves the node as it was.
  using detail::jsonField;
  auto one = [&](boost::json::value const& v) { return resolve(nodesById, v); };
  auto each = [&](boost::json::value const& v) {
    std::vector<Ptr> out;
    // An unresolved id stays in the list as a null entry: 4, 9, 5 with 9 unknown gives node 4,
    // null, node 5.
    for (auto const& id : v.as_array()) out.push_back(resolve(nodesById, id));
    return out;
  };
  const std::vector<Ptr> plays = jsonField(o, "play", each);
  Ptr nextNode = jsonField(o, "next", one);
  const std::vector<Ptr> bodies = jsonField(o, "branches", each);
  Ptr loopNode = jsonField(o, "loop", one);
  Ptr parentNode = jsonField(o, "parent", one);

  // Play and branches are appended to while the other links are replaced, so a second run on the
  // same node would double both lists.
  play.insert(play.end(), plays.begin(), plays.end());
  next = std::move(nextNode);
  branches.insert(branches.end(), bodies.begin(), bodies.end());
  loop = std::move(loopNode);
  parent = parentNode;
}

}  // namespace kavr
