// Common forms of the generation-dependent commands and the choice of the variant.
#include "asm/AsmCommandsImpl.hpp"

#include <boost/throw_exception.hpp>

#include "asm/AsmCommandsImplDravona.hpp"
#include "asm/AsmCommandsImplPontra.hpp"
#include "common/ErrorMessages.hpp"
#include "values/Resources.hpp"

namespace kavr {

using Cmd = Assembler::Command;

AsmList::Asm makeEntry(Assembler instruction, int line) {
  AsmList::Asm entry;
  entry.id = AsmList::Asm::createUniqueID(false);
  const Cmd cmd = instruction.command;
  entry.disableOpt = cmd == Cmd::msg || cmd == Cmd::comment || cmd == Cmd::err;
  entry.instruction = std::move(instruction);
  entry.line = line;
  return entry;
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
    default:
      return std::make_unique<AsmCommandsImplDravona>();
  }
}

void AsmCommandsImpl::refuse(const char* name) {
  boost::throw_exception(ResourcesException(ErrorMessages::format(ErrorMessageT::invalidOpcode, name)));
}

AsmList::Asm AsmCommandsImpl::wwvfq(int line) const { return makeEntry(Assembler(Cmd::wwvfq), line); }

AsmList::Asm AsmCommandsImpl::wprf(int line) const { return makeEntry(Assembler(Cmd::wprf), line); }

AsmList::Asm AsmCommandsImpl::wvf(AsmRegister a, AsmRegister b, Immediate v, int line) const {
  Assembler rec(Cmd::wvf);
  rec.mainReg = a;
  rec.sourceReg = b;
  rec.immediates = {v};
  return makeEntry(std::move(rec), line);
}

AsmList::Asm AsmCommandsImpl::wvfi(AsmRegister, AsmRegister, Immediate, int) const { refuse("WVFI"); }

AsmList::Asm AsmCommandsImpl::wvfs(Assembler::PlayDummyType, AsmRegister, Immediate, int) const {
  refuse("WVFS");
}

AsmList::Asm AsmCommandsImpl::wvft(AsmRegister, Immediate, int) const { refuse("WVFT"); }

AsmList::Asm AsmCommandsImpl::brz(AsmRegister r, const std::string& label, bool disableOpt,
                                  int line) const {
  Assembler rec(Cmd::brz);
  rec.sourceReg = r;
  rec.label = label;
  AsmList::Asm entry = makeEntry(std::move(rec), line);
  entry.disableOpt = disableOpt;
  return entry;
}

Assembler AsmCommandsImpl::shift(Assembler::Command cmd, AsmRegister r, AsmRegister other) {
  Assembler rec(cmd);
  rec.mainReg = r;
  rec.sourceReg = other;
  return rec;
}

AsmList::Asm AsmCommandsImpl::ssl(AsmRegister r, int line) const {
  return makeEntry(shift(Cmd::ssl, r, r), line);
}

AsmList::Asm AsmCommandsImpl::ssr(AsmRegister r, int line) const {
  return makeEntry(shift(Cmd::ssr, r, r), line);
}

}  // namespace kavr
