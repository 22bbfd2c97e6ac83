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

// Small to large: the shorter side moves (the devector takes it in front in amortised constant
// time per entry), so lists joined into ever longer ones, as nested statements do, cost linear
// time overall instead of the longer list moving at every join. A list whose back already has
// the room (reserved by a caller that knew the total) takes the other in there instead.
void AsmList::append(AsmList&& more) {
  if (more.entries.size() > entries.size() && entries.back_free_capacity() < more.entries.size()) {
    more.entries.roomAtFront(entries.size());
    more.entries.insert(more.entries.begin(), std::make_move_iterator(entries.begin()),
                        std::make_move_iterator(entries.end()));
    entries.swap(more.entries);
  } else {
    entries.roomAtBack(more.entries.size());
    entries.insert(entries.end(), std::make_move_iterator(more.entries.begin()),
                   std::make_move_iterator(more.entries.end()));
  }
  more.entries.clear();
}

int AsmList::maxRegister() const {
  int highest = 0;
  for (const Asm& entry : entries) {
    if (auto reg = entry.instruction.highestRegisterNumber(); reg && *reg > highest) highest = *reg;
  }
  return highest;
}

}  // namespace kavr
