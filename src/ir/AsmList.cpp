// Instruction list entries and the per-thread entry id counter.
#include "ir/AsmList.hpp"

namespace kavr {

namespace {
thread_local std::int32_t nextEntryId = 0;
}

std::int32_t AsmList::Asm::createUniqueID(bool reset) {
  if (reset) {
    nextEntryId = 0;
    return 0;
  }
  const std::int32_t id = nextEntryId;
  // Wraps instead of overflowing: ids only need to be unique within one compilation.
  nextEntryId = static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + 1u);
  return id;
}

int AsmList::maxRegister() const {
  int highest = 0;
  for (const Asm& entry : entries) {
    if (auto reg = entry.instruction.highestRegisterNumber(); reg && *reg > highest) highest = *reg;
  }
  return highest;
}

}  // namespace kavr
