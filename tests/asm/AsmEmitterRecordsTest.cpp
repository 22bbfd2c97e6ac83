// Every emitter of the instruction factory on both instruction-set generations, checked by
// the records it makes: the command, which register slot holds which register, the
// alternative and value of each immediate, the label and the optimiser guard. The listing
// text cannot show these: ld R2 and st R2 print alike whichever slot holds R2, and an
// address prints like a number.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "asm/AsmCommands.hpp"
#include "device/DeviceConstants.hpp"
#include "ir/Value.hpp"
#include "values/Resources.hpp"
#include "waveform/Wavetable.hpp"

using namespace kavr;
using Cmd = Assembler::Command;

namespace {

// Namespace-scope constants, so the captureless lambdas in the tables can name them. R0 counts as
// a valid operand and is printed: asmOne expects "addi dest=R4 src=R0 imm=s1". The number -1 makes
// `bad` fail isValid(), which drives the refusal rows and the two rows where an emitter accepts an
// invalid register.
const AsmRegister R0(0), R2(2), R3(3), R4(4), bad(-1);

// "mnemonic dest=R1 main=R2 src=R3 lead=s1 imm=u32 label=top !opt": only the parts that are
// set; immediates as s (signed), u (address) or t (text) and their value.
std::string describe(const AsmList::Asm& e) {
  // The fields come from two levels: command, registers, immediates and label sit on the inner
  // instruction, while the optimiser guard sits on the surrounding record. The line number and
  // node are left out of the text, and emitted() checks them separately.
  const Assembler& a = e.instruction;
  // Two commands get a fixed text instead of going through commandToString. A label record
  // therefore reads "label label=loop_1": the first word is the command, the second the label
  // field.
  std::string s = a.command == Cmd::none    ? "-"
                  : a.command == Cmd::label ? "label"
                                            : Assembler::commandToString(a.command);
  auto reg = [&s](const char* slot, AsmRegister r) {
    // An unset slot disappears from the text instead of printing as R-1. That is how asmZero(bad)
    // comes to expect "addi src=R0 imm=s0" with no dest, and it makes a register landing in the
    // wrong slot show up as a string difference.
    if (r.isValid()) s += std::string(" ") + slot + "=R" + std::to_string(r.number);
  };
  auto imm = [&s](const char* what, const Immediate& i) {
    // Text is tested first, then unsigned, and whatever remains is signed. The letter matters
    // because equal values print the same digits: aluiu keeps Immediate(5u) as u5, while alui
    // turns the same input into s5 when it fits in one instruction.
    s += std::string(" ") + what + "=" + (i.holdsText() ? "t" : i.holdsUnsigned() ? "u" : "s") + toString(i);
  };
  // The slots are printed in a fixed order and the expected strings rely on it. Immediate ALU
  // records fill dest and src, whereas register ALU records fill main and src and leave dest
  // unset, so addr(R2, R3) gives "addr main=R2 src=R3".
  reg("dest", a.destReg);
  reg("main", a.mainReg);
  reg("src", a.sourceReg);
  // Leading immediates are a separate list from the ordinary ones. wvfs(1, R3, 9) on Pontra puts 1
  // in the first list and 9 in the second, giving "wvfs src=R3 lead=s1 imm=s9"; swapping the lists
  // would change the text.
  for (const Immediate& i : a.leadingImmediates) imm("lead", i);
  for (const Immediate& i : a.immediates) imm("imm", i);
  if (!a.label.empty()) s += " label=" + a.label;
  // The guard is printed only when set, so its absence is checked too: brz called with true
  // expects "!opt" and with false expects none. addi32 expects it on both of its halves, unlike
  // the split form of addi.
  if (e.disableOpt) s += " !opt";
  return s;
}

// Keeps the emission order, so comparing the vectors checks the sequence and the number of records
// as well as their contents.
std::vector<std::string> describe(const AsmList& list) {
  std::vector<std::string> out;
  for (const auto& e : list.entries) out.push_back(describe(e));
  return out;
}

// Member order matters here, because members are initialised in declaration order: the wavetable
// is built from the constants, and the commands from the wavetable. The warnings vector also
// precedes the commands, so it exists before the callback that fills it can run.
struct Factory {
  // The warning callback captures `this`, so a Factory has to stay where it was constructed. A
  // copy or a move would leave the callback writing into the old object's vector.
  explicit Factory(AwgDeviceType type)
      : constants(getDeviceConstants(type)),
        wavetable(std::make_shared<WavetableFront>(constants, 0u, 0, "")),
        commands(type, 1, wavetable, [this](const std::string& m) { warnings.push_back(m); }) {
    // A nonzero line lets emitted() tell a record stamped with the current line from one left at
    // 0.
    commands.currentLine = 7;
  }
  DeviceConstants constants;
  std::shared_ptr<WavetableFront> wavetable;
  std::vector<std::string> warnings;
  AsmCommands commands;
};

using Emit = std::function<AsmList(const AsmCommands&)>;

// Adapter for emitters that return a single record: it appends the record to a fresh list, so
// single and multiple emitters share one signature and one comparison.
template <typename F>
Emit one(F f) {
  // The callable is captured by value because the returned Emit outlives the argument; a reference
  // would dangle once the table row is built. The commands arrive as const, so the generic lambdas
  // in the tables can call only const emitters.
  return [f](const AsmCommands& c) {
    AsmList l;
    l.append(f(c));
    return l;
  };
}

// Adapter for callables that already yield a list. The in-place overloads go through it too: their
// lambda creates an empty list, passes it to the emitter and returns it, so the expected records
// can be compared with those of the returning form.
template <typename F>
Emit many(F f) {
  return [f](const AsmCommands& c) { return AsmList(f(c)); };
}

// The records, or "refused: " and the message.
std::vector<std::string> emitted(const Emit& emit, const AsmCommands& c) {
  // Only ResourcesException counts as a refusal. Any other exception leaves this function and
  // makes the running test fail.
  try {
    const AsmList list = emit(c);
    for (const auto& e : list.entries) {
      const Cmd cmd = e.instruction.command;
      const bool unnumbered = cmd == Cmd::label || cmd == Cmd::msg || cmd == Cmd::err;
      // Expectations rather than assertions, since this function returns a value and gtest's fatal
      // assertions need a void one. A wrong line is reported with the record's text and the loop
      // goes on.
      EXPECT_EQ(e.line, unnumbered ? 0 : 7) << describe(e);
      // Emitters are expected to leave the node unset.
      EXPECT_FALSE(e.node) << describe(e);
    }
    return describe(list);
  } catch (const ResourcesException& e) {
    // A refusal becomes a one-element list, so the tables can state it in the same place as
    // records. When the emitter throws, `list` is never created, so records built before the throw
    // cannot appear in the result.
    return {std::string("refused: ") + e.what()};
  }
}

struct Case {
  const char* what;
  Emit emit;
  std::vector<std::string> dravona;
  // Because empty means "same as Dravona", a row cannot state that Pontra emits no records at all.
  // Such a case would need a separate flag or test.
  std::vector<std::string> pontra;  // empty: as on Dravona
};

}  // namespace

TEST(EmitterRecords, EveryEmitterOnBothGenerations) {
  // Wide constants are split as high * 4096 + low. 524287 gives low 4095 and high 127, so addi
  // expects "imm=u4095" then "imm=u127"; 0x12345678 gives 1656 and 74565. andi, ori and xnori
  // build the constant in the destination starting from R0, then combine it with the source by the
  // register form: 1 << 20 gives 0 and 256, then "andr main=R2 src=R3". The destination is thus
  // overwritten before the source is read. 4096 still fits andi in one instruction.
  const Case cases[] = {
      // Plays and prefetches.
      {"prf", one([](auto& c) { return c.prf(R2, R3, 64); }), {"prf main=R2 src=R3 imm=s64"}, {}},
      {"wprf", one([](auto& c) { return c.wprf(); }), {"wprf"}, {}},
      {"wwvfq", one([](auto& c) { return c.wwvfq(); }), {"wprf"}, {}},
      {"wvf", one([](auto& c) { return c.wvf(R2, R3, 8); }), {"wvf main=R2 src=R3 imm=s8"}, {}},
      {"wvf on R0", one([](auto& c) { return c.wvf(R2, R0, 8); }), {"wvf main=R2 src=R0 imm=s8"},
       {"wvfe src=R2 imm=s8"}},
      {"wvfi on R0", one([](auto& c) { return c.wvfi(R2, R0, 8); }), {"wvfi main=R2 src=R0 imm=s8"},
       {"refused: WVFI is not a valid opcode"}},
      {"wvfi", one([](auto& c) { return c.wvfi(R2, R3, 8); }), {"refused: WVFI command without valid register"},
       {"refused: WVFI is not a valid opcode"}},
      {"wvfs", one([](auto& c) { return c.wvfs(1, R3, 9); }), {"refused: WVFS is not a valid opcode"},
       {"wvfs src=R3 lead=s1 imm=s9"}},
      {"wvfs no dummy", one([](auto& c) { return c.wvfs(0, R3, 9); }), {"refused: WVFS is not a valid opcode"},
       {"wvfs src=R3 lead=s0 imm=s9"}},
      {"wvfs invalid register", one([](auto& c) { return c.wvfs(0, bad, 9); }),
       {"refused: WVFS is not a valid opcode"}, {"wvfs src=R0 lead=s0 imm=s9"}},
      {"wvft", one([](auto& c) { return c.wvft(R3, 9); }), {"refused: WVFT is not a valid opcode"},
       {"wvfet src=R3 imm=s9"}},
      {"wwvf", one([](auto& c) { return c.wwvf(); }), {"wwvf"}, {}},
      {"cwvf", one([](auto& c) { return c.cwvf(0x123); }), {"cwvf imm=s291"}, {}},
      {"cwvfr", one([](auto& c) { return c.cwvfr(R2); }), {"cwvfr src=R2"}, {}},
      // Branches.
      {"br", one([](auto& c) { return c.br("top", true); }), {"brz src=R0 label=top !opt"},
       {"jmp label=top !opt"}},
      {"brz on R0", one([](auto& c) { return c.brz(R0, "top", false); }), {"brz src=R0 label=top"},
       {"jmp label=top"}},
      {"brz", one([](auto& c) { return c.brz(R3, "top", true); }), {"brz src=R3 label=top !opt"}, {}},
      {"brnz", one([](auto& c) { return c.brnz(R3, "top", true); }), {"brnz src=R3 label=top !opt"}, {}},
      {"brgz", one([](auto& c) { return c.brgz(R3, "top", false); }), {"brgz src=R3 label=top"}, {}},
      {"br in place", many([](auto& c) { AsmList l; c.br(l, "top", true); return l; }),
       {"brz src=R0 label=top !opt"}, {"jmp label=top !opt"}},
      {"brz on R0 in place", many([](auto& c) { AsmList l; c.brz(l, R0, "top", false); return l; }),
       {"brz src=R0 label=top"}, {"jmp label=top"}},
      {"brz in place", many([](auto& c) { AsmList l; c.brz(l, R3, "top", true); return l; }),
       {"brz src=R3 label=top !opt"}, {}},
      {"brnz in place", many([](auto& c) { AsmList l; c.brnz(l, R3, "top", true); return l; }),
       {"brnz src=R3 label=top !opt"}, {}},
      {"brgz in place", many([](auto& c) { AsmList l; c.brgz(l, R3, "top", false); return l; }),
       {"brgz src=R3 label=top"}, {}},
      // Register ALU.
      {"alur", one([](auto& c) { return c.alur(Cmd::xorr, R2, R3); }), {"xorr main=R2 src=R3"}, {}},
      {"addr", one([](auto& c) { return c.addr(R2, R3); }), {"addr main=R2 src=R3"}, {}},
      {"subr", one([](auto& c) { return c.subr(R2, R3); }), {"subr main=R2 src=R3"}, {}},
      {"andr", one([](auto& c) { return c.andr(R2, R3); }), {"andr main=R2 src=R3"}, {}},
      {"orr", one([](auto& c) { return c.orr(R2, R3); }), {"orr main=R2 src=R3"}, {}},
      {"xnorr", one([](auto& c) { return c.xnorr(R2, R3); }), {"xnorr main=R2 src=R3"}, {}},
      {"ssl", one([](auto& c) { return c.ssl(R3); }), {"ssl main=R3 src=R3"}, {"ssl main=R3 src=R0"}},
      {"ssr", one([](auto& c) { return c.ssr(R3); }), {"ssr main=R3 src=R3"}, {"ssr main=R3 src=R0"}},
      {"ssl in place", many([](auto& c) { AsmList l; c.ssl(l, R3); return l; }), {"ssl main=R3 src=R3"},
       {"ssl main=R3 src=R0"}},
      {"ssr in place", many([](auto& c) { AsmList l; c.ssr(l, R3); return l; }), {"ssr main=R3 src=R3"},
       {"ssr main=R3 src=R0"}},
      // Immediate ALU, unsplit.
      {"aluiu", one([](auto& c) { return c.aluiu(Cmd::andiu, R2, R3, Immediate(5u)); }),
       {"andiu dest=R2 src=R3 imm=u5"}, {}},
      {"addiu", one([](auto& c) { return c.addiu(R2, R3, Immediate(-5)); }), {"addiu dest=R2 src=R3 imm=s-5"}, {}},
      {"andiu", one([](auto& c) { return c.andiu(R2, R3, Immediate(5)); }), {"andiu dest=R2 src=R3 imm=s5"}, {}},
      {"oriu", one([](auto& c) { return c.oriu(R2, R3, Immediate(5)); }), {"oriu dest=R2 src=R3 imm=s5"}, {}},
      {"xnoriu", one([](auto& c) { return c.xnoriu(R2, R3, Immediate(5)); }), {"xnoriu dest=R2 src=R3 imm=s5"}, {}},
      {"addiu value", one([](auto& c) { return c.addiu(R2, R3, Value(6)); }), {"addiu dest=R2 src=R3 imm=s6"}, {}},
      {"xnoriu value", one([](auto& c) { return c.xnoriu(R2, R3, Value(6)); }),
       {"xnoriu dest=R2 src=R3 imm=s6"}, {}},
      // Immediate ALU with splitting.
      {"alui", many([](auto& c) { return c.alui(Cmd::ori, R2, R3, Immediate(5u)); }),
       {"ori dest=R2 src=R3 imm=s5"}, {}},
      {"addi", many([](auto& c) { return c.addi(R2, R3, 5); }), {"addi dest=R2 src=R3 imm=s5"}, {}},
      {"addi wide", many([](auto& c) { return c.addi(R2, R3, 524287); }),
       {"addi dest=R2 src=R3 imm=u4095", "addiu dest=R2 src=R2 imm=u127"}, {}},
      {"andi", many([](auto& c) { return c.andi(R2, R3, 4096); }), {"andi dest=R2 src=R3 imm=s4096"}, {}},
      {"andi wide", many([](auto& c) { return c.andi(R2, R3, 1 << 20); }),
       {"addi dest=R2 src=R0 imm=u0", "addiu dest=R2 src=R2 imm=u256", "andr main=R2 src=R3"}, {}},
      {"ori wide, low part only", many([](auto& c) { return c.ori(R2, R3, Immediate(0xFFFu + (1u << 31))); }),
       {"addi dest=R2 src=R0 imm=u4095", "addiu dest=R2 src=R2 imm=u524288", "orr main=R2 src=R3"}, {}},
      {"xnori", many([](auto& c) { return c.xnori(R2, R3, -2); }), {"xnori dest=R2 src=R3 imm=s-2"}, {}},
      {"xnori wide", many([](auto& c) { return c.xnori(R2, R3, 524288); }),
       {"addi dest=R2 src=R0 imm=u0", "addiu dest=R2 src=R2 imm=u128", "xnorr main=R2 src=R3"}, {}},
      {"addi value", many([](auto& c) { return c.addi(R2, R3, Value(9)); }), {"addi dest=R2 src=R3 imm=s9"}, {}},
      {"andi value", many([](auto& c) { return c.andi(R2, R3, Value(9)); }), {"andi dest=R2 src=R3 imm=s9"}, {}},
      {"ori value", many([](auto& c) { return c.ori(R2, R3, Value(9)); }), {"ori dest=R2 src=R3 imm=s9"}, {}},
      {"xnori value", many([](auto& c) { return c.xnori(R2, R3, Value(9)); }), {"xnori dest=R2 src=R3 imm=s9"}, {}},
      {"addi32", many([](auto& c) { return c.addi32(R2, R3, 0x12345678); }),
       {"addi dest=R2 src=R3 imm=u1656 !opt", "addiu dest=R2 src=R2 imm=u74565 !opt"}, {}},
      // Loads and stores.
      {"ld", one([](auto& c) { return c.ld(R2, 40u); }), {"ld dest=R2 imm=u40"}, {}},
      {"st", one([](auto& c) { return c.st(R2, 40u); }), {"st src=R2 imm=u40"}, {}},
      {"ldio", one([](auto& c) { return c.ldio(R2, false); }), {"ld dest=R2 imm=u32"}, {}},
      {"ldio alt", one([](auto& c) { return c.ldio(R2, true); }), {"ld dest=R2 imm=u510"}, {}},
      {"sdio", one([](auto& c) { return c.sdio(R2, false); }), {"st src=R2 imm=u32"}, {}},
      {"sdio alt", one([](auto& c) { return c.sdio(R2, true); }), {"st src=R2 imm=u510"}, {}},
      {"luser", one([](auto& c) { return c.luser(R2, 7u); }), {"ld dest=R2 imm=u7"}, {}},
      {"suser", one([](auto& c) { return c.suser(R2, 7u); }), {"st src=R2 imm=u7"}, {}},
      {"ltrig", one([](auto& c) { return c.ltrig(R2); }), {"ld dest=R2 imm=u34"}, {}},
      {"strig", one([](auto& c) { return c.strig(R2); }), {"st src=R2 imm=u34"}, {}},
      {"sinttrig", one([](auto& c) { return c.sinttrig(R2); }), {"st src=R2 imm=u35"}, {}},
      {"sid", one([](auto& c) { return c.sid(R2, false); }), {"st src=R2 imm=u33"}, {}},
      {"sid alt", one([](auto& c) { return c.sid(R2, true); }), {"st src=R2 imm=u511"}, {}},
      {"smap", many([](auto& c) { return c.smap(R2, R3, 7); }),
       {"addi dest=R2 src=R0 imm=s7", "st src=R2 imm=u98", "st src=R3 imm=u99"}, {}},
      {"ldiotrig", one([](auto& c) { return c.ldiotrig(R2); }), {"ld dest=R2 imm=u96"}, {"ld dest=R2 imm=u104"}},
      {"lcnt", one([](auto& c) { return c.lcnt(R2, 3u); }), {"ld dest=R2 imm=u103"}, {}},
      // Triggers and the rest.
      {"wtrig", one([](auto& c) { return c.wtrig(R2, R3); }), {"wtrig main=R2 src=R3"}, {}},
      {"wtrigi", one([](auto& c) { return c.wtrigi(5); }), {"wtrigi imm=s5"}, {}},
      {"trap", one([](auto& c) { return c.trap(); }), {"trap"}, {}},
      {"irpt", one([](auto& c) { return c.irpt(); }), {"irpt"}, {}},
      {"end", one([](auto& c) { return c.end(); }), {"end"}, {}},
      {"nop", one([](auto& c) { return c.nop(); }), {"nop"}, {}},
      {"fb", one([](auto& c) { return c.fb(12); }), {"fb imm=s12"}, {}},
      {"asmZero", one([](auto& c) { return c.asmZero(bad); }), {"addi src=R0 imm=s0"}, {}},
      {"asmOne", one([](auto& c) { return c.asmOne(R4); }), {"addi dest=R4 src=R0 imm=s1"}, {}},
      {"asmLabel", one([](auto& c) { return c.asmLabel("loop_1"); }), {"label label=loop_1"}, {}},
      {"asmLabel in place", many([](auto& c) { AsmList l; c.asmLabel(l, "loop_1"); return l; }),
       {"label label=loop_1"}, {}},
      {"asmMessage", one([](auto& c) { return c.asmMessage("hello", false); }), {"msg imm=thello !opt"}, {}},
      {"asmMessage error", one([](auto& c) { return c.asmMessage("boom", true); }), {"err imm=tboom !opt"}, {}},
      {"asmSyncPontra", one([](auto& c) { return c.asmSyncPontra(); }), {"st src=R0 imm=u110"}, {}},
      {"asmWtrigLSPlaceholder", one([](auto& c) { return c.asmWtrigLSPlaceholder(3); }), {"st src=R0 imm=s67"}, {}},
      {"syncDravona leader", many([](auto& c) { return c.syncDravona(R2, R3, true); }),
       {"addi dest=R3 src=R0 imm=u0", "addiu dest=R3 src=R3 imm=u1024", "addi dest=R2 src=R0 imm=s1",
        "st src=R2 imm=u68", "addi dest=R2 src=R0 imm=u0", "addiu dest=R2 src=R2 imm=u2048",
        "wtrig main=R2 src=R2", "st src=R0 imm=u68", "wtrig main=R3 src=R3", "st src=R0 imm=u68"},
       {}},
      {"syncDravona follower", many([](auto& c) { return c.syncDravona(R2, R3, false); }),
       {"addi dest=R3 src=R0 imm=u0", "addiu dest=R3 src=R3 imm=u1024", "addi dest=R2 src=R0 imm=u0",
        "addiu dest=R2 src=R2 imm=u2048", "wtrig main=R2 src=R2", "addi dest=R2 src=R0 imm=s1",
        "st src=R2 imm=u69", "wtrig main=R3 src=R3", "st src=R0 imm=u69"},
       {}},
      {"unsyncDravona", many([](auto& c) { return c.unsyncDravona(); }), {"st src=R0 imm=u68", "st src=R0 imm=u69"},
       {}},
  };
  // One factory per generation serves all rows, so the warnings gathered over the whole table can
  // be checked once at the end.
  Factory dravona(AwgDeviceType::dravona), pontra(AwgDeviceType::pontra);
  for (const Case& cs : cases) {
    // Attaches the row's name to every failure in this iteration, including the line and node
    // checks inside emitted().
    SCOPED_TRACE(cs.what);
    EXPECT_EQ(emitted(cs.emit, dravona.commands), cs.dravona) << "Dravona";
    // For example, br lists "jmp label=top !opt" for Pontra and is compared with that, while prf
    // lists nothing and must match its Dravona records.
    EXPECT_EQ(emitted(cs.emit, pontra.commands), cs.pontra.empty() ? cs.dravona : cs.pontra) << "Pontra";
  }
  // Checked after the loop, so a failure here tells which generation warned but not which row
  // caused it.
  EXPECT_TRUE(dravona.warnings.empty());
  EXPECT_TRUE(pontra.warnings.empty());
}

// An invalid register in any operand position is named by the emitter's check name, and
// nothing is emitted.
TEST(EmitterRecords, InvalidRegisterNamesTheEmitter) {
  // `name` is the word the emitter puts in its message, which need not be the emitted mnemonic:
  // luser emits ld but is refused as LUSER, and alur reports the command it was given.
  struct Refusal {
    Emit emit;
    const char* name;
  };
  // In each row the invalid register should be the only reason to refuse. wvfi is therefore given
  // R0, since on Dravona R3 alone already draws the same message. On Pontra this row also fixes
  // the order of checks: the invalid main register is reported before the "not a valid opcode"
  // refusal that a valid one gets.
  const Refusal cases[] = {
      {one([](auto& c) { return c.prf(bad, R3, 0); }), "PRF"},
      {one([](auto& c) { return c.prf(R2, bad, 0); }), "PRF"},
      {one([](auto& c) { return c.wvf(bad, R3, 0); }), "WVF"},
      {one([](auto& c) { return c.wvfi(bad, R0, 0); }), "WVFI"},
      {one([](auto& c) { return c.brz(bad, "l", false); }), "BRZ"},
      {one([](auto& c) { return c.brnz(bad, "l", false); }), "BRNZ"},
      {one([](auto& c) { return c.brgz(bad, "l", false); }), "BRGZ"},
      {many([](auto& c) { AsmList l; c.brz(l, bad, "l", false); return l; }), "BRZ"},
      {many([](auto& c) { AsmList l; c.brnz(l, bad, "l", false); return l; }), "BRNZ"},
      {many([](auto& c) { AsmList l; c.brgz(l, bad, "l", false); return l; }), "BRGZ"},
      {one([](auto& c) { return c.alur(Cmd::xorr, bad, R3); }), "xorr"},
      {one([](auto& c) { return c.addr(bad, R3); }), "addr"},
      {one([](auto& c) { return c.andr(R2, bad); }), "andr"},
      {one([](auto& c) { return c.orr(R2, bad); }), "orr"},
      {one([](auto& c) { return c.xnorr(R2, bad); }), "xnorr"},
      {one([](auto& c) { return c.ssl(bad); }), "SSL"},
      {one([](auto& c) { return c.ssr(bad); }), "SSR"},
      {many([](auto& c) { AsmList l; c.ssl(l, bad); return l; }), "SSL"},
      {many([](auto& c) { AsmList l; c.ssr(l, bad); return l; }), "SSR"},
      {one([](auto& c) { return c.andiu(bad, R3, Immediate(1)); }), "andiu"},
      {one([](auto& c) { return c.oriu(R2, bad, Immediate(1)); }), "oriu"},
      {one([](auto& c) { return c.xnoriu(R2, bad, Immediate(1)); }), "xnoriu"},
      {many([](auto& c) { return c.ori(bad, R3, 1); }), "ori"},
      {many([](auto& c) { return c.xnori(R2, bad, 1); }), "xnori"},
      {many([](auto& c) { return c.addi32(bad, R3, 1); }), "addi32"},
      {many([](auto& c) { return c.smap(bad, R3, 1); }), "SMAP"},
      {one([](auto& c) { return c.ld(bad, 1u); }), "LD"},
      {one([](auto& c) { return c.st(bad, 1u); }), "ST"},
      {one([](auto& c) { return c.ldio(bad, false); }), "LDIO"},
      {one([](auto& c) { return c.sdio(bad, true); }), "SDIO"},
      {one([](auto& c) { return c.luser(bad, 1u); }), "LUSER"},
      {one([](auto& c) { return c.ltrig(bad); }), "LTRIG"},
      {one([](auto& c) { return c.strig(bad); }), "STRIG"},
      {one([](auto& c) { return c.sinttrig(bad); }), "SINTTRIG"},
      {one([](auto& c) { return c.ldiotrig(bad); }), "LDIOTRIG"},
      {one([](auto& c) { return c.wtrig(bad, R3); }), "WTRIG"},
  };
  // The messages must be identical on both generations, so one expected name serves both.
  for (AwgDeviceType type : {AwgDeviceType::dravona, AwgDeviceType::pontra}) {
    Factory f(type);
    for (const Refusal& cs : cases) {
      // Comparing the whole vector requires exactly one element with this exact text, so an
      // emitter that accepted the register and returned records would fail. There is no row trace
      // here: the expected text shows the name, and the number after it shows the generation.
      EXPECT_EQ(emitted(cs.emit, f.commands),
                (std::vector<std::string>{std::string("refused: ") + cs.name + " command without valid register"}))
          << static_cast<int>(type);
    }
  }
}
