// Instruction list entries.
#include "ir/AsmList.hpp"

namespace kavr {

// Small to large: the shorter side moves (the devector takes it in front in amortised constant
// time per entry), so lists joined into ever longer ones, as nested statements do, cost linear
// time overall instead of the longer list moving at every join. A list whose back already has
// the room (reserved by a caller that knew the total) takes the other in there instead.
void AsmList::append(AsmList&& more) {
  if (more.entries.size() > entries.size() && entries.back_free_capacity() < more.entries.size()) {
    // Entry by entry into the room made first: the devector's range insert takes a general
    // path, with its checks, for what is here a plain move into free slots.
    more.entries.roomAtFront(entries.size());
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
      more.entries.Base::push_front(std::move(*entry));
    entries.swap(more.entries);
  } else {
    entries.roomAtBack(more.entries.size());
    for (Asm& entry : more.entries) entries.Base::push_back(std::move(entry));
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
