// The prefetch pass: turns the schedule-node tree of one compilation into waveform loads and
// plays and writes the real instructions at every placeholder entry of the instruction list.
// This build serves programs that play no waveform: the tree is walked for the waveforms each
// device names, and the fill-in writes the program's first play-configuration word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/bimap.hpp>

#include "common/AddressImpl.hpp"
#include "common/AsmRegister.hpp"
#include "ir/AsmList.hpp"
#include "ir/Node.hpp"
#include "ir/PlayConfig.hpp"

namespace kavr {

class AsmCommands;
class CancelCallback;
class WavetableIR;
class WaveformIR;
struct AWGCompilerConfig;
struct DeviceConstants;

class Prefetch {
public:
  // Working state of one schedule node during the pass.
  struct PrefetcherNodeState {
    AsmRegister directAddressReg{-1};
    AsmRegister cacheAddressReg{-1};
    std::int32_t parallelBranches = 1;
    std::int32_t loopMoves = 0;
    std::int32_t segments = 1;
    std::uint32_t budget = 0;
    bool fullyCached = false;
  };

  using UsedWaves = boost::bimap<std::optional<std::string>, std::uint64_t>;

  // Slots of indexed loads below this size are prefetched whole, others by halves.
  static const std::uint32_t minIndexedSize;

  Prefetch(const AWGCompilerConfig& config, const DeviceConstants& constants, std::shared_ptr<AsmCommands> asmCommands,
           std::shared_ptr<Node> root, std::shared_ptr<WavetableIR> wavetable,
           const std::function<void(const std::string&)>& warningCallback, std::weak_ptr<CancelCallback> cancelCallback);

  // Needs: the tree rooted at the load node the driver made. Produces: the waveforms every
  // device names, in order of first use, and the parallel-branch counts. Plays are refused.
  void preparePlays();
  void placeLoads();
  void determineFixedWaves();
  // Needs: the finished tree. Produces: a copy of the list with every node's instructions
  // inserted before its placeholder entry.
  AsmList fillInPlaceholders(const AsmList& list);

  void collectUsedWaves(const std::shared_ptr<Node>& node);
  std::vector<std::shared_ptr<WaveformIR>> getUsedWavesForDevice(std::size_t device) const;
  void countBranches(const std::shared_ptr<Node>& start);

  std::uint32_t getUsedChannels() const;
  bool getUsedFourChannelMode() const;

  PrefetcherNodeState& state(const std::shared_ptr<Node>& node) { return nodeState[node]; }

  const AWGCompilerConfig& config;
  const DeviceConstants& constants;
  std::unordered_map<std::shared_ptr<Node>, PrefetcherNodeState> nodeState;
  std::shared_ptr<Node> root;
  std::shared_ptr<AsmCommands> asmCommands;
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
  // The fill-in leaves its input untouched while it walks the tree: each node's instructions
  // wait, in walk order, for one merge before the input entry they precede, so a long program
  // costs one pass over its list instead of one search and one shift per node.
  struct Fill {
    const AsmList& source;
    std::unordered_map<std::int32_t, std::size_t> firstIndexOfId;
    std::vector<std::pair<std::size_t, AsmList>> inserts;
  };

  void placeCommands(Fill& fill, const std::shared_ptr<Node>& first);
  void placeSingleCommand(Fill& fill, const std::shared_ptr<Node>& node);
  std::size_t findPlaceholder(const Fill& fill, const std::shared_ptr<Node>& node) const;
  void writeConfigWord(AsmList& out, std::int32_t word) const;
  // Every node of the tree, parents before children.
  std::vector<std::shared_ptr<Node>> allNodes() const;
};

}  // namespace kavr
