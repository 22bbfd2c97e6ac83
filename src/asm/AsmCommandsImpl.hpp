// The commands that differ between the two sequencer instruction-set generations. The
// base emits the common form of each; a variant overrides only where its generation differs.
// Also the record and entry builders that the factory and the variants share.
#pragma once

#include <cassert>
#include <initializer_list>
#include <memory>
#include <string>

#include "device/AwgDeviceType.hpp"
#include "ir/AsmList.hpp"

namespace kavr {

// The optimiser is kept away from msg, comment and err entries.
inline bool keptFromOptimiser(Assembler::Command cmd) {
  using Cmd = Assembler::Command;
  return cmd == Cmd::msg || cmd == Cmd::comment || cmd == Cmd::err;
}

// Register operands of `cmd`, given in operand order, put into the slots that the command
// table's register order names.
inline void placeOperands(Assembler& rec, Assembler::Command cmd, std::initializer_list<AsmRegister> registers) {
  assert(static_cast<int>(registers.size()) == Assembler::registerOperands(Assembler::getRegisterOrder(cmd)));
  const AsmRegister* r = registers.begin();
  rec.placeRegisters(registers.size() > 0 ? r[0] : AsmRegister(), registers.size() > 1 ? r[1] : AsmRegister());
}

// A new entry by the rule every emitter follows: fresh id, the given line, no node, and
// the optimiser kept away as keptFromOptimiser says. Inline, like record: built in the
// emitter's own frame, the record moves into the entry with no temporary left to take down.
inline AsmList::Asm makeEntry(Assembler&& instruction, int line) {
  AsmList::Asm entry;
  entry.id = AsmList::Asm::createUniqueID(false);
  entry.disableOpt = keptFromOptimiser(instruction.command);
  entry.instruction = std::move(instruction);
  entry.line = line;
  return entry;
}

// A record of `cmd` with its register operands placed (placeOperands); `imm`, when given, is its
// only immediate.
inline Assembler record(Assembler::Command cmd, std::initializer_list<AsmRegister> registers = {}) {
  Assembler rec(cmd);
  placeOperands(rec, cmd, registers);
  return rec;
}
inline Assembler record(Assembler::Command cmd, std::initializer_list<AsmRegister> registers, Immediate imm) {
  Assembler rec = record(cmd, registers);
  rec.immediates.push_back(std::move(imm));
  return rec;
}

// makeEntry(record(cmd, registers), line) built at the end of `into`, for an emitter that only
// appends: no record or entry of its own to move in and take down.
inline AsmList::Asm& placeEntry(AsmList& into, Assembler::Command cmd, std::initializer_list<AsmRegister> registers,
                                int line) {
  into.entries.roomAtBack(1);
  AsmList::Asm& entry = into.entries.Base::emplace_back();
  entry.id = AsmList::Asm::createUniqueID(false);
  entry.line = line;
  entry.disableOpt = keptFromOptimiser(cmd);
  entry.instruction.command = cmd;
  placeOperands(entry.instruction, cmd, registers);
  return entry;
}
inline void placeEntry(AsmList& into, Assembler::Command cmd, std::initializer_list<AsmRegister> registers,
                       Immediate imm, int line) {
  placeEntry(into, cmd, registers, line).instruction.immediates.push_back(std::move(imm));
}

// A branch entry to `label`; the caller decides whether the optimiser may touch it.
AsmList::Asm branchEntry(Assembler::Command cmd, std::initializer_list<AsmRegister> registers,
                         const std::string& label, bool disableOpt, int line);
// The same entry built at the end of `into`; `r`, when valid, is the command's one register.
void placeBranch(AsmList& into, Assembler::Command cmd, AsmRegister r, std::string label, bool disableOpt, int line);

// How messages name a command: its mnemonic from the command table as it stands, or in
// upper case. Spelled out only for a message, never on the emitting path.
enum class Spelling { asIs, upper };
std::string commandName(Assembler::Command cmd, Spelling spelling);

// Message 0: an emitter got an invalid register; `name` is its check name.
[[noreturn]] void throwInvalidRegister(const std::string& name);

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
  // The same two, built at the end of `into`.
  virtual void wvf(AsmList& into, AsmRegister a, AsmRegister b, Immediate v, int line) const;
  virtual void wvfi(AsmList& into, AsmRegister a, AsmRegister b, Immediate v, int line) const;
  virtual AsmList::Asm wvfs(Assembler::PlayDummyType dummy, AsmRegister r, Immediate v, int line) const;
  virtual AsmList::Asm wvft(AsmRegister r, Immediate v, int line) const;
  virtual AsmList::Asm brz(AsmRegister r, const std::string& label, bool disableOpt, int line) const;
  // The same, built at the end of `into`.
  virtual void brz(AsmList& into, AsmRegister r, std::string label, bool disableOpt, int line) const;
  // The shifts differ between the generations only in their second register.
  virtual AsmRegister shiftSource(AsmRegister r) const { return r; }
  AsmList::Asm ssl(AsmRegister r, int line) const;
  AsmList::Asm ssr(AsmRegister r, int line) const;
  virtual AsmList::Asm ldiotrig(AsmRegister r, int line) const = 0;

protected:
  // Message 11: this generation lacks the command, named by its upper-case mnemonic or,
  // where the mnemonic cannot name it, by the given name.
  [[noreturn]] static void refuse(Assembler::Command cmd);
  [[noreturn]] static void refuse(const char* name);
};

}  // namespace kavr
