// The commands that differ between the two sequencer instruction-set generations. The
// base emits the common form of each; a variant overrides only where its generation differs.
#pragma once

#include <memory>
#include <string>

#include "device/AwgDeviceType.hpp"
#include "ir/AsmList.hpp"

namespace kavr {

// A new entry by the rule every emitter follows: fresh id, the given line, no node, and
// the optimiser kept away from msg, comment and err entries.
AsmList::Asm makeEntry(Assembler instruction, int line);

class AsmCommandsImpl {
public:
  virtual ~AsmCommandsImpl() = default;

  // Pontra for its device types, Dravona for every other value.
  static std::unique_ptr<AsmCommandsImpl> getInstance(AwgDeviceType type);

  virtual bool isCWVFRSupported() const = 0;
  virtual AsmList::Asm wwvfq(int line) const;
  virtual AsmList::Asm wprf(int line) const;
  virtual AsmList::Asm wvf(AsmRegister a, AsmRegister b, Immediate v, int line) const;
  virtual AsmList::Asm wvfi(AsmRegister a, AsmRegister b, Immediate v, int line) const;
  virtual AsmList::Asm wvfs(Assembler::PlayDummyType dummy, AsmRegister r, Immediate v, int line) const;
  virtual AsmList::Asm wvft(AsmRegister r, Immediate v, int line) const;
  virtual AsmList::Asm brz(AsmRegister r, const std::string& label, bool disableOpt, int line) const;
  virtual AsmList::Asm ssl(AsmRegister r, int line) const;
  virtual AsmList::Asm ssr(AsmRegister r, int line) const;
  virtual AsmList::Asm ldiotrig(AsmRegister r, int line) const = 0;

protected:
  // Throws message 11 naming the command this generation lacks.
  [[noreturn]] static void refuse(const char* name);
  // A shift of r by one: r in the main slot, `other` in the source slot.
  static Assembler shift(Assembler::Command cmd, AsmRegister r, AsmRegister other);
};

}  // namespace kavr
