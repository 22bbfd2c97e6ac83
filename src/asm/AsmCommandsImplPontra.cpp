// Pontra forms: wvfe for plays without a length register, wvfs, wvfet, jmp for branches on R0,
// shifts with R0 as second operand, the DIO trigger at address 104.
#include "asm/AsmCommandsImplPontra.hpp"

#include <boost/throw_exception.hpp>

#include "common/ErrorMessages.hpp"
#include "values/Resources.hpp"

namespace kavr {

using Cmd = Assembler::Command;

// This generation has no wprf: an empty entry keeps its place in the list.
AsmList::Asm AsmCommandsImplPontra::wprf(int line) const { return makeEntry(Assembler(), line); }

AsmList::Asm AsmCommandsImplPontra::wvf(AsmRegister a, AsmRegister b, Immediate v, int line) const {
  if (!(b == AsmRegister(0))) return AsmCommandsImpl::wvf(a, b, v, line);
  Assembler rec(Cmd::wvfe);
  rec.sourceReg = a;
  rec.immediates = {v};
  return makeEntry(std::move(rec), line);
}

AsmList::Asm AsmCommandsImplPontra::wvfs(Assembler::PlayDummyType dummy, AsmRegister r, Immediate v,
                                         int line) const {
  Assembler rec(Cmd::wvfs);
  rec.leadingImmediates = {Immediate(dummy != 0 ? 1 : 0)};
  rec.sourceReg = r;
  rec.immediates = {v};
  return makeEntry(std::move(rec), line);
}

AsmList::Asm AsmCommandsImplPontra::wvft(AsmRegister r, Immediate v, int line) const {
  Assembler rec(Cmd::wvfet);
  rec.sourceReg = r;
  rec.immediates = {v};
  return makeEntry(std::move(rec), line);
}

AsmList::Asm AsmCommandsImplPontra::brz(AsmRegister r, const std::string& label, bool disableOpt,
                                        int line) const {
  if (!(r == AsmRegister(0))) return AsmCommandsImpl::brz(r, label, disableOpt, line);
  Assembler rec(Cmd::jmp);
  rec.label = label;
  AsmList::Asm entry = makeEntry(std::move(rec), line);
  entry.disableOpt = disableOpt;
  return entry;
}

AsmList::Asm AsmCommandsImplPontra::ssl(AsmRegister r, int line) const {
  return makeEntry(shift(Cmd::ssl, r, AsmRegister(0)), line);
}

AsmList::Asm AsmCommandsImplPontra::ssr(AsmRegister r, int line) const {
  return makeEntry(shift(Cmd::ssr, r, AsmRegister(0)), line);
}

AsmList::Asm AsmCommandsImplPontra::ldiotrig(AsmRegister r, int line) const {
  Assembler rec(Cmd::ld);
  rec.destReg = r;
  rec.immediates = {104u};
  return makeEntry(std::move(rec), line);
}

}  // namespace kavr
