// Register index and occurrence table of the optimiser passes.
#include "asm/AsmRegisterUse.hpp"

#include <algorithm>

namespace kavr::reguse {

namespace {

template <typename F>
void forEachRegister(const Slots& s, bool withR0, F&& f) {
  const bool valid[] = {(s.valid & Slots::kDest) != 0, (s.valid & Slots::kSource) != 0, (s.valid & Slots::kMain) != 0};
  const int numbers[] = {s.dest, s.source, s.main};
  for (int i = 0; i < 3; ++i) {
    if (!valid[i] || (numbers[i] == 0 && !withR0)) continue;
    bool seen = false;
    for (int k = 0; k < i; ++k) seen = seen || (valid[k] && numbers[k] == numbers[i]);
    if (!seen) f(numbers[i]);
  }
}

}  // namespace

RegisterSlots::RegisterSlots(const AsmList& list) {
  slots_.reserve(list.entries.size());
  // Runs of one command are common, and each look-up of a command's use is a hash search.
  Cmd last = Cmd::none;
  Assembler::RegUse use = Assembler::getRegUse(last);
  for (const auto& e : list.entries) {
    if (e.instruction.command != last) use = Assembler::getRegUse(last = e.instruction.command);
    slots_.emplace_back(e.instruction, use);
  }
}

RegisterIds::RegisterIds(const RegisterSlots& slots, bool withR0) {
  direct_.assign(2 * slots.size() + 1024, -1);
  for (std::size_t p = 0; p < slots.size(); ++p)
    if (!isSkipped(slots[p])) forEachRegister(slots[p], withR0, [&](int reg) { add(reg); });
}

int RegisterIds::add(int reg) {
  if (static_cast<std::size_t>(reg) < direct_.size()) {
    if (direct_[reg] < 0) {
      direct_[reg] = count();
      numbers_.push_back(reg);
    }
    return direct_[reg];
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
