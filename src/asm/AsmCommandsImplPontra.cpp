// Pontra forms: wvfe for plays without a length register, wvfs, wvfet, jmp for branches on R0,
// shifts with R0 as second operand, the DIO trigger at address 104.
#include "asm/AsmCommandsImplPontra.hpp"

namespace kavr {

using Cmd = Assembler::Command;

namespace {
const AsmRegister R0(0);
constexpr unsigned int kDioTriggerAddress = 104;
}  // namespace

// This generation has no wprf: an empty entry keeps its place in the list.
AsmList::Asm AsmCommandsImplPontra::wprf(int line) const { return makeEntry(Assembler(), line); }

AsmList::Asm AsmCommandsImplPontra::wvf(AsmRegister a, AsmRegister b, Immediate v, int line) const {
  if (!(b == R0)) return AsmCommandsImpl::wvf(a, b, std::move(v), line);
  return makeEntry(record(Cmd::wvfe, {a}, std::move(v)), line);
}

void AsmCommandsImplPontra::wvf(AsmList& into, AsmRegister a, AsmRegister b, Immediate v, int line) const {
  if (!(b == R0)) return AsmCommandsImpl::wvf(into, a, b, std::move(v), line);
  placeEntry(into, Cmd::wvfe, {a}, std::move(v), line);
}

AsmList::Asm AsmCommandsImplPontra::wvfs(Assembler::PlayDummyType dummy, AsmRegister r, Immediate v,
                                         int line) const {
  Assembler rec = record(Cmd::wvfs, {r}, std::move(v));
  rec.leadingImmediates.push_back(Immediate(dummy != 0 ? 1 : 0));
  return makeEntry(std::move(rec), line);
}

AsmList::Asm AsmCommandsImplPontra::wvft(AsmRegister r, Immediate v, int line) const {
  return makeEntry(record(Cmd::wvfet, {r}, std::move(v)), line);
}

AsmList::Asm AsmCommandsImplPontra::brz(AsmRegister r, const std::string& label, bool disableOpt,
                                        int line) const {
  if (!(r == R0)) return AsmCommandsImpl::brz(r, label, disableOpt, line);
  return branchEntry(Cmd::jmp, {}, label, disableOpt, line);
}

void AsmCommandsImplPontra::brz(AsmList& into, AsmRegister r, std::string label, bool disableOpt,
                                int line) const {
  if (!(r == R0)) return AsmCommandsImpl::brz(into, r, std::move(label), disableOpt, line);
  placeBranch(into, Cmd::jmp, AsmRegister(), std::move(label), disableOpt, line);
}

AsmRegister AsmCommandsImplPontra::shiftSource(AsmRegister) const { return R0; }

AsmList::Asm AsmCommandsImplPontra::ldiotrig(AsmRegister r, int line) const {
  return makeEntry(record(Cmd::ld, {r}, Immediate(kDioTriggerAddress)), line);
}

}  // namespace kavr
