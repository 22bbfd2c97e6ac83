// Instruction lists written as assembler-like lines for the optimiser tests: "addi R3, R0, 5",
// "L:", "brnz R2, L", "msg hello", "-" for an empty entry, a trailing " #disableOpt".
// Entry i gets source line i + 1.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "ir/AsmList.hpp"

namespace asmtext {

using kavr::AsmList;
using kavr::Assembler;
using Cmd = kavr::Assembler::Command;

inline AsmList::Asm entry(const std::string& text, int line) {
  AsmList::Asm e;
  e.id = AsmList::Asm::createUniqueID();
  e.line = line;
  std::string t = text;
  if (auto at = t.find(" #disableOpt"); at != std::string::npos) {
    e.disableOpt = true;
    t.resize(at);
  }
  Assembler& a = e.instruction;
  if (t == "-") return e;
  if (t.back() == ':') {
    a.command = Cmd::label;
    a.label = t.substr(0, t.size() - 1);
    return e;
  }
  std::istringstream in(t);
  std::string mnemonic;
  in >> mnemonic;
  a.command = Assembler::commandFromString(mnemonic);
  if (a.command == Cmd::none) throw std::runtime_error("unknown mnemonic " + mnemonic);
  e.disableOpt = e.disableOpt || a.command == Cmd::msg || a.command == Cmd::err;
  std::vector<int> regs;
  std::string op;
  while (std::getline(in >> std::ws, op, ',')) {
    while (!op.empty() && op.back() == ' ') op.pop_back();
    if (op.size() > 1 && op[0] == 'R' && isdigit(static_cast<unsigned char>(op[1])))
      regs.push_back(std::stoi(op.substr(1)));
    else if (isdigit(static_cast<unsigned char>(op[0])) || op[0] == '-')
      a.immediates.emplace_back(std::stoi(op));
    else if (a.command == Cmd::msg || a.command == Cmd::err)
      a.immediates.emplace_back(op);
    else
      a.label = op;
  }
  const auto registers = static_cast<std::size_t>(Assembler::registerOperands(Assembler::getRegisterOrder(a.command)));
  if (regs.size() < registers) throw std::runtime_error("too few registers in " + text);
  auto reg = [&](std::size_t i) { return i < regs.size() ? AsmRegister(regs[i]) : AsmRegister(); };
  a.placeRegisters(reg(0), reg(1));
  return e;
}

inline AsmList list(const std::vector<std::string>& lines) {
  AsmList l;
  for (std::size_t i = 0; i < lines.size(); ++i) l.append(entry(lines[i], static_cast<int>(i) + 1));
  return l;
}

// The entries that are left, in their text form without the leading tab.
inline std::vector<std::string> text(const AsmList& l) {
  std::vector<std::string> out;
  for (const auto& e : l.entries) {
    if (e.instruction.command == Cmd::none) continue;
    std::string s = e.instruction.str(false);
    if (!s.empty() && s[0] == '\t') s.erase(0, 1);
    out.push_back(s);
  }
  return out;
}

}  // namespace asmtext
