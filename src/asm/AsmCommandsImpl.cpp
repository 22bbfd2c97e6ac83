// Common forms of the generation-dependent commands, the choice of the variant, and the
// record builders every emitter uses.
#include "asm/AsmCommandsImpl.hpp"

#include <algorithm>
#include <boost/throw_exception.hpp>
#include <cassert>
#include <cctype>

#include "asm/AsmCommandsImplDravona.hpp"
#include "asm/AsmCommandsImplPontra.hpp"
#include "common/ErrorMessages.hpp"
#include "values/Resources.hpp"

namespace kavr {

using Cmd = Assembler::Command;

// Builds list entries for the commands whose form depends on the device generation. getInstance
// picks the variant, whose virtual emitters either replace the common bodies here or fall back to
// them. An emitter returns its entry by value or appends it to the caller's list; both routes draw
// a fresh id from the calling thread's counter, so call order decides the ids. Commands without a
// common form end in refuse, which throws before an entry is made.
AsmList::Asm branchEntry(Cmd cmd, std::initializer_list<AsmRegister> registers, const std::string& label,
                         bool disableOpt, int line) {
  Assembler rec = record(cmd, registers);
  rec.label = label;
  AsmList::Asm entry = makeEntry(std::move(rec), line);
  // Must follow makeEntry, which has already set the flag from the command alone; for a branch the
  // caller's choice wins.
  entry.disableOpt = disableOpt;
  return entry;
}

void placeBranch(AsmList& into, Cmd cmd, AsmRegister r, std::string label, bool disableOpt, int line) {
  // An invalid r counts as no operand, so jmp passes with one while a command that takes a
  // register trips the assert.
  assert(Assembler::registerOperands(Assembler::getRegisterOrder(cmd)) == (r.isValid() ? 1 : 0));
  // The reference holds only until the list grows again; node keeps its null default.
  AsmList::Asm& entry = into.entries.emplace_back();
  entry.id = AsmList::Asm::createUniqueID(false);
  entry.instruction.command = cmd;
  entry.instruction.placeRegisters(r, AsmRegister());
  entry.instruction.label = std::move(label);
  entry.disableOpt = disableOpt;
  entry.line = line;
}

std::string commandName(Cmd cmd, Spelling spelling) {
  std::string name = Assembler::commandToString(cmd);
  if (spelling == Spelling::upper) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  }
  return name;
}

void throwInvalidRegister(const std::string& name) {
  boost::throw_exception(ResourcesException(ErrorMessages::format(ErrorMessageT::commandWithoutRegister, name)));
}

std::unique_ptr<AsmCommandsImpl> AsmCommandsImpl::getInstance(AwgDeviceType type) {
  switch (type) {
    case AwgDeviceType::pontra:
    case AwgDeviceType::taldrumQa:
    case AwgDeviceType::taldrumSg:
    case AwgDeviceType::taldrumQcSg:
    case AwgDeviceType::taldrumLi:
    case AwgDeviceType::bekovist:
    case AwgDeviceType::lumeta:
      return std::make_unique<AsmCommandsImplPontra>();
    // A device type newly added to the enum also lands here, with no compiler warning about an
    // unhandled case.
    default:
      return std::make_unique<AsmCommandsImplDravona>();
  }
}

// The temporary string lives until the full expression ends, so the pointer stays valid while the
// message is formatted.
void AsmCommandsImpl::refuse(Cmd cmd) { refuse(commandName(cmd, Spelling::upper).c_str()); }

void AsmCommandsImpl::refuse(const char* name) {
  boost::throw_exception(ResourcesException(ErrorMessages::format(ErrorMessageT::invalidOpcode, name)));
}

AsmList::Asm AsmCommandsImpl::wwvfq(int line) const { return makeEntry(record(Cmd::wwvfq), line); }

AsmList::Asm AsmCommandsImpl::wprf(int line) const { return makeEntry(record(Cmd::wprf), line); }

AsmList::Asm AsmCommandsImpl::wvf(AsmRegister a, AsmRegister b, Immediate v, int line) const {
  return makeEntry(record(Cmd::wvf, {a, b}, std::move(v)), line);
}

// Reached by a variant that does not override it, as with Pontra; Dravona supplies its own.
AsmList::Asm AsmCommandsImpl::wvfi(AsmRegister, AsmRegister, Immediate, int) const { refuse(Cmd::wvfi); }

void AsmCommandsImpl::wvf(AsmList& into, AsmRegister a, AsmRegister b, Immediate v, int line) const {
  placeEntry(into, Cmd::wvf, {a, b}, std::move(v), line);
}

void AsmCommandsImpl::wvfi(AsmList&, AsmRegister, AsmRegister, Immediate, int) const { refuse(Cmd::wvfi); }

AsmList::Asm AsmCommandsImpl::wvfs(Assembler::PlayDummyType, AsmRegister, Immediate, int) const {
  refuse(Cmd::wvfs);
}

// Named after the emitter: the command it makes is wvfet.
AsmList::Asm AsmCommandsImpl::wvft(AsmRegister, Immediate, int) const { refuse("WVFT"); }

AsmList::Asm AsmCommandsImpl::brz(AsmRegister r, const std::string& label, bool disableOpt,
                                  int line) const {
  return branchEntry(Cmd::brz, {r}, label, disableOpt, line);
}

void AsmCommandsImpl::brz(AsmList& into, AsmRegister r, std::string label, bool disableOpt, int line) const {
  placeBranch(into, Cmd::brz, r, std::move(label), disableOpt, line);
}

AsmList::Asm AsmCommandsImpl::ssl(AsmRegister r, int line) const {
  // shiftSource is virtual, so the variant picks the second operand: for R5 the base gives R5, R5
  // and Pontra R5, R0.
  return makeEntry(record(Cmd::ssl, {r, shiftSource(r)}), line);
}

AsmList::Asm AsmCommandsImpl::ssr(AsmRegister r, int line) const {
  return makeEntry(record(Cmd::ssr, {r, shiftSource(r)}), line);
}

}  // namespace kavr
