// Text forms of the instruction list: the listing printed by the driver, and the serialised form
// (assembler lines, placeholders carrying their node as JSON) that a dump holds and that the
// driver's round trip reads back, through the assembler's text road. Reading is reading outside
// input: faults throw, never crash.
#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <boost/throw_exception.hpp>
#include <iomanip>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "assembler/AWGAssembler.hpp"
#include "assembler/AWGAssemblerImpl.hpp"
#include "assembler/AsmExpression.hpp"
#include "device/AwgDeviceType.hpp"
#include "device/DeviceConstants.hpp"
#include "ir/AsmList.hpp"
#include "ir/Node.hpp"
#include "support/Exception.hpp"

namespace kavr {

namespace {

using Command = Assembler::Command;
using Expressions = std::vector<std::shared_ptr<AsmExpression>>;

constexpr std::string_view kPlaceholderPrefix = "placeholder # ";
constexpr std::string_view kDisableOptMarker = " #disableOpt";

bool optimiserTextCommand(Command c) { return c == Command::msg || c == Command::comment || c == Command::err; }

// ---------------------------------------------------------------------------------------------
// Line records into entries.

[[noreturn]] void textFault(std::size_t line, const std::string& what) {
  BOOST_THROW_EXCEPTION(
      QZAWGCompilerException("instruction list text, line " + std::to_string(line) + ": " + what));
}

std::string argumentText(const AsmExpression& arg) {
  switch (arg.kind) {
    case AsmOperationType::reg: return "R" + std::to_string(arg.value);
    case AsmOperationType::value: return std::to_string(arg.value);
    default: return arg.name;
  }
}

// Operands in the order the listing writes them: leading values, registers, values, a label.
void placeOperands(const AsmExpression& record, Assembler& a, std::size_t line) {
  enum Phase { leading, registers, trailing, name } phase = leading;
  std::vector<int> regs;
  Assembler::Immediates lead, trail;
  const std::string mnemonic = Assembler::commandToString(a.command);
  for (const auto& arg : record.args) {
    if (!arg) continue;
    switch (arg->kind) {
      case AsmOperationType::value:
        if (phase == name) textFault(line, "operand after the label operand of " + mnemonic);
        if (phase == registers) phase = trailing;
        (phase == leading ? lead : trail).emplace_back(static_cast<int>(arg->value));
        break;
      case AsmOperationType::reg:
        if (phase == trailing || phase == name) textFault(line, "register operand out of order in " + mnemonic);
        phase = registers;
        regs.push_back(arg->value);
        break;
      default:
        if (phase == name) textFault(line, "more than one label operand in " + mnemonic);
        phase = name;
        a.label = arg->name;
        break;
    }
  }
  // Without registers leading and trailing values look alike: they are the record's
  // immediates, which is where every emitter of such a command puts them.
  if (regs.empty()) {
    a.immediates = std::move(lead);
  } else {
    a.leadingImmediates = std::move(lead);
    a.immediates = std::move(trail);
  }
  auto reg = [&](std::size_t i) { return i < regs.size() ? AsmRegister(regs[i]) : AsmRegister(); };
  a.placeRegisters(reg(0), reg(1));
}

// The writer puts one blank after "//", and a disableOpt marker behind a comment lands inside it.
std::string entryComment(const std::string& raw, bool& marker, bool markerPossible) {
  std::string c = raw;
  if (c.starts_with(' ')) c.erase(0, 1);
  if (markerPossible && c.ends_with(kDisableOptMarker)) {
    c.resize(c.size() - kDisableOptMarker.size());
    marker = true;
  }
  return c;
}

// '#' ends a placeholder line's JSON and "//" would start a comment: both are escaped, which
// leaves the JSON value unchanged.
std::string escapeForLine(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    if (c == '#') {
      out += "\\u0023";
    } else if (c == '/') {
      out += "\\/";
    } else {
      out += c;
    }
  }
  return out;
}

// Every node read from the text must sit in a tree: held by at most one link, no node reachable
// from itself, parent chains ending. Later passes walk these links without bounds.
void checkTree(const std::vector<Node::Ptr>& nodes) {
  std::unordered_map<const Node*, const Node*> holder;
  auto hold = [&](const Node& by, const Node::Ptr& child) {
    if (!child) return;
    if (!holder.emplace(child.get(), &by).second)
      BOOST_THROW_EXCEPTION(QZAWGCompilerException("instruction list text: schedule node " +
                                                   std::to_string(child->nodeId) + " is linked more than once"));
  };
  for (const auto& n : nodes) {
    hold(*n, n->next);
    hold(*n, n->loop);
    for (const auto& b : n->branches) hold(*n, b);
  }

  std::unordered_map<const Node*, bool> reached;
  std::vector<const Node*> pending;
  for (const auto& n : nodes) {
    if (!holder.count(n.get())) pending.push_back(n.get());
  }
  while (!pending.empty()) {
    const Node* n = pending.back();
    pending.pop_back();
    if (!reached.emplace(n, true).second) continue;
    if (n->next) pending.push_back(n->next.get());
    if (n->loop) pending.push_back(n->loop.get());
    for (const auto& b : n->branches) {
      if (b) pending.push_back(b.get());
    }
  }
  for (const auto& n : nodes) {
    if (!reached.count(n.get()))
      BOOST_THROW_EXCEPTION(QZAWGCompilerException("instruction list text: schedule node " +
                                                   std::to_string(n->nodeId) + " lies on a cycle of links"));
  }

  enum State { unseen, walking, done };
  std::unordered_map<const Node*, State> state;
  for (const auto& n : nodes) {
    std::vector<const Node*> path;
    Node::Ptr cur = n;
    while (cur && state[cur.get()] == unseen) {
      state[cur.get()] = walking;
      path.push_back(cur.get());
      cur = cur->parent.lock();
    }
    if (cur && state[cur.get()] == walking)
      BOOST_THROW_EXCEPTION(QZAWGCompilerException("instruction list text: schedule node " +
                                                   std::to_string(cur->nodeId) + " is its own ancestor"));
    for (const Node* p : path) state[p] = done;
  }
}

}  // namespace

std::string AsmList::Asm::serializeNodeToJsonString(
    const std::unordered_map<std::int32_t, std::int32_t>& asmIdMap) const {
  return boost::json::serialize(node->toJson(asmIdMap));
}

void AsmList::print(bool showPlaceholders, std::ostream& os, bool withPrefix) const {
  for (const Asm& e : entries) {
    if (withPrefix) os << std::setw(3) << e.line << " (" << std::setw(3) << e.id << "): ";
    if (e.instruction.command != Command::none) {
      os << e.instruction.str(true) << '\n';
    } else if (!showPlaceholders) {
      os << '\n';
    } else if (e.node) {
      os << "// placeholder: " << e.node->toString() << '\n';
    } else {
      os << "// <empty command>\n";
    }
  }
}

std::string AsmList::serialize() const {
  std::unordered_map<std::int32_t, std::int32_t> positions;
  std::int32_t position = 0;
  for (const Asm& e : entries) {
    const Command c = e.instruction.command;
    if (c == Command::comment || (c == Command::none && !e.node)) continue;
    positions.try_emplace(e.id, position++);
  }

  std::string text;
  for (const Asm& e : entries) {
    const Command c = e.instruction.command;
    if (c == Command::none) {
      if (!e.node) continue;
      text += kPlaceholderPrefix;
      text += escapeForLine(e.serializeNodeToJsonString(positions));
      text += '\n';
      continue;
    }
    std::string line = e.instruction.str(true);
    // A line break would end the entry early and make the rest of its text read as entries.
    if (line.find('\n') != std::string::npos)
      throw std::invalid_argument("instruction list entry " + std::to_string(e.id) +
                                  " holds a line break and has no text form");
    text += line;
    if (e.disableOpt && !optimiserTextCommand(c)) text += kDisableOptMarker;
    text += '\n';
  }
  return text;
}

AsmList AsmList::deserialize(const std::string& text) { return parseStringToAsmList(text).first; }

std::pair<AsmList, std::string> AsmList::parseStringToAsmList(const std::string& text) {
  // A fresh assembler per text: it keeps the label names it has read.
  AWGAssembler assembler(getDeviceConstants(AwgDeviceType::pontra));
  std::vector<std::uint64_t> textLines;
  const Expressions records = assembler.impl().assembleStringToExpressionsVec(text, &textLines);

  AsmList list;
  std::vector<std::int32_t> idAtPosition;  // ids of the numbered entries, in text order
  std::unordered_map<std::int32_t, boost::json::value> jsonById;
  std::unordered_map<int, Node::Ptr> nodesById;
  std::vector<Node::Ptr> nodes;  // each node once, in text order
  std::vector<std::size_t> nodeLine;

  std::int32_t count = 0;
  auto add = [&](Asm e) {
    e.line = count++;
    if (e.id != -1) idAtPosition.push_back(e.id);
    list.entries.push_back(std::move(e));
  };

  for (std::size_t i = 0; i < records.size(); ++i) {
    const AsmExpression& record = *records[i];
    const std::size_t r = textLines[i];
    if (record.label) {
      Asm e;
      e.id = Asm::createUniqueID(false);
      e.instruction.command = Command::label;
      e.instruction.label = record.label->name;
      e.disableOpt = record.disableOpt;
      add(std::move(e));
      if (record.command == Command::label) continue;
    }

    Asm e;
    Assembler& a = e.instruction;
    a.command = record.command;
    bool marker = record.disableOpt;
    if (record.command == Command::msg || record.command == Command::err) {
      e.id = Asm::createUniqueID(false);
      a.immediates.emplace_back(record.args.empty() || !record.args.front() ? std::string()
                                                                            : argumentText(*record.args.front()));
      a.comment = entryComment(record.comment, marker, false);
    } else if (record.command == Command::comment) {
      a.comment = entryComment(record.comment, marker, false);
    } else {
      e.id = Asm::createUniqueID(false);
      placeOperands(record, a, r);
      a.comment = entryComment(record.comment, marker, !record.node);
    }
    e.disableOpt = marker || optimiserTextCommand(a.command);

    if (record.node) {
      boost::json::value json;
      Node::Ptr node;
      try {
        json = boost::json::parse(*record.node);
      } catch (const std::exception& ex) {
        textFault(r, std::string("placeholder node is not JSON: ") + ex.what());
      }
      try {
        node = Node::fromJson(json);
      } catch (const std::exception& ex) {
        textFault(r, std::string("placeholder node: ") + ex.what());
      }
      // Entries may share a node; its text then repeats, and one node serves them all again.
      auto [known, isNew] = nodesById.try_emplace(node->nodeId, node);
      if (isNew) {
        nodes.push_back(node);
        nodeLine.push_back(r);
      }
      e.node = known->second;
      jsonById.emplace(e.id, std::move(json));
    }
    add(std::move(e));
  }

  // A node names its entry by text position; the entry read there carries a fresh id.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::int32_t p = nodes[i]->asmId;
    if (p < 0 || static_cast<std::size_t>(p) >= idAtPosition.size())
      textFault(nodeLine[i], "schedule node " + std::to_string(nodes[i]->nodeId) + " names entry " +
                                 std::to_string(p) + ", but the text holds " +
                                 std::to_string(idAtPosition.size()) + " entries");
    nodes[i]->asmId = idAtPosition[static_cast<std::size_t>(p)];
  }
  try {
    std::unordered_map<const Node*, bool> installed;
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      const Asm& e = list.entries[i];
      if (!e.node || !installed.emplace(e.node.get(), true).second) continue;
      try {
        e.node->installPointers(nodesById, jsonById.at(e.id));
      } catch (const std::exception& ex) {
        const auto at = std::find(nodes.begin(), nodes.end(), e.node) - nodes.begin();
        textFault(nodeLine[static_cast<std::size_t>(at)], std::string("placeholder node links: ") + ex.what());
      }
    }
    checkTree(nodes);
  } catch (...) {
    // Links of a faulty text may form cycles that shared ownership would never free.
    for (const auto& n : nodes) {
      n->next.reset();
      n->loop.reset();
      n->branches.clear();
    }
    throw;
  }

  return {std::move(list), assembler.getReport()};
}

}  // namespace kavr
