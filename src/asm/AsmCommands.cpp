// Instruction emitters: register checks, immediate splitting and the fixed sequencer
// addresses of the load and store commands. Records come from the command table: its
// register order places the operands, its mnemonics name the commands in messages.
#include "asm/AsmCommands.hpp"

#include <boost/numeric/conversion/converter_policies.hpp>
#include <boost/throw_exception.hpp>
#include <cassert>
#include <limits>
#include <stdexcept>

#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "ir/Node.hpp"
#include "ir/Value.hpp"
#include "values/Resources.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

using Cmd = Assembler::Command;

namespace {

// Fixed sequencer addresses.
constexpr unsigned int kDioAddress = 32, kDioAltAddress = 510;
// Two addresses serve the same purpose here: sid picks 511 over 33 when its alt flag is set, just
// as ldio and sdio pick 510 over 32.
constexpr unsigned int kIdentityAddress = 33, kIdentityAltAddress = 511;
constexpr unsigned int kTriggerAddress = 34;
constexpr unsigned int kIntTriggerAddress = 35;
// Signed, unlike its neighbours, because asmWtrigLSPlaceholder adds a signed n to it and passes
// the sum as an int immediate.
constexpr int kWtrigLSBase = 64;
constexpr unsigned int kSyncLeaderAddress = 68, kSyncFollowerAddress = 69;
constexpr unsigned int kMapAddressA = 98, kMapAddressB = 99;
// Counter n is read at this base plus n, see lcnt.
constexpr unsigned int kCounterBase = 100;
constexpr unsigned int kSyncPontraAddress = 110;

// A signed immediate that fits one ALU entry. The range is one short of the 20-bit
// field at both ends.
constexpr int kMinSingleImmediate = -524287;
// The last value that stays in one entry. 524287 is already split, into low 4095 and high 127,
// since 127 * 4096 + 4095 = 524287.
constexpr int kMaxSingleImmediate = 524286;
// An immediate too wide for one entry is built as its low 12 bits plus an upper part.
constexpr unsigned int kLowBits = 12;
// Twelve one bits, 4095. An immediate v is taken apart as v & kLowMask and v >> kLowBits, so both
// constants have to change together.
constexpr unsigned int kLowMask = (1u << kLowBits) - 1u;

// The emitters use this register as a constant zero: as the source when a constant is loaded, as
// the tested register of an unconditional branch and as the value that clears an address.
const AsmRegister R0(0);

}  // namespace

// Takes the two settings it needs out of the config and hands over to the constructor below, so no
// reference to the config is kept.
AsmCommands::AsmCommands(const AWGCompilerConfig& config, std::shared_ptr<WavetableFront> wavetable,
                         MessageCallback messageCallback)
    : AsmCommands(config.deviceType, static_cast<int>(config.deviceCount), std::move(wavetable),
                  std::move(messageCallback)) {}

// The device type itself is not stored. It chooses the impl, and every device-dependent emitter
// goes through that object afterwards.
AsmCommands::AsmCommands(AwgDeviceType deviceType, int deviceCount,
                         std::shared_ptr<WavetableFront> wavetable, MessageCallback messageCallback)
    : wavetable(std::move(wavetable)),
      impl(AsmCommandsImpl::getInstance(deviceType)),
      messageCallback(std::move(messageCallback)),
      deviceCount(deviceCount) {}

// For emitters whose message name differs from the mnemonic they emit, such as LDIO, which is an
// ld of a fixed address. The first invalid register throws.
void AsmCommands::checkRegisters(std::initializer_list<AsmRegister> registers, const char* name) {
  for (AsmRegister r : registers) {
    if (!r.isValid()) throwInvalidRegister(name);
  }
}

// The mnemonic is looked up only once a register has failed, so a passing check costs no name
// lookup.
void AsmCommands::checkRegisters(std::initializer_list<AsmRegister> registers, Cmd cmd, Spelling spelling) {
  for (AsmRegister r : registers) {
    if (!r.isValid()) throwInvalidRegister(commandName(cmd, spelling));
  }
}

// --- plays and prefetches ---------------------------------------------------------------

AsmList::Asm AsmCommands::prf(AsmRegister a, AsmRegister b, int v) const {
  // The check comes before the record is built, so an invalid register is reported under this
  // command's name.
  checkRegisters({a, b}, Cmd::prf);
  return entry(record(Cmd::prf, {a, b}, Immediate(v)));
}

AsmList::Asm AsmCommands::wprf() const { return entry(record(Cmd::wprf)); }

AsmList::Asm AsmCommands::wwvfq() const { return entry(record(Cmd::wwvfq)); }

AsmList::Asm AsmCommands::wvf(AsmRegister a, AsmRegister b, int v) const {
  // The check is shared by all devices, while the entry is built by the impl. currentLine is
  // passed along because the impl has no access to this object's state.
  checkRegisters({a}, Cmd::wvf);
  return impl->wvf(a, b, v, currentLine);
}

AsmList::Asm AsmCommands::wvfi(AsmRegister a, AsmRegister b, int v) const {
  checkRegisters({a}, Cmd::wvfi);
  return impl->wvfi(a, b, v, currentLine);
}

AsmList::Asm AsmCommands::wvfs(Assembler::PlayDummyType dummy, AsmRegister r, int v) const {
  // The dummy type has to fit one bit, so 0 and 1 pass and 2 or more is refused with the value and
  // the width in the message.
  if (dummy >= 2) {
    boost::throw_exception(ResourcesException(ErrorMessages::format(ErrorMessageT::valueOutOfBitRange, dummy, 1)));
  }
  // A register number of zero or below, which covers a missing register, is replaced by R0 instead
  // of being refused as in the other plays.
  return impl->wvfs(dummy, r.number > 0 ? r : R0, v, currentLine);
}

AsmList::Asm AsmCommands::wvft(AsmRegister r, int v) const { return impl->wvft(r, v, currentLine); }

AsmList::Asm AsmCommands::wwvf() const { return entry(record(Cmd::wwvf)); }

AsmList::Asm AsmCommands::cwvf(int v) const { return entry(record(Cmd::cwvf, {}, Immediate(v))); }

AsmList::Asm AsmCommands::cwvfr(AsmRegister r) const { return entry(record(Cmd::cwvfr, {r})); }

void AsmCommands::prf(AsmList& into, AsmRegister a, AsmRegister b, int v) const {
  // Checked before placeEntry touches the list, so a refused call adds nothing to `into`.
  checkRegisters({a, b}, Cmd::prf);
  placeEntry(into, Cmd::prf, {a, b}, Immediate(v), currentLine);
}

void AsmCommands::wprf(AsmList& into) const { placeEntry(into, Cmd::wprf, {}, currentLine); }

void AsmCommands::wvf(AsmList& into, AsmRegister a, AsmRegister b, int v) const {
  checkRegisters({a}, Cmd::wvf);
  impl->wvf(into, a, b, v, currentLine);
}

void AsmCommands::wvfi(AsmList& into, AsmRegister a, AsmRegister b, int v) const {
  checkRegisters({a}, Cmd::wvfi);
  impl->wvfi(into, a, b, v, currentLine);
}

void AsmCommands::wwvf(AsmList& into) const { placeEntry(into, Cmd::wwvf, {}, currentLine); }

// --- branches ---------------------------------------------------------------------------

AsmList::Asm AsmCommands::br(const std::string& label, bool disableOpt) const {
  // An unconditional branch is a brz on the zero register, whose condition holds every time. It
  // goes through the impl like any other brz.
  return impl->brz(R0, label, disableOpt, currentLine);
}

AsmList::Asm AsmCommands::brz(AsmRegister r, const std::string& label, bool disableOpt) const {
  checkRegisters({r}, Cmd::brz);
  return impl->brz(r, label, disableOpt, currentLine);
}

AsmList::Asm AsmCommands::brnz(AsmRegister r, const std::string& label, bool disableOpt) const {
  checkRegisters({r}, Cmd::brnz);
  // brnz and brgz use the common branch helper, while br and brz go to the impl chosen for the
  // device.
  return branchEntry(Cmd::brnz, {r}, label, disableOpt, currentLine);
}

AsmList::Asm AsmCommands::brgz(AsmRegister r, const std::string& label, bool disableOpt) const {
  checkRegisters({r}, Cmd::brgz);
  return branchEntry(Cmd::brgz, {r}, label, disableOpt, currentLine);
}

void AsmCommands::br(AsmList& into, std::string label, bool disableOpt) const {
  // The label is taken by value and moved on, so a caller that no longer needs its string can give
  // it away without a copy.
  impl->brz(into, R0, std::move(label), disableOpt, currentLine);
}

void AsmCommands::brz(AsmList& into, AsmRegister r, std::string label, bool disableOpt) const {
  checkRegisters({r}, Cmd::brz);
  impl->brz(into, r, std::move(label), disableOpt, currentLine);
}

void AsmCommands::brnz(AsmList& into, AsmRegister r, std::string label, bool disableOpt) const {
  checkRegisters({r}, Cmd::brnz);
  placeBranch(into, Cmd::brnz, r, std::move(label), disableOpt, currentLine);
}

void AsmCommands::brgz(AsmList& into, AsmRegister r, std::string label, bool disableOpt) const {
  checkRegisters({r}, Cmd::brgz);
  placeBranch(into, Cmd::brgz, r, std::move(label), disableOpt, currentLine);
}

// --- register ALU -----------------------------------------------------------------------

AsmList::Asm AsmCommands::alur(Cmd command, AsmRegister a, AsmRegister b) const {
  // The mainSource order means that the first register is both an operand and the result, a = a op
  // b. A command with another order would have its registers placed in the wrong fields.
  assert(Assembler::getRegisterOrder(command) == Assembler::RegOrder::mainSource);
  checkRegisters({a, b}, command, Spelling::asIs);
  return entry(record(command, {a, b}));
}

void AsmCommands::alur(AsmList& into, Cmd command, AsmRegister a, AsmRegister b) const {
  assert(Assembler::getRegisterOrder(command) == Assembler::RegOrder::mainSource);
  checkRegisters({a, b}, command, Spelling::asIs);
  // The order was asserted above, so it is passed on as known and put needs no table lookup in a
  // release build.
  put(into, command, Assembler::RegOrder::mainSource, a, b);
}

AsmList::Asm AsmCommands::addr(AsmRegister a, AsmRegister b) const { return alur(Cmd::addr, a, b); }
AsmList::Asm AsmCommands::subr(AsmRegister a, AsmRegister b) const { return alur(Cmd::subr, a, b); }
AsmList::Asm AsmCommands::andr(AsmRegister a, AsmRegister b) const { return alur(Cmd::andr, a, b); }
AsmList::Asm AsmCommands::orr(AsmRegister a, AsmRegister b) const { return alur(Cmd::orr, a, b); }
AsmList::Asm AsmCommands::xnorr(AsmRegister a, AsmRegister b) const { return alur(Cmd::xnorr, a, b); }

AsmList::Asm AsmCommands::ssl(AsmRegister r) const {
  checkRegisters({r}, Cmd::ssl);
  return impl->ssl(r, currentLine);
}

AsmList::Asm AsmCommands::ssr(AsmRegister r) const {
  checkRegisters({r}, Cmd::ssr);
  return impl->ssr(r, currentLine);
}

void AsmCommands::ssl(AsmList& into, AsmRegister r) const {
  checkRegisters({r}, Cmd::ssl);
  // The second operand of a shift depends on the device, so the impl supplies it. The entry itself
  // is built here in the same way as a register ALU entry.
  put(into, Cmd::ssl, r, impl->shiftSource(r));
}

void AsmCommands::ssr(AsmList& into, AsmRegister r) const {
  checkRegisters({r}, Cmd::ssr);
  put(into, Cmd::ssr, r, impl->shiftSource(r));
}

// --- immediate ALU ----------------------------------------------------------------------

AsmList::Asm AsmCommands::aluiu(Cmd command, AsmRegister d, AsmRegister s, Immediate v) const {
  // Destination and source are separate fields in this order. The immediate is not range checked
  // or split here, so a caller with a wide value has to use alui or split it first.
  assert(Assembler::getRegisterOrder(command) == Assembler::RegOrder::destSource);
  checkRegisters({d, s}, command, Spelling::asIs);
  return entry(record(command, {d, s}, std::move(v)));
}

AsmList::Asm AsmCommands::addiu(AsmRegister d, AsmRegister s, Immediate v) const { return aluiu(Cmd::addiu, d, s, v); }
AsmList::Asm AsmCommands::andiu(AsmRegister d, AsmRegister s, Immediate v) const { return aluiu(Cmd::andiu, d, s, v); }
AsmList::Asm AsmCommands::oriu(AsmRegister d, AsmRegister s, Immediate v) const { return aluiu(Cmd::oriu, d, s, v); }
AsmList::Asm AsmCommands::xnoriu(AsmRegister d, AsmRegister s, Immediate v) const { return aluiu(Cmd::xnoriu, d, s, v); }

AsmList::Asm& AsmCommands::put(AsmList& into, Cmd command, Assembler::RegOrder order, AsmRegister a,
                               AsmRegister b) const {
  // The caller's order has to match the command table, and the command must take exactly two
  // registers, because both a and b are stored without further tests.
  assert(order == Assembler::getRegisterOrder(command) && Assembler::registerOperands(order) == 2);
  // These commands are kept out because this path builds the entry by hand and leaves disableOpt
  // at its default, with no case for entries that need it set.
  assert(command != Cmd::msg && command != Cmd::comment && command != Cmd::err);
  // The entry is built directly in the list, and the returned reference points at it. The
  // immediate form of put uses it at once to add the value.
  AsmList::Asm& e = into.entries.emplace_back();
  e.id = AsmList::Asm::createUniqueID(false);
  e.line = currentLine;
  e.instruction.command = command;
  (order == Assembler::RegOrder::mainSource ? e.instruction.mainReg : e.instruction.destReg) = a;
  // The second register is the source in both orders. Only the field of the first one differs,
  // chosen in the statement above.
  e.instruction.sourceReg = b;
  return e;
}

AsmList AsmCommands::alui(Cmd command, AsmRegister d, AsmRegister s, Immediate v) const {
  AsmList out;
  alui(out, command, d, s, std::move(v));
  return out;
}

// Every refusal comes before the first entry, so a refused call leaves `into` as it was.
void AsmCommands::alui(AsmList& into, Cmd command, AsmRegister d, AsmRegister s, Immediate v) const {
  // Wide values work for addi, andi, ori and xnori only. A value that fits one entry is accepted
  // for any command with this register order.
  assert(Assembler::getRegisterOrder(command) == Assembler::RegOrder::destSource);
  checkRegisters({d, s}, command, Spelling::asIs);
  const int value = static_cast<int>(v);
  // The common case: the command takes the value as it is. Both limits are included, so 524286
  // gives one entry and 524287 goes on to the split.
  if (value >= kMinSingleImmediate && value <= kMaxSingleImmediate) {
    put(into, command, d, s, Immediate(value));
    return;
  }
  // The split halves only for the rare wide constant.
  const unsigned int bits = static_cast<unsigned int>(v);
  // Working on unsigned bits keeps the sign out of the shift. For -600000 the bits are 0xFFF6D840,
  // which gives low 0x840 and high 0xFFF6D, and the two join to the same 32 bits again.
  const Immediate low(bits & kLowMask);
  const Immediate high(bits >> kLowBits);
  // Addition can be done in two steps without a helper register, also when d and s are the same.
  // 1000000 is 0xF4240, so the first entry adds 576 and the second adds 244 as the upper part, 244
  // * 4096 + 576.
  if (command == Cmd::addi) {
    put(into, Cmd::addi, d, s, low);
    // The source is d, not s, because this step continues from the partial sum of the entry
    // before.
    put(into, Cmd::addiu, d, d, high);
    return;
  }
  // A bitwise operation can't be applied in halves like the addition: an and with the low part
  // alone would already clear the upper bits of the source. The whole constant is built in a
  // register and the register form of the command is used.
  Cmd combine;
  switch (command) {
    case Cmd::andi: combine = Cmd::andr; break;
    case Cmd::ori: combine = Cmd::orr; break;
    case Cmd::xnori: combine = Cmd::xnorr; break;
    default:
      boost::throw_exception(ResourcesException(
          ErrorMessages::format(ErrorMessageT::unknownFunction, commandName(command, Spelling::asIs))));
  }
  // The constant is built in the destination, then combined with the source. When the two
  // are one register that would overwrite the source before it is read, so the constant
  // goes to a fresh register and is combined into the destination instead.
  const bool inPlace = d == s;
  // A register is drawn only when d and s are the same, so the usual call uses up no register
  // number.
  const AsmRegister constant = inPlace ? AsmRegister(Resources::getRegisterNumber()) : d;
  // Tested here because the drawn register is new to this method, and a failure must come before
  // the first entry.
  checkRegisters({constant}, combine, Spelling::asIs);
  // For andi with 0x12345678 and d different from s: addi d, R0, 0x678, then addiu d, d, 0x12345,
  // then andr d, s. With d equal to s the first two write the fresh register c, and the last is
  // andr d, c.
  put(into, Cmd::addi, constant, R0, low);
  if (bits > kLowMask) put(into, Cmd::addiu, constant, constant, high);
  AsmList::Asm::createUniqueID(false);  // drawn and dropped, as the ids of a temporary entry
  // The operands change places between the two cases, constant op s or s op constant. That is
  // harmless because and, or and xnor give the same result either way round.
  alur(into, combine, d, inPlace ? constant : s);
}

AsmList AsmCommands::addi(AsmRegister d, AsmRegister s, Immediate v) const { return alui(Cmd::addi, d, s, v); }
AsmList AsmCommands::andi(AsmRegister d, AsmRegister s, Immediate v) const { return alui(Cmd::andi, d, s, v); }
AsmList AsmCommands::ori(AsmRegister d, AsmRegister s, Immediate v) const { return alui(Cmd::ori, d, s, v); }
AsmList AsmCommands::xnori(AsmRegister d, AsmRegister s, Immediate v) const { return alui(Cmd::xnori, d, s, v); }

AsmList AsmCommands::addi32(AsmRegister d, AsmRegister s, Immediate v) const {
  AsmList out;
  addi32(out, d, s, std::move(v));
  return out;
}

void AsmCommands::addi32(AsmList& into, AsmRegister d, AsmRegister s, Immediate v) const {
  // The check names addi32, since a message naming the addi it emits would point at the wrong
  // emitter.
  checkRegisters({d, s}, "addi32");
  // No range test, unlike alui: the value 5 also gives two entries, with low 5 and high 0, so the
  // length of the sequence does not depend on the value.
  const unsigned int bits = static_cast<unsigned int>(v);
  // Kept from the register-zeroing merge, which would fold the pair.
  put(into, Cmd::addi, d, s, Immediate(bits & kLowMask));
  // put leaves the entry open to the optimiser, so the flag is set on the last entry of the list,
  // before the next put makes another entry the last.
  into.entries.back().disableOpt = true;
  put(into, Cmd::addiu, d, d, Immediate(bits >> kLowBits));
  into.entries.back().disableOpt = true;
}

std::int32_t AsmCommands::toInt32(const Value& v) const {
  // An empty callback is allowed. The value is then clamped without a message, whereas calling an
  // empty std::function would throw.
  auto warn = [&] {
    if (messageCallback) messageCallback(ErrorMessages::format(ErrorMessageT::valueOutOfBitRange, v.toDouble(), 32));
  };
  try {
    // Only the two overflow exceptions are handled, so any other exception from the conversion
    // reaches the caller. 3e9 warns and becomes 2147483647, and -3e9 warns and becomes
    // -2147483648.
    return v.toInt();
  } catch (const boost::numeric::positive_overflow&) {
    warn();
    return std::numeric_limits<std::int32_t>::max();
  } catch (const boost::numeric::negative_overflow&) {
    warn();
    return std::numeric_limits<std::int32_t>::min();
  }
}

// --- loads and stores -------------------------------------------------------------------

AsmList::Asm AsmCommands::load(AsmRegister r, Address n) const { return entry(record(Cmd::ld, {r}, Immediate(n))); }
// load and store leave the check to their callers, which first check the register under their own
// name, so the message names the emitter that was called.
AsmList::Asm AsmCommands::store(AsmRegister r, Address n) const { return entry(record(Cmd::st, {r}, Immediate(n))); }

AsmList::Asm AsmCommands::ld(AsmRegister r, Address n) const {
  checkRegisters({r}, Cmd::ld);
  return load(r, n);
}

AsmList::Asm AsmCommands::st(AsmRegister r, Address n) const {
  checkRegisters({r}, Cmd::st);
  return store(r, n);
}

AsmList::Asm AsmCommands::ldio(AsmRegister r, bool alt) const {
  checkRegisters({r}, "LDIO");
  // The register was checked above under the name LDIO. Going through ld would check it again
  // under a different name.
  return load(r, alt ? kDioAltAddress : kDioAddress);
}

AsmList::Asm AsmCommands::sdio(AsmRegister r, bool alt) const {
  checkRegisters({r}, "SDIO");
  return store(r, alt ? kDioAltAddress : kDioAddress);
}

AsmList::Asm AsmCommands::luser(AsmRegister r, Address n) const {
  checkRegisters({r}, "LUSER");
  return load(r, n);
}

AsmList::Asm AsmCommands::suser(AsmRegister r, Address n) const {
  checkRegisters({r}, "SUSER");
  return store(r, n);
}

AsmList::Asm AsmCommands::ltrig(AsmRegister r) const {
  checkRegisters({r}, "LTRIG");
  // The same address that strig writes.
  return load(r, kTriggerAddress);
}

AsmList::Asm AsmCommands::strig(AsmRegister r) const {
  checkRegisters({r}, "STRIG");
  return store(r, kTriggerAddress);
}

AsmList::Asm AsmCommands::sinttrig(AsmRegister r) const {
  checkRegisters({r}, "SINTTRIG");
  return store(r, kIntTriggerAddress);
}

AsmList::Asm AsmCommands::sid(AsmRegister r, bool alt) const {
  checkRegisters({r}, "SDI");
  return store(r, alt ? kIdentityAltAddress : kIdentityAddress);
}

AsmList AsmCommands::smap(AsmRegister a, AsmRegister b, int v) const {
  AsmList out;
  smap(out, a, b, v);
  return out;
}

void AsmCommands::smap(AsmList& into, AsmRegister a, AsmRegister b, int v) const {
  // Both registers are checked before the addi, so a refused call leaves no half-built sequence in
  // `into`.
  checkRegisters({a, b}, "SMAP");
  // Overwrites a with v, so whatever a held is lost, while b must already hold its value. A wide v
  // makes this two entries instead of one.
  alui(into, Cmd::addi, a, R0, Immediate(v));
  into.append(store(a, kMapAddressA));
  into.append(store(b, kMapAddressB));
}

AsmList::Asm AsmCommands::ldiotrig(AsmRegister r) const {
  checkRegisters({r}, "LDIOTRIG");
  return impl->ldiotrig(r, currentLine);
}

AsmList::Asm AsmCommands::lcnt(AsmRegister r, Address n) const {
  checkRegisters({r}, "LCNT");
  // Counter 3 is read at address 103.
  return load(r, Address(n.value + kCounterBase));
}

// --- triggers and the rest --------------------------------------------------------------

AsmList::Asm AsmCommands::wtrig(AsmRegister a, AsmRegister b) const {
  checkRegisters({a, b}, Cmd::wtrig);
  return entry(record(Cmd::wtrig, {a, b}));
}

AsmList::Asm AsmCommands::wtrigi(int v) const { return entry(record(Cmd::wtrigi, {}, Immediate(v))); }

AsmList::Asm AsmCommands::trap() const { return entry(record(Cmd::trap)); }
AsmList::Asm AsmCommands::irpt() const { return entry(record(Cmd::irpt)); }
AsmList::Asm AsmCommands::end() const { return entry(record(Cmd::end)); }
AsmList::Asm AsmCommands::nop() const { return entry(record(Cmd::nop)); }

AsmList::Asm AsmCommands::fb(int v) const { return entry(record(Cmd::fb, {}, Immediate(v))); }

// Constants that always fit: no register or range check.
AsmList::Asm AsmCommands::asmZero(AsmRegister r) const { return entry(record(Cmd::addi, {r, R0}, Immediate(0))); }
// Adds the constant to the zero register, which loads it into r in a single entry.
AsmList::Asm AsmCommands::asmOne(AsmRegister r) const { return entry(record(Cmd::addi, {r, R0}, Immediate(1))); }

AsmList::Asm AsmCommands::asmLabel(const std::string& label) const {
  Assembler rec(Cmd::label);
  rec.label = label;
  return makeEntry(std::move(rec), 0);
}

void AsmCommands::asmLabel(AsmList& into, std::string label) const {
  // Fills the fields by hand and leaves the line at its default, since a label is not tied to
  // currentLine.
  AsmList::Asm& e = into.entries.emplace_back();
  e.id = AsmList::Asm::createUniqueID(false);
  e.instruction.command = Cmd::label;
  e.instruction.label = std::move(label);
}

AsmList::Asm AsmCommands::asmMessage(const std::string& text, bool isError) const {
  return makeEntry(record(isError ? Cmd::err : Cmd::msg, {}, Immediate(text)), 0);
}

// Writes zero, the value of R0, so no register has to be prepared.
AsmList::Asm AsmCommands::asmSyncPontra() const { return store(R0, kSyncPontraAddress); }

// An ordinary store, but its address is a signed immediate.
AsmList::Asm AsmCommands::asmWtrigLSPlaceholder(int n) const {
  // With n = 2 the address is 66.
  return entry(record(Cmd::st, {R0}, Immediate(kWtrigLSBase + n)));
}

AsmList AsmCommands::syncDravona(AsmRegister a, AsmRegister b, bool leader) const {
  AsmList out;
  syncDravona(out, a, b, leader);
  return out;
}

void AsmCommands::syncDravona(AsmList& into, AsmRegister a, AsmRegister b, bool leader) const {
  // Both registers are checked before the first entry, so a refusal leaves `into` as it was.
  checkRegisters({b, a}, Cmd::addi, Spelling::asIs);
  // b keeps 0x400000 until the last wtrig, while a is rewritten on the way, so the two must be
  // different registers. The value is too wide for one entry and becomes low 0 and high 0x400. The
  // old contents of both registers are lost.
  addi(into, b, R0, Immediate(0x400000));
  // The roles mirror each other. The leader writes 1 to its address before the first wtrig, and
  // the follower does its first wtrig before it writes 1 to its own address. Changing the order on
  // one side would break the match with the other.
  if (leader) {
    addi(into, a, R0, Immediate(1));
    into.append(st(a, kSyncLeaderAddress));
    // a is reused for the trigger value now that its 1 has been stored, so this addi has to stay
    // behind the st.
    addi(into, a, R0, Immediate(0x800000));
    into.append(wtrig(a, a));
    into.append(st(R0, kSyncLeaderAddress));
    into.append(wtrig(b, b));
    into.append(st(R0, kSyncLeaderAddress));
  } else {
    addi(into, a, R0, Immediate(0x800000));
    into.append(wtrig(a, a));
    // In this branch a is needed for the trigger value first and can take the 1 only after the
    // wtrig above.
    addi(into, a, R0, Immediate(1));
    into.append(st(a, kSyncFollowerAddress));
    into.append(wtrig(b, b));
    into.append(st(R0, kSyncFollowerAddress));
  }
}

AsmList AsmCommands::unsyncDravona() const {
  AsmList out;
  // Both addresses are cleared, so the call needs no role argument and fits a leader as well as a
  // follower.
  out.append(st(R0, kSyncLeaderAddress));
  out.append(st(R0, kSyncFollowerAddress));
  return out;
}

// --- placeholders -----------------------------------------------------------------------

AsmList::Asm AsmCommands::placeholder(int nodeType) const {
  // The entry comes first because its id goes into the node, and that id is the link from the node
  // back to its entry.
  AsmList::Asm e = entry(Assembler());
  e.node = makeNode(static_cast<Node::NodeType>(nodeType), e.id, deviceCount);
  return e;
}

void AsmCommands::setDeviceWave(Node& node, const WavePtr& w, int device) {
  // w is read without a null test below, so callers test it first. The index must lie within the
  // node's device list; with two devices, 0 and 1 pass and 2 throws.
  if (device < 0 || static_cast<std::size_t>(device) >= node.wavesPerDev.size()) {
    throw std::out_of_range("device index " + std::to_string(device) + " outside the device group");
  }
  node.wavesPerDev[static_cast<std::size_t>(device)] = w->name;
  node.deviceIndex = device;
}

AsmList::Asm AsmCommands::asmLoadPlaceholder() const {
  return placeholder(static_cast<int>(Node::NodeType::load));
}

AsmList::Asm AsmCommands::asmBranchNode() const {
  return placeholder(static_cast<int>(Node::NodeType::branch));
}

AsmList::Asm AsmCommands::asmLoopNode() const {
  return placeholder(static_cast<int>(Node::NodeType::loop));
}

AsmList::Asm AsmCommands::asmSetVarPlaceholder(AsmRegister r) const {
  AsmList::Asm e = placeholder(static_cast<int>(Node::NodeType::setvar));
  // A setvar node carries the variable's register in the index offset field.
  e.node->indexOffsetReg = r;
  return e;
}

AsmList::Asm& AsmCommands::asmSetVarPlaceholder(AsmList& into, AsmRegister r) const {
  AsmList::Asm& e = into.entries.emplace_back();
  e.id = AsmList::Asm::createUniqueID(false);
  e.line = currentLine;
  // The id has to be set before this call, because the node stores it.
  e.node = makeNode(Node::NodeType::setvar, e.id, deviceCount);
  e.node->indexOffsetReg = r;
  return e;
}

AsmList::Asm AsmCommands::asmRate(int rate) const {
  AsmList::Asm e = placeholder(static_cast<int>(Node::NodeType::rate));
  e.node->globalRate = rate;
  return e;
}

AsmList::Asm AsmCommands::asmLockPlaceholder(const WavePtr& w, int device) const {
  AsmList::Asm e = placeholder(static_cast<int>(Node::NodeType::lock));
  // Without a waveform the node keeps its initial names, and the device index is not looked at.
  if (w) setDeviceWave(*e.node, w, device);
  return e;
}

AsmList::Asm AsmCommands::asmUnlockPlaceholder(const WavePtr& w, int device) const {
  AsmList::Asm e = placeholder(static_cast<int>(Node::NodeType::unlock));
  if (w) setDeviceWave(*e.node, w, device);
  return e;
}

AsmList::Asm AsmCommands::asmSyncPlaceholderDravona() const {
  return placeholder(static_cast<int>(Node::NodeType::sync_dravona));
}

AsmList::Asm AsmCommands::asmSetPrecompFlags(unsigned int flags) const {
  AsmList::Asm e = placeholder(static_cast<int>(Node::NodeType::setprecomp));
  e.node->defaultPrecompFlags = flags;
  return e;
}

AsmList::Asm AsmCommands::asmPrefetch(const WavePtr& w, int device, int reg, int length) const {
  AsmList::Asm e = placeholder(static_cast<int>(Node::NodeType::plainload));
  // The register comes as a plain number and is stored without a validity check.
  e.node->indexOffsetReg = AsmRegister(reg);
  e.node->length = length;
  if (w) {
    // Comes before the load mark, so a device index that throws leaves the shared waveform record
    // unchanged.
    setDeviceWave(*e.node, w, device);
    w->load = true;
  }
  return e;
}

void AsmCommands::channelsAndMarkers(const WavePtr& w, bool secondChannel, PlayConfig& config) const {
  // Both fields are cleared first, so a null waveform or a device without marker support ends with
  // defined zeros.
  config.channelMask = 0;
  config.markerBits = 0;
  if (!w) return;
  const unsigned int channels = w->signal.channels;
  // A single-channel waveform on the second channel gets mask 2. For any other channel count
  // secondChannel does not affect the mask.
  if (channels == 1 && secondChannel) {
    config.channelMask = 2;
  } else {
    // Two channels give 3 and four give 15. Shifting a 32-bit value by 32 or more is undefined in
    // C++, hence the separate case.
    config.channelMask = channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1u;
  }
  if (!impl->isCWVFRSupported()) return;
  // Either marker bit used on a channel enables both of that channel's bits.
  unsigned int bits = 0;
  const auto& perChannel = w->signal.markerBits;
  // Channel k owns bits 2k and 2k + 1, so 16 channels fill the 32-bit word and a further one would
  // shift out of range.
  for (std::size_t k = 0; k < perChannel.size() && k < 16; ++k) {
    const unsigned int m = perChannel[k];
    bits |= ((m | (m >> 1)) & 3u) << (2 * k);
  }
  // A value below 4 means that only the first channel's pair is set. It is moved up to the second
  // channel's pair, so 3 becomes 12; larger values stay where they are.
  if (secondChannel && bits < 4) bits *= 4;
  config.markerBits = bits;
}

PlayConfig AsmCommands::genPlayConfig(const WavePtr& w, bool secondChannel, bool dummy, bool now,
                                      bool hold, int rate, unsigned int suppress, bool is4Channel,
                                      unsigned int trigger) const {
  PlayConfig config;
  channelsAndMarkers(w, secondChannel, config);
  config.rate = rate;
  config.suppress = suppress;
  config.is4Channel = is4Channel;
  config.trigger = trigger;
  config.precompFlags = 0;
  config.now = now;
  config.hold = hold;
  // A play with a waveform is never a dummy, whatever the caller passed.
  config.dummy = w ? false : dummy;
  return config;
}

AsmList::Asm AsmCommands::asmPlay(const std::vector<WavePtr>& waves, int deviceIndex,
                                  bool secondChannel, bool now, bool hold, int rate,
                                  unsigned int suppress, bool is4Channel, AsmRegister indexOffsetReg,
                                  int length, AsmRegister lengthReg, unsigned int trigger,
                                  bool byName) const {
  AsmList::Asm e = placeholder(static_cast<int>(Node::NodeType::play));
  Node& node = *e.node;
  // The names are rebuilt from `waves`, so the length of the list follows that vector and not
  // deviceCount. A null waveform keeps its place as an empty name, which keeps the positions equal
  // to device indexes.
  node.wavesPerDev.clear();
  for (const WavePtr& w : waves) node.wavesPerDev.push_back(w ? Node::WaveName(w->name) : std::nullopt);
  node.deviceIndex = deviceIndex;

  WavePtr w;
  // An index outside the list is not an error here, unlike in setDeviceWave: w stays null and the
  // play becomes a dummy. The same happens without a wavetable, even with byName set.
  if (deviceIndex >= 0 && static_cast<std::size_t>(deviceIndex) < node.wavesPerDev.size() && wavetable) {
    const auto d = static_cast<std::size_t>(deviceIndex);
    // Names need not be unique, and the first record under a name is the one played.
    w = byName ? waves[d] : wavetable->getWaveformByName(node.wavesPerDev[d]);
  }
  // Built from the record found above, so the channel mask and markers describe this device's
  // waveform and not the others in the list.
  node.config = genPlayConfig(w, secondChannel, !w, now, hold, rate, suppress, is4Channel, trigger);
  node.indexOffsetReg = indexOffsetReg;
  node.lengthReg = lengthReg;
  node.length = length;
  if (w) {
    w->load = true;
    // A negative index marks a record that has no wave index yet. Until it has one, each further
    // play of the record replaces this configuration; afterwards it stays fixed.
    if (w->waveIndex < 0) w->playConfig = node.config.encodeCwvf(-1);
  }
  return e;
}

AsmList::Asm AsmCommands::asmTable(int tableIndex, const WavePtr& w, int device, bool secondChannel,
                                   bool now, int rate, unsigned int suppress, bool is4Channel,
                                   AsmRegister indexOffsetReg, int length) const {
  AsmList::Asm e = placeholder(static_cast<int>(Node::NodeType::table));
  Node& node = *e.node;
  // A table entry is never a hold or dummy play and waits for no trigger.
  node.config = genPlayConfig(w, secondChannel, false, now, false, rate, suppress, is4Channel, 0);
  node.indexOffsetReg = indexOffsetReg;
  node.length = length;
  node.tableIndex = tableIndex;
  // Without a waveform the node still carries its configuration and table index, but no name is
  // set and `device` is not checked.
  if (w) {
    w->load = true;
    setDeviceWave(node, w, device);
  }
  return e;
}

}  // namespace kavr
