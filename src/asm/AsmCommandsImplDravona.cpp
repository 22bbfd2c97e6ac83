// Dravona forms: no wwvfq, wvfs or wvft; wvfi only with R0 as second register; the DIO
// trigger at address 96.
#include "asm/AsmCommandsImplDravona.hpp"

#include <boost/throw_exception.hpp>

#include "common/ErrorMessages.hpp"
#include "values/Resources.hpp"

namespace kavr {

using Cmd = Assembler::Command;

AsmList::Asm AsmCommandsImplDravona::wwvfq(int) const { refuse("WWVFQ"); }

AsmList::Asm AsmCommandsImplDravona::wvfi(AsmRegister a, AsmRegister b, Immediate v, int line) const {
  if (!(b == AsmRegister(0))) {
    boost::throw_exception(ResourcesException(ErrorMessages::format(ErrorMessageT::commandWithoutRegister, "WVFI")));
  }
  Assembler rec(Cmd::wvfi);
  rec.mainReg = a;
  rec.sourceReg = AsmRegister(0);
  rec.immediates = {v};
  return makeEntry(std::move(rec), line);
}

AsmList::Asm AsmCommandsImplDravona::ldiotrig(AsmRegister r, int line) const {
  Assembler rec(Cmd::ld);
  rec.destReg = r;
  rec.immediates = {96u};
  return makeEntry(std::move(rec), line);
}

}  // namespace kavr
