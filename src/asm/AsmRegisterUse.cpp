// Register index and occurrence table of the optimiser passes.
#include "asm/AsmRegisterUse.hpp"

#include <algorithm>

namespace kavr::reguse {

namespace {

template <typename F>
void forEachRegister(const AsmList::Asm& e, bool withR0, F&& f) {
  const Assembler& a = e.instruction;
  const AsmRegister* slots[] = {&a.destReg, &a.sourceReg, &a.mainReg};
  for (int i = 0; i < 3; ++i) {
    const AsmRegister& r = *slots[i];
    if (!r.isValid() || (r.number == 0 && !withR0)) continue;
    bool seen = false;
    for (int k = 0; k < i; ++k) seen = seen || (slots[k]->isValid() && slots[k]->number == r.number);
    if (!seen) f(r.number);
  }
}

}  // namespace

RegisterIds::RegisterIds(const AsmList& list, bool withR0) {
  direct_.assign(2 * list.entries.size() + 1024, -1);
  for (const auto& e : list.entries)
    if (!isSkipped(e)) forEachRegister(e, withR0, [&](int reg) { add(reg); });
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

Occurrences::Occurrences(const AsmList& list, const RegisterIds& ids) {
  start_.assign(ids.count() + 1, 0);
  const bool withR0 = ids.id(0) >= 0;
  for (const auto& e : list.entries)
    if (!isSkipped(e)) forEachRegister(e, withR0, [&](int reg) { ++start_[ids.id(reg) + 1]; });
  for (std::size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
  positions_.resize(start_.back());
  std::vector<int> fill(start_.begin(), start_.end() - 1);
  for (std::size_t p = 0; p < list.entries.size(); ++p)
    if (!isSkipped(list.entries[p]))
      forEachRegister(list.entries[p], withR0, [&](int reg) { positions_[fill[ids.id(reg)]++] = static_cast<int>(p); });
}

std::span<const int> Occurrences::after(int id, int p) const {
  const auto all = of(id);
  return {std::upper_bound(all.begin(), all.end(), p), all.end()};
}

}  // namespace kavr::reguse
