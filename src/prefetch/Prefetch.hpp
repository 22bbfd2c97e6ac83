// The prefetch pass: turns the schedule-node tree of one compilation into waveform loads and
// plays and writes the real instructions at every placeholder entry of the instruction list.
// It gives every play a load, decides where the loads go and which cache slot each gets, tracks
// the play configuration, and splits plays too large for their share of the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "common/AddressImpl.hpp"
#include "common/AsmRegister.hpp"
#include "ir/AsmList.hpp"
#include "ir/Node.hpp"
#include "ir/PlayConfig.hpp"
#include "prefetch/Cache.hpp"

namespace kavr {

class AsmCommands;
class CancelCallback;
class WavetableIR;
class WaveformIR;
struct AWGCompilerConfig;
struct DeviceConstants;

// The links a walk of the tree has still to visit: bodies seldom nest deeper than this, so a
// walk keeps them in its own frame instead of a block grown by doublings.
template <typename T, std::size_t N = 32>
using WalkStack = boost::container::small_vector<T, N>;

// Working state of one schedule node during the pass. Declared outside the pass: a type nested
// in a class is default-constructible, with its member initializers, only once that class is
// complete, and the pass holds an optional and a vector of it.
struct PrefetcherNodeState {
  AsmRegister directAddressReg{-1};
  AsmRegister cacheAddressReg{-1};
  Cache::PointerState playState = Cache::PointerState::free;
  std::int32_t parallelBranches = 1;
  std::int32_t loopMoves = 0;
  std::int32_t segments = 1;
  std::uint32_t budget = 0;
  Cache::Pointer::Ptr slot;
  bool fullyCached = false;
  bool loadPending = false;  // a play whose own load is not made yet
};

class Prefetch {
public:
  using PrefetcherNodeState = kavr::PrefetcherNodeState;

  // The waveforms one device plays, in order of first use, each once; `slot` gives, by place in
  // the table, one more than the place in that list (0: not listed), so a repeated name costs no
  // search of the list.
  struct UsedWaves {
    std::vector<std::shared_ptr<WaveformIR>> inOrder;
    std::vector<std::uint32_t> slot;
  };

  // Slots of indexed loads below this size are prefetched whole, others by halves.
  static const std::uint32_t minIndexedSize;

  // Set before preparePlays, the preparation gives a play its load's register but makes the load
  // only once placeLoads knows it stays: where all loads go to the front, most would be made only
  // to be merged there. The tree after placeLoads is the same either way; the plays of a lock in
  // cached mode get their loads at once.
  bool deferPlayLoads = false;

  Prefetch(const AWGCompilerConfig& config, const DeviceConstants& constants, std::shared_ptr<AsmCommands> asmCommands,
           std::shared_ptr<Node> root, std::shared_ptr<WavetableIR> wavetable,
           const std::function<void(const std::string&)>& warningCallback, std::weak_ptr<CancelCallback> cancelCallback);

  // Needs: the tree rooted at the load node the driver made, every play naming a waveform of
  // the table. Produces: a load in front of every play with a waveform (one shared by the plays
  // of a lock), no empty branch bodies, setvar copies at the start of the loop bodies around
  // them, the used waveforms per device, the parallel-branch counts and the play sizes.
  void preparePlays();
  // Needs: the prepared tree and the table's memory layout. Produces: the loads at the front or
  // at their plays, the start node, the play configuration in force at every node and a cache
  // slot for every load.
  void placeLoads();
  // FIFO play only. Needs: the prepared tree and the allocation sizes of the used waveforms.
  // Produces: the fixedAllocation marks of the waveforms that must keep their place.
  void determineFixedWaves();
  // Needs: the finished tree. Produces: a copy of the list with every node's instructions
  // inserted before its placeholder entry.
  AsmList fillInPlaceholders(const AsmList& list);
  // The same, taking the entries of `list` instead of copying them; on an exception the list
  // is left untouched.
  AsmList fillInPlaceholders(AsmList&& list);

  // Tree preparation; the walk keeps its pending nodes on a stack of its own.
  void prepareTree(const std::shared_ptr<Node>& start);
  void linkLoad(const std::shared_ptr<Node>& play);
  std::shared_ptr<Node> createLoad(const std::shared_ptr<Node>& play);
  void assignLoad(const std::shared_ptr<Node>& play, const std::shared_ptr<Node>& load, bool direct);
  // Moves the plays of `from` to `to` and takes `from` out of the tree.
  void mergeLoads(const std::shared_ptr<Node>& from, const std::shared_ptr<Node>& to);
  // The next play of the waveform after a lock, not past the lock's unlock.
  std::shared_ptr<Node> findLockedPlay(const std::shared_ptr<Node>& start, const std::string& wave) const;

  // Lengthens played waveforms to a playable length and counts the segments of plays too large
  // for their share of the cache.
  void definePlaySize(const std::shared_ptr<Node>& root);

  // Play-configuration tracking: the configuration, rate and precompensation flags in force
  // along start's chain, then the configuration in force on reaching each node.
  void optimizeCwvf(const std::shared_ptr<Node>& start);
  PlayConfig computeIncomingCwvf(const std::shared_ptr<Node>& start, PlayConfig incoming);
  void globalCwvf(const std::shared_ptr<Node>& play);

  // Lengths of prefetches: at most the 20-bit field, in direct mode at most the cache lines (whole
  // lines in FIFO play mode).
  MemSize32 clampToCache(MemSize32 n) const;
  // Whether a play writes a configuration word of its own.
  bool needsNewCwvf(const std::shared_ptr<Node>& node) const;
  // Plays of `length` bytes from an address register; longer than the field through a register.
  AsmList wvfImpl(AsmRegister address, std::int32_t length, bool now) const;
  AsmList wvfRegImpl(AsmRegister address, AsmRegister lengthReg, bool now) const;
  AsmList wvfs(Assembler::PlayDummyType type, AsmRegister lengthReg, std::int32_t length) const;
  // The same, appended to `out` in place.
  void wvfImpl(AsmList& out, AsmRegister address, std::int32_t length, bool now) const;
  void wvfRegImpl(AsmList& out, AsmRegister address, AsmRegister lengthReg, bool now) const;
  void wvfs(AsmList& out, Assembler::PlayDummyType type, AsmRegister lengthReg, std::int32_t length) const;
  // The loop that streams a play's waveform through its slot half by half.
  AsmList splitPlay(const std::shared_ptr<Node>& play);
  void splitPlay(AsmList& out, const std::shared_ptr<Node>& play);
  void insertPlay(AsmList& out, bool now, const std::string& label, AsmRegister address, MemSize32 length,
                  MemSize32 mask) const;

  // Load placement: the end of the laid-out waveform memory and the bytes the used waveforms
  // need, over the devices the memory serves.
  std::uint32_t getMemoryHighWatermark() const;
  std::uint32_t getRequiredMemory() const;
  // One load per loaded waveform right after `top`, in first-use order, serving every play of
  // it; returns the last of them.
  std::shared_ptr<Node> moveLoadsToFront(const std::shared_ptr<Node>& top);
  // Loads after a synchronisation move in front of it.
  void optimizeSync(const std::shared_ptr<Node>& top);
  // Moves and merges loads when the waveforms do not fit the memory together.
  void optimize(const std::shared_ptr<Node>& start);
  bool sameLoads(const std::shared_ptr<Node>& a, const std::shared_ptr<Node>& b) const;
  // Net cache bytes of the node and everything after and below it.
  std::int32_t getUsedCache(const std::shared_ptr<Node>& start) const;
  // Cache slots for the loads along `first`'s chain; bodies work on copies of the model.
  void allocate(const std::shared_ptr<Node>& first, Cache& model);
  std::shared_ptr<Node> nodeByCachePointer(const Cache::Pointer::Ptr& slot) const;

  void collectUsedWaves(const std::shared_ptr<Node>& node);
  // Only waveforms of the table: a name it lacks is left out.
  const std::vector<std::shared_ptr<WaveformIR>>& getUsedWavesForDevice(std::size_t device) const;
  void countBranches(const std::shared_ptr<Node>& start);

  std::uint32_t getUsedChannels() const;
  bool getUsedFourChannelMode() const;

  // Debug listing of the tree below `node` (the root when empty) on standard output, one line
  // per node, bodies indented by two more columns.
  void print(const std::shared_ptr<Node>& node, int indent) const;

  // A missing link (an empty pointer) has one state of its own too.
  PrefetcherNodeState& state(const std::shared_ptr<Node>& node) {
    // Most lookups find a state given before: that path stays inline.
    if (node) {
      const std::uint64_t k = denseIndex(node->nodeId);
      if (k < denseHeld.size() && denseHeld[k]) return denseStates[k];
    }
    return addState(node);
  }
  // The state of a node seen for the first time; also the lookup of one outside the window.
  PrefetcherNodeState& addState(const std::shared_ptr<Node>& node);
  // The state a node was given, or null: nothing is made for a node without one.
  const PrefetcherNodeState* findState(const std::shared_ptr<Node>& node) const {
    if (!node) return noNodeState ? &*noNodeState : nullptr;
    const std::uint64_t k = denseIndex(node->nodeId);
    if (k >= denseSpan) {
      const auto it = nodeState.find(node->nodeId);
      return it == nodeState.end() ? nullptr : &it->second;
    }
    return k < denseHeld.size() && denseHeld[k] ? &denseStates[k] : nullptr;
  }
  // The state a node was given; std::out_of_range for none.
  const PrefetcherNodeState& stateAt(const std::shared_ptr<Node>& node) const {
    if (!node) {
      if (!noNodeState) throw std::out_of_range("no state for a missing node");
      return *noNodeState;
    }
    const std::uint64_t k = denseIndex(node->nodeId);
    if (k >= denseSpan) return nodeState.at(node->nodeId);
    if (k >= denseHeld.size() || !denseHeld[k]) throw std::out_of_range("no state for the node");
    return denseStates[k];
  }
  // The name of the compiling device's waveform, read in place (null when the node names none
  // for it): the lookups of a play do not each copy the name.
  static const Node::WaveName* currentWave(const Node& node) {
    if (node.deviceIndex < 0 || static_cast<std::size_t>(node.deviceIndex) >= node.wavesPerDev.size()) return nullptr;
    return &node.wavesPerDev[static_cast<std::size_t>(node.deviceIndex)];
  }

  const AWGCompilerConfig& config;
  const DeviceConstants& constants;
  // Every node's state lives until the pass ends: their entries come from one arena instead of
  // one allocation each. Held by pointer, so a moved pass keeps its entries' arena.
  std::shared_ptr<std::pmr::monotonic_buffer_resource> stateArena =
      std::make_shared<std::pmr::monotonic_buffer_resource>();
  // Keyed by node id, which no node made later takes over, unlike a freed node's address. The
  // ids of the tree and of the nodes the pass adds lie in a window from the tree's lowest id:
  // they index a vector sized once, so its entries never move. An id outside the window (a tree
  // read back from its text form may carry any) goes to the map.
  std::pmr::unordered_map<std::int32_t, PrefetcherNodeState> nodeState{stateArena.get()};
  std::int32_t firstDenseId = 0;
  std::uint64_t denseSpan = 0;
  std::vector<PrefetcherNodeState> denseStates;
  std::vector<std::uint8_t> denseHeld;
  // By the same window: one more than the table place of the node's own waveform, 0 for not
  // looked up yet (or not found: a miss is looked up again).
  mutable std::vector<std::uint32_t> denseWavePlace;
  std::size_t stateCount = 0;
  std::size_t playCount = 0;  // plays and table entries of the tree given
  bool hasDravonaSync = false;  // the tree given holds a synchronisation the loads move before
  bool hasLock = false;
  bool hasProgramLoads = false;  // loads below the root that no play made
  // The nodes the pass made or took out of the tree, held until it ends, as links to them may
  // still be followed; every other node is held by the tree, and by its placeholder entry.
  std::vector<std::shared_ptr<Node>> heldNodes;
  void hold(const std::shared_ptr<Node>& node) { heldNodes.push_back(node); }
  // A node the pass adds, from the compile's store where there is one.
  std::shared_ptr<Node> newNode(Node::NodeType type, std::int32_t asmId) const;
  std::optional<PrefetcherNodeState> noNodeState;
  Cache::Overwritable overwritableWaves;
  std::shared_ptr<Node> root;
  std::shared_ptr<AsmCommands> asmCommands;
  std::shared_ptr<Cache> cache;
  std::vector<UsedWaves> usedWaves;
  std::int32_t maxBranches = 1;
  bool allLoadsAtFront = false;
  PlayConfig globalConfig;
  std::vector<PlayConfig> emittedConfigs;
  std::shared_ptr<Node> globalConfigNode;
  bool hasGlobalConfig = false;
  std::shared_ptr<WavetableIR> wavetable;
  std::function<void(const std::string&)> warningCallback;
  std::weak_ptr<CancelCallback> cancelCallback;

private:
  // A node waiting in the preparation walk, with the loop or branch whose body holds its chain:
  // a place in the walk's list of bodies entered, 0 on the root's chain. Edits of the walk
  // never move a node to another body, so a setvar finds its loops without walking its chain
  // back, and no loop or branch with a body entered leaves the tree while the walk goes on.
  struct Pending {
    Pending(const std::shared_ptr<Node>& node, std::uint32_t body) : node(node), body(body) {}
    std::shared_ptr<Node> node;
    std::uint32_t body;
  };
  struct Body {
    Node* container;
    std::uint32_t up;  // the body that holds the container's own chain
  };
  using Bodies = WalkStack<Body>;

  void reserveStates();
  // A play whose load is not made yet, with the load's address register and the table place
  // of the waveform it loads.
  struct PendingLoad {
    std::shared_ptr<Node> play;
    AsmRegister address;
    std::optional<std::size_t> position;
  };
  bool defersLoads() const;
  void deferLoad(const std::shared_ptr<Node>& play);
  // Makes the loads not made yet, in front of their plays as the preparation would have; with
  // `unmovedOnly` only those that no load at the front would take over.
  void makePendingLoads(bool unmovedOnly);
  // The play's waveform on the compiling device, which its load names.
  const Node::WaveName* loadedWave(const Node& play) const;
  std::vector<PendingLoad> pendingLoads;
  std::uint64_t denseIndex(std::int32_t id) const {
    return static_cast<std::uint64_t>(std::int64_t{id} - std::int64_t{firstDenseId});
  }
  void removeBranches(const Pending& branch, WalkStack<Pending>& stack, Bodies& bodies);
  void expandSetVar(const Pending& setvar, const Bodies& bodies);
  void lockLoads(const std::shared_ptr<Node>& lock);
  // Marks every device's waveform loaded and records the used ones: one lookup per name. Gives
  // the table place of the compiling device's waveform.
  std::optional<std::size_t> markAndCollect(const Node& node);
  void collectUsed(std::size_t device, std::size_t position);
  bool elidable(const Node& play) const;

  // The first position of each entry id in a list. Ids count up from 0 within a compile, so
  // they index a vector; an id outside that range (negative, or far past the list's length)
  // goes to a map.
  class IdPositions {
  public:
    explicit IdPositions(const AsmList& list);
    std::optional<std::size_t> find(std::int32_t id) const;

  private:
    static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;
    std::vector<std::uint32_t> dense_;
    std::unordered_map<std::int32_t, std::size_t> sparse_;
  };

  // The fill-in leaves its input untouched while it walks the tree: each node's instructions
  // wait, in walk order, for one merge before the input entry they precede, so a long program
  // costs one pass over its list instead of one search and one shift per node. They wait in one
  // list for all nodes, each node's run named by its place: no list of its own per node.
  struct Insert {
    std::size_t at;     // the input entry the run goes before
    std::size_t first;  // the run in `placed`
    std::size_t count;
  };
  struct Fill {
    const AsmList& source;
    IdPositions firstIndexOfId;
    AsmList placed;
    std::vector<Insert> inserts;
  };

  AsmList mergeInFront(AsmList&& list, Fill& fill, std::size_t added);
  void placeCommands(Fill& fill, const std::shared_ptr<Node>& first);
  void placeSingleCommand(Fill& fill, const std::shared_ptr<Node>& node);
  std::size_t findPlaceholder(const Fill& fill, const std::shared_ptr<Node>& node) const;
  void writeConfigWord(AsmList& out, std::int32_t word) const;
  std::vector<std::size_t> memoryDevices() const;
  void allocateLoad(const std::shared_ptr<Node>& n, Cache& model);
  // The walk of `allocate`; with `scoped`, a body's, on a scope of `outer`.
  void allocateIn(const std::shared_ptr<Node>& first, Cache& outer, bool scoped);

  struct PlayExtent {
    AsmRegister address;
    std::int32_t length;  // bytes
  };
  void placeLoad(AsmList& out, const std::shared_ptr<Node>& load);
  void placePlainLoad(AsmList& out, const std::shared_ptr<Node>& load);
  void placePlay(AsmList& out, const std::shared_ptr<Node>& play);
  void placeTable(AsmList& out, const std::shared_ptr<Node>& table);
  PlayExtent playExtent(AsmList& out, const std::shared_ptr<Node>& play, const WaveformIR& w,
                        const Cache::Pointer& slot);
  void normalPlay(AsmList& out, const std::shared_ptr<Node>& play, const std::shared_ptr<Node>& load,
                  const WaveformIR& w);
  void dummyPlay(AsmList& out, const std::shared_ptr<Node>& play);
  // Bytes of `samples` raised to the granularity and the device minimum.
  std::uint32_t effectiveBytes(std::int64_t samples) const;
  // The table's record of the node's own waveform, null for none. A node's name and device stay
  // as made, so each node in the id window is looked up by name once per pass.
  std::optional<std::size_t> wavePlace(const Node& node) const;
  const std::shared_ptr<WaveformIR>* tableEntry(const Node& node) const;
  WaveformIR* waveOf(const Node& node) const;
  // The table place of a name, as the table finds it.
  std::optional<std::size_t> placeOfName(const std::string& name) const;
  // Records the table place found for the compiling device's name of the node.
  void noteWavePlace(const Node& node, std::optional<std::size_t> place) const;
  // Every node of the tree, parents before children.
  std::vector<std::shared_ptr<Node>> allNodes() const;
};

}  // namespace kavr
