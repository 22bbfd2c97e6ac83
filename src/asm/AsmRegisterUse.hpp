// How an entry uses registers, as the optimiser passes see it, and an index from register
// number to the list positions that mention it, so a pass visits only those positions.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "ir/AsmList.hpp"

namespace kavr::reguse {

using Cmd = Assembler::Command;

inline bool isEmpty(const AsmList::Asm& e) { return e.instruction.command == Cmd::none; }
inline bool isLabel(const AsmList::Asm& e) { return e.instruction.command == Cmd::label; }
inline bool isComment(const AsmList::Asm& e) { return e.instruction.command == Cmd::comment; }
// Entries that hold no instruction: no pass looks at their registers.
inline bool isSkipped(const AsmList::Asm& e) { return isEmpty(e) || isLabel(e) || isComment(e); }

inline bool isBranch(Cmd c) { return c == Cmd::brz || c == Cmd::brnz || c == Cmd::brgz || c == Cmd::jmp; }
inline bool isUnconditionalJump(const Assembler& a) {
  return a.command == Cmd::jmp || (a.command == Cmd::brz && a.sourceReg == AsmRegister(0));
}

inline bool holds(const AsmRegister& slot, int reg) { return slot.isValid() && slot.number == reg; }

inline bool reads(const Assembler& a, int reg) {
  const Assembler::RegUse use = Assembler::getRegUse(a.command);
  return (holds(a.sourceReg, reg) && Assembler::readsSourceReg(use)) ||
         (holds(a.mainReg, reg) && Assembler::readsMainReg(use));
}

inline bool writes(const Assembler& a, int reg) {
  const Assembler::RegUse use = Assembler::getRegUse(a.command);
  return (holds(a.destReg, reg) && Assembler::writesDestReg(use)) ||
         (holds(a.mainReg, reg) && Assembler::writesMainReg(use));
}

inline bool isZeroImmediate(const Assembler::Immediates& imms) {
  return imms.size() == 1 && !imms[0].holdsText() && static_cast<int>(imms[0]) == 0;
}

// Register numbers are virtual and unbounded: small ones index a table directly, the rest
// go through a hash map, so a stray huge number costs no memory.
class RegisterIds {
public:
  RegisterIds(const AsmList& list, bool withR0);
  // -1 for a number the list does not mention.
  int id(int reg) const {
    if (reg < 0) return -1;
    if (static_cast<std::size_t>(reg) < direct_.size()) return direct_[reg];
    auto it = sparse_.find(reg);
    return it == sparse_.end() ? -1 : it->second;
  }
  int count() const { return static_cast<int>(numbers_.size()); }
  int number(int id) const { return numbers_[id]; }

private:
  int add(int reg);
  std::vector<int> direct_;
  std::unordered_map<int, int> sparse_;
  std::vector<int> numbers_;
};

// The ascending positions of the entries (not skipped ones) that mention each register,
// one position per entry, in one flat array.
class Occurrences {
public:
  Occurrences(const AsmList& list, const RegisterIds& ids);
  std::span<const int> of(int id) const {
    return {positions_.data() + start_[id], positions_.data() + start_[id + 1]};
  }
  // Those after position p.
  std::span<const int> after(int id, int p) const;

private:
  std::vector<int> start_;
  std::vector<int> positions_;
};

}  // namespace kavr::reguse
