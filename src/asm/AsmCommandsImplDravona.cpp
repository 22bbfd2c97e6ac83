// Dravona forms: no wwvfq, wvfs or wvft; wvfi only with R0 as second register; the DIO
// trigger at address 96.
#include "asm/AsmCommandsImplDravona.hpp"

namespace kavr {

using Cmd = Assembler::Command;

namespace {
constexpr unsigned int kDioTriggerAddress = 96;
}

// wwvfq shares its word with wprf, so the table names that value wprf.
AsmList::Asm AsmCommandsImplDravona::wwvfq(int) const { refuse("WWVFQ"); }

AsmList::Asm AsmCommandsImplDravona::wvfi(AsmRegister a, AsmRegister b, Immediate v, int line) const {
  if (!(b == AsmRegister(0))) throwInvalidRegister(commandName(Cmd::wvfi, Spelling::upper));
  return makeEntry(record(Cmd::wvfi, {a, b}, std::move(v)), line);
}

void AsmCommandsImplDravona::wvfi(AsmList& into, AsmRegister a, AsmRegister b, Immediate v, int line) const {
  if (!(b == AsmRegister(0))) throwInvalidRegister(commandName(Cmd::wvfi, Spelling::upper));
  placeEntry(into, Cmd::wvfi, {a, b}, std::move(v), line);
}

AsmList::Asm AsmCommandsImplDravona::ldiotrig(AsmRegister r, int line) const {
  return makeEntry(record(Cmd::ld, {r}, Immediate(kDioTriggerAddress)), line);
}

}  // namespace kavr
