// Register index and occurrence table of the optimiser passes.
#include "asm/AsmRegisterUse.hpp"

#include <algorithm>
#include <utility>

namespace kavr::reguse {

namespace {

// The distinct registers of the slots, destination first, then source, then main; R0 only
// when asked for. Called for every entry by every register pass, so written out flat.
template <typename F>
void forEachRegister(const Slots& s, bool withR0, F&& f) {
  const bool dest = (s.valid & Slots::kDest) != 0;
  const bool source = (s.valid & Slots::kSource) != 0;
  if (dest && (withR0 || s.dest != 0)) f(s.dest);
  if (source && (withR0 || s.source != 0) && !(dest && s.dest == s.source)) f(s.source);
  if ((s.valid & Slots::kMain) && (withR0 || s.main != 0) && !(dest && s.dest == s.main) &&
      !(source && s.source == s.main))
    f(s.main);
}

}  // namespace

RegisterSlots::RegisterSlots(const AsmList& list, bool skippedRegisters)
    : slots_(std::make_unique_for_overwrite<Slots[]>(list.entries.size())), size_(list.entries.size()) {
  Slots* const out = slots_.get();
  // Runs of one command are common: the use is looked up once per run.
  Cmd last = Cmd::none;
  Assembler::RegUse use = Assembler::getRegUse(last);
  const AsmList::Asm* const entries = list.entries.data();
  for (std::size_t p = 0; p < size_; ++p) {
    const Assembler& a = entries[p].instruction;
    if (!skippedRegisters && isNoInstruction(a.command)) {
      out[p] = Slots(a.command);
      continue;
    }
    if (a.command != last) use = Assembler::getRegUse(last = a.command);
    const Slots& s = out[p] = Slots(a, use);
    if (!isSkipped(s))
      if (auto h = highestNumber(s); h && *h > highest_) highest_ = *h;
  }
}

RegisterSlots::RegisterSlots(const AsmList& list, RegisterIds& ids) {
  const std::size_t n = list.entries.size();
  slots_ = std::make_unique_for_overwrite<Slots[]>(n);
  size_ = n;
  Slots* const out = slots_.get();
  ids.startUnsized(n);
  Cmd last = Cmd::none;
  Assembler::RegUse use = Assembler::getRegUse(last);
  const AsmList::Asm* const entries = list.entries.data();
  for (std::size_t p = 0; p < n; ++p) {
    const Assembler& a = entries[p].instruction;
    if (isNoInstruction(a.command)) {
      out[p] = Slots(a.command);
      continue;
    }
    if (a.command != last) use = Assembler::getRegUse(last = a.command);
    const Slots& s = out[p] = Slots(a, use);
    if (s.valid == 0) continue;
    if (auto h = highestNumber(s); h && *h > highest_) highest_ = *h;
    forEachRegister(s, true, [&](int reg) { ids.count(reg); });
  }
}

// The table starts at the size lists of that length mostly need, so it seldom grows.
void RegisterIds::startUnsized(std::size_t entries) {
  bound_ = directBound(entries);
  direct_.assign(entries / 4 + 16, -1);
  numbers_.reserve(entries / 4 + 16);
  mentions_.reserve(numbers_.capacity());
}

// The table grows to the number, or to twice its size when that is more, so a list whose
// numbers rise steadily copies it only a few times; never past the bound.
int RegisterIds::addGrowing(int reg) {
  if (reg >= 0 && static_cast<std::size_t>(reg) >= direct_.size() && static_cast<std::size_t>(reg) < bound_)
    direct_.resize(std::min(bound_, std::max(static_cast<std::size_t>(reg) + 1, 2 * direct_.size())), -1);
  return add(reg);
}

RegisterIds::RegisterIds(const RegisterSlots& slots, bool withR0) {
  // Numbers up to the highest one mentioned are looked up directly, past a bound the size of
  // the list allows in a map; a short list clears only the table its numbers need.
  // The mentions are counted on the way, so the occurrence table needs only one walk more.
  const int highest = slots.highestAtStart();
  direct_.assign(std::min(static_cast<std::size_t>(highest) + 1, directBound(slots.size())), -1);
  // The table never grows from here on.
  const int* const table = direct_.data();
  const std::size_t tableSize = direct_.size();
  // Lists name about one register per three or four entries: room for that spares most regrowth.
  numbers_.reserve(std::min(tableSize, slots.size() / 4 + 16));
  mentions_.reserve(numbers_.capacity());
  const Slots* const all = slots.data();
  const std::size_t n = slots.size();
  for (std::size_t p = 0; p < n; ++p) {
    const Slots& s = all[p];
    // Most entries that hold no instruction, and some instructions, name no register.
    if (s.valid == 0 || isSkipped(s)) continue;
    forEachRegister(s, withR0, [&](int reg) {
      // Most mentions are of a number seen before: that case stays inline.
      const bool seen = static_cast<std::size_t>(reg) < tableSize && table[reg] >= 0;
      ++mentions_[seen ? table[reg] : add(reg)];
    });
  }
}

int RegisterIds::add(int reg) {
  if (static_cast<std::size_t>(reg) < direct_.size()) {
    int& id = direct_[reg];
    if (id < 0) {
      id = count();
      numbers_.push_back(reg);
      mentions_.push_back(0);
    }
    return id;
  }
  auto [it, fresh] = sparse_.try_emplace(reg, count());
  if (fresh) {
    numbers_.push_back(reg);
    mentions_.push_back(0);
  }
  return it->second;
}

std::vector<int> RegisterIds::ascendingUpTo(int highest) const {
  std::vector<std::pair<int, int>> mapped;  // number, id
  for (auto [reg, id] : sparse_)
    if (reg <= highest) mapped.emplace_back(reg, id);
  std::sort(mapped.begin(), mapped.end());
  std::vector<int> result;
  result.reserve(numbers_.size());
  // Negative numbers are all in the map, and below every number of the table.
  auto m = mapped.begin();
  for (; m != mapped.end() && m->first < 0; ++m) result.push_back(m->second);
  const std::size_t end = highest < 0 ? 0 : std::min(direct_.size(), static_cast<std::size_t>(highest) + 1);
  for (std::size_t reg = 0; reg < end; ++reg)
    if (direct_[reg] >= 0) result.push_back(direct_[reg]);
  for (; m != mapped.end(); ++m) result.push_back(m->second);
  return result;
}

Occurrences::Occurrences(const RegisterSlots& slots, const RegisterIds& ids) {
  start_.assign(ids.count() + 1, 0);
  const bool withR0 = ids.id(0) >= 0;
  for (int id = 0; id < ids.count(); ++id) start_[id + 1] = start_[id] + ids.mentions(id);
  positions_.resize(start_.back());
  std::vector<int> fill(start_.begin(), start_.end() - 1);
  // Through plain pointers: the stores into the table would otherwise reload the vectors.
  int* const out = positions_.data();
  int* const next = fill.data();
  const Slots* const all = slots.data();
  const std::size_t n = slots.size();
  for (std::size_t p = 0; p < n; ++p) {
    const Slots& s = all[p];
    if (s.valid == 0 || isSkipped(s)) continue;
    forEachRegister(s, withR0, [&](int reg) { out[next[ids.id(reg)]++] = static_cast<int>(p); });
  }
}

bool Occurrences::moveBack(int id, int from, int to) {
  int* const begin = positions_.data() + start_[id];
  int* const end = positions_.data() + start_[id + 1];
  int* const at = std::lower_bound(begin, end, from);
  if (at == end || *at != from) return false;
  *at = to;
  return true;
}

}  // namespace kavr::reguse
