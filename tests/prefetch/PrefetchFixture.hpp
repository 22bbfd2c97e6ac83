// Schedule trees built by hand from the instruction factory's placeholder entries, shaped like
// what small programs lower to, and their one-line shape: "load loop{setvar load(a) play(a)}".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "asm/AsmCommands.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "ir/Node.hpp"
#include "prefetch/Prefetch.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr::test {

using T = Node::NodeType;
using NodePtr = std::shared_ptr<Node>;

// Plays take these unless a case says otherwise.
struct PlayArgs {
  bool secondChannel = false;
  bool now = false;
  bool hold = false;
  int rate = -1;
  unsigned suppress = 0;
  AsmRegister offset{-1};
  int length = 0;
};

struct Pass {
  explicit Pass(AwgDeviceType type = AwgDeviceType::taldrumSg, int devices = 1, bool direct = false)
      : constants(getDeviceConstants(type)),
        front(std::make_shared<WavetableFront>(constants, 0, 0, boost::filesystem::path())) {
    config.deviceType = type;
    config.deviceCount = devices;
    config.directCache = direct;
    commands = std::make_shared<AsmCommands>(config, front, [](const std::string&) {});
    rootEntry = commands->asmLoadPlaceholder();
    root = rootEntry.node;
  }

  // A bare node of any kind with an entry in the list.
  NodePtr node(T type) {
    auto entry = commands->asmLoadPlaceholder();
    auto n = std::make_shared<Node>(type, entry.id, config.deviceCount);
    entry.node = n;
    list.append(entry);
    return n;
  }
  NodePtr keep(AsmList::Asm entry) {
    list.append(entry);
    return entry.node;
  }

  std::shared_ptr<WaveformFront> wave(const std::string& name, std::size_t length, std::uint16_t channels = 1) {
    return front->newWaveformFromFile(name, Signal(std::vector<double>(length * channels, 0.0), channels),
                                      name + ".bin", Waveform::File::Type::Raw);
  }
  std::shared_ptr<WaveformFront> named(const std::string& name) const { return front->getWaveformByName(name); }

  // One waveform per device, this compilation's at `device`; an empty name plays nothing there.
  NodePtr play(const std::vector<std::string>& names, int device, const PlayArgs& a = {}) {
    std::vector<AsmCommands::WavePtr> waves;
    for (const auto& n : names) waves.push_back(n.empty() ? nullptr : named(n));
    return keep(commands->asmPlay(waves, device, a.secondChannel, a.now, a.hold, a.rate, a.suppress, false,
                                  a.offset, a.length, AsmRegister(-1), 0));
  }
  NodePtr play(const std::string& name, const PlayArgs& a = {}) { return play({name}, 0, a); }
  NodePtr zero(const PlayArgs& a = {}) { return play({""}, 0, a); }
  NodePtr lock(const std::string& name) { return keep(commands->asmLockPlaceholder(named(name), 0)); }
  NodePtr unlock(const std::string& name) { return keep(commands->asmUnlockPlaceholder(named(name), 0)); }
  NodePtr prefetch(const std::string& name) { return keep(commands->asmPrefetch(named(name), 0, -1, 0)); }
  NodePtr setvar(int reg) { return keep(commands->asmSetVarPlaceholder(AsmRegister(reg))); }
  NodePtr rate(int r) { return keep(commands->asmRate(r)); }
  NodePtr precomp(unsigned flags) { return keep(commands->asmSetPrecompFlags(flags)); }
  NodePtr loop(bool atLeastOnce = false) {
    auto n = keep(commands->asmLoopNode());
    n->loopBodyRunsAtLeastOnce = atLeastOnce;
    return n;
  }
  NodePtr branch() { return keep(commands->asmBranchNode()); }
  // The load the wave-index built-in writes for its waveform.
  NodePtr indexLoad(const std::string& name) {
    auto n = keep(commands->asmLoadPlaceholder());
    n->deviceIndex = config.deviceIndex;
    n->wavesPerDev[static_cast<std::size_t>(config.deviceIndex)] = name;
    return n;
  }

  // Links the nodes into a chain after `after` (its next, or the body of a loop).
  static void chain(const NodePtr& after, const std::vector<NodePtr>& nodes) {
    NodePtr prev = after;
    for (const auto& n : nodes) {
      prev->next = n;
      n->parent = prev;
      prev = n;
    }
  }
  static void body(const NodePtr& loop, const std::vector<NodePtr>& nodes) {
    if (nodes.empty()) return;
    loop->loop = nodes.front();
    nodes.front()->parent = loop;
    chain(nodes.front(), {nodes.begin() + 1, nodes.end()});
  }
  static void bodies(const NodePtr& branch, const std::vector<std::vector<NodePtr>>& alternatives) {
    for (const auto& b : alternatives) {
      if (b.empty()) {
        branch->branches.push_back(nullptr);
        continue;
      }
      branch->branches.push_back(b.front());
      b.front()->parent = branch;
      chain(b.front(), {b.begin() + 1, b.end()});
    }
  }
  void program(const std::vector<NodePtr>& nodes) { chain(root, nodes); }

  // The back-end table is taken from the front table as it stands.
  Prefetch make() {
    table = std::make_shared<WavetableIR>(*front, constants, 0, 0, boost::filesystem::path(),
                                          std::weak_ptr<CancelCallback>());
    return Prefetch(config, constants, commands, root, table, [this](const std::string& w) { warnings.push_back(w); },
                    {});
  }

  // The list the driver would hand over: the root's entry, then every node's entry.
  AsmList fullList() const {
    AsmList out;
    out.append(rootEntry);
    for (const auto& e : list.entries) out.append(e);
    return out;
  }

  AWGCompilerConfig config;
  DeviceConstants constants;
  std::shared_ptr<WavetableFront> front;
  std::shared_ptr<AsmCommands> commands;
  AsmList::Asm rootEntry;
  NodePtr root;
  AsmList list;
  std::shared_ptr<WavetableIR> table;
  std::vector<std::string> warnings;
};

// The driver's steps between tree preparation and load placement: the used waveforms handed to
// the back-end table, their indices, lengths and allocation sizes, and with `layOut` the memory
// layout.
inline void prepareTable(Pass& p, Prefetch& pass, bool layOut = true) {
  pass.preparePlays();
  p.table->setUsedWaveforms(pass.getUsedWavesForDevice(static_cast<std::size_t>(p.config.deviceIndex)));
  p.table->assignWaveIndexImplicit();
  p.table->alignWaveformSizes();
  p.table->assignWaveformAllocationSizes();
  if (layOut) p.table->updateWaveforms(false, p.constants.mappedWaveforms);
}

// Kinds by their text; a node naming a waveform for this compilation shows it in parentheses,
// loop bodies in braces, branch bodies in brackets separated by "|".
inline std::string shape(const NodePtr& first) {
  std::string out;
  for (auto n = first; n; n = n->next) {
    if (!out.empty()) out += " ";
    out += Node::type2str(n->type);
    if (auto w = n->waveAtCurrentDeviceIndex(); w && n->type != T::branch && n->type != T::loop) out += "(" + *w + ")";
    if (n->type == T::loop) out += "{" + shape(n->loop) + "}";
    if (n->type == T::branch) {
      out += "[";
      for (std::size_t i = 0; i < n->branches.size(); ++i) out += (i ? "|" : "") + shape(n->branches[i]);
      out += "]";
    }
  }
  return out;
}

}  // namespace kavr::test
