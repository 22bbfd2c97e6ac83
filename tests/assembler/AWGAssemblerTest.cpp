// The record road of the assembler: exact words per operand layout, labels, the listing
// and the report of a faulty program.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "assembler/AWGAssembler.hpp"
#include "device/DeviceConstants.hpp"
#include "support/Exception.hpp"

using namespace kavr;
using Cmd = Assembler::Command;

namespace {

// The constants are built on the first call and live until the process ends, so the reference
// stays valid however long an assembler holds it, and the tests here all encode for the same
// device type.
const DeviceConstants& constants() {
  static const DeviceConstants c = getDeviceConstants(AwgDeviceType::pontra);
  return c;
}

// Registers are given in operand order and land in the slots of the command's RegOrder.
Assembler rec(Cmd cmd, std::vector<int> regs = {}, Assembler::Immediates imms = {},
              std::string label = {}) {
  // Only the first two entries of `regs` are used; a third would be dropped without notice. A
  // register that isn't given becomes an empty AsmRegister, so `rec(Cmd::ld, {5}, {33})` passes 5
  // and an empty one, and placeRegisters chooses the slots from the command set here, which is why
  // the command has to come first.
  Assembler a(cmd);
  auto reg = [&](std::size_t i) { return i < regs.size() ? AsmRegister(regs[i]) : AsmRegister(); };
  a.placeRegisters(reg(0), reg(1));
  a.immediates = std::move(imms);
  a.label = std::move(label);
  return a;
}

// The label slot holds the name being defined here, whereas in a branch built by `rec` the same
// slot holds the name of the target.
Assembler labelRec(const std::string& name) {
  Assembler a(Cmd::label);
  a.label = name;
  return a;
}

// A new assembler for each call keeps labels and words of one program out of the next. A faulty
// program throws before getOpcode is reached, so tests that look at the report or at partial words
// have to own their assembler instead.
std::vector<std::uint32_t> assemble(const std::vector<Assembler>& records) {
  AWGAssembler assembler(constants());
  assembler.assembleAsmList(records);
  return assembler.getOpcode();
}

}  // namespace

TEST(AssemblerWords, OneInstructionPerLayout) {
  // `rec` has no parameter for leading immediates, so they are set afterwards. In the expected
  // word the leading value sits above the register: opcode 3, leading 1, register 2 and value 7
  // give 0x31200007, while leading 0 with register 3 gives 0x303.....
  Assembler wvfs = rec(Cmd::wvfs, {2}, {7});
  wvfs.leadingImmediates = {Immediate(1u)};
  Assembler wvfsPlain = rec(Cmd::wvfs, {3}, {0xFFFFF});
  wvfsPlain.leadingImmediates = {Immediate(0u)};

  struct Case {
    const char* what;
    Assembler record;
    std::uint32_t word;
  };
  // In the two-register layouts the hex digits read as opcode, first register, second register and
  // a 20-bit value: addi R1, R0, -1 is 4, 1, 0, FFFFF. Negative values keep just their low 20
  // bits, so INT_MIN leaves 00000, while 1048575 (2^20 - 1) is the largest positive value that
  // fits. In words starting with F the second digit selects the instruction and the register moves
  // to the third: st R7 is F, 6, 7.
  const Case cases[] = {
      {"addi -1", rec(Cmd::addi, {1, 0}, {-1}), 0x410FFFFF},
      {"addi small", rec(Cmd::addi, {1, 0}, {5}), 0x41000005},
      {"addi largest", rec(Cmd::addi, {15, 14}, {1048575}), 0x4FEFFFFF},
      {"addi most negative", rec(Cmd::addi, {2, 3}, {INT_MIN}), 0x42300000},
      {"addiu address", rec(Cmd::addiu, {2, 3}, {0xFFFFFu}), 0x523FFFFF},
      {"andi", rec(Cmd::andi, {4, 4}, {0xF0}), 0x744000F0},
      {"xnoriu", rec(Cmd::xnoriu, {1, 2}, {1}), 0xC1200001},
      {"addr", rec(Cmd::addr, {1, 2}), 0x61200000},
      {"subr", rec(Cmd::subr, {1, 2}), 0x61200001},
      {"ssl", rec(Cmd::ssl, {9, 10}), 0x69A00005},
      {"xorr", rec(Cmd::xorr, {3, 4}), 0x63400007},
      {"prf", rec(Cmd::prf, {1, 2}, {100}), 0x11200064},
      {"wvf", rec(Cmd::wvf, {4, 5}), 0x24500000},
      {"wvfi", rec(Cmd::wvfi, {1, 2}, {3}), 0x31200003},
      {"wvfs dummy", wvfs, 0x31200007},
      {"wvfs plain", wvfsPlain, 0x303FFFFF},
      {"wtrig", rec(Cmd::wtrig, {1, 2}), 0xE1200000},
      {"nop", rec(Cmd::nop), 0x40000000},
      {"nop with operands", rec(Cmd::nop, {}, {5}), 0x40000000},
      {"ld", rec(Cmd::ld, {5}, {33}), 0xD5000021},
      {"st highest user register", rec(Cmd::st, {1}, {1023u}), 0xF61003FF},
      {"st register only", rec(Cmd::st, {7}), 0xF6700000},
      {"cwvf widest", rec(Cmd::cwvf, {}, {0xFFFFFF}), 0xF2FFFFFF},
      {"cwvf negative", rec(Cmd::cwvf, {}, {-1}), 0xF2FFFFFF},
      {"cwvfr", rec(Cmd::cwvfr, {3}), 0xF9300000},
      {"wtrigi", rec(Cmd::wtrigi, {}, {31}), 0xFD00001F},
      {"jmp position", rec(Cmd::jmp, {}, {5}), 0xFE000005},
      {"fb bare", rec(Cmd::fb), 0xFF000000},
      {"fb value", rec(Cmd::fb, {}, {0x123456}), 0xFF123456},
      {"wwvf", rec(Cmd::wwvf), 0xF1000000},
      {"wprf", rec(Cmd::wprf), 0xF0000000},
      {"wwvfq", rec(Cmd::wwvfq), 0xF0000000},
      {"trap", rec(Cmd::trap), 0xF7000000},
      {"irpt", rec(Cmd::irpt), 0xF8000000},
      {"wvfe", rec(Cmd::wvfe, {2}, {9}), 0xFA200009},
      {"wvfet", rec(Cmd::wvfet, {2}, {9}), 0xFC200009},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The trailing 0 is the end word the assembler appends to a one-instruction program, so each
    // case checks both the encoding and the termination.
    EXPECT_EQ(assemble({c.record}), (std::vector<std::uint32_t>{c.word, 0}));
  }
}

// Records whose registers sit in other slots than their command's order puts them in, or
// whose value is a text, keep the words of the operand order (registers: destination, main,
// source; then values, then the label) whichever encoder takes them.
TEST(AssemblerWords, OperandOrderOfAnySlots) {
  // Writes the slots directly, bypassing placeRegisters, to form records that `rec` cannot
  // produce. A negative number leaves its slot empty; 0 is a real register and therefore does fill
  // it.
  auto slots = [](Cmd cmd, int dest, int main, int source, Assembler::Immediates imms = {}) {
    Assembler a(cmd);
    if (dest >= 0) a.destReg = AsmRegister(dest);
    if (main >= 0) a.mainReg = AsmRegister(main);
    if (source >= 0) a.sourceReg = AsmRegister(source);
    a.immediates = std::move(imms);
    return a;
  };
  struct Case {
    const char* what;
    Assembler record;
    std::uint32_t word;
  };
  // What counts is the order of the filled slots, not which ones they are: main 2 and source 3
  // become the first and second register of addi, giving 0x423 in front of the value 4. The text
  // "x" encodes as -1, hence FFFFF in the low 20 bits.
  const Case cases[] = {
      {"destination and main", slots(Cmd::addi, 1, 2, -1, {3}), 0x41200003},
      {"main and source", slots(Cmd::addi, -1, 2, 3, {4}), 0x42300004},
      {"text value reads as -1", slots(Cmd::addi, 1, -1, 0, {"x"}), 0x410FFFFF},
      {"st through its destination slot", slots(Cmd::st, 3, -1, -1, {5u}), 0xF6300005},
      {"brz through its main slot", slots(Cmd::brz, -1, 4, -1, {2}), 0xF3400002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(assemble({c.record}), (std::vector<std::uint32_t>{c.word, 0}));
  }
}

TEST(AssemblerWords, EndWordAndEmptyPrograms) {
  // The end word is added only when there is at least one word to close. Labels produce none, so a
  // program of labels alone stays as empty as one without records.
  EXPECT_TRUE(assemble({}).empty());
  EXPECT_TRUE(assemble({labelRec("a"), labelRec("b")}).empty());
  EXPECT_EQ(assemble({rec(Cmd::end)}), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(assemble({rec(Cmd::nop), rec(Cmd::end)}), (std::vector<std::uint32_t>{0x40000000, 0}));
  // Only the last word decides: an `end` in the middle is kept and one is still appended.
  EXPECT_EQ(assemble({rec(Cmd::end), rec(Cmd::nop)}),
            (std::vector<std::uint32_t>{0, 0x40000000, 0}));
}

// A label's position is the number of words before it, not the number of records. "later" is used
// two words before it is defined, so a branch must also resolve against labels further down the
// program.
TEST(AssemblerWords, LabelsResolveToWordPositions) {
  Assembler msg(Cmd::msg);
  msg.immediates = {"hello"};
  Assembler comment(Cmd::comment);
  comment.comment = "a note";
  const std::vector<Assembler> program = {
      labelRec("start"),                        // 0
      rec(Cmd::addi, {1, 0}, {3}),              // word 0
      labelRec("loop"),                         // 1
      labelRec("again"),                        // 1, shares the position
      Assembler(),                              // empty entry: no word
      rec(Cmd::addi, {1, 1}, {-1}),             // word 1
      msg,                                      // no word
      comment,                                  // no word
      rec(Cmd::brnz, {1}, {}, "loop"),          // word 2
      rec(Cmd::brz, {1}, {}, "again"),          // word 3
      rec(Cmd::brgz, {2}, {}, "later"),         // word 4
      labelRec("start"),                        // second definition is ignored
      rec(Cmd::jmp, {}, {}, "start"),           // word 5
      labelRec("later"),                        // 6
      rec(Cmd::jmp, {}, {}, "later"),           // word 6
  };
  // The warning is printed while assembling, so the capture has to start before that call. It is
  // closed before the expectations so that their own failure output isn't swallowed.
  testing::internal::CaptureStdout();
  const auto words = assemble(program);
  const std::string out = testing::internal::GetCapturedStdout();
  // "loop" and "again" both encode as 1. The first "start" wins: the jump to it is 0xFE000000,
  // where the second definition would have given 0xFE000005. The last jump is word 6 and targets
  // "later" at position 6, which is itself.
  EXPECT_EQ(words, (std::vector<std::uint32_t>{0x41000003, 0x411FFFFF, 0xF4100001, 0xF3100001,
                                               0xF5200006, 0xFE000000, 0xFE000006, 0}));
  // Here the line is the record's place in the vector counted from 1, with labels and the empty
  // entry included: the message is the seventh record although only two words precede it.
  EXPECT_EQ(out, "Warning (line: 7): contains asm print statement (msg or err)! \n");
}

TEST(AssemblerWords, ListingBesideTheWords) {
  // "top" and "alias" share position 0, yet the listing shows just the first name above that word.
  AWGAssembler assembler(constants());
  assembler.assembleAsmList({labelRec("top"), labelRec("alias"), rec(Cmd::addi, {3, 0}, {5}),
                             Assembler(), rec(Cmd::jmp, {}, {}, "top")});
  testing::internal::CaptureStdout();
  // The argument shifts the printed addresses only: 16 appears as hexadecimal 10, while the jump
  // to "top" keeps its target 0. The appended end word gets a line of its own.
  assembler.printOpcode(16);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "top\n"
            "00000010: 43000005 \taddi R3, R0, 5\n"
            "00000011: fe000000 \tjmp top\n"
            "00000012: 00000000 \tend\n");
}

// A bad field is zeroed while the rest of its word survives: register 16 with value 1 leaves
// 0x40000001. A wrong operand count for wvfe, wvfi or cwvf zeroes the whole word, but addr keeps
// its surplus 3 in the low bits. Faulty instructions still take up their word, so "here", after
// two of them, resolves to 2 for the final jump.
TEST(AssemblerErrors, EveryFaultIsReportedThenOneFailure) {
  Assembler wvfeBare = rec(Cmd::wvfe, {2});
  const std::vector<Assembler> program = {
      rec(Cmd::addi, {1, 0}, {1048576}),   // 1: value too large
      rec(Cmd::addi, {16, 0}, {1}),        // 2: no such register
      labelRec("here"),                    // 3
      rec(Cmd::st, {1}, {1024u}),          // 4: no such user register
      rec(Cmd::brz, {1}, {}, "nowhere"),   // 5: unknown label
      rec(Cmd::addr, {1, 2}, {3}),         // 6: register ALU with three operands
      wvfeBare,                            // 7: one operand where two are needed
      rec(Cmd::wvfi, {1}),                 // 8: too few operands
      rec(Cmd::cwvf),                      // 9: no operand
      rec(Cmd::wtrigi, {}, {32}),          // 10: beyond 5 bits
      rec(Cmd::jmp, {}, {}, "here"),       // 11: fine
  };
  AWGAssembler assembler(constants());
  testing::internal::CaptureStdout();
  // A try block instead of EXPECT_THROW, because the message text is checked as well.
  try {
    assembler.assembleAsmList(program);
    // ADD_FAILURE lets the test run on, so the stdout capture below is still closed; FAIL would
    // return from the test with it open.
    ADD_FAILURE() << "no exception";
  } catch (const QZAWGCompilerException& e) {
    EXPECT_STREQ(e.what(), "Syntax error while assembling machine code");
  }
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string report =
      "Assembler Error (line: 1): value 1048576 is out of range for 20 bits\n"
      "Assembler Error (line: 2): register does not exist\n"
      "Assembler Error (line: 4): user register does not exist, just 1024 registers available\n"
      "Assembler Error (line: 5): label 'nowhere' not found\n"
      "Assembler Error (line: 6): addr, subr, andr, orr and xnorr expect exactly 2 arguments\n"
      "Assembler Error (line: 7): instruction wvfe (opcode 4) expects 2 arguments\n"
      "Assembler Error (line: 8): instruction wvfi (opcode 3) expects at least 2 argument(s), 1 "
      "argument(s) given\n"
      "Assembler Error (line: 9): instruction cwvf (opcode 4) expects at least 1 argument(s), 0 "
      "argument(s) given\n"
      "Assembler Error (line: 10): value 32 is out of range for 5 bits\n";
  EXPECT_EQ(assembler.getReport(), report);
  // The printed text is the stored report plus one more newline.
  EXPECT_EQ(out, report + "\n");
  // Faulty fields are 0, the other words are still there, and no end word was added.
  EXPECT_EQ(assembler.getOpcode(),
            (std::vector<std::uint32_t>{0x41000000, 0x40000001, 0xF6100000, 0xF3100000,
                                        0x61200003, 0, 0, 0, 0xFD000000, 0xFE000002}));
}

// Records lent in place from a list of larger entries: the empty ones between them take no
// line of the report and no word, as if the records had been copied out without them.
TEST(AssemblerErrors, LentRecordsPassOverEmptySlots) {
  // Faults in the first and last records show whether the numbering drifts in between: 1 << 20 is
  // one more than a 20-bit field holds, and "nowhere" is never defined.
  const std::vector<Assembler> copied = {rec(Cmd::addi, {1, 0}, {1 << 20}), labelRec("here"),
                                         rec(Cmd::st, {0}, {5}), rec(Cmd::jmp, {}, {}, "nowhere")};
  // The extra member makes an entry larger than its record, so walking the list with the record's
  // own size would land in the wrong place.
  struct Entry {
    Assembler instruction;
    int line = 0;
  };
  // An empty slot goes in front of each record, giving eight slots for four records. The 7 differs
  // from the lines expected below, which shows that the entry's own line plays no part in the
  // report.
  std::vector<Entry> entries;
  for (const Assembler& r : copied) {
    entries.push_back({Assembler(), 0});
    entries.push_back({r, 7});
  }
  // The arguments are the first record's address, the distance in bytes between records, the eight
  // slots and the four filled ones. The span points into `entries`, so the vector must not grow or
  // go away while it is in use.
  const RecordSpan lent = RecordSpan::lent(&entries.front().instruction, sizeof(Entry), entries.size(), copied.size());

  AWGAssembler fromCopy(constants());
  AWGAssembler fromList(constants());
  testing::internal::CaptureStdout();
  EXPECT_THROW(fromCopy.assembleAsmList(copied), QZAWGCompilerException);
  EXPECT_THROW(fromList.assembleAsmList(lent), QZAWGCompilerException);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(fromList.getReport(),
            "Assembler Error (line: 1): value 1048576 is out of range for 20 bits\n"
            "Assembler Error (line: 4): label 'nowhere' not found\n");
  EXPECT_EQ(fromList.getReport(), fromCopy.getReport());
  EXPECT_EQ(fromList.getOpcode(), fromCopy.getOpcode());
}

// Even an err record is no assembler fault: the report stays empty and nothing is thrown. It
// yields no word either, so no end word follows.
TEST(AssemblerErrors, MessageRecordsAloneAreNoError) {
  Assembler err(Cmd::err);
  err.immediates = {"boom"};
  AWGAssembler assembler(constants());
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(assembler.assembleAsmList({err}));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(assembler.getOpcode().empty());
  EXPECT_EQ(assembler.getReport(), "");
}
