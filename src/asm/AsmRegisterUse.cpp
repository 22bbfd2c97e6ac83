// Register index and occurrence table of the optimiser passes.
#include "asm/AsmRegisterUse.hpp"

#include <algorithm>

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

RegisterSlots::RegisterSlots(const AsmList& list) {
  slots_.reserve(list.entries.size());
  // Runs of one command are common: the use is looked up once per run.
  Cmd last = Cmd::none;
  Assembler::RegUse use = Assembler::getRegUse(last);
  for (const auto& e : list.entries) {
    if (e.instruction.command != last) use = Assembler::getRegUse(last = e.instruction.command);
    slots_.emplace_back(e.instruction, use);
  }
}

RegisterIds::RegisterIds(const RegisterSlots& slots, bool withR0) {
  // Numbers up to the highest one mentioned are looked up directly, past a bound the size of
  // the list allows in a map; a short list clears only the table its numbers need.
  int highest = 0;
  for (std::size_t p = 0; p < slots.size(); ++p)
    if (!isSkipped(slots[p])) forEachRegister(slots[p], withR0, [&](int reg) { highest = std::max(highest, reg); });
  direct_.assign(std::min(static_cast<std::size_t>(highest) + 1, 2 * slots.size() + 1024), -1);
  for (std::size_t p = 0; p < slots.size(); ++p)
    if (!isSkipped(slots[p])) forEachRegister(slots[p], withR0, [&](int reg) { add(reg); });
}

int RegisterIds::add(int reg) {
  if (static_cast<std::size_t>(reg) < direct_.size()) {
    int& id = direct_[reg];
    if (id < 0) {
      id = count();
      numbers_.push_back(reg);
    }
    return id;
  }
  auto [it, fresh] = sparse_.try_emplace(reg, count());
  if (fresh) numbers_.push_back(reg);
  return it->second;
}

Occurrences::Occurrences(const RegisterSlots& slots, const RegisterIds& ids) {
  start_.assign(ids.count() + 1, 0);
  const bool withR0 = ids.id(0) >= 0;
  for (std::size_t p = 0; p < slots.size(); ++p)
    if (!isSkipped(slots[p])) forEachRegister(slots[p], withR0, [&](int reg) { ++start_[ids.id(reg) + 1]; });
  for (std::size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
  positions_.resize(start_.back());
  std::vector<int> fill(start_.begin(), start_.end() - 1);
  for (std::size_t p = 0; p < slots.size(); ++p)
    if (!isSkipped(slots[p]))
      forEachRegister(slots[p], withR0, [&](int reg) { positions_[fill[ids.id(reg)]++] = static_cast<int>(p); });
}

std::span<const int> Occurrences::after(int id, int p) const {
  const auto all = of(id);
  return {std::upper_bound(all.begin(), all.end(), p), all.end()};
}

}  // namespace kavr::reguse
