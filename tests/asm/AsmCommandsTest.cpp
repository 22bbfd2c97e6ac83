// The instruction factory: immediate splitting, register refusals, fixed addresses, the
// two instruction-set variants and the placeholder entries with their play configuration.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "asm/AsmCommands.hpp"
#include "asm/AsmCommandsImplDravona.hpp"
#include "asm/AsmCommandsImplPontra.hpp"
#include "device/DeviceConstants.hpp"
#include "ir/Node.hpp"
#include "ir/Value.hpp"
#include "values/Resources.hpp"
#include "waveform/Wavetable.hpp"

using namespace kavr;
using Cmd = Assembler::Command;

namespace {

// `bad` is the invalid register that provokes the refusals. The others are plain operands.
const AsmRegister R0(0), R2(2), R3(3), R4(4), R5(5), bad(-1);

// One string per entry, so a comparison also checks how many entries were emitted.
std::vector<std::string> text(const AsmList& list) {
  std::vector<std::string> out;
  for (const auto& e : list.entries) out.push_back(e.instruction.str(false));
  return out;
}

// Wraps a single entry as a one-element list, so emitters returning one entry and those returning
// a list can share a table.
std::vector<std::string> text(const AsmList::Asm& e) { return {e.instruction.str(false)}; }

// Bundles the command factory with what it depends on. The declaration order matters: the
// constants must exist before the wavetable, and the wavetable and the warning list before
// `commands`. The warning callback captures `this`, so a Factory must stay where it was built.
struct Factory {
  explicit Factory(AwgDeviceType type = AwgDeviceType::pontra, int devices = 1)
      : constants(getDeviceConstants(type)),
        wavetable(std::make_shared<WavetableFront>(constants, 0u, 0, "")),
        commands(type, devices, wavetable, [this](const std::string& m) { warnings.push_back(m); }) {}
  DeviceConstants constants;
  std::shared_ptr<WavetableFront> wavetable;
  std::vector<std::string> warnings;
  AsmCommands commands;
};

// Turns a refusal into its message. Other exception types pass through and fail the test, and a
// call that goes through yields a text no message equals.
std::string refusal(const std::function<void()>& emit) {
  try {
    emit();
  } catch (const ResourcesException& e) {
    return e.what();
  }
  return "<no refusal>";
}

}  // namespace

// Fixes the limits for a single entry, -524287 to 524286, and the split beyond them: the low 12
// bits go into the first entry and the upper 20 bits into an addiu.
TEST(ImmediateSplitting, EntriesPerCommandAndValue) {
  Factory f;
  const AsmCommands& c = f.commands;
  // The lists are emitted while the table is built, before the first comparison runs.
  struct Case {
    const char* what;
    AsmList list;
    std::vector<std::string> entries;
  };
  // 524287 is 127 * 4096 + 4095, hence the immediates 4095 and 127. Negative values split by their
  // 32-bit pattern: -524288 is 0xFFF80000, giving 0 and 1048448. 0xFFFFFFFF counts as -1 and fits
  // one entry. A wide logic constant is built in the destination first and then combined with the
  // source by the register form. addi32 yields two entries even for 5.
  const Case cases[] = {
      {"addi largest single", c.addi(R3, R4, 524286), {"\taddi R3, R4, 524286"}},
      {"addi one above", c.addi(R3, R4, 524287), {"\taddi R3, R4, 4095", "\taddiu R3, R3, 127"}},
      {"addi smallest single", c.addi(R3, R4, -524287), {"\taddi R3, R4, -524287"}},
      {"addi one below", c.addi(R3, R4, -524288), {"\taddi R3, R4, 0", "\taddiu R3, R3, 1048448"}},
      {"addi all ones", c.addi(R3, R4, 0xFFFFFFFFu), {"\taddi R3, R4, -1"}},
      {"addi in place", c.addi(R3, R3, 0x400000), {"\taddi R3, R3, 0", "\taddiu R3, R3, 1024"}},
      {"andi single", c.andi(R3, R4, 4096), {"\tandi R3, R4, 4096"}},
      {"andi wide", c.andi(R3, R4, 1048576),
       {"\taddi R3, R0, 0", "\taddiu R3, R3, 256", "\tandr R3, R4"}},
      {"ori wide negative", c.ori(R3, R4, -600000),
       {"\taddi R3, R0, 2112", "\taddiu R3, R3, 1048429", "\torr R3, R4"}},
      {"ori wide positive", c.ori(R3, R4, 600000),
       {"\taddi R3, R0, 1984", "\taddiu R3, R3, 146", "\torr R3, R4"}},
      {"xnori single", c.xnori(R3, R4, -2), {"\txnori R3, R4, -2"}},
      {"xnori wide", c.xnori(R3, R4, 524288),
       {"\taddi R3, R0, 0", "\taddiu R3, R3, 128", "\txnorr R3, R4"}},
      {"addi32 small", c.addi32(R3, R4, 5), {"\taddi R3, R4, 5", "\taddiu R3, R3, 0"}},
      {"addi32 wide", c.addi32(R3, R4, 0x12345678), {"\taddi R3, R4, 1656", "\taddiu R3, R3, 74565"}},
      {"smap", c.smap(R3, R4, 7), {"\taddi R3, R0, 7", "\tst R3, 98", "\tst R4, 99"}},
      {"smap wide", c.smap(R3, R4, 1 << 20),
       {"\taddi R3, R0, 0", "\taddiu R3, R3, 256", "\tst R3, 98", "\tst R4, 99"}},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.what);
    EXPECT_EQ(text(cs.list), cs.entries);
  }
  // The addi32 pair is closed to the optimiser, while the halves of an ordinary split are left
  // open to it.
  for (const auto& e : c.addi32(R3, R4, 5).entries) EXPECT_TRUE(e.disableOpt);
  for (const auto& e : c.addi(R3, R4, 524287).entries) EXPECT_FALSE(e.disableOpt);
  // Split halves carry unsigned immediates, single entries signed ones.
  EXPECT_TRUE(c.addi(R3, R4, 524287).entries[1].instruction.immediates[0].holdsUnsigned());
  // Whether an immediate is signed does not show in the printed text, so it is checked separately.
  EXPECT_FALSE(c.addi(R3, R4, 5).entries[0].instruction.immediates[0].holdsUnsigned());
}

// When destination and source are the same register, building the constant in the destination
// would destroy the operand. The factory must draw a fresh register for it, unlike in the wide
// cases above where the two differ.
TEST(ImmediateSplitting, WideLogicInPlaceKeepsTheSource) {
  Factory f;
  const AsmRegister Rx(900);  // far from the fresh registers the factory draws
  struct Case {
    Cmd cmd, combine;
  };
  // 0x123456 is too wide for one entry in all three commands. It splits into 0x456 = 1110 and
  // 0x123 = 291, and each immediate command pairs with its own register form.
  for (Case cs : {Case{Cmd::andi, Cmd::andr}, Case{Cmd::ori, Cmd::orr}, Case{Cmd::xnori, Cmd::xnorr}}) {
    SCOPED_TRACE(Assembler::commandToString(cs.cmd));
    const AsmList list = f.commands.alui(cs.cmd, Rx, Rx, Immediate(0x123456));
    // Stops the test here on a wrong count, as the next lines index three entries.
    ASSERT_EQ(list.entries.size(), 3u);
    const Assembler& build = list.entries[0].instruction;
    const Assembler& upper = list.entries[1].instruction;
    const Assembler& combine = list.entries[2].instruction;
    // The constant goes to a register other than Rx, and Rx is not written before the
    // combining entry reads it.
    const AsmRegister t = build.destReg;
    ASSERT_TRUE(t.isValid());
    // This is the point of the test: a constant built in Rx would have overwritten the value to be
    // combined.
    EXPECT_FALSE(t == Rx);
    EXPECT_EQ(build.command, Cmd::addi);
    EXPECT_EQ(build.sourceReg, R0);
    EXPECT_EQ(toString(build.immediates.at(0)), "1110");
    EXPECT_EQ(upper.command, Cmd::addiu);
    EXPECT_EQ(upper.destReg, t);
    EXPECT_EQ(upper.sourceReg, t);
    EXPECT_EQ(toString(upper.immediates.at(0)), "291");
    EXPECT_EQ(combine.command, cs.combine);
    // The combining entry names Rx as main register, which serves as both operand and result.
    EXPECT_EQ(combine.mainReg, Rx);
    EXPECT_EQ(combine.sourceReg, t);
  }
}

namespace {

// What `emit` leaves in a list that held one nop, the id counter started afresh before it.
AsmList appendedAfterNop(const AsmCommands& c, const std::function<void(AsmList&)>& emit) {
  AsmList into;
  into.append(c.nop());
  // The counter restarts after the nop has taken its id, so the first entry that `emit` adds gets
  // id 0.
  AsmList::Asm::createUniqueID(true);
  emit(into);
  return into;
}

// Puts the nop's text in front, so the tables list just the entries an emitter adds.
std::vector<std::string> afterNop(std::vector<std::string> entries) {
  entries.insert(entries.begin(), "\tnop");
  return entries;
}

}  // namespace

// The appending forms put their entries after what the list already holds, each with the
// emitter's line, open to the optimiser, and with the ids a fresh counter hands out: a wide
// logic constant draws and drops one id before its combining entry.
TEST(ImmediateSplitting, AppendingFormsPlaceEntriesAfterTheList) {
  Factory f;
  AsmCommands& c = f.commands;
  // Set to a value other than the default so that the line check below proves the emitter copies
  // it.
  c.currentLine = 7;
  using Appending = void (AsmCommands::*)(AsmList&, AsmRegister, AsmRegister) const;
  // `ids` are those of the added entries, and `nextId` is what the counter must give afterwards.
  // Together they show ids drawn without being used: 0, 1, 3 and then 4 for a wide logic constant.
  struct Case {
    const char* what;
    std::function<void(AsmList&)> emit;
    std::vector<std::string> entries;
    std::vector<int> ids;
    int nextId;
  };
  // The command and value are captured by copy because the returned function outlives this call.
  // The factory is captured by reference.
  const auto alui = [&](Cmd cmd, Immediate v) { return [&c, cmd, v](AsmList& into) { c.alui(into, cmd, R3, R4, v); }; };
  // The pointer type selects the appending overload, since these emitters also have a form that
  // returns the entry.
  const auto reg = [&](Appending form) { return [&c, form](AsmList& into) { (c.*form)(into, R3, R4); }; };
  const Case cases[] = {
      {"addi single", alui(Cmd::addi, -5), {"\taddi R3, R4, -5"}, {0}, 1},
      {"addi largest single", alui(Cmd::addi, 524286), {"\taddi R3, R4, 524286"}, {0}, 1},
      {"addi split", alui(Cmd::addi, 524287), {"\taddi R3, R4, 4095", "\taddiu R3, R3, 127"}, {0, 1}, 2},
      {"addi split in place", [&c](AsmList& into) { c.addi(into, R3, R3, Immediate(0x400000)); },
       {"\taddi R3, R3, 0", "\taddiu R3, R3, 1024"}, {0, 1}, 2},
      {"addi all ones", alui(Cmd::addi, 0xFFFFFFFFu), {"\taddi R3, R4, -1"}, {0}, 1},
      {"andi single", [&c](AsmList& into) { c.andi(into, R3, R4, Immediate(4096)); }, {"\tandi R3, R4, 4096"}, {0}, 1},
      {"andi wide", alui(Cmd::andi, 1048576), {"\taddi R3, R0, 0", "\taddiu R3, R3, 256", "\tandr R3, R4"}, {0, 1, 3}, 4},
      {"ori wide negative", [&c](AsmList& into) { c.ori(into, R3, R4, Immediate(-600000)); },
       {"\taddi R3, R0, 2112", "\taddiu R3, R3, 1048429", "\torr R3, R4"}, {0, 1, 3}, 4},
      {"xnori wide", [&c](AsmList& into) { c.xnori(into, R3, R4, Immediate(524288)); },
       {"\taddi R3, R0, 0", "\taddiu R3, R3, 128", "\txnorr R3, R4"}, {0, 1, 3}, 4},
      {"addr", reg(&AsmCommands::addr), {"\taddr R3, R4"}, {0}, 1},
      {"subr", reg(&AsmCommands::subr), {"\tsubr R3, R4"}, {0}, 1},
      {"andr", reg(&AsmCommands::andr), {"\tandr R3, R4"}, {0}, 1},
      {"orr", reg(&AsmCommands::orr), {"\torr R3, R4"}, {0}, 1},
      {"xnorr", reg(&AsmCommands::xnorr), {"\txnorr R3, R4"}, {0}, 1},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.what);
    const AsmList into = appendedAfterNop(c, cs.emit);
    // Taken right after the emission, before another entry can draw an id.
    const int nextId = AsmList::Asm::createUniqueID(false);
    EXPECT_EQ(text(into), afterNop(cs.entries));
    std::vector<int> ids;
    // Starts at 1 to leave out the nop, which was there before the emission.
    for (std::size_t k = 1; k < into.entries.size(); ++k) {
      const AsmList::Asm& e = into.entries[k];
      ids.push_back(e.id);
      EXPECT_EQ(e.line, 7);
      EXPECT_FALSE(e.disableOpt);
      EXPECT_FALSE(e.node);
    }
    EXPECT_EQ(ids, cs.ids);
    EXPECT_EQ(nextId, cs.nextId);
  }

  // Split halves carry unsigned immediates, single entries signed ones.
  AsmList split;
  // Both calls go into the same list, so the entry of the second must not disturb the split pair
  // of the first.
  c.addi(split, R3, R4, Immediate(524287));
  c.addi(split, R3, R4, Immediate(5));
  ASSERT_EQ(split.entries.size(), 3u);
  EXPECT_TRUE(split.entries[0].instruction.immediates.at(0).holdsUnsigned());
  EXPECT_TRUE(split.entries[1].instruction.immediates.at(0).holdsUnsigned());
  EXPECT_FALSE(split.entries[2].instruction.immediates.at(0).holdsUnsigned());

  // A refused call leaves the list as it was.
  AsmList into;
  into.append(c.nop());
  // The wide andi needs three entries and must be refused before the first is placed. The message
  // names the command asked for, not one of the entries it would be split into.
  EXPECT_EQ(refusal([&] { c.addr(into, R3, bad); }), "addr command without valid register");
  EXPECT_EQ(refusal([&] { c.addi(into, bad, R0, 1); }), "addi command without valid register");
  EXPECT_EQ(refusal([&] { c.andi(into, R3, bad, 1 << 20); }), "andi command without valid register");
  // addiu has no register form to fall back on for a wide constant, so it is refused as an unknown
  // function.
  EXPECT_EQ(refusal([&] { c.alui(into, Cmd::addiu, R3, R4, Immediate(1 << 20)); }),
            "calling unknown function 'addiu'");
  EXPECT_EQ(text(into), (std::vector<std::string>{"\tnop"}));

  // The Value forms clamp and warn as the list forms do.
  c.addi(into, R3, R0, Value(5.0e9));
  c.ori(into, R3, R4, Value(3));
  EXPECT_EQ(text(into),
            (std::vector<std::string>{"\tnop", "\taddi R3, R0, 4095", "\taddiu R3, R3, 524287", "\tori R3, R4, 3"}));
  EXPECT_EQ(f.warnings, (std::vector<std::string>{"value 5e+09 is out of range for 32 bits"}));
}

// The several-entry emitters also append in place: their entries follow what the list holds,
// with the emitter's line and the ids a fresh counter hands out; only addi32 guards its pair
// from the optimiser. A refusal, even one met at the second register, adds no entry.
TEST(ImmediateSplitting, SeveralEntryFormsAppendAfterTheList) {
  // Two devices on the dravona type, whose sync sequences are part of the table.
  Factory f(AwgDeviceType::dravona, 2);
  AsmCommands& c = f.commands;
  c.currentLine = 9;
  // `guarded` is the expected state of disableOpt for the entries a case adds.
  struct Case {
    const char* what;
    std::function<void(AsmList&)> emit;
    std::vector<std::string> entries;
    bool guarded;
  };
  // The leader and follower sequences load the same two constants, 1024 * 4096 into R3 and 2048 *
  // 4096 into R2. They differ in the address they store to, 68 or 69, and in where R2 is set to 1:
  // before the first wait for the leader, between the two waits for the follower.
  const Case cases[] = {
      {"addi32", [&](AsmList& l) { c.addi32(l, R3, R4, 0x12345678); },
       {"\taddi R3, R4, 1656", "\taddiu R3, R3, 74565"}, true},
      {"smap", [&](AsmList& l) { c.smap(l, R3, R4, 7); }, {"\taddi R3, R0, 7", "\tst R3, 98", "\tst R4, 99"}, false},
      {"smap wide", [&](AsmList& l) { c.smap(l, R3, R4, 1 << 20); },
       {"\taddi R3, R0, 0", "\taddiu R3, R3, 256", "\tst R3, 98", "\tst R4, 99"}, false},
      {"sync leader", [&](AsmList& l) { c.syncDravona(l, R2, R3, true); },
       {"\taddi R3, R0, 0", "\taddiu R3, R3, 1024", "\taddi R2, R0, 1", "\tst R2, 68",
        "\taddi R2, R0, 0", "\taddiu R2, R2, 2048", "\twtrig R2, R2", "\tst R0, 68",
        "\twtrig R3, R3", "\tst R0, 68"}, false},
      {"sync follower", [&](AsmList& l) { c.syncDravona(l, R2, R3, false); },
       {"\taddi R3, R0, 0", "\taddiu R3, R3, 1024", "\taddi R2, R0, 0", "\taddiu R2, R2, 2048",
        "\twtrig R2, R2", "\taddi R2, R0, 1", "\tst R2, 69", "\twtrig R3, R3", "\tst R0, 69"}, false},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.what);
    const AsmList into = appendedAfterNop(c, cs.emit);
    EXPECT_EQ(text(into), afterNop(cs.entries));
    for (std::size_t k = 1; k < into.entries.size(); ++k) {
      const AsmList::Asm& e = into.entries[k];
      // Consecutive ids show that these emitters draw no id they do not use, in contrast to the
      // wide logic constants.
      EXPECT_EQ(e.id, static_cast<int>(k - 1));
      EXPECT_EQ(e.line, 9);
      EXPECT_EQ(e.disableOpt, cs.guarded);
    }
    // The next id equals the number of added entries, so none was dropped after the last one
    // either.
    EXPECT_EQ(AsmList::Asm::createUniqueID(false), static_cast<int>(cs.entries.size()));
  }

  AsmList into;
  into.append(c.nop());
  EXPECT_EQ(refusal([&] { c.addi32(into, R3, bad, 1); }), "addi32 command without valid register");
  EXPECT_EQ(refusal([&] { c.smap(into, R3, bad, 1); }), "SMAP command without valid register");
  // In this sequence the entries for R3 come first and are valid, and the first use of the bad
  // register is the third entry. The list must still be unchanged.
  EXPECT_EQ(refusal([&] { c.syncDravona(into, bad, R3, true); }), "addi command without valid register");
  EXPECT_EQ(refusal([&] { c.syncDravona(into, R2, bad, false); }), "addi command without valid register");
  EXPECT_EQ(text(into), (std::vector<std::string>{"\tnop"}));
}

// Values outside 32 bits are clamped to the nearest limit, with one warning per call even when the
// clamped constant needs several entries.
TEST(ImmediateSplitting, ValueOverloadsClampWithOneWarning) {
  Factory f;
  EXPECT_EQ(text(f.commands.addi(R3, R0, Value(5.0e9))),
            (std::vector<std::string>{"\taddi R3, R0, 4095", "\taddiu R3, R3, 524287"}));
  // Stops before the message is indexed if no warning came.
  ASSERT_EQ(f.warnings.size(), 1u);
  EXPECT_EQ(f.warnings[0], "value 5e+09 is out of range for 32 bits");
  // -3e10 is clamped to -2147483648, pattern 0x80000000, so the low part is 0 and the upper part
  // 524288.
  EXPECT_EQ(text(f.commands.andi(R3, R4, Value(-3.0e10))),
            (std::vector<std::string>{"\taddi R3, R0, 0", "\taddiu R3, R3, 524288", "\tandr R3, R4"}));
  EXPECT_EQ(f.warnings.size(), 2u);
  // Twice-doubled 2^31 is far above the range and ends at the largest value, which accounts for
  // the third warning.
  EXPECT_EQ(f.commands.toInt32(Value(2147483648.0 * 4)), 2147483647);
  // The fraction is dropped, and the final count of three shows that this is done without a
  // warning.
  EXPECT_EQ(f.commands.toInt32(Value(12.9)), 12);
  EXPECT_EQ(text(f.commands.ori(R3, R4, Value(3))), (std::vector<std::string>{"\tori R3, R4, 3"}));
  EXPECT_EQ(f.warnings.size(), 3u);
}

// Checks the exact message text, because the spelling does not follow from the method name: sid
// reports SDI, and smap reports SMAP while addi reports in lower case.
TEST(FactoryRefusals, MessagesNameTheCheckedCommand) {
  Factory f;
  const AsmCommands& c = f.commands;
  struct Case {
    std::function<void()> emit;
    std::string message;
  };
  // A command built from others reports its own name, as addi32 and the wide andi do. The last
  // case has a valid register but a first operand that must fit one bit, so 2 is refused.
  const Case cases[] = {
      {[&] { c.sid(bad, false); }, "SDI command without valid register"},
      {[&] { c.brgz(bad, "l", false); }, "BRGZ command without valid register"},
      {[&] { c.brz(bad, "l", false); }, "BRZ command without valid register"},
      {[&] { c.subr(R3, bad); }, "subr command without valid register"},
      {[&] { c.addi(bad, R0, 1); }, "addi command without valid register"},
      {[&] { c.andi(R3, bad, 1 << 20); }, "andi command without valid register"},
      {[&] { c.addiu(R3, bad, 1); }, "addiu command without valid register"},
      {[&] { c.addi32(R3, bad, 1); }, "addi32 command without valid register"},
      {[&] { c.smap(R3, bad, 1); }, "SMAP command without valid register"},
      {[&] { c.ldiotrig(bad); }, "LDIOTRIG command without valid register"},
      {[&] { c.lcnt(bad, 1u); }, "LCNT command without valid register"},
      {[&] { c.wtrig(R3, bad); }, "WTRIG command without valid register"},
      {[&] { c.suser(bad, 26u); }, "SUSER command without valid register"},
      {[&] { c.prf(R3, bad, 0); }, "PRF command without valid register"},
      {[&] { c.wvf(bad, R0, 0); }, "WVF command without valid register"},
      {[&] { c.ssl(bad); }, "SSL command without valid register"},
      {[&] { c.alui(Cmd::addiu, R3, R4, Immediate(1 << 20)); }, "calling unknown function 'addiu'"},
      {[&] { c.wvfs(2, R3, 0); }, "value 2 is out of range for 1 bits"},
  };
  // A call that is not refused yields the placeholder text and fails the comparison as well.
  for (const auto& cs : cases) EXPECT_EQ(refusal(cs.emit), cs.message);
}

// Pins the addresses the emitters fill in themselves, so a changed constant shows up here and not
// in some later stage.
TEST(FactoryEntries, FixedAddressesAndSequences) {
  Factory f(AwgDeviceType::dravona);
  const AsmCommands& c = f.commands;
  // Both sides are lists of texts, so one-entry emitters and whole sequences stand in the same
  // table.
  struct Case {
    std::vector<std::string> got, expected;
  };
  // The flag of ldio and sid picks between two addresses, 32 or 510 and 33 or 511. luser passes
  // its argument through unchanged. Immediates print in decimal, so 0x123 appears as 291.
  const Case cases[] = {
      {text(c.ldio(R2, false)), {"\tld R2, 32"}},
      {text(c.ldio(R2, true)), {"\tld R2, 510"}},
      {text(c.sdio(R2, true)), {"\tst R2, 510"}},
      {text(c.sid(R2, false)), {"\tst R2, 33"}},
      {text(c.sid(R2, true)), {"\tst R2, 511"}},
      {text(c.ltrig(R2)), {"\tld R2, 34"}},
      {text(c.strig(R2)), {"\tst R2, 34"}},
      {text(c.sinttrig(R2)), {"\tst R2, 35"}},
      {text(c.lcnt(R2, 1u)), {"\tld R2, 101"}},
      {text(c.luser(R2, 7u)), {"\tld R2, 7"}},
      {text(c.asmSyncPontra()), {"\tst R0, 110"}},
      {text(c.asmWtrigLSPlaceholder(3)), {"\tst R0, 67"}},
      {text(c.asmZero(R4)), {"\taddi R4, R0, 0"}},
      {text(c.asmOne(R4)), {"\taddi R4, R0, 1"}},
      {text(c.cwvf(0x123)), {"\tcwvf 291"}},
      {text(c.cwvfr(R2)), {"\tcwvfr R2"}},
      {text(c.brnz(R2, "top", false)), {"\tbrnz R2, top"}},
      {text(c.addr(R2, R3)), {"\taddr R2, R3"}},
      {text(c.prf(R2, R3, 64)), {"\tprf R2, R3, 64"}},
      {text(c.unsyncDravona()), {"\tst R0, 68", "\tst R0, 69"}},
      {text(c.syncDravona(R2, R3, true)),
       {"\taddi R3, R0, 0", "\taddiu R3, R3, 1024", "\taddi R2, R0, 1", "\tst R2, 68",
        "\taddi R2, R0, 0", "\taddiu R2, R2, 2048", "\twtrig R2, R2", "\tst R0, 68",
        "\twtrig R3, R3", "\tst R0, 68"}},
      {text(c.syncDravona(R2, R3, false)),
       {"\taddi R3, R0, 0", "\taddiu R3, R3, 1024", "\taddi R2, R0, 0", "\taddiu R2, R2, 2048",
        "\twtrig R2, R2", "\taddi R2, R0, 1", "\tst R2, 69", "\twtrig R3, R3", "\tst R0, 69"}},
  };
  for (const auto& cs : cases) EXPECT_EQ(cs.got, cs.expected);
  // The placeholder holds a signed immediate while st with an unsigned argument keeps it unsigned,
  // a difference the printed text does not show.
  EXPECT_FALSE(c.asmWtrigLSPlaceholder(3).instruction.immediates[0].holdsUnsigned());
  EXPECT_TRUE(c.st(R2, 5u).instruction.immediates[0].holdsUnsigned());
}

TEST(FactoryEntries, LinesIdsAndOptimiserGuard) {
  Factory f;
  f.commands.currentLine = 42;
  // Restarting the counter makes the ids below depend on nothing but the order of the five calls.
  AsmList::Asm::createUniqueID(true);
  const auto add = f.commands.addi(R3, R0, 1);
  const auto label = f.commands.asmLabel("loop_1");
  // The flag selects between the msg and err commands. Both are closed to the optimiser whichever
  // is chosen.
  const auto msg = f.commands.asmMessage("hello", false);
  const auto err = f.commands.asmMessage("boom", true);
  // Here the flag is what closes the jump to the optimiser. An addi and a label stay open.
  const auto jump = f.commands.br("loop_1", true);
  EXPECT_EQ(add.entries[0].line, 42);
  EXPECT_EQ(label.line, 0);
  EXPECT_EQ(label.instruction.str(), "loop_1:");
  EXPECT_EQ(msg.line, 0);
  EXPECT_EQ(msg.instruction.command, Cmd::msg);
  EXPECT_EQ(toString(msg.instruction.immediates.at(0)), "hello");
  EXPECT_EQ(err.instruction.command, Cmd::err);
  EXPECT_TRUE(msg.disableOpt);
  EXPECT_TRUE(err.disableOpt);
  EXPECT_FALSE(add.entries[0].disableOpt);
  EXPECT_FALSE(label.disableOpt);
  EXPECT_TRUE(jump.disableOpt);
  EXPECT_EQ(jump.line, 42);
  // Labels and messages draw from the same counter as instructions, so the ids run without a gap.
  EXPECT_EQ((std::vector<int>{add.entries[0].id, label.id, msg.id, err.id, jump.id}),
            (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(f.commands.end().instruction.command, Cmd::end);
  EXPECT_EQ(f.commands.nop().instruction.command, Cmd::nop);
}

// A label built at the end of a list is the entry the label emitter returns: line 0 whatever the
// current line, open to the optimiser, no node, and the next id after the list's entries.
TEST(FactoryEntries, LabelInPlaceIsTheLabelEntry) {
  Factory f;
  f.commands.currentLine = 42;
  // Started afresh so that the addi, the placed label and the separate one must get 0, 1 and 2.
  AsmList::Asm::createUniqueID(true);
  AsmList list;
  f.commands.addi(list, R3, R0, Immediate(1));
  f.commands.asmLabel(list, "loop_1");
  // Built after the list is complete, as the reference for the text. Its id of 2 shows that
  // placing the label took exactly one.
  const AsmList::Asm alone = f.commands.asmLabel("loop_1");
  // `back()` must be the label and not the addi, which needs both entries present.
  ASSERT_EQ(list.entries.size(), 2u);
  const AsmList::Asm& placed = list.entries.back();
  EXPECT_EQ(placed.instruction.command, Cmd::label);
  EXPECT_EQ(placed.instruction.str(), "loop_1:");
  EXPECT_EQ(placed.instruction.str(), alone.instruction.str());
  EXPECT_EQ(placed.line, 0);
  EXPECT_FALSE(placed.disableOpt);
  EXPECT_FALSE(placed.node);
  EXPECT_EQ((std::vector<int>{list.entries.front().id, placed.id, alone.id}), (std::vector<int>{0, 1, 2}));
}

// Emits the same calls on both instruction sets and compares them side by side. The second factory
// uses another device type that shares the pontra set.
TEST(InstructionSetVariants, EmittedFormsPerGeneration) {
  Factory dravona(AwgDeviceType::dravona), pontra(AwgDeviceType::taldrumQa);
  const AsmCommands& d = dravona.commands;
  const AsmCommands& p = pontra.commands;
  // The two members hold the texts emitted by the factories of the same name.
  struct Case {
    const char* what;
    std::vector<std::string> dravona, pontra;
  };
  const Case cases[] = {
      {"wvf on R0", text(d.wvf(R3, R0, 8)), text(p.wvf(R3, R0, 8))},
      {"wvf", text(d.wvf(R3, R4, 8)), text(p.wvf(R3, R4, 8))},
      {"br", text(d.br("top", false)), text(p.br("top", false))},
      {"brz R0", text(d.brz(R0, "top", false)), text(p.brz(R0, "top", false))},
      {"brz", text(d.brz(R3, "top", false)), text(p.brz(R3, "top", false))},
      {"ssl", text(d.ssl(R3)), text(p.ssl(R3))},
      {"ssr", text(d.ssr(R3)), text(p.ssr(R3))},
      {"ldiotrig", text(d.ldiotrig(R3)), text(p.ldiotrig(R3))},
      {"wprf", text(d.wprf()), text(p.wprf())},
      {"wwvfq", text(d.wwvfq()), text(p.wwvfq())},
  };
  // Two rows per case, the dravona form before the pontra form. A new case needs both rows at the
  // same place, or later cases are compared with the wrong ones.
  const std::vector<std::vector<std::string>> expected = {
      {"\twvf R3, R0, 8"}, {"\twvfe R3, 8"},
      {"\twvf R3, R4, 8"}, {"\twvf R3, R4, 8"},
      {"\tbrz R0, top"}, {"\tjmp top"},
      {"\tbrz R0, top"}, {"\tjmp top"},
      {"\tbrz R3, top"}, {"\tbrz R3, top"},
      {"\tssl R3, R3"}, {"\tssl R3, R0"},
      {"\tssr R3, R3"}, {"\tssr R3, R0"},
      {"\tld R3, 96"}, {"\tld R3, 104"},
      {"\twprf"}, {"\twprf"},
      {"\twprf"}, {"\twprf"},  // wwvfq shares the word of wprf and prints as it
  };
  // Case i is matched with rows 2 * i and 2 * i + 1, so the third case, br, uses rows 4 and 5.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(cases[i].dravona, expected[2 * i]);
    EXPECT_EQ(cases[i].pontra, expected[2 * i + 1]);
  }
  // wwvfq and wprf print alike, so only the command tells them apart.
  EXPECT_EQ(d.wwvfq().instruction.command, Cmd::wwvfq);
  EXPECT_EQ(d.wvfi(R3, R0, 2).instruction.str(false), "\twvfi R3, R0, 2");
  EXPECT_EQ(text(p.wvfs(1, R3, 9)), (std::vector<std::string>{"\twvfs 1, R3, 9"}));
  // With a first operand of 0 an invalid register is accepted and printed as R0, where most
  // emitters would refuse it.
  EXPECT_EQ(text(p.wvfs(0, bad, 9)), (std::vector<std::string>{"\twvfs 0, R0, 9"}));
  // The printed name is wvfet, not the name of the method.
  EXPECT_EQ(text(p.wvft(R3, 9)), (std::vector<std::string>{"\twvfet R3, 9"}));
  EXPECT_FALSE(d.impl->isCWVFRSupported());
  EXPECT_TRUE(p.impl->isCWVFRSupported());
}

// Checks what each set refuses and which implementation a device type gets.
TEST(InstructionSetVariants, RefusalsAndChoice) {
  Factory dravona(AwgDeviceType::morvent), pontra(AwgDeviceType::lumeta);
  const AsmCommands& d = dravona.commands;
  const AsmCommands& p = pontra.commands;
  EXPECT_EQ(refusal([&] { d.wvfs(0, R3, 1); }), "WVFS is not a valid opcode");
  EXPECT_EQ(refusal([&] { d.wvft(R3, 1); }), "WVFT is not a valid opcode");
  // On dravona wvfi exists but accepts no length register other than R0. On pontra the command
  // itself is refused, even with R0.
  EXPECT_EQ(refusal([&] { d.wvfi(R3, R4, 1); }), "WVFI command without valid register");
  EXPECT_EQ(refusal([&] { p.wvfi(R3, R0, 1); }), "WVFI is not a valid opcode");
  // The implementation is called directly, bypassing the factory, for which wwvfq succeeds in the
  // test above.
  EXPECT_EQ(refusal([] { AsmCommandsImplDravona().wwvfq(1); }), "WWVFQ is not a valid opcode");
  // The pontra implementation returns an entry without a command that still carries the line it
  // was given.
  EXPECT_EQ(AsmCommandsImplPontra().wprf(3).instruction.command, Cmd::none);
  EXPECT_EQ(AsmCommandsImplPontra().wprf(3).line, 3);
  EXPECT_EQ(AsmCommandsImplPontra().wwvfq(3).instruction.command, Cmd::wwvfq);

  // `type` is the raw number of a device type, so values that match no single type can be tried
  // too.
  struct Choice {
    std::uint32_t type;
    bool pontra;
  };
  // The type is matched as a whole value and not bit by bit: 2 selects pontra, but 3, which
  // contains that bit, does not. 0 and 512 end at the other set as well.
  for (Choice ch : {Choice{0, false}, Choice{1, false}, Choice{2, true}, Choice{3, false},
                    Choice{4, false}, Choice{8, true}, Choice{16, true}, Choice{32, true},
                    Choice{64, true}, Choice{128, true}, Choice{256, true}, Choice{512, false}}) {
    auto impl = AsmCommandsImpl::getInstance(static_cast<AwgDeviceType>(ch.type));
    // Support for cwvfr serves as the mark of the pontra implementation, and the number is printed
    // to identify a failing choice.
    EXPECT_EQ(impl->isCWVFRSupported(), ch.pontra) << ch.type;
  }
}

namespace {

// Registers a silent waveform of 32 samples per channel. The length of `bits` sets the channel
// count, and its values are the marker bits of the channels, so {2, 1} is a stereo waveform.
std::shared_ptr<WaveformFront> wave(Factory& f, const std::string& name, std::vector<std::uint8_t> bits) {
  // Read before `bits` is moved into the signal further down.
  const std::size_t channels = bits.size();
  Signal s(std::vector<double>(32 * channels, 0.0), std::vector<std::uint8_t>(32 * channels, 0),
           MarkerBitsPerChannel(std::move(bits)));
  return f.wavetable->newWaveformFromFile(name, s, name + ".bin", Waveform::File::Type::Raw);
}

}  // namespace

// Checks how the channel mask and marker bits follow from the waveform and the chosen channel.
TEST(Placeholders, PlayConfigChannelsAndMarkers) {
  Factory pontra(AwgDeviceType::pontra), dravona(AwgDeviceType::dravona);
  auto mono = wave(pontra, "mono", {1});
  auto stereo = wave(pontra, "stereo", {2, 1});
  auto stereoD = wave(dravona, "stereo", {2, 1});
  // `mask`, `markers` and `dummy` are the expected fields of the configuration.
  struct Case {
    const char* what;
    PlayConfig config;
    std::uint32_t mask, markers;
    bool dummy;
  };
  const AsmCommands& p = pontra.commands;
  // A channel owns two marker positions. One marker bit gives 1 on the first channel and 4 on the
  // second, and {2, 1} gives 3 plus 1 shifted by two, which is 7. A stereo waveform fills both
  // channels, so the choice of channel changes nothing. The dravona set leaves the markers at 0.
  // With a waveform present the dummy request has no effect.
  const Case cases[] = {
      {"no waveform", p.genPlayConfig(nullptr, false, true, false, false, 0, 0, false, 0), 0, 0, true},
      {"no waveform, no dummy", p.genPlayConfig(nullptr, true, false, false, false, 0, 0, false, 0), 0, 0, false},
      {"mono first", p.genPlayConfig(mono, false, true, false, false, 0, 0, false, 0), 1, 1, false},
      {"mono second", p.genPlayConfig(mono, true, false, false, false, 0, 0, false, 0), 2, 4, false},
      {"stereo", p.genPlayConfig(stereo, false, false, false, false, 0, 0, false, 0), 3, 0x7, false},
      {"stereo second", p.genPlayConfig(stereo, true, false, false, false, 0, 0, false, 0), 3, 0x7, false},
      {"stereo dravona", dravona.commands.genPlayConfig(stereoD, false, false, false, false, 0, 0, false, 0),
       3, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.config.channelMask, c.mask);
    EXPECT_EQ(c.config.markerBits, c.markers);
    EXPECT_EQ(c.config.dummy, c.dummy);
    EXPECT_EQ(c.config.precompFlags, 0u);
  }
  // The arguments that were zero or false in the table are set here, to show that they arrive in
  // their fields.
  const PlayConfig args = p.genPlayConfig(mono, false, false, true, true, 5, 0x3, true, 2);
  EXPECT_TRUE(args.now);
  EXPECT_TRUE(args.hold);
  EXPECT_EQ(args.rate, 5);
  EXPECT_EQ(args.suppress, 3u);
  EXPECT_TRUE(args.is4Channel);
  EXPECT_EQ(args.trigger, 2u);
}

// A play is an entry without a command whose content sits in its node. The emitter also writes to
// the waveform, by marking it for loading and, without a wave index, storing the configuration
// word.
TEST(Placeholders, PlayEntryNodeAndWaveformWord) {
  Factory f(AwgDeviceType::pontra, 2);
  auto w = wave(f, "w", {0});
  auto indexed = wave(f, "indexed", {0});
  // A preset index and a word of 77 make it visible later whether the emitter overwrote the word.
  indexed->waveIndex = 4;
  indexed->playConfig = 77;
  f.commands.currentLine = 9;

  // A hold play of a waveform without wave index stores its word in the waveform.
  const AsmList::Asm hold = f.commands.asmPlay({nullptr, w}, 1, false, false, true, -1, 0x5, false,
                                               AsmRegister(7), 64, AsmRegister(-1), 0);
  EXPECT_EQ(hold.instruction.command, Cmd::none);
  EXPECT_EQ(hold.line, 9);
  ASSERT_TRUE(hold.node);
  EXPECT_EQ(hold.node->type, Node::NodeType::play);
  // The node refers back to its entry by id, so the two must agree.
  EXPECT_EQ(hold.node->asmId, hold.id);
  // One slot per device: a null waveform leaves an empty slot, others are kept by name.
  EXPECT_EQ(hold.node->wavesPerDev, (std::vector<Node::WaveName>{std::nullopt, std::string("w")}));
  EXPECT_EQ(hold.node->deviceIndex, 1);
  EXPECT_EQ(hold.node->indexOffsetReg, AsmRegister(7));
  EXPECT_EQ(hold.node->length, 64);
  // The node's configuration is not a dummy, although the word stored in the waveform has the
  // dummy bit set for this hold play.
  EXPECT_FALSE(hold.node->config.dummy);
  EXPECT_TRUE(w->load);
  // The word is stored signed and is converted before its bit fields are masked out.
  const std::uint32_t word = static_cast<std::uint32_t>(w->playConfig);
  EXPECT_EQ(word & PlayConfig::channelsMask, 1u);
  // The word of a hold play carries this suppress value and not the 0x5 passed in.
  EXPECT_EQ((word & PlayConfig::suppressMask) >> PlayConfig::suppressShift, 0x27Cu);
  EXPECT_NE(word & PlayConfig::dummyMask, 0u);
  // A rate of -1 sets the default-rate bit and leaves the rate field at 0.
  EXPECT_NE(word & PlayConfig::defaultRateMask, 0u);
  EXPECT_EQ(word & PlayConfig::rateMask, 0u);

  // No device index: a dummy play that touches no waveform.
  auto untouched = wave(f, "u", {0});
  const AsmList::Asm dummy = f.commands.asmPlay({untouched}, -1, false, false, false, 0, 0, false,
                                                AsmRegister(-1), 32, AsmRegister(-1), 0);
  EXPECT_TRUE(dummy.node->config.dummy);
  EXPECT_EQ(dummy.node->config.channelMask, 0u);
  // Both the load mark and the word keep their initial state, although the waveform was passed in.
  EXPECT_FALSE(untouched->load);
  EXPECT_EQ(untouched->playConfig, 0);

  // A waveform with a wave index keeps its word; a rate of 0 sets no default-rate bit.
  f.commands.asmPlay({indexed}, 0, false, false, false, 0, 0, false, AsmRegister(-1), 0,
                     AsmRegister(-1), 0);
  EXPECT_EQ(indexed->playConfig, 77);
  // A wave index protects the word but does not keep the waveform from being marked for loading.
  EXPECT_TRUE(indexed->load);
  // The same waveform is played again without hold, and its word is replaced by the new
  // configuration.
  f.commands.asmPlay({w}, 0, false, false, false, 0, 0, false, AsmRegister(-1), 0, AsmRegister(-1), 0);
  EXPECT_EQ(static_cast<std::uint32_t>(w->playConfig) & PlayConfig::defaultRateMask, 0u);
  EXPECT_EQ(static_cast<std::uint32_t>(w->playConfig) & PlayConfig::channelsMask, 1u);
}

// Each placeholder emitter must produce its own node type on an entry without a command, linked to
// that entry by id.
TEST(Placeholders, NodeKindsAndFields) {
  Factory f(AwgDeviceType::dravona, 4);
  auto w = wave(f, "w", {3});
  const AsmCommands& c = f.commands;
  struct Case {
    AsmList::Asm entry;
    Node::NodeType type;
  };
  // The checks after the loop pick cases by position, so a new case belongs at the end.
  const Case cases[] = {
      {c.asmLoadPlaceholder(), Node::NodeType::load},
      {c.asmBranchNode(), Node::NodeType::branch},
      {c.asmLoopNode(), Node::NodeType::loop},
      {c.asmSetVarPlaceholder(R3), Node::NodeType::setvar},
      {c.asmRate(6), Node::NodeType::rate},
      {c.asmLockPlaceholder(w, 2), Node::NodeType::lock},
      {c.asmUnlockPlaceholder(w, 3), Node::NodeType::unlock},
      {c.asmSyncPlaceholderDravona(), Node::NodeType::sync_dravona},
      {c.asmSetPrecompFlags(2u), Node::NodeType::setprecomp},
      {c.asmPrefetch(w, 1, 5, 128), Node::NodeType::plainload},
      {c.asmTable(3, w, 0, false, true, 2, 0, false, R4, 16), Node::NodeType::table},
      // Built at the end of a list that holds an entry already.
      {[&c] {
         // The addi makes sure the placeholder is appended behind existing content and does not
         // replace it.
         AsmList list;
         c.addi(list, R3, R0, Immediate(1));
         c.asmSetVarPlaceholder(list, R3);
         EXPECT_EQ(list.entries.size(), 2u);
         return list.entries.back();
       }(),
       Node::NodeType::setvar},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(static_cast<int>(cs.type));
    ASSERT_TRUE(cs.entry.node);
    EXPECT_EQ(cs.entry.node->type, cs.type);
    EXPECT_EQ(cs.entry.node->asmId, cs.entry.id);
    // The slots match the four devices even for nodes that have no waveform, such as a loop or a
    // rate.
    EXPECT_EQ(cs.entry.node->wavesPerDev.size(), 4u);
    EXPECT_EQ(cs.entry.instruction.command, Cmd::none);
    EXPECT_FALSE(cs.entry.disableOpt);
  }
  EXPECT_EQ(cases[3].entry.node->indexOffsetReg, R3);
  // The appending form must store the register just as the returning form does in case 3.
  EXPECT_EQ(cases[11].entry.node->indexOffsetReg, R3);
  EXPECT_EQ(cases[11].entry.line, c.currentLine);
  EXPECT_EQ(cases[4].entry.node->globalRate, 6);
  EXPECT_EQ(cases[5].entry.node->wavesPerDev[2], std::optional<std::string>("w"));
  EXPECT_EQ(cases[5].entry.node->deviceIndex, 2);
  EXPECT_EQ(cases[8].entry.node->defaultPrecompFlags, 2u);
  const Node& prefetch = *cases[9].entry.node;
  EXPECT_EQ(prefetch.wavesPerDev[1], std::optional<std::string>("w"));
  // The prefetch takes a plain register number and the node holds it as a register.
  EXPECT_EQ(prefetch.indexOffsetReg, AsmRegister(5));
  EXPECT_EQ(prefetch.length, 128);
  const Node& table = *cases[10].entry.node;
  EXPECT_EQ(table.tableIndex, 3);
  // The waveform has one channel and the first is chosen, so the mask is 1.
  EXPECT_EQ(table.config.channelMask, 1u);
  EXPECT_EQ(table.config.markerBits, 0u);  // no marker bits on this generation
  EXPECT_TRUE(table.config.now);
  EXPECT_EQ(table.config.rate, 2);
  EXPECT_TRUE(w->load);

  // A device index outside the group is refused instead of writing past the list.
  EXPECT_THROW(c.asmLockPlaceholder(w, 4), std::out_of_range);
  EXPECT_THROW(c.asmPrefetch(w, -1, 0, 0), std::out_of_range);
  // Without a waveform no slot is written, so the index of -1 is accepted here.
  EXPECT_NO_THROW(c.asmPrefetch(nullptr, -1, 0, 0));
}

// The arguments for suppression and four channels must reach the configuration with and without a
// waveform.
TEST(Placeholders, TableEntryConfig) {
  Factory f(AwgDeviceType::pontra, 2);
  auto mono = wave(f, "mono", {2});
  struct Case {
    const char* what;
    AsmList::Asm entry;
    std::uint32_t mask, markers;
  };
  // Two marker bits on the second channel give 3 shifted by two, or 0xC. Without a waveform the
  // mask and markers are 0, whatever channel is asked for.
  const AsmCommands& c = f.commands;
  const Case cases[] = {
      {"mono on the second channel", c.asmTable(1, mono, 1, true, false, 3, 0x41, true, R2, 8), 2, 0xC},
      {"no waveform", c.asmTable(2, nullptr, 0, true, true, -1, 0x41, true, R2, 8), 0, 0},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.what);
    const PlayConfig& config = cs.entry.node->config;
    EXPECT_EQ(config.channelMask, cs.mask);
    EXPECT_EQ(config.markerBits, cs.markers);
    EXPECT_EQ(config.suppress, 0x41u);
    EXPECT_TRUE(config.is4Channel);
    // A table entry is never a hold or dummy play and carries no trigger or precompensation.
    EXPECT_FALSE(config.hold);
    // This holds for the entry without a waveform too, unlike a play configuration, where that can
    // give a dummy.
    EXPECT_FALSE(config.dummy);
    EXPECT_EQ(config.trigger, 0u);
    EXPECT_EQ(config.precompFlags, 0u);
  }
  EXPECT_FALSE(cases[0].entry.node->config.now);
  EXPECT_EQ(cases[0].entry.node->config.rate, 3);
  EXPECT_TRUE(cases[1].entry.node->config.now);
  // The configuration keeps the rate of -1 as passed.
  EXPECT_EQ(cases[1].entry.node->config.rate, -1);
  EXPECT_EQ(cases[0].entry.node->wavesPerDev[1], std::optional<std::string>("mono"));
  // A missing waveform leaves the slot of its device empty.
  EXPECT_FALSE(cases[1].entry.node->wavesPerDev[0]);
}

// The prefetch pass's play and prefetch emitters append in place: on either instruction set
// each leaves what its returning form would, with the same ids, line and guard, and a refused
// call (a wvfi with a length register, wvfi on the newer set) leaves the list as it was.
TEST(PlayEmitters, AppendingFormsMatchTheReturningOnes) {
  // Both functions take the factory as an argument, so one table serves the two instruction sets.
  struct Case {
    const char* what;
    std::function<void(const AsmCommands&, AsmList&)> inPlace;
    std::function<AsmList::Asm(const AsmCommands&)> returned;
  };
  // The last two cases and the length-register cases of wvfi cover refusals. Which calls are
  // refused is not written down: the returning form is the reference.
  const Case cases[] = {
      {"prf", [](const AsmCommands& c, AsmList& l) { c.prf(l, R3, R4, 1024); },
       [](const AsmCommands& c) { return c.prf(R3, R4, 1024); }},
      {"wprf", [](const AsmCommands& c, AsmList& l) { c.wprf(l); }, [](const AsmCommands& c) { return c.wprf(); }},
      {"wwvf", [](const AsmCommands& c, AsmList& l) { c.wwvf(l); }, [](const AsmCommands& c) { return c.wwvf(); }},
      {"wvf", [](const AsmCommands& c, AsmList& l) { c.wvf(l, R3, R0, 512); },
       [](const AsmCommands& c) { return c.wvf(R3, R0, 512); }},
      {"wvf length register", [](const AsmCommands& c, AsmList& l) { c.wvf(l, R3, R5, 0); },
       [](const AsmCommands& c) { return c.wvf(R3, R5, 0); }},
      {"wvfi", [](const AsmCommands& c, AsmList& l) { c.wvfi(l, R3, R0, 512); },
       [](const AsmCommands& c) { return c.wvfi(R3, R0, 512); }},
      {"wvfi length register", [](const AsmCommands& c, AsmList& l) { c.wvfi(l, R3, R5, 0); },
       [](const AsmCommands& c) { return c.wvfi(R3, R5, 0); }},
      {"prf without register", [](const AsmCommands& c, AsmList& l) { c.prf(l, R3, bad, 1); },
       [](const AsmCommands& c) { return c.prf(R3, bad, 1); }},
      {"wvf without register", [](const AsmCommands& c, AsmList& l) { c.wvf(l, bad, R0, 1); },
       [](const AsmCommands& c) { return c.wvf(bad, R0, 1); }},
  };
  for (const AwgDeviceType type : {AwgDeviceType::pontra, AwgDeviceType::dravona}) {
    // A fresh factory per type, as the instruction set is fixed when it is built.
    Factory f(type);
    AsmCommands& c = f.commands;
    c.currentLine = 9;
    for (const auto& cs : cases) {
      SCOPED_TRACE(std::string(cs.what) + (type == AwgDeviceType::pontra ? " pontra" : " dravona"));
      // Set from inside the emitting functions, because the helper returns the list alone.
      std::string inPlaceRefusal = "<no refusal>", returnedRefusal = "<no refusal>";
      // The helper restarts the id counter for both lists, so their ids can be compared directly.
      const AsmList inPlace = appendedAfterNop(c, [&](AsmList& l) { inPlaceRefusal = refusal([&] { cs.inPlace(c, l); }); });
      const AsmList returned =
          appendedAfterNop(c, [&](AsmList& l) { returnedRefusal = refusal([&] { l.append(cs.returned(c)); }); });
      // Also fails if one form is refused and the other is not.
      EXPECT_EQ(inPlaceRefusal, returnedRefusal);
      EXPECT_EQ(text(inPlace), text(returned));
      // Needed before the loop indexes both lists. After a refusal both hold the nop alone and the
      // loop does not run.
      ASSERT_EQ(inPlace.entries.size(), returned.entries.size());
      for (std::size_t k = 1; k < inPlace.entries.size(); ++k) {
        const AsmList::Asm& a = inPlace.entries[k];
        const AsmList::Asm& b = returned.entries[k];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.line, b.line);
        EXPECT_EQ(a.disableOpt, b.disableOpt);
        EXPECT_EQ(a.instruction.immediates.size(), b.instruction.immediates.size());
        EXPECT_FALSE(a.node);
      }
    }
  }
}
