// How an entry uses registers, as the optimiser passes see it, and an index from register
// number to the list positions that mention it, so a pass visits only those positions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assembler/TextIndex.hpp"
#include "ir/AsmList.hpp"

namespace kavr::reguse {

using Cmd = Assembler::Command;

// Whether a command is one of none, label and comment, the values -1, 2 and 4: one shift of a
// mask instead of three comparisons, as every register pass asks it of every entry.
constexpr bool isNoInstruction(Cmd c) {
  const auto shifted = static_cast<std::uint32_t>(static_cast<std::int32_t>(c)) + 1u;  // none at 0
  constexpr std::uint32_t kMask = (1u << 0) | (1u << 3) | (1u << 5);
  return shifted < 32u && ((kMask >> shifted) & 1u) != 0;
}
static_assert(isNoInstruction(Cmd::none) && isNoInstruction(Cmd::label) && isNoInstruction(Cmd::comment) &&
              !isNoInstruction(Cmd::end) && !isNoInstruction(Cmd::nop) && !isNoInstruction(Cmd::msg) &&
              !isNoInstruction(Cmd::err) && !isNoInstruction(Cmd::addi));

inline bool isEmpty(const AsmList::Asm& e) { return e.instruction.command == Cmd::none; }
inline bool isLabel(const AsmList::Asm& e) { return e.instruction.command == Cmd::label; }
inline bool isComment(const AsmList::Asm& e) { return e.instruction.command == Cmd::comment; }
// Entries that hold no instruction: no pass looks at their registers.
inline bool isSkipped(const AsmList::Asm& e) { return isNoInstruction(e.instruction.command); }

// brz, brnz, brgz and jmp are the command bytes F3, F4, F5 and FE over a zero low part: one
// mask over the byte instead of four comparisons.
constexpr bool isBranch(Cmd c) {
  const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(c));
  const std::uint32_t past = (v >> 24) - 0xF3u;
  constexpr std::uint32_t kMask = (1u << 0) | (1u << 1) | (1u << 2) | (1u << (0xFE - 0xF3));
  return (v & 0x00FFFFFFu) == 0 && past < 32u && ((kMask >> past) & 1u) != 0;
}
static_assert(isBranch(Cmd::brz) && isBranch(Cmd::brnz) && isBranch(Cmd::brgz) && isBranch(Cmd::jmp) &&
              !isBranch(Cmd::st) && !isBranch(Cmd::wtrigi) && !isBranch(Cmd::fb) && !isBranch(Cmd::none) &&
              !isBranch(Cmd::label) && !isBranch(Cmd::wwvf) && !isBranch(static_cast<Cmd>(0xF3000001)));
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

template <typename Immediates>
bool isZeroImmediate(const Immediates& imms) {
  return imms.size() == 1 && !imms[0].holdsText() && static_cast<int>(imms[0]) == 0;
}

// The command and register slots of one entry, all the register passes look at, in 20 bytes:
// the passes read these from one small array instead of the entries, which are some ten times
// larger, and rebuild an entry's slots after every edit they make to it.
struct Slots {
  enum : std::uint8_t { kSource = 1, kDest = 2, kMain = 4 };

  Cmd command;
  Assembler::RegUse use;
  std::uint8_t valid;  // which slots hold a register
  int source, dest, main;

  // Trivial, so that a table of slots about to be filled is left unset.
  Slots() = default;
  explicit Slots(const Assembler& a) : Slots(a, Assembler::getRegUse(a.command)) {}
  // The command alone, for an entry whose registers nobody reads.
  explicit Slots(Cmd c) : command(c), use(Assembler::RegUse::none), valid(0), source(0), dest(0), main(0) {}
  Slots(const Assembler& a, Assembler::RegUse commandUse)
      : command(a.command),
        use(commandUse),
        valid(static_cast<std::uint8_t>((a.sourceReg.isValid() ? kSource : 0) | (a.destReg.isValid() ? kDest : 0) |
                                        (a.mainReg.isValid() ? kMain : 0))),
        source(a.sourceReg.number),
        dest(a.destReg.number),
        main(a.mainReg.number) {}

  bool holdsSource(int reg) const { return (valid & kSource) && source == reg; }
  bool holdsDest(int reg) const { return (valid & kDest) && dest == reg; }
  bool holdsMain(int reg) const { return (valid & kMain) && main == reg; }
};

inline bool isEmpty(const Slots& s) { return s.command == Cmd::none; }
inline bool isLabel(const Slots& s) { return s.command == Cmd::label; }
inline bool isComment(const Slots& s) { return s.command == Cmd::comment; }
inline bool isSkipped(const Slots& s) { return isNoInstruction(s.command); }
// Whether an instruction's slots hold the register, as Occurrences lists it.
inline bool mentions(const Slots& s, int reg) {
  return !isSkipped(s) && (s.holdsDest(reg) || s.holdsSource(reg) || s.holdsMain(reg));
}

inline bool reads(const Slots& s, int reg) {
  return (s.holdsSource(reg) && Assembler::readsSourceReg(s.use)) || (s.holdsMain(reg) && Assembler::readsMainReg(s.use));
}
inline bool writes(const Slots& s, int reg) {
  return (s.holdsDest(reg) && Assembler::writesDestReg(s.use)) || (s.holdsMain(reg) && Assembler::writesMainReg(s.use));
}

// Highest register number of the slots, as Assembler::highestRegisterNumber counts it.
inline std::optional<int> highestNumber(const Slots& s) {
  std::optional<int> highest;
  if (s.valid & Slots::kSource) highest = s.source;
  if ((s.valid & Slots::kDest) && (!highest || s.dest > *highest)) highest = s.dest;
  if ((s.valid & Slots::kMain) && (!highest || s.main > *highest)) highest = s.main;
  return highest;
}

class RegisterIds;

// The slots of every entry of a list, in list order. Of the entries that hold no instruction
// only the command is taken, unless `skippedRegisters`: the constant splitting alone reads
// the registers of empty and comment entries.
class RegisterSlots {
public:
  explicit RegisterSlots(const AsmList& list, bool skippedRegisters = true);
  // Without the registers of the entries that hold no instruction, and in the same walk of the
  // list the index of the registers the slots hold, R0 among them, which `ids` must hold no
  // number yet: the same index as RegisterIds(slots, true), without a second walk.
  RegisterSlots(const AsmList& list, RegisterIds& ids);
  std::size_t size() const { return size_; }
  const Slots& operator[](std::size_t p) const { return slots_[p]; }
  Slots& operator[](std::size_t p) { return slots_[p]; }
  const Slots* data() const { return slots_.get(); }
  Slots* data() { return slots_.get(); }
  // The highest number the instructions held when the slots were taken, at least 0.
  int highestAtStart() const { return highest_; }

private:
  // One slot per entry, each written once: an array left unset at first, where a vector would
  // clear it or check its room at every append.
  std::unique_ptr<Slots[]> slots_;
  std::size_t size_ = 0;
  int highest_ = 0;
};

// Register numbers are virtual and unbounded: small ones index a table directly, the rest
// go through a hash map, so a stray huge number costs no memory.
class RegisterIds {
public:
  // An index of no number, for RegisterSlots to fill.
  RegisterIds() = default;
  RegisterIds(const RegisterSlots& slots, bool withR0);
  // -1 for a number the list does not mention.
  int id(int reg) const {
    if (reg < 0) return -1;
    if (static_cast<std::size_t>(reg) < direct_.size()) return direct_[reg];
    auto it = sparse_.find(reg);
    return it == sparse_.end() ? -1 : it->second;
  }
  int count() const { return static_cast<int>(numbers_.size()); }
  int number(int id) const { return numbers_[id]; }
  // How many instructions mention the register, counted as Occurrences lists them.
  int mentions(int id) const { return mentions_[id]; }
  // The ids of the numbers up to `highest`, by ascending number: read off the direct table,
  // so only the few numbers in the map need a sort.
  std::vector<int> ascendingUpTo(int highest) const;

private:
  friend class RegisterSlots;
  // Ready for the registers of a list of `entries` entries whose highest number is not yet
  // known: the direct table grows as numbers come, up to the bound it would have had.
  void startUnsized(std::size_t entries);
  // A number of an instruction met while the direct table may still grow.
  void count(int reg) {
    if (static_cast<std::size_t>(reg) < direct_.size() && direct_[reg] >= 0)
      ++mentions_[direct_[reg]];
    else
      ++mentions_[addGrowing(reg)];
  }
  int add(int reg);
  int addGrowing(int reg);
  static std::size_t directBound(std::size_t entries) { return 2 * entries + 1024; }
  std::size_t bound_ = 0;  // the direct table's size at most
  std::vector<int> direct_;
  std::unordered_map<int, int> sparse_;
  std::vector<int> numbers_;
  std::vector<int> mentions_;
};

// The ascending positions of the entries (not skipped ones) that mention each register,
// one position per entry, in one flat array. Built from the slots the ids were taken from,
// unchanged since: it sizes its array by the ids' counts.
class Occurrences {
public:
  Occurrences(const RegisterSlots& slots, const RegisterIds& ids);
  std::span<const int> of(int id) const {
    return {positions_.data() + start_[id], positions_.data() + start_[id + 1]};
  }
  // Those after position p. Inline: the removal of unread writes asks it for every register,
  // nearly always of a short run that starts at or just before p, which a scan passes sooner
  // than a search.
  std::span<const int> after(int id, int p) const {
    const int* const begin = positions_.data() + start_[id];
    const int* const end = positions_.data() + start_[id + 1];
    const int* at = begin;
    if (end - begin > kScanned) {
      at = std::upper_bound(begin, end, p);
    } else {
      while (at != end && *at <= p) ++at;
    }
    return {at, end};
  }
  // The register's mention at position `from` moves to `to`, which no position between them
  // holds; false when `from` is not listed.
  bool moveBack(int id, int from, int to);

private:
  static constexpr std::ptrdiff_t kScanned = 8;
  std::vector<int> start_;
  std::vector<int> positions_;
};

}  // namespace kavr::reguse
