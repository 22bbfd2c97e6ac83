// Instruction-set variant of the older sequencer generation (device types 1 and 4).
#pragma once

#include "asm/AsmCommandsImpl.hpp"

namespace kavr {

class AsmCommandsImplDravona : public AsmCommandsImpl {
public:
  bool isCWVFRSupported() const override { return false; }
  AsmList::Asm wwvfq(int line) const override;
  AsmList::Asm wvfi(AsmRegister a, AsmRegister b, Immediate v, int line) const override;
  void wvfi(AsmList& into, AsmRegister a, AsmRegister b, Immediate v, int line) const override;
  AsmList::Asm ldiotrig(AsmRegister r, int line) const override;
};

}  // namespace kavr
