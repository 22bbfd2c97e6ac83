// The back end's program between lowering and the assembler: an ordered list of entries,
// each an instruction record with its id, source line, placeholder node and optimiser guard.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "assembler/Assembler.hpp"

namespace kavr {

class Node;

class AsmList {
public:
  struct Asm {
    std::int32_t id = -1;
    Assembler instruction;
    std::int32_t line = 0;
    std::shared_ptr<Node> node;  // set only on placeholder entries
    bool disableOpt = false;

    // Returns the calling thread's next id and advances it; reset sets it to 0 and
    // returns 0 without advancing, so the next ordinary call returns 0 as well.
    static std::int32_t createUniqueID(bool reset = false);
  };

  std::vector<Asm> entries;

  void append(const Asm& entry) { entries.push_back(entry); }

  // Highest register number over all entries; 0 when none has a register.
  int maxRegister() const;
};

}  // namespace kavr
