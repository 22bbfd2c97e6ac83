// Instruction list entries.
#include "ir/AsmList.hpp"

namespace kavr {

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
