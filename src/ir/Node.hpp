// Schedule-node tree: the coarse view of the program that the prefetch pass works on, one node
// per placeholder entry of the instruction list. Ownership runs down the tree (next, branches,
// loop); parent, load and play links are weak, so the tree holds no cycles.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/json/fwd.hpp>

#include "common/AsmRegister.hpp"
#include "ir/PlayConfig.hpp"
#include "ir/WaveNames.hpp"
#include "support/CountedBlockPool.hpp"
#include "support/Sanitizers.hpp"

namespace kavr {

class Node : public std::enable_shared_from_this<Node> {
public:
  // One bit per kind; kinds are compared by equality, never as bit sets.
  enum class NodeType : std::uint32_t {
    load = 0x1,
    play = 0x2,
    branch = 0x4,
    loop = 0x8,
    setvar = 0x10,
    rate = 0x20,
    lock = 0x40,
    unlock = 0x80,
    sync_dravona = 0x100,
    table = 0x200,
    setprecomp = 0x1000,
    sync_pontra = 0x2000,
    plainload = 0x4000,
    awg_ready = 0x8000,
  };

  using Ptr = std::shared_ptr<Node>;
  using WaveName = std::optional<std::string>;

  // Id of the next node made by the short constructor on this thread.
  // Inline so every unit sees its constant initialiser and reads it without a TLS wrapper call.
  inline static thread_local std::int32_t idCounter_ = 0;

  Node(NodeType type, int asmId, int deviceCount);
  Node(std::int32_t nodeId, std::int32_t asmId, std::vector<WaveName> const& wavesPerDev, std::int32_t deviceIndex,
       NodeType type, PlayConfig config, PlayConfig currentCwvf, PlayConfig incomingCwvf, AsmRegister indexOffsetReg,
       std::int32_t length, AsmRegister lengthReg, std::int32_t tableIndex, Ptr next, std::vector<Ptr> const& branches,
       Ptr loop, std::weak_ptr<Node> parent, std::int32_t globalRate, std::uint32_t defaultPrecompFlags,
       bool loopBodyRunsAtLeastOnce, bool branchMaySkipAllBodies, std::int32_t trig);
  // Chains of unrolled loops reach millions of nodes: torn down without recursion.
  ~Node();

  Node(Node const&) = delete;
  Node& operator=(Node const&) = delete;

  std::optional<std::string> waveAtCurrentDeviceIndex() const;
  std::vector<WaveName> allValidWaves() const;
  // A fresh node (new id) of the same kind, placeholder and waveforms, linked nowhere.
  Ptr clone() const;

  // Puts n between this node and its parent; this node must be owned by a shared pointer.
  void insertBefore(Ptr n);

  // Replaces the parent's link that holds oldChild by newChild.
  static void updateParent(Ptr parent, Ptr const& oldChild, Ptr const& newChild);
  // Exchanges a with its child b, so that a's parent reaches b first and then a.
  static void swap(Ptr const& a, Ptr const& b);
  // Unlinks n from the tree, its successor taking its place.
  static void remove(Ptr n);
  static Ptr last(Ptr n);

  // JSON form, read in two steps: fromJson builds the node with empty links, and once every
  // node exists installPointers resolves the links (node ids, -1 for none) through nodesById.
  // toJson writes asmId as the value asmIdMap gives for it; the load link is not written.
  boost::json::value toJson(std::unordered_map<int, int> const& asmIdMap) const;
  static Ptr fromJson(boost::json::value const& value);
  void installPointers(std::unordered_map<int, Ptr> const& nodesById, boost::json::value const& value);

  // One-line text for listings: "Node (asm id 12, type play)".
  std::string toString() const;
  static std::string type2str(NodeType type);  // "unknown" for a value that is no kind
  static NodeType str2type(std::string const& text);  // std::out_of_range for an unknown text

  std::int32_t nodeId;
  std::int32_t asmId;
  std::weak_ptr<Node> load;
  WaveNames wavesPerDev;
  std::int32_t deviceIndex = -1;
  NodeType type;
  PlayConfig config;
  PlayConfig currentCwvf;
  PlayConfig incomingCwvf;
  AsmRegister indexOffsetReg{-1};
  std::int32_t length = 0;
  AsmRegister lengthReg{-1};
  std::int32_t tableIndex = -1;
  std::vector<std::weak_ptr<Node>> play;
  Ptr next;
  std::vector<Ptr> branches;
  Ptr loop;
  std::weak_ptr<Node> parent;
  std::int32_t globalRate = -1;
  std::uint32_t defaultPrecompFlags = 0;
  bool loopBodyRunsAtLeastOnce = false;
  bool branchMaySkipAllBodies = false;
  std::int32_t trig = 0;

private:
  // Moves every owning link of this node into out.
  void releaseChildren(std::vector<Ptr>& out);
};

// The room of a node with its shared count beside it: a table pointer, two counts in a word,
// and the allocator that made it.
struct alignas(alignof(Node) > alignof(void*) ? alignof(Node) : alignof(void*)) NodeRoom {
  unsigned char bytes[sizeof(Node) + 3 * sizeof(void*)];
};

// The nodes of one compile, made in blocks instead of one heap block each. A node holds its
// block, so it may outlive the store; the nodes never leave the compiling thread, so the count
// is plain. Under AddressSanitizer every node is a heap block of its own, so that a read of a
// node let go is caught, which a reused slot would hide.
class NodeStore {
public:
  // Most programs make a few dozen nodes; a larger block would only raise a short one's cost.
  using Blocks = CountedBlockPool<NodeRoom, 32, PlainCount>;

  NodeStore() = default;
  NodeStore(const NodeStore&) = delete;
  NodeStore& operator=(const NodeStore&) = delete;
  ~NodeStore() { release(); }

  Node::Ptr make(Node::NodeType type, int asmId, int deviceCount) {
    if constexpr (kHeapOnly) {
      return std::make_shared<Node>(type, asmId, deviceCount);
    } else {
      if (!blocks_) blocks_ = Blocks::make();
      return std::allocate_shared<Node>(CountedBlockAllocator<Node, Blocks>(blocks_), type, asmId, deviceCount);
    }
  }
  // The store's own hold goes: the blocks go with the last node made in them, and a node made
  // later starts a block of its own.
  void release() noexcept {
    if (blocks_) blocks_->release();
    blocks_ = nullptr;
  }

private:
  static constexpr bool kHeapOnly = kAddressSanitized;
  Blocks* blocks_ = nullptr;
};

}  // namespace kavr
