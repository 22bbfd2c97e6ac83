// The register passes against a word-for-word model of their rules on random programs: the
// passes themselves use occurrence tables and range queries to stay near linear, the model
// rescans the list for every register and every loop.
#include "asm/AsmOptimize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "AsmText.hpp"

using namespace kavr;
using Cmd = Assembler::Command;

namespace {

// Entries of these three kinds are passed over when registers are counted or recorded. A nop is
// not among them, and neither are branches, whose registers must count.
bool skipped(const AsmList::Asm& e) {
  auto c = e.instruction.command;
  return c == Cmd::none || c == Cmd::label || c == Cmd::comment;
}
bool isBranch(Cmd c) { return c == Cmd::brz || c == Cmd::brnz || c == Cmd::brgz || c == Cmd::jmp; }
// Validity is tested first, so the number held by an invalid register is never compared.
bool has(const AsmRegister& r, int n) { return r.isValid() && r.number == n; }
// A register named in a slot counts as read only if the command's register use says that slot is
// read. The main slot can be both read and written, so one instruction may satisfy both this and
// `writes`.
bool reads(const Assembler& a, int r) {
  const auto u = Assembler::getRegUse(a.command);
  return (has(a.sourceReg, r) && Assembler::readsSourceReg(u)) || (has(a.mainReg, r) && Assembler::readsMainReg(u));
}
bool writes(const Assembler& a, int r) {
  const auto u = Assembler::getRegUse(a.command);
  return (has(a.destReg, r) && Assembler::writesDestReg(u)) || (has(a.mainReg, r) && Assembler::writesMainReg(u));
}

// Edits the caller's entries in place through the reference, so the list must outlive the model
// and holds the expected result afterwards.
struct Model {
  AsmList::Entries& e;
  unsigned registerCount;

  // Deletes a register's first write when nothing reads it later, or moves the target of a
  // directly following plain copy back into it. Returns the highest register number met, which
  // `registerAllocation` takes as its upper limit.
  int removeUnusedRegs() {
    int h = 0;
    std::set<int> seen;
    for (std::size_t i = 0; i < e.size(); ++i) {
      if (skipped(e[i])) continue;
      Assembler& a = e[i].instruction;
      // The number is taken before the entry is edited, so a deleted write still counts: if the
      // sole use of R9 is an unused addi, the result is still 9.
      if (auto r = a.highestRegisterNumber()) h = std::max(h, *r);
      // This test comes before `seen` is touched, so a command that writes no dest slot does not
      // use up the register's single turn.
      if (!Assembler::writesDestReg(Assembler::getRegUse(a.command))) continue;
      // With dest invalid or R0, the main register is the one examined instead.
      const bool inDest = a.destReg.isValid() && a.destReg.number != 0;
      const AsmRegister x = inDest ? a.destReg : a.mainReg;
      // A register is judged at its first write only. Later writes of the same number are left
      // alone, even when the first one was deleted.
      if (!x.isValid() || !seen.insert(x.number).second) continue;
      // The entry stays in the list as an empty one, so positions of the other entries do not
      // shift.
      auto erase = [&] {
        a.destReg = AsmRegister();
        a.command = Cmd::none;
      };
      // Nothing follows the last entry, so its result cannot be read. Returning here also
      // guarantees that entry i + 1 exists further down.
      if (i + 1 == e.size()) {
        erase();
        continue;
      }
      // The scan compares the raw slots, without asking whether the command uses them. A branch on
      // x, x in a main slot, or a read together with a second write keeps the entry. An addi R3,
      // R3, 1 sets both flags at once and so keeps an earlier write of R3.
      bool read = false, written = false, stays = false;
      for (std::size_t k = i + 1; k < e.size() && !stays; ++k) {
        if (e[k].instruction.command == Cmd::none) continue;
        const Assembler& b = e[k].instruction;
        if (b.sourceReg == x) {
          if (isBranch(b.command)) {
            stays = true;
            break;
          }
          read = true;
        }
        if (b.destReg == x) written = true;
        if (b.mainReg == x || (read && written)) stays = true;
      }
      if (stays) continue;
      // Without a read the write goes, even if x is written again later.
      if (!read) {
        erase();
      } else if (inDest) {
        // What follows must be exactly a copy of x: addi R3, R0, 1 then addi R4, R3, 0 becomes
        // addi R4, R0, 1 and an empty entry. An empty entry in between already prevents it.
        Assembler& copy = e[i + 1].instruction;
        if (copy.command != Cmd::addi || copy.immediates.size() != 1 || int(copy.immediates[0]) != 0 ||
            !(copy.sourceReg == x))
          continue;
        // Once the copy is folded x is no longer written here, so a further read of x would miss
        // its value.
        bool laterRead = false;
        for (std::size_t k = i + 2; k < e.size(); ++k)
          laterRead = laterRead || (e[k].instruction.command != Cmd::none && reads(e[k].instruction, x.number));
        if (laterRead) continue;
        a.destReg = copy.destReg;
        copy.command = Cmd::none;
      }
    }
    return h;
  }

  // Packs registers 1 to h into the lowest numbers whose ranges leave room, renaming in place. It
  // throws with the line of the offending entry when they do not fit, by which time some registers
  // may already be renamed.
  void registerAllocation(int h) {
    int top = 0;
    for (auto& x : e) {
      if (skipped(x)) continue;
      if (auto r = x.instruction.highestRegisterNumber()) top = std::max(top, *r);
    }
    // Sized by the larger of both numbers, so recording stays inside the table even if h is below
    // a number in the list.
    std::vector<std::vector<int>> pos(std::max(top, h) + 1);
    for (std::size_t p = 0; p < e.size(); ++p) {
      if (skipped(e[p])) continue;
      const Assembler& a = e[p].instruction;
      auto rec = [&](const AsmRegister& r) {
        if (r.isValid() && r.number != 0) pos[r.number].push_back(int(p));
      };
      // The comparisons record a position once per register, however many slots name it, which
      // keeps the lists strictly ascending. R0 is left out and so is never moved.
      rec(a.destReg);
      if (!(a.sourceReg == a.destReg)) rec(a.sourceReg);
      if (!(a.mainReg == a.destReg) && !(a.mainReg == a.sourceReg)) rec(a.mainReg);
    }
    std::map<std::string, int> labels;
    for (std::size_t p = 0; p < e.size(); ++p)
      if (e[p].instruction.command == Cmd::label) labels[e[p].instruction.label] = int(p);
    // Backward branches only, as pairs of label and branch position. A label defined twice counts
    // at its last place, and a branch to an undefined label gives no edge.
    std::vector<std::pair<int, int>> edges;
    for (std::size_t j = 0; j < e.size(); ++j) {
      const Assembler& a = e[j].instruction;
      if (!isBranch(a.command) || a.label.empty() || !labels.count(a.label)) continue;
      if (labels[a.label] < int(j)) edges.emplace_back(labels[a.label], int(j));
    }
    // A register whose first access inside the loop is a read carries its value around the loop,
    // so its range must reach the branch. With the label at 2, addi R5, R3, 1 at 4 and the branch
    // at 7, a range of R3 ending at 4 is extended to 7. If a write comes first, the old value is
    // not needed.
    for (auto [t, j] : edges)
      for (int o = 1; o <= h; ++o) {
        if (pos[o].empty() || pos[o].back() >= j) continue;
        for (int p = t; p <= j; ++p) {
          if (skipped(e[p])) continue;
          if (reads(e[p].instruction, o)) {
            pos[o].push_back(j);
            break;
          }
          if (writes(e[p].instruction, o)) break;
        }
      }
    // Per register, the ranges placed in it, ordered by position and disjoint. At the start each
    // used register holds just its own.
    std::vector<std::vector<std::vector<int>>> phys(pos.size());
    std::set<int> candidates;
    for (int o = 1; o <= h; ++o)
      if (!pos[o].empty()) {
        phys[o].push_back(pos[o]);
        candidates.insert(o);
      }
    // Usable numbers run from 1 to registerCount - 1, so with 4 registers R1 to R3 are available.
    // An occupied number at the limit, or registers still waiting above it, raises the exception.
    for (int u = 1; u <= h; ++u) {
      if (u >= int(registerCount) && !phys[u].empty()) throw OptimizeException("out", e[phys[u][0][0]].line);
      auto higher = candidates.upper_bound(u);
      if (higher == candidates.end()) return;
      if (u == int(registerCount ? registerCount : 1)) throw OptimizeException("out", e[pos[*higher][0]].line);
      // The loop runs over a copy because moved registers are erased from `candidates` inside it.
      for (int v : std::vector<int>(higher, candidates.end())) {
        const auto& r = phys[v][0];
        auto& R = phys[u];
        // Index at which the range keeps the target ordered. With [2..5] and [12..15] placed,
        // [7..10] goes to index 1 and [4..8] finds no room. The comparisons are strict, so two
        // ranges may not share even one position.
        std::optional<std::size_t> at;
        if (R.empty() || r.front() > R.back().back()) at = R.size();
        else if (r.back() < R.front().front()) at = 0;
        else
          for (std::size_t k = 1; k < R.size() && !at; ++k)
            if (R[k - 1].back() < r.front() && r.back() < R[k].front()) at = k;
        if (!at) continue;
        // A position added for a loop points at a branch that need not name v, hence the test on
        // each slot.
        for (int p : r)
          for (AsmRegister* s : {&e[p].instruction.sourceReg, &e[p].instruction.destReg, &e[p].instruction.mainReg})
            if (has(*s, v)) *s = AsmRegister(u);
        R.insert(R.begin() + *at, r);
        phys[v].clear();
        candidates.erase(v);
      }
    }
  }
};

// Few labels for many lines make loops, repeated labels and undefined targets likely. R0 appears
// only as the source of a constant load.
AsmList randomProgram(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int regs = pick(2, 30), length = pick(5, 70);
  std::vector<std::string> lines;
  auto reg = [&] { return "R" + std::to_string(pick(1, regs)); };
  auto label = [&] { return "L" + std::to_string(pick(0, 4)); };
  for (int i = 0; i < length; ++i) {
    switch (pick(0, 11)) {
      case 0: case 1: lines.push_back("addi " + reg() + ", R0, " + std::to_string(pick(0, 3))); break;
      case 2: lines.push_back("addi " + reg() + ", " + reg() + ", " + std::to_string(pick(0, 1))); break;
      case 3: lines.push_back("addiu " + reg() + ", " + reg() + ", 5"); break;
      case 4: lines.push_back("ld " + reg() + ", 7"); break;
      case 5: case 6: lines.push_back("st " + reg() + ", 9"); break;
      case 7: lines.push_back("addr " + reg() + ", " + reg()); break;
      case 8: lines.push_back("brnz " + reg() + ", " + label()); break;
      case 9: lines.push_back(label() + ":"); break;
      case 10: lines.push_back("jmp " + label()); break;
      default: lines.push_back(pick(0, 1) ? "nop" : "-"); break;
    }
  }
  return asmtext::list(lines);
}

// Shows command and register slots, so deletions and renamings are compared while immediates and
// labels are not.
std::vector<std::string> slots(const AsmList& l) {
  std::vector<std::string> out;
  for (const auto& e : l.entries) {
    const Assembler& a = e.instruction;
    auto s = [](const AsmRegister& r) { return r.isValid() ? std::to_string(r.number) : std::string("-"); };
    out.push_back(std::to_string(int(a.command)) + " " + s(a.destReg) + " " + s(a.sourceReg) + " " + s(a.mainReg));
  }
  return out;
}

}  // namespace

TEST(AsmAllocationReference, RandomProgramsMatchTheRules) {
  std::mt19937 rng(20240611);
  int failures = 0;
  for (int round = 0; round < 3000 && failures < 5; ++round) {
    const AsmList in = randomProgram(rng);
    // The periods 3 and 2 cross, so six rounds cover both register counts with and without
    // zeroing. Four registers make refusals likely.
    const unsigned registerCount = round % 3 == 0 ? 4 : 16;
    const bool zeroing = round % 2 == 0;

    AsmList expected = in;
    std::optional<int> expectedLine;
    Model model{expected.entries, registerCount};
    int h = 0;
    if (zeroing) {
      h = model.removeUnusedRegs();
    } else {
      // Without zeroing the removal pass is expected to edit nothing and just report the highest
      // number.
      for (const auto& x : expected.entries) {
        if (skipped(x)) continue;
        if (auto r = x.instruction.highestRegisterNumber()) h = std::max(h, *r);
      }
    }
    try {
      model.registerAllocation(h);
    } catch (const OptimizeException& e) {
      expectedLine = e.line;
    }

    AsmOptimize o(registerCount, zeroing ? 0xFF : AsmOptimize::kRegisters, {}, {}, {});
    o.workingList() = in;
    std::optional<int> actualLine;
    const int actualH = o.removeUnusedRegs();
    EXPECT_EQ(actualH, h);
    try {
      o.registerAllocation(actualH);
    } catch (const OptimizeException& e) {
      actualLine = e.line;
    }
    SCOPED_TRACE(::testing::PrintToString(asmtext::text(in)));
    EXPECT_EQ(actualLine, expectedLine);
    // After a refusal the lists may be half renamed, so then only the reported line is compared.
    if (!expectedLine) {
      EXPECT_EQ(slots(o.workingList()), slots(expected));
    }
    failures += ::testing::Test::HasFailure() ? 1 : 0;
  }
}

// The post-waveform call hands the removal's index and occurrence table on to the allocation,
// after the removal has deleted writes and moved copies back: the allocation must place the
// registers as though it had read the edited list afresh.
TEST(AsmAllocationReference, RandomProgramsThroughTheWholeCallMatchTheRules) {
  std::mt19937 rng(20261220);
  const std::uint64_t flags = AsmOptimize::kRegisters | AsmOptimize::kRegisterZeroing;
  int failures = 0, compared = 0;
  for (int round = 0; round < 3000 && failures < 5; ++round) {
    const AsmList in = randomProgram(rng);
    const unsigned registerCount = round % 3 == 0 ? 4 : 16;

    // The call merges zeroing pairs first; the model starts from the merged list.
    AsmOptimize merge(registerCount, AsmOptimize::kRegisterZeroing, {}, {}, {});
    // The merge runs in an object of its own, and `whole` later gets the unmerged program and must
    // do that step itself.
    merge.workingList() = in;
    merge.mergeRegisterZeroing();
    AsmList expected = merge.workingList();
    Model model{expected.entries, registerCount};
    try {
      model.registerAllocation(model.removeUnusedRegs());
    } catch (const OptimizeException&) {
      continue;  // the call then splits constants, which the model does not
    }
    ++compared;
    SCOPED_TRACE(::testing::PrintToString(asmtext::text(in)));
    AsmOptimize whole(registerCount, flags, {}, {}, {});
    EXPECT_EQ(slots(whole.optimizePostWaveform(in)), slots(expected));
    failures += ::testing::Test::HasFailure() ? 1 : 0;
  }
  // Most programs fit, so the comparison covers the removal's edits (a run stopped by failures aside).
  if (failures == 0) {
    // Refused programs are skipped, so without this bound the test could pass having compared next
    // to nothing.
    EXPECT_GT(compared, 1000);
  }
}

// Registers numbered against list order, or in shuffled order, reach a target far from its
// last range, hundreds of them to one target: the packing must keep placing them as the rules
// do, and the post-waveform call, which hands the removal's register view on to the
// allocation, must agree as well.
TEST(AsmAllocationReference, RegistersNumberedOutOfListOrderMatchTheRules) {
  struct Case {
    int registers;
    int readDistance;  // how many writes later in the list each register is read
    bool shuffled;     // numbers in a shuffled order instead of falling along the list
    bool zeroing;
  };
  // With distance d at most d + 1 registers are live together, 7 in the widest case, which fits
  // below 16. The calls are therefore not wrapped in a try block.
  const Case cases[] = {{400, 0, false, false}, {400, 1, false, true}, {300, 3, false, false},
                        {400, 0, true, true},   {400, 2, true, false}, {300, 6, true, true}};
  std::mt19937 rng(20261219);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.registers << " registers, distance " << c.readDistance
                                      << (c.shuffled ? ", shuffled" : ""));
    std::vector<int> number(c.registers);
    // Falling numbers give the first write R400 and the last R1. At distance 0 the higher
    // registers then go in front of R1's ranges one after another.
    for (int i = 0; i < c.registers; ++i) number[i] = c.registers - i;
    if (c.shuffled) std::shuffle(number.begin(), number.end(), rng);
    std::vector<std::string> lines;
    auto store = [&](int i) { lines.push_back("st R" + std::to_string(number[i]) + ", 9"); };
    // At distance 3, the write for index 3 is followed by the store for index 0. The last three
    // stores are left over for the loop after this one.
    for (int i = 0; i < c.registers; ++i) {
      lines.push_back("addi R" + std::to_string(number[i]) + ", R0, 1");
      if (i >= c.readDistance) store(i - c.readDistance);
    }
    for (int i = c.registers - c.readDistance; i < c.registers; ++i) store(i);
    const AsmList in = asmtext::list(lines);
    const unsigned registerCount = 16;

    AsmList expected = in;
    Model model{expected.entries, registerCount};
    int h = 0;
    if (c.zeroing) {
      h = model.removeUnusedRegs();
    } else {
      for (const auto& x : expected.entries)
        if (auto r = x.instruction.highestRegisterNumber(); r && !skipped(x)) h = std::max(h, *r);
    }
    model.registerAllocation(h);

    const std::uint64_t flags = AsmOptimize::kRegisters | (c.zeroing ? AsmOptimize::kRegisterZeroing : 0);
    AsmOptimize passes(registerCount, flags, {}, {}, {});
    passes.workingList() = in;
    passes.registerAllocation(passes.removeUnusedRegs());
    EXPECT_EQ(slots(passes.workingList()), slots(expected));

    AsmOptimize whole(registerCount, flags, {}, {}, {});
    EXPECT_EQ(slots(whole.optimizePostWaveform(in)), slots(expected));
  }
}
