// Register passes of the optimiser: deletion of writes nothing reads, the live-range packing
// of virtual registers onto R1..R15, and the splitting of long-lived constants that makes a
// second packing attempt possible. Each visits a register's mentions through an occurrence
// table, so the passes stay near linear in the list length.
#include "asm/AsmOptimize.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asm/AsmRegisterUse.hpp"
#include "common/ErrorMessages.hpp"
#include "values/Resources.hpp"

namespace kavr {

using namespace reguse;

namespace {

constexpr int kNearReaders = 10;  // readers this close to a constant load keep its register

// Maximum of a value over index ranges of a fixed array.
class RangeMax {
public:
  explicit RangeMax(const std::vector<int>& values) : n_(values.size()), tree_(2 * values.size(), -1) {
    std::copy(values.begin(), values.end(), tree_.begin() + n_);
    for (std::size_t i = n_; i-- > 1;) tree_[i] = std::max(tree_[2 * i], tree_[2 * i + 1]);
  }
  // Over [lo, hi).
  int query(std::size_t lo, std::size_t hi) const {
    int best = -1;
    for (lo += n_, hi += n_; lo < hi; lo /= 2, hi /= 2) {
      if (lo & 1) best = std::max(best, tree_[lo++]);
      if (hi & 1) best = std::max(best, tree_[--hi]);
    }
    return best;
  }

private:
  std::size_t n_;
  std::vector<int> tree_;
};

// The ranges (first, last) placed in one target: disjoint, ordered by first. Targets fill
// mostly in list order, so the ranges sit in a sorted array where a new one lands at or near
// the end; one that would shift many of them moves them all into a tree instead, which keeps
// a list in reverse order from going quadratic.
class TargetRanges {
public:
  void clear() {
    flat_.clear();
    tree_.clear();
    inTree_ = false;
  }

  // No range of the target meets [first, last].
  bool fits(int first, int last) const {
    if (inTree_) {
      auto next = tree_.lower_bound(first);
      return (next == tree_.end() || next->first > last) && (next == tree_.begin() || std::prev(next)->second < first);
    }
    auto next = lowerBound(first);
    return (next == flat_.end() || next->first > last) && (next == flat_.begin() || std::prev(next)->second < first);
  }

  // A range that fits.
  void add(int first, int last) {
    if (inTree_) {
      tree_.emplace(first, last);
      return;
    }
    auto next = lowerBound(first);
    if (flat_.end() - next > kMaxShift) {
      tree_.insert(flat_.begin(), flat_.end());
      flat_.clear();
      inTree_ = true;
      tree_.emplace(first, last);
      return;
    }
    flat_.emplace(next, first, last);
  }

private:
  static constexpr std::ptrdiff_t kMaxShift = 64;
  using Flat = std::vector<std::pair<int, int>>;

  Flat::const_iterator lowerBound(int first) const {
    if (flat_.empty() || flat_.back().first < first) return flat_.end();
    return std::lower_bound(flat_.begin(), flat_.end(), first,
                            [](const std::pair<int, int>& r, int f) { return r.first < f; });
  }

  // A pool made at the first node asked of it: most compiles never move a target into a tree,
  // and setting a pool up and releasing it costs more than the allocations it saves them.
  class LazyPool : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t align) override {
      if (!pool_) pool_.emplace();
      return pool_->allocate(bytes, align);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t align) override { pool_->deallocate(p, bytes, align); }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    std::optional<std::pmr::unsynchronized_pool_resource> pool_;
  };

  Flat flat_;
  // Its nodes go back to the pool for the next target instead of to the heap.
  LazyPool pool_;
  std::pmr::map<int, int> tree_{&pool_};
  bool inTree_ = false;
};

std::string outOfRegisters() { return errMsg[ErrorMessageT::outOfRegisters]; }

// Every register the slots name, before an edit takes the entry's mentions away.
void markStale(const Slots& s, const RegisterIds& ids, std::vector<char>& stale) {
  auto mark = [&](int number) {
    if (const int id = ids.id(number); id >= 0) stale[id] = 1;
  };
  if (s.valid & Slots::kSource) mark(s.source);
  if (s.valid & Slots::kDest) mark(s.dest);
  if (s.valid & Slots::kMain) mark(s.main);
}

}  // namespace

int AsmOptimize::prepareResources(const AsmList& input) const { return raiseRegisterCounter(input.maxRegister()); }

int AsmOptimize::raiseRegisterCounter(int highest) {
  if (GlobalResources::regNumber <= highest && highest < std::numeric_limits<int>::max())
    GlobalResources::regNumber = highest + 1;
  return highest;
}

// Needs: placeholders replaced. Produces: the highest register number; with the zeroing flag,
// the first write of each register deleted when nothing reads it before it is written again.
int AsmOptimize::removeUnusedRegs() {
  RegisterSlots slots(list_, false);
  const RegisterIds ids(slots, true);
  Occurrences occ(slots, ids);
  std::vector<char> stale;
  return removeUnusedRegs(slots, ids, occ, stale).first;
}

// The tables keep describing the list as it was before the pass, except that a write moved one
// entry back is listed at its new position: the allocation reads them and skips what is gone.
std::pair<int, bool> AsmOptimize::removeUnusedRegs(RegisterSlots& slots, const RegisterIds& ids, Occurrences& occ,
                                                   std::vector<char>& stale) {
  AsmList::Asm* const entries = list_.entries.data();  // no entry comes or goes here
  const std::size_t n = list_.entries.size();
  const auto cancel = cancelCallback_.lock();
  std::vector<std::size_t> movedBack;  // writes simplifyAssign moved from q + 1 to q
  std::vector<char> examined(ids.count(), 0);  // bytes: tested once per write
  stale.assign(ids.count(), 0);
  // The highest number as the slots were taken: the numbers the pass takes away stay in the
  // entries it deletes, which the allocation passes over, and the one it moves was there before.
  const int highest = slots.highestAtStart();
  // Through a plain pointer and a local flag, which the stores of the edits do not make the
  // walk reload; the slots never move.
  Slots* const all = slots.data();
  const bool zeroing = (flags_ & kRegisterZeroing) != 0;

  auto erase = [&](std::size_t p) {
    markStale(all[p], ids, stale);
    keep(p);
    entries[p].instruction.destReg = AsmRegister();
    entries[p].instruction.command = Cmd::none;
    all[p] = Slots(entries[p].instruction);
  };

  for (std::size_t i = 0; i < n; ++i) {
    if (cancelled(cancel)) break;
    const Slots& a = all[i];
    if (isSkipped(a)) continue;
    if (!zeroing || !Assembler::writesDestReg(a.use)) continue;

    const bool inDest = (a.valid & Slots::kDest) && a.dest != 0;
    if (!inDest && !(a.valid & Slots::kMain)) continue;
    const int x = inDest ? a.dest : a.main;
    const int id = ids.id(x);
    if (examined[id]) continue;
    examined[id] = true;

    if (i + 1 == n) {
      erase(i);
      continue;
    }
    bool read = false, written = false, stays = false;
    for (int p : occ.after(id, static_cast<int>(i))) {
      const Slots& b = all[p];
      if (isEmpty(b)) continue;
      if (b.holdsSource(x)) {
        if (isBranch(b.command)) {
          stays = true;
          break;
        }
        read = true;
      }
      if (b.holdsDest(x)) written = true;
      if (b.holdsMain(x) || (read && written)) {
        stays = true;
        break;
      }
    }
    if (stays) continue;
    if (!read)
      erase(i);
    else if (inDest && simplifyAssign(slots, i, x, occ.after(id, static_cast<int>(i) + 1))) {
      // q no longer writes X, and the copy after it is gone.
      stale[id] = 1;
      markStale(slots[i + 1], ids, stale);
      movedBack.push_back(i);
    }
  }
  // Moved only now: the pass itself reads the tables as they were.
  bool tablesHold = true;
  for (std::size_t q : movedBack) {
    const Slots& s = slots[q];
    if (!(s.valid & Slots::kDest)) continue;
    const int id = ids.id(s.dest);
    if (id < 0 || !occ.moveBack(id, static_cast<int>(q) + 1, static_cast<int>(q))) tablesHold = false;
  }
  return {highest, tablesHold};
}

// q writes X, which only the copy addi Y, X, 0 right after it reads: q writes Y instead.
bool AsmOptimize::simplifyAssign(RegisterSlots& slots, std::size_t q, int reg, std::span<const int> later) {
  auto& entries = list_.entries;
  if (q + 1 >= entries.size()) return false;
  Assembler& copy = entries[q + 1].instruction;
  if (copy.command != Cmd::addi || !isZeroImmediate(copy.immediates) || !holds(copy.sourceReg, reg)) return false;
  for (int p : later)
    if (!isEmpty(slots[p]) && reads(slots[p], reg)) return false;
  keep(q);
  keep(q + 1);
  entries[q].instruction.destReg = copy.destReg;
  copy.command = Cmd::none;
  slots[q] = Slots(entries[q].instruction);
  slots[q + 1] = Slots(copy);
  return true;
}

void AsmOptimize::registerUpdate(std::span<const int> positions, AsmRegister from, AsmRegister to) {
  auto& entries = list_.entries;
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    if (*it < 0 || static_cast<std::size_t>(*it) >= entries.size()) continue;
    Assembler& a = entries[*it].instruction;
    for (AsmRegister* slot : {&a.sourceReg, &a.destReg, &a.mainReg})
      if (*slot == from) *slot = to;
  }
}

// Needs: registers nothing reads removed. Produces: every register of 1..h renamed into
// R1..R(registerCount-1), lowest free number first; or OptimizeException when they do not fit.
// The renames are collected and written in one walk over the list when the pass ends, however
// it ends: a register moves at most once, into a lower number that never moves again.
void AsmOptimize::registerAllocation(int h) { allocateRegisters(h, true); }

void AsmOptimize::allocateRegisters(int h, bool renameOnFailure) {
  const RegisterSlots slots(list_, false);
  allocateRegisters(h, renameOnFailure, slots);
}

void AsmOptimize::allocateRegisters(int h, bool renameOnFailure, const RegisterSlots& slots,
                                    const ControlPositions* control) {
  const RegisterIds ids(slots, false);
  const Occurrences occ(slots, ids);
  allocateRegisters(h, renameOnFailure, slots, ids, occ, nullptr, control);
}

void AsmOptimize::allocateRegisters(int h, bool renameOnFailure, const RegisterSlots& slots, const RegisterIds& ids,
                                    const Occurrences& occ, const std::vector<char>* stale,
                                    const ControlPositions* control) {
  AsmList::Asm* const entries = list_.entries.data();
  const std::size_t n = list_.entries.size();
  const auto cancel = cancelCallback_.lock();
  const int regs = ids.count();

  std::vector<int> renamed(regs, -1);  // per id the register it moves into
  bool anyRenamed = false;
  // Only the mentions of moved registers are visited: the tables list every mention the
  // slots hold (and perhaps some they no longer do, which the slots tell apart).
  auto writeRenames = [&] {
    if (!anyRenamed) return;
    for (int id = 0; id < regs; ++id) {
      if (renamed[id] < 0) continue;
      const int reg = ids.number(id);
      const AsmRegister to(renamed[id]);
      for (int p : occ.of(id)) {
        const Slots& s = slots[p];
        if (isSkipped(s)) continue;
        Assembler& a = entries[p].instruction;
        if (s.holdsSource(reg)) a.sourceReg = to;
        if (s.holdsDest(reg)) a.destReg = to;
        if (s.holdsMain(reg)) a.mainReg = to;
      }
    }
  };

  // Live range of each register: first and last mention, the last stretched over loops. The
  // tables may list mentions an earlier pass took away (only for the registers marked stale):
  // only those the slots still hold count, and a register with none left, like R0, is not
  // allocated (first stays -1).
  std::vector<int> first(regs, -1), last(regs, -1);
  for (int id = 0; id < regs; ++id) {
    const int reg = ids.number(id);
    if (reg == 0) continue;
    const auto all = occ.of(id);
    if (all.empty()) continue;
    if (!stale || !(*stale)[id]) {
      first[id] = all.front();
      last[id] = all.back();
      continue;
    }
    auto from = std::find_if(all.begin(), all.end(), [&](int p) { return mentions(slots[p], reg); });
    if (from == all.end()) continue;
    first[id] = *from;
    last[id] = *std::find_if(all.rbegin(), all.rend(), [&](int p) { return mentions(slots[p], reg); });
  }
  auto allocated = [&](int id) { return id >= 0 && first[id] >= 0; };

  // A label's text may stand at several positions: the last one counts.
  TextIndex& labels = labels_;
  labels.reset(n / 8);
  auto addLabel = [&](std::size_t p) {
    if (isLabel(slots[p])) labels.set(entries[p].instruction.label.str(), static_cast<int>(p));
  };
  if (control) {
    for (std::uint32_t p : control->labels) addLabel(p);
  } else {
    for (std::size_t p = 0; p < n; ++p) addLabel(p);
  }

  // Back edges (label position, branch position), by label position.
  std::vector<std::pair<int, int>> backEdges;
  auto addBackEdge = [&](std::size_t j) {
    if (!isBranch(slots[j].command)) return;
    const std::string& label = entries[j].instruction.label;
    if (label.empty()) return;
    const int* t = labels.find(label);
    if (t && *t < static_cast<int>(j)) backEdges.emplace_back(*t, static_cast<int>(j));
  };
  if (control) {
    for (std::uint32_t j : control->branches) addBackEdge(j);
  } else {
    for (std::size_t j = 0; j < n; ++j) addBackEdge(j);
  }
  std::sort(backEdges.begin(), backEdges.end());

  // A register whose first use at or after a loop's label is a read is live around the loop
  // and stays allocated up to its closing branch. Its first use after label t is the first
  // access after t, so each read access a covers the labels between the previous access
  // and a; the furthest closing branch of those labels beyond the range extends it.
  if (!backEdges.empty()) {
    std::vector<int> labelPos, closing;  // per label position the furthest branch back to it
    for (auto [t, j] : backEdges) {
      if (!labelPos.empty() && labelPos.back() == t) {
        closing.back() = std::max(closing.back(), j);
        continue;
      }
      labelPos.push_back(t);
      closing.push_back(j);
    }
    const RangeMax furthest(closing);
    // Per position p the count of loop labels at positions below p: the labels between two
    // accesses are a range of labelPos read off it, with no search per access.
    std::vector<int> labelsBefore(n + 1);
    {
      int count = 0;
      std::size_t p = 0;
      for (int t : labelPos) {
        for (; p <= static_cast<std::size_t>(t); ++p) labelsBefore[p] = count;
        ++count;
      }
      for (; p <= n; ++p) labelsBefore[p] = count;
    }
    for (int id = 0; id < regs; ++id) {
      const int reg = ids.number(id);
      if (reg > h || !allocated(id)) continue;
      int previous = -1, extended = last[id];
      for (int p : occ.of(id)) {
        const bool r = reads(slots[p], reg);
        if (!r && !writes(slots[p], reg)) continue;
        if (r) {
          // The labels at positions previous + 1 up to p.
          const int lo = labelsBefore[previous + 1];
          const int hi = labelsBefore[p + 1];
          if (lo < hi) extended = std::max(extended, furthest.query(lo, hi));
        }
        previous = p;
      }
      last[id] = extended;
    }
  }

  // Packing: each target u in turn takes every higher candidate whose range fits between
  // its ranges without touching them.
  std::vector<int> candidates = ids.ascendingUpTo(h);  // ids, ascending register number
  std::erase_if(candidates, [&](int id) { return !allocated(id); });
  std::vector<bool> absorbed(regs, false);
  const int limit = registerCount_ == 0 ? 1 : static_cast<int>(registerCount_);

  TargetRanges ranges;  // the ranges now in u
  std::vector<int> remaining;
  for (int u = 1; u <= h; ++u) {
    if (cancelled(cancel)) return writeRenames();
    const int uid = ids.id(u);
    const bool uHolds = allocated(uid) && !absorbed[uid];
    if (u >= static_cast<int>(registerCount_) && uHolds) {
      if (renameOnFailure) writeRenames();
      throw OptimizeException(outOfRegisters(), entries[first[uid]].line);
    }
    auto higher = std::upper_bound(candidates.begin(), candidates.end(), u,
                                   [&](int reg, int id) { return reg < ids.number(id); });
    if (higher == candidates.end()) return writeRenames();
    if (u == limit) {
      if (renameOnFailure) writeRenames();
      throw OptimizeException(outOfRegisters(), entries[first[*higher]].line);
    }

    ranges.clear();
    if (uHolds) ranges.add(first[uid], last[uid]);
    remaining.assign(candidates.begin(), higher);
    for (auto it = higher; it != candidates.end(); ++it) {
      const int v = *it;
      if (!ranges.fits(first[v], last[v])) {
        remaining.push_back(v);
        continue;
      }
      renamed[v] = u;
      anyRenamed = true;
      ranges.add(first[v], last[v]);
      absorbed[v] = true;
    }
    std::swap(candidates, remaining);
  }
  writeRenames();
}

// Needs: the list of a failed allocation attempt. Produces: every reader of a constant that
// sits ten or more instructions after the constant's load reads a private re-load placed
// right in front of it; the load goes when no near reader is left. Returns the highest register.
int AsmOptimize::splitConstRegisters(int /*h*/) {
  auto& entries = list_.entries;
  const std::size_t n = entries.size();
  RegisterSlots slots(list_);
  // New registers come from the thread's counter, raised first above every register in the
  // list, so a re-load never takes a number the list already uses.
  int listHighest = 0;
  for (std::size_t p = 0; p < n; ++p)
    if (auto r = highestNumber(slots[p]); r && *r > listHighest) listHighest = *r;
  if (raiseRegisterCounter(listHighest) == std::numeric_limits<int>::max()) return listHighest;  // no number is left

  // Every instruction has room for a re-load of two entries right in front of it. The rooms
  // are kept aside and only the used ones enter the list; each instruction still draws the id
  // of its room, so the ids handed out afterwards are the same.
  struct Reload {
    AsmList::Asm load;
    std::optional<AsmList::Asm> high;
  };
  std::vector<Reload> reloads;
  std::vector<int> reloadOf(n, -1);  // per position: its reload, -1 while the room is free
  std::vector<bool> instruction(n);
  for (std::size_t p = 0; p < n; ++p) {
    instruction[p] = !isSkipped(slots[p]);
    if (instruction[p]) AsmList::Asm::createUniqueID();
  }

  const RegisterIds ids(slots, false);
  const Occurrences occ(slots, ids);
  // The last two positions writing each register.
  std::vector<int> lastWrite(ids.count(), -1), previousWrite(ids.count(), -1);
  for (std::size_t p = 0; p < n; ++p) {
    if (!instruction[p]) continue;
    const Slots& a = slots[p];
    const bool valid[] = {(a.valid & Slots::kDest) != 0, (a.valid & Slots::kMain) != 0};
    const int numbers[] = {a.dest, a.main};
    for (int k = 0; k < 2; ++k) {
      if (!valid[k] || numbers[k] == 0 || !writes(a, numbers[k])) continue;
      const int id = ids.id(numbers[k]);
      if (lastWrite[id] == static_cast<int>(p)) continue;
      previousWrite[id] = lastWrite[id];
      lastWrite[id] = static_cast<int>(p);
    }
  }
  // Entries that are no instruction never change, so runs of them are jumped over:
  // nextInstruction skips all of them, nextStop only the empty and comment ones.
  std::vector<std::size_t> nextInstruction(n + 1, n), nextStop(n + 1, n);
  for (std::size_t p = n; p-- > 0;) {
    nextInstruction[p] = instruction[p] ? p : nextInstruction[p + 1];
    nextStop[p] = instruction[p] || isLabel(slots[p]) ? p : nextStop[p + 1];
  }
  auto live = [](const auto& e) { return !isEmpty(e) && !isComment(e); };

  // The first entry after position q that is neither empty nor a comment, as the list is now:
  // its position, and whether it is the entry there itself rather than a re-load before it.
  auto firstLiveAfter = [&](std::size_t q) -> std::pair<std::size_t, bool> {
    for (std::size_t m = nextStop[q + 1]; m < n; m = nextStop[m + 1]) {
      if (reloadOf[m] >= 0) {
        const Reload& r = reloads[reloadOf[m]];
        if (live(r.load) || r.high) return {m, false};
      }
      if (live(slots[m])) return {m, true};
    }
    return {n, false};
  };
  // Rank of the count-th instruction after q in list order (3 per position: the two re-load
  // entries, then the entry itself); a reader ranked at or below it is near the load.
  auto rankOfInstruction = [&](std::size_t q, int count) -> std::size_t {
    for (std::size_t m = nextInstruction[q + 1]; m < n; m = nextInstruction[m + 1]) {
      if (reloadOf[m] >= 0) {
        const Reload& r = reloads[reloadOf[m]];
        if (!isSkipped(r.load) && --count == 0) return 3 * m;
        if (r.high && --count == 0) return 3 * m + 1;
      }
      if (!isSkipped(slots[m]) && --count == 0) return 3 * m + 2;
    }
    return std::numeric_limits<std::size_t>::max();
  };

  for (std::size_t i = 0; i < n; ++i) {
    // A re-load is never a candidate itself: it loads a register only the reader right behind
    // it reads, so splitting it could not move anything.
    const Slots& q = slots[i];
    const bool isLoad = q.command == Cmd::addi;
    if (!isLoad && q.command != Cmd::none && q.command != Cmd::comment) continue;
    if (!q.holdsSource(0) || !(q.valid & Slots::kDest) || q.dest == 0) continue;
    const int x = q.dest;
    const int id = ids.id(x);
    if (id < 0) continue;

    const auto [k, isEntry] = firstLiveAfter(i);
    const bool hasPartner = isEntry && slots[k].command == Cmd::addiu && slots[k].holdsDest(x) &&
                            slots[k].holdsSource(isLoad ? x : 0);
    if (!isLoad && !hasPartner) continue;
    const int partner = hasPartner ? static_cast<int>(k) : -1;
    const int laterWrite = lastWrite[id] == partner ? previousWrite[id] : lastWrite[id];
    if (laterWrite > static_cast<int>(i)) continue;

    // One split: readers among the first ten instructions after the load keep X.
    const std::size_t near = rankOfInstruction(i, kNearReaders);
    bool removable = true, split = false;
    for (int p : occ.after(id, static_cast<int>(i))) {
      Slots& rs = slots[p];
      if (isEmpty(rs) || !reads(rs, x) || writes(rs, x)) continue;
      if (3 * static_cast<std::size_t>(p) + 2 <= near || reloadOf[p] >= 0) {
        removable = false;  // a reader that keeps X: near, or its room taken by another constant
        continue;
      }
      auto& r = entries[p];
      const Assembler& load = entries[i].instruction;
      const AsmRegister fresh(Resources::getRegisterNumber());
      Reload reload;
      reload.load.id = AsmList::Asm::createUniqueID();
      reload.load.instruction = load;
      reload.load.instruction.destReg = fresh;
      reload.load.line = r.line;
      reload.load.disableOpt = load.command == Cmd::comment;
      if (hasPartner) {
        AsmList::Asm high;
        high.id = AsmList::Asm::createUniqueID();
        high.instruction = entries[k].instruction;
        high.instruction.destReg = fresh;
        high.instruction.sourceReg = isLoad ? fresh : AsmRegister(0);
        high.line = r.line;
        reload.high = std::move(high);
      }
      reloadOf[p] = static_cast<int>(reloads.size());
      reloads.push_back(std::move(reload));
      for (AsmRegister* slot : {&r.instruction.sourceReg, &r.instruction.mainReg})
        if (holds(*slot, x)) *slot = fresh;
      rs = Slots(r.instruction);
      split = true;
    }
    if (removable && split) {
      entries[i].instruction.command = Cmd::none;
      slots[i] = Slots(entries[i].instruction);
      if (hasPartner) {
        entries[k].instruction.command = Cmd::none;
        slots[k] = Slots(entries[k].instruction);
      }
    }
  }

  int highest = 0;
  auto raise = [&](std::optional<int> r) {
    if (r) highest = std::max(highest, *r);
  };
  for (std::size_t p = 0; p < n; ++p)
    if (!isSkipped(slots[p])) raise(highestNumber(slots[p]));
  // The new list: each used room right in front of its reader.
  if (!reloads.empty()) {
    decltype(list_.entries) result;
    result.reserve(n + 2 * reloads.size());
    for (std::size_t p = 0; p < n; ++p) {
      if (reloadOf[p] >= 0) {
        Reload& r = reloads[reloadOf[p]];
        if (!isSkipped(r.load)) raise(r.load.instruction.highestRegisterNumber());
        result.push_back(std::move(r.load));
        if (r.high) {
          raise(r.high->instruction.highestRegisterNumber());
          result.push_back(std::move(*r.high));
        }
      }
      result.push_back(std::move(entries[p]));
    }
    entries = std::move(result);
  }
  return highest;
}

}  // namespace kavr
