// The arguments a test passes to a handler, and the text forms of what the handler returns, for
// tables of expected results: the entries as listing lines with schedule nodes spelled out, and
// how a call was refused.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builtins/CustomFunctions.hpp"
#include "builtins/RegistryFixture.hpp"
#include "ir/Node.hpp"
#include "ir/Signal.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr::test {

using Lines = std::vector<std::string>;

constexpr int kVarRegister = 900;  // the register of a var argument, printed as "x" by entries()
constexpr VarSubType kArg = VarSubType::eARG;

// A number is a double unless the test passes a Value of its own.
inline EvalResultValue constant(Value v, VarSubType sub = VarSubType::eNONE) {
  return {VarType::eCONST, sub, std::move(v), AsmRegister(-1)};
}
inline EvalResultValue constant(double v, VarSubType sub = VarSubType::eNONE) { return constant(Value(v), sub); }
inline EvalResultValue k(int v) { return constant(Value(v)); }
inline EvalResultValue cvar(int v) { return {VarType::eCVAR, VarSubType::eNONE, Value(v), AsmRegister(-1)}; }
inline EvalResultValue var(int reg = kVarRegister, VarSubType sub = VarSubType::eNONE) {
  return {VarType::eVAR, sub, Value(), AsmRegister(reg)};
}
inline EvalResultValue wave(const std::string& name) {
  return {VarType::eWAVE, VarSubType::eNONE, Value(name), AsmRegister(-1)};
}
inline EvalResultValue text(const std::string& s, VarSubType sub = VarSubType::eNONE) {
  return {VarType::eSTRING, sub, Value(s), AsmRegister(-1)};
}
// A parameter of a user function while its body is lowered at the definition: const and cvar
// parameters stand in as 0, string and wave parameters as an empty text.
inline EvalResultValue placeholder(VarType type = VarType::eCONST) {
  const bool number = type == VarType::eCONST || type == VarType::eCVAR;
  return {type, VarSubType::eARG, number ? Value(0) : Value(std::string()), AsmRegister(-1)};
}

// A generated waveform of `length` samples on each of `channels` channels.
inline std::string addWave(Registry& r, const std::string& name, std::size_t length, std::uint16_t channels = 1) {
  r.wavetable->newWaveform(name, Signal(std::vector<double>(length * channels, 0.5), channels), "test",
                           {Value(name)});
  return name;
}

inline std::string registerName(const AsmRegister& r) {
  if (!r.isValid()) return "none";
  if (r.number == kVarRegister) return "x";
  return "R" + std::to_string(r.number);
}

// "play [w] ch=1 rate=-1 suppress=0x3ffe len=64 lenReg=none": the node kind, the waveform of each grouped device
// ("-" for none) and the settings of its kind.
inline std::string describe(const Node& n) {
  std::string s = Node::type2str(n.type) + " [";
  for (std::size_t d = 0; d < n.wavesPerDev.size(); ++d) s += (d ? "," : "") + n.wavesPerDev[d].value_or("-");
  s += "]";
  char hex[16];
  switch (n.type) {
    case Node::NodeType::play:
      std::snprintf(hex, sizeof hex, "0x%x", n.config.suppress);
      s += " ch=" + std::to_string(n.config.channelMask) + " rate=" + std::to_string(n.config.rate) +
           " suppress=" + hex;
      if (n.config.is4Channel) s += " 4ch";
      if (n.config.hold) s += " hold";
      if (n.config.now) s += " now";
      if (n.config.dummy) s += " dummy";
      if (n.config.trigger != 0) s += " trig=" + std::to_string(n.config.trigger);
      s += " len=" + std::to_string(n.length) + " lenReg=" + registerName(n.lengthReg);
      break;
    case Node::NodeType::rate: s += " rate=" + std::to_string(n.globalRate); break;
    case Node::NodeType::setprecomp: s += " flags=" + std::to_string(n.defaultPrecompFlags); break;
    default: s += " dev=" + std::to_string(n.deviceIndex); break;
  }
  return s;
}

// How a listing line shows a schedule node; without one, as the text of the entry's instruction.
using NodeText = std::function<std::string(const Node&)>;
inline std::string asPlaceholder(const Node&) { return "placeholder"; }
inline std::string asPlaceholderOfKind(const Node& n) { return "placeholder " + Node::type2str(n.type); }

// An instruction as the listing has it but for the leading tab.
inline std::string instructionLine(const AsmList::Asm& e) {
  std::string line = e.instruction.str(false);
  if (!line.empty() && line.front() == '\t') line.erase(0, 1);
  return line;
}

// Mnemonics and operands, one entry a line.
inline Lines lines(const AsmList& list, const NodeText& node = nullptr) {
  Lines out;
  for (const AsmList::Asm& e : list.entries) out.push_back(e.node && node ? node(*e.node) : instructionLine(e));
  return out;
}

// The entries as listing lines, a node as `node` shows it (by default with its settings); fresh
// registers renamed r1, r2, ... in the order of their numbers, so a test sees the order without
// depending on the counter.
inline Lines entries(const EvalResults& result, const NodeText& node = describe) {
  std::vector<int> fresh;
  for (const AsmList::Asm& e : result.asmList.entries)
    for (const AsmRegister* r : {&e.instruction.destReg, &e.instruction.mainReg, &e.instruction.sourceReg})
      if (r->isValid() && r->number != 0 && r->number != kVarRegister) fresh.push_back(r->number);
  std::sort(fresh.begin(), fresh.end());
  fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
  std::map<std::string, std::string> names{{"R" + std::to_string(kVarRegister), "x"}};
  for (std::size_t i = 0; i < fresh.size(); ++i) names["R" + std::to_string(fresh[i])] = "r" + std::to_string(i + 1);

  Lines out;
  for (const AsmList::Asm& e : result.asmList.entries) {
    if (e.node) {
      out.push_back(node(*e.node));
      continue;
    }
    const std::string line = instructionLine(e);
    std::string renamed;
    for (std::size_t at = 0; at < line.size();) {
      if (line[at] == 'R') {
        std::size_t end = at + 1;
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
        if (auto found = names.find(line.substr(at, end - at)); end > at + 1 && found != names.end()) {
          renamed += found->second;
          at = end;
          continue;
        }
      }
      renamed += line[at++];
    }
    out.push_back(renamed);
  }
  return out;
}

// "void", "empty", "var" (a var in a valid register) or "other": the result shapes.
inline std::string shape(const EvalResults& result) {
  if (result.values.empty()) return "empty";
  if (result.values.size() == 1 && result.values[0].type == VarType::eVOID) return "void";
  if (result.values.size() == 1 && result.values[0].type == VarType::eVAR && result.values[0].reg.isValid())
    return "var";
  return "other";
}

// What a handler threw: its message and the argument it names, "-" for a refusal of the call.
struct Refusal {
  std::string text;
  std::string index;
};

template <class F>
std::optional<Refusal> thrown(F&& f) {
  try {
    f();
  } catch (const CustomFunctionsValueException& e) {
    return Refusal{e.what(), std::to_string(e.argumentIndex)};
  } catch (const CustomFunctionsException& e) {
    return Refusal{e.what(), "-"};
  }
  return std::nullopt;
}

// A refusal of a handler called directly: "text", "text [argument N]", or "" when it returns.
inline std::string refusal(const std::function<void()>& run) {
  const std::optional<Refusal> r = thrown(run);
  if (!r) return "";
  return r->index == "-" ? r->text : r->text + " [argument " + r->index + "]";
}

// How a call through the registry was refused: "call: text", "argument N: text",
// "wavetable: text", or "none".
inline std::string refusal(Registry& registry, const std::string& name, const CustomFunctions::Arguments& args) {
  try {
    const std::optional<Refusal> r = thrown([&] { registry.call(name, args); });
    if (!r) return "none";
    return r->index == "-" ? "call: " + r->text : "argument " + r->index + ": " + r->text;
  } catch (const WavetableException& e) {
    return std::string("wavetable: ") + e.what();
  }
}

}  // namespace kavr::test
