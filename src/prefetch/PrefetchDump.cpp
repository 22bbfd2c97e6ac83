// Debug listing of the schedule tree once loads are placed: one line per node with its kind,
// waveform, segments, cache slot, address register and placeholder id. Written to standard
// output; numbers the listing shows as addresses go through the address type, always decimal.
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "device/AWGCompilerConfig.hpp"
#include "prefetch/Prefetch.hpp"
#include "support/Logging.hpp"

namespace kavr {

namespace {

using Kind = Node::NodeType;

// "[   3fff0]" and the indentation; the stream's base and fill are left as they were.
void writePrefix(std::ostream& out, const Node& n, int indent) {
  const auto flags = out.flags();
  const char fill = out.fill(' ');
  out << '[' << std::hex << std::right << std::setw(8) << n.config.suppress << ']';
  out.flags(flags);
  out.fill(fill);
  out << std::string(static_cast<std::size_t>(indent), ' ');
}

}  // namespace

// Bodies are written before the node's successor, so the walk keeps a stack of what is still
// to come: nodes to list, and the opening lines of branch bodies after the first.
void Prefetch::print(const std::shared_ptr<Node>& node, int indent) const {
  struct Item {
    Node* node;
    int indent;
    bool branchLine;  // the "branch" line that opens a later body, then the body itself
  };
  std::ostream& out = std::cout;
  std::vector<Item> pending;
  if (Node* start = node ? node.get() : root.get()) pending.push_back({start, indent, false});

  const auto reg = [&](const PrefetcherNodeState& s, bool table) {
    return static_cast<int>(config.directCache && !table ? s.directAddressReg : s.cacheAddressReg);
  };
  const auto stateOf = [&](Node& n) -> const PrefetcherNodeState& { return stateAt(n.shared_from_this()); };

  while (!pending.empty()) {
    const Item item = pending.back();
    pending.pop_back();
    Node& n = *item.node;
    if (item.branchLine) {
      out << std::string(10 + static_cast<std::size_t>(item.indent), ' ') << "branch\n";
      continue;
    }
    writePrefix(out, n, item.indent);
    const auto name = n.waveAtCurrentDeviceIndex();
    const auto follow = [&] {
      if (n.next) pending.push_back({n.next.get(), item.indent, false});
    };

    switch (n.type) {
      case Kind::load:
        if (!name) {
          out << "load asmID " << n.asmId << "\n";
        } else {
          const PrefetcherNodeState& s = stateOf(n);
          out << "load " << *name << " (" << s.segments << ")";
          if (s.slot) out << " @ " << s.slot->address;
          out << " with R" << reg(s, false) << " asmID " << n.asmId;
          if (!n.play.empty()) {
            out << " pointing to asmID ";
            for (const auto& p : n.play) {
              if (auto play = p.lock()) out << play->asmId << " ";
            }
          }
          out << "(" << MemSize32(static_cast<std::uint32_t>(getUsedCache(n.shared_from_this()))) << ","
              << MemSize32(s.budget) << ")\n";
        }
        break;
      case Kind::plainload:
        if (!name) {
          out << "plainload asmID " << n.asmId << "\n";
        } else {
          const PrefetcherNodeState& s = stateOf(n);
          out << "plainload " << *name << " (" << s.segments << ")" << " with R" << reg(s, false) << " asmID "
              << n.asmId << "\n";
        }
        break;
      case Kind::play:
      case Kind::table: {
        const bool table = n.type == Kind::table;
        if (!name) {
          out << (table ? "table\n" : "play\n");
          break;
        }
        const PrefetcherNodeState& s = stateOf(n);
        out << (table ? "table " : "play ") << *name << " (" << s.segments << ")";
        if (s.slot) out << " @ " << s.slot->address;
        if (auto load = n.load.lock()) {
          const PrefetcherNodeState& ls = stateOf(*load);
          if (ls.slot) out << " @ " << ls.slot->address;
          out << " (load-asmID " << load->asmId << ")";
        }
        out << " with R" << reg(s, table) << " asmID " << n.asmId << " rate " << n.config.rate << " globalRate "
            << n.globalRate << " precompFlags " << MemSize32(n.config.precompFlags) << "\n";
        break;
      }
      case Kind::branch:
        follow();
        for (std::size_t i = n.branches.size(); i-- > 0;) {
          if (!n.branches[i]) continue;
          pending.push_back({n.branches[i].get(), item.indent + 2, false});
          if (i > 0) pending.push_back({&n, item.indent, true});
        }
        // The first body's line follows the prefix; later ones open with a line of their own.
        if (!n.branches.empty() && n.branches[0]) out << "branch\n";
        continue;
      case Kind::loop:
        follow();
        if (n.loop) {
          out << "loop\n";
          pending.push_back({n.loop.get(), item.indent + 2, false});
        }
        continue;
      case Kind::setvar:
        out << "setvar " << " R" << static_cast<int>(n.indexOffsetReg) << " asmID " << n.asmId << "\n";
        break;
      case Kind::rate:
        out << "rate " << n.globalRate << "\n";
        break;
      case Kind::lock:
        out << "lock " << name.value_or("") << "\n";
        break;
      case Kind::unlock:
        out << "unlock " << name.value_or("") << "\n";
        break;
      case Kind::sync_dravona:
        out << "sync_dravona\n";
        break;
      case Kind::sync_pontra:
        out << "sync_pontra asmID " << n.asmId << "\n";
        break;
      case Kind::awg_ready:
        out << "awg_ready asmID " << n.asmId << "\n";
        break;
      case Kind::setprecomp:
        out << "setPrecomp " << MemSize32(n.config.precompFlags) << "\n";
        break;
      default:
        KAVR_LOG(debug) << "Unknown Node::NodeType with code " << static_cast<std::uint32_t>(n.type) << ".";
        continue;  // this chain ends here
    }
    follow();
  }
}

}  // namespace kavr
