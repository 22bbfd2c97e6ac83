// Instruction-set variant of the newer sequencer generation (every type but 1 and 4).
#pragma once

#include "asm/AsmCommandsImpl.hpp"

namespace kavr {

// Switches commands when a register is R0: wvf with R0 second becomes wvfe with one register, and
// brz on R0 becomes jmp. Other registers go to the base form. wvfi is not overridden, so it throws
// here.
class AsmCommandsImplPontra : public AsmCommandsImpl {
public:
  bool isCWVFRSupported() const override { return true; }
  AsmList::Asm wprf(int line) const override;
  AsmList::Asm wvf(AsmRegister a, AsmRegister b, Immediate v, int line) const override;
  void wvf(AsmList& into, AsmRegister a, AsmRegister b, Immediate v, int line) const override;
  AsmList::Asm wvfs(Assembler::PlayDummyType dummy, AsmRegister r, Immediate v, int line) const override;
  AsmList::Asm wvft(AsmRegister r, Immediate v, int line) const override;
  AsmList::Asm brz(AsmRegister r, const std::string& label, bool disableOpt, int line) const override;
  // Must choose between brz and jmp exactly as the returning overload does.
  void brz(AsmList& into, AsmRegister r, std::string label, bool disableOpt, int line) const override;
  AsmRegister shiftSource(AsmRegister r) const override;
  AsmList::Asm ldiotrig(AsmRegister r, int line) const override;
};

}  // namespace kavr
