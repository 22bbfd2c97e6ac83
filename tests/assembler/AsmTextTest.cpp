// The text road of the assembler: text gives the record road's words, every faulty line its
// message with its line (never a crash), the expression trees the instruction list reader
// takes, the listing, files in and the assembler's own image out.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "assembler/AWGAssembler.hpp"
#include "assembler/AWGAssemblerImpl.hpp"
#include "assembler/AsmExpression.hpp"
#include "assembler/ElfReader.hpp"
#include "assembler/ElfProbe.hpp"
#include "device/DeviceConstants.hpp"
#include "support/Exception.hpp"

using namespace kavr;
using Cmd = Assembler::Command;
using Words = std::vector<std::uint32_t>;

namespace {

// Built on first use and then shared by reference, so every assembler in these tests works with
// the same device limits.
const DeviceConstants& constants() {
  static const DeviceConstants c = getDeviceConstants(AwgDeviceType::pontra);
  return c;
}

// Builds one record of the record road. Registers are given by number and missing ones become a
// default AsmRegister: rec(Cmd::st, {7}) places AsmRegister(7) and an empty second register. More
// than two numbers would be ignored, since only indexes 0 and 1 are read.
Assembler rec(Cmd cmd, std::vector<int> regs = {}, Assembler::Immediates imms = {}, std::string label = {},
              std::string comment = {}) {
  Assembler a(cmd);
  auto reg = [&](std::size_t i) { return i < regs.size() ? AsmRegister(regs[i]) : AsmRegister(); };
  a.placeRegisters(reg(0), reg(1));
  a.immediates = std::move(imms);
  a.label = std::move(label);
  a.comment = std::move(comment);
  return a;
}

// Everything one assembly leaves behind, gathered so that a test can compare good and faulty texts
// in the same way.
struct Outcome {
  Words words;
  std::string report;
  std::string what;  // the exception's text; empty when the text assembled
  std::string out;   // standard output
};

// Runs a text through an assembler of its own, so labels and errors cannot carry over between
// calls. The compiler exception is caught here because words and report are wanted after a failure
// too.
Outcome assembleText(const std::string& text) {
  AWGAssembler assembler(constants());
  Outcome o;
  // gtest allows one stdout capture at a time, so each start needs its matching GetCapturedStdout
  // before the next. An exception of another type would leave this function with the capture still
  // running.
  testing::internal::CaptureStdout();
  try {
    assembler.assembleString(text);
  } catch (const QZAWGCompilerException& e) {
    o.what = e.what();
  }
  o.out = testing::internal::GetCapturedStdout();
  o.words = assembler.getOpcode();
  o.report = assembler.getReport();
  return o;
}

// The format of one report line. It ends in a newline, so the expected report for several faults
// is just these strings joined in order.
std::string errorLine(int line, const std::string& text) {
  return "Assembler Error (line: " + std::to_string(line) + "): " + text + "\n";
}

}  // namespace

// The listing text of each record, read back as assembler text, encodes to the same words.
TEST(AsmTextWords, SameWordsAsTheRecordRoad) {
  // Built by hand because rec has no parameter for leadingImmediates, the values that come before
  // the register.
  Assembler wvfs = rec(Cmd::wvfs, {2}, {7});
  wvfs.leadingImmediates = {Immediate(1u)};
  Assembler note(Cmd::comment);
  note.comment = "a note";
  // Branches go both ways: loop, again and start lie behind their branches, later lies ahead, so
  // its address is not yet known when brgz is read. loop and again follow each other with no
  // instruction between them and thus share address 8, while later is address 33.
  const std::vector<Assembler> program = {
      rec(Cmd::label, {}, {}, "start"),
      rec(Cmd::addi, {1, 0}, {-1}),
      rec(Cmd::addiu, {2, 3}, {0xFFFFFu}),
      rec(Cmd::andi, {4, 4}, {0xF0}, "", "masked"),
      rec(Cmd::xnoriu, {1, 2}, {1}),
      rec(Cmd::addr, {1, 2}),
      rec(Cmd::subr, {1, 2}),
      rec(Cmd::ssl, {9, 10}),
      rec(Cmd::xorr, {3, 4}),
      rec(Cmd::label, {}, {}, "loop"),
      rec(Cmd::label, {}, {}, "again"),
      rec(Cmd::prf, {1, 2}, {100}),
      rec(Cmd::wvf, {4, 5}),
      rec(Cmd::wvfi, {1, 2}, {3}),
      wvfs,
      rec(Cmd::wtrig, {1, 2}),
      note,
      Assembler(),
      rec(Cmd::nop),
      rec(Cmd::ld, {5}, {33u}),
      rec(Cmd::st, {1}, {1023u}),
      rec(Cmd::st, {7}),
      rec(Cmd::cwvf, {}, {0xFFFFFF}),
      rec(Cmd::cwvfr, {3}),
      rec(Cmd::wtrigi, {}, {31}),
      rec(Cmd::fb),
      rec(Cmd::fb, {}, {0x123456}),
      rec(Cmd::wwvf),
      rec(Cmd::wprf),
      rec(Cmd::wwvfq),
      rec(Cmd::trap),
      rec(Cmd::irpt),
      rec(Cmd::wvfe, {2}, {9}),
      rec(Cmd::wvfet, {2}, {9}),
      rec(Cmd::brnz, {1}, {}, "loop"),
      rec(Cmd::brz, {1}, {}, "again"),
      rec(Cmd::brgz, {2}, {}, "later"),
      rec(Cmd::jmp, {}, {}, "start"),
      rec(Cmd::label, {}, {}, "later"),
      rec(Cmd::jmp, {}, {5}),
  };
  std::string text;
  // One record per line, since the text road takes a newline as the end of an instruction.
  for (const Assembler& r : program) text += r.str(true) + "\n";

  AWGAssembler records(constants());
  records.assembleAsmList(program);
  const Outcome fromText = assembleText(text);
  EXPECT_EQ(fromText.report, "");
  EXPECT_EQ(fromText.words, records.getOpcode());
  // The sum: 40 records less 4 labels, the comment and the empty record leave 34 instructions, and
  // the end word makes 35.
  EXPECT_EQ(fromText.words.size(), 35u);  // every record but labels, the comment and the empty one, and end
}

TEST(AsmTextWords, TextFormsTheWriterNeverMakes) {
  struct Case {
    const char* what;
    std::string text;
    Words words;
  };
  // A text with at least one instruction gets a closing 0 word, while a text without any gives no
  // words at all, not even the end. In the addi words the first register sits in bits 24 to 27,
  // the second in bits 20 to 23 and the value in the low 20 bits, so R1, R0, -1 becomes
  // 0x410FFFFF. In the second case one nop precedes b, so jmp b carries target 1.
  const std::vector<Case> cases{
      {"labels on lines of their own", "a:\nnop\nb:\njmp a\n", {0x40000000, 0xFE000000, 0}},
      {"label and instruction on one line", "a: nop\nb: jmp b", {0x40000000, 0xFE000001, 0}},
      {"mnemonics and registers in any case", "ADDI r1, R0, 0x1F", {0x4100001F, 0}},
      {"signed and hexadecimal values", "addi R1, R0, -1\naddi R2, R0, +7\ncwvf 0xFFFFFF",
       {0x410FFFFF, 0x42000007, 0xF2FFFFFF, 0}},
      {"carriage returns and form feeds", "nop\r\n\f\vend\r\n", {0x40000000, 0}},
      {"a block comment over lines", "/* a\nfoo R1 $\n*/ nop /* b */ // c", {0x40000000, 0}},
      {"the optimiser marker", "st R1, 33 #disableOpt", {0xF6100021, 0}},
      {"no text", "", {}},
      {"only blanks and comments", "\n  \t\n// note\n/* x */\n", {}},
      {"only labels", "a:\nb:\n", {}},
      {"no newline after the last line", "nop", {0x40000000, 0}},
      {"an operand list of 100000 values", "nop " + [] {
         // One value and then 99999 more make 100000. The word is still that of a plain nop, so
         // the operands leave no trace in it.
         std::string s = "1";
         for (int i = 0; i < 99999; ++i) s += ", 1";
         return s;
       }(), {0x40000000, 0}},
      {"a comment of 1 MB", "nop // " + std::string(1 << 20, 'c'), {0x40000000, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = assembleText(c.text);
    EXPECT_EQ(o.what, "");
    EXPECT_EQ(o.report, "");
    EXPECT_EQ(o.words, c.words);
  }
}

// Every fault of a text is reported with its line, then the call fails once with the report.
TEST(AsmTextErrors, EveryFaultWithItsLine) {
  // Long enough to show that neither the scanner nor the message text cuts a name short.
  const std::string longName(100000, 'x');
  struct Case {
    const char* what;
    std::string text;
    std::string report;
  };
  // Reports list faults in the order they are met, and one slip can give two lines: after the
  // stray '$' the parser still misses its operand and complains about the end of file. Several
  // values sit just past a limit: 1048576 is 2^20, one more than 20 bits hold, 4294967296 is 2^32,
  // and user register 1024 follows the last valid one, 1023. The NUL case passes its length, 5,
  // because a plain literal would end at the NUL.
  const std::vector<Case> cases{
      {"unknown mnemonic", "nop\n\tfoo R1\n", errorLine(2, "unknown command: foo")},
      {"lines count blanks and comments", "nop\n\n// note\n/*\n*/\nbrz R2, nowhere\n",
       errorLine(6, "label 'nowhere' not found")},
      {"label defined twice", "a: nop\na: nop\n", errorLine(2, "label a defined multiple times")},
      {"stray character", "addi R1, R0, $",
       errorLine(1, "Unexpected character") +
           errorLine(1, "syntax error, unexpected end of file, expecting REGISTER or STRING or NUMBER")},
      {"missing comma", "nop\naddi R1 R2\nnop", errorLine(2, "syntax error, unexpected REGISTER, expecting end of file")},
      {"double comma", "addi R1,, R2", errorLine(1, "syntax error, unexpected ',', expecting REGISTER or STRING or NUMBER")},
      {"label without a name", ": nop", errorLine(1, "syntax error, unexpected ':', expecting end of file")},
      {"number first", "5", errorLine(1, "syntax error, unexpected NUMBER, expecting end of file")},
      {"marker alone", "#disableOpt", errorLine(1, "syntax error, unexpected DISABLE_OPT, expecting end of file")},
      {"end of a comment that never began", "nop */", errorLine(1, "unexpected token '*/'")},
      {"register beyond the device", "addi R16, R0, 1", errorLine(1, "register does not exist")},
      {"value beyond its field", "addi R1, R0, 1048576", errorLine(1, "value 1048576 is out of range for 20 bits")},
      {"number beyond 32 bits", "addi R1, R0, 4294967296", errorLine(1, "number out of range: 4294967296")},
      {"register number beyond 32 bits", "st R99999999999, 1", errorLine(1, "register number out of range: R99999999999")},
      {"user register beyond the device", "st R1, 1024",
       errorLine(1, "user register does not exist, just 1024 registers available")},
      {"message lines have no word", "msg hello",
       errorLine(1, "instruction msg (opcode 0) expects 0 arguments")},
      {"too few operands", "wvfi R1", errorLine(1, "instruction wvfi (opcode 3) expects at least 2 argument(s), 1 argument(s) given")},
      {"placeholder with two '#'", "placeholder # {} # x", errorLine(1, "line needs to contain exactly one '#' character")},
      {"non-ASCII letters", "n\xc3\xb6p",
       errorLine(1, "Unexpected character") + errorLine(1, "Unexpected character") + errorLine(1, "unknown command: n")},
      {"a NUL byte", std::string("nop\0\n", 5), errorLine(1, "Unexpected character")},
      {"an unterminated quote", "nop\nmsg \"abc",
       errorLine(2, "Unexpected character") + errorLine(2, "instruction msg (opcode 0) expects 0 arguments")},
      {"a name of 100000 letters", "nop\n" + longName, errorLine(2, "unknown command: " + longName)},
      {"a fault at the end of a long line", "nop " + std::string(200000, ' ') + "$", errorLine(1, "Unexpected character")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = assembleText(c.text);
    // The exception carries only this fixed sentence. The details, with their lines, are in the
    // report.
    EXPECT_EQ(o.what, "Syntax error while assembling machine code");
    EXPECT_EQ(o.report, c.report);
    // A failed parse also leaves a log record, which the default log sink prints first.
    EXPECT_TRUE(o.out.ends_with(c.report + "\n")) << o.out;
  }
}

// Text made of token fragments in random order either assembles or fails with the report.
TEST(AsmTextErrors, ArbitraryTextNeverEscapes) {
  // Pieces are joined without separators, so neighbours fuse into new tokens: "-" and "12" give
  // -12, "R1" and "12" give R112. The NUL needs the count form of the string constructor, as a
  // literal would come out empty.
  const std::vector<std::string> pieces{"addi", "jmp",  "nop", "msg", "R1",   "r15",  "R16", ",",  ":",
                                        "0x",   "0x7",  "-",   "+3",  "12",   "a",    "_b",  "//", "/*",
                                        "*/",   "\"",   "\\",  "#",   "#disableOpt", "placeholder #", " ",
                                        "\t",   "\r",   "\n",  "\xff", std::string(1, '\0'), "$"};
  // The fixed seed makes a run repeatable with the same standard library, so a failing text can be
  // met again.
  std::mt19937 random(1234);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += pieces[pick(random)];
    // Prints the generated text on failure, which is the only record of what was fed in.
    SCOPED_TRACE(text);
    const Outcome o = assembleText(text);
    // Both empty or both filled: an exception without a report is as wrong as a report without an
    // exception.
    EXPECT_EQ(o.what.empty(), o.report.empty());
    // The same text also goes down the tree road, in a fresh assembler. The result does not matter
    // here; any exception other than the compiler's own leaves the test and fails it.
    AWGAssembler trees(constants());
    testing::internal::CaptureStdout();
    try {
      trees.assembleStringToExpressionsVec(text);
    } catch (const QZAWGCompilerException&) {
    }
    testing::internal::GetCapturedStdout();
  }
}

// The trees the instruction list reader gets: one per instruction, label, placeholder or
// comment line, with the line's comment and marker.
TEST(AsmTextTrees, OneTreePerLine) {
  struct Case {
    const char* what;
    std::string text;
    std::string dump;  // str() of the only tree
    Cmd command;
    std::string label;  // defined by the line; empty for none
    std::string comment;
    bool disableOpt;
    std::string node;  // text of a placeholder line; empty for none
  };
  // Operands are dumped one per line, indented by two spaces, with their kind in brackets; a line
  // without a mnemonic dumps an empty name. Comment text keeps its leading blank, as in " back",
  // whereas placeholder text loses the blanks at both ends. A placeholder line counts even inside
  // a block comment, unlike the nop and jmp lines of the last case, which vanish.
  const std::vector<Case> cases{
      {"label, branch and comment", "loop_3: brz R2, loop_3 // back", "brz (cmd)\n  R2 (reg)\n  loop_3 (name)\n",
       Cmd::brz, "loop_3", " back", false, ""},
      {"marker", "st R1, 33 #disableOpt", "st (cmd)\n  R1 (reg)\n  33 (value)\n", Cmd::st, "", "", true, ""},
      {"no marker", "st R1, 33", "st (cmd)\n  R1 (reg)\n  33 (value)\n", Cmd::st, "", "", false, ""},
      {"label alone", "top:", " (cmd)\n", Cmd::label, "top", "", false, ""},
      {"comment alone", "  // just a note", " (cmd)\n", Cmd::comment, "", " just a note", false, ""},
      {"quoted text", "msg \"two words\"", "msg (cmd)\n  \"two words\" (name)\n", Cmd::msg, "", "", false, ""},
      {"placeholder", "placeholder #  {\"a\": 1}  ", " (cmd)\n", Cmd::none, "", "", false, "{\"a\": 1}"},
      {"placeholder inside a block comment", "/*\nplaceholder # {}\n*/", " (cmd)\n", Cmd::none, "", "", false, "{}"},
      {"lines inside a block comment", "/* nop\n jmp a\n */ wwvf", "wwvf (cmd)\n", Cmd::wwvf, "", "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AWGAssembler assembler(constants());
    const auto trees = assembler.assembleStringToExpressionsVec(c.text);
    // Must stop the test on failure, because trees[0] is dereferenced next.
    ASSERT_EQ(trees.size(), 1u);
    const AsmExpression& t = *trees[0];
    EXPECT_EQ(str(trees[0]), c.dump);
    EXPECT_EQ(t.command, c.command);
    // A line that defines no label has a null label pointer, which is read here as an empty name.
    EXPECT_EQ(t.label ? t.label->name : "", c.label);
    EXPECT_EQ(t.comment, c.comment);
    EXPECT_EQ(t.disableOpt, c.disableOpt);
    // An absent node and an empty one look the same after value_or, so this check cannot tell them
    // apart.
    EXPECT_EQ(t.node.value_or(""), c.node);
  }
}

TEST(AsmTextTrees, LabelsNameTheInstructionsBeforeThem) {
  AWGAssembler assembler(constants());
  // The blank line gives no tree, and b shares one with its addi, hence five trees: a, nop, b with
  // addi, c, jmp.
  const auto trees = assembler.assembleStringToExpressionsVec("a:\nnop\n\nb: addi R1, R0, 2\nc:\njmp a\n");
  ASSERT_EQ(trees.size(), 5u);
  EXPECT_EQ(trees[0]->label->position, 0);
  // Positions count instructions, not lines or trees: only the nop comes before b, and nop and
  // addi come before c.
  EXPECT_EQ(trees[2]->label->position, 1);
  EXPECT_EQ(trees[3]->label->position, 2);
  EXPECT_EQ(trees[4]->value, 2);  // program counter of the jmp line
  // Not encoded: no words.
  EXPECT_TRUE(assembler.getOpcode().empty());
}

TEST(AsmTextTrees, FaultyTextThrowsAfterTheReport) {
  AWGAssembler assembler(constants());
  testing::internal::CaptureStdout();
  EXPECT_THROW(assembler.assembleStringToExpressionsVec("nop\nfoo\nnop $\n"), QZAWGCompilerException);
  const std::string report = errorLine(2, "unknown command: foo") + errorLine(3, "Unexpected character");
  // An exact match, so on this road nothing but the report and one closing newline may reach
  // standard output.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), report + "\n");
  EXPECT_EQ(assembler.getReport(), report);
}

// The grammar actions hold their contracts on input the grammar never hands them.
TEST(AsmTextTrees, GrammarActionsOnTheirOwn) {
  AsmParserContext context;
  std::vector<std::string> raised;
  // The callback drops the line number, as only the wording and the order of the messages are
  // compared.
  context.setErrorCallback([&](int, const std::string& t) { raised.push_back(t); });
  // With neither label nor command there is nothing to build: the action raises an error and
  // returns null instead of throwing.
  EXPECT_EQ(addCommand(&context, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(addNode(&context, nullptr), nullptr);
  // Unlike the null text above, a text without '#' still yields a tree that the caller must free,
  // only with its node left unset.
  std::unique_ptr<AsmExpression> hashless(addNode(&context, "no hash here"));
  EXPECT_FALSE(hashless->node);
  EXPECT_EQ(raised, (std::vector<std::string>{"line needs to contain label, command, or both",
                                              "line needs to contain node",
                                              "line needs to contain exactly one '#' character"}));

  // Appending to a null list creates it, and the list takes over the value node. The null argument
  // on the next line is skipped, which is why the size stays 1.
  std::unique_ptr<AsmExpression> list(appendArgList(nullptr, createValue(3)));
  appendArgList(list.get(), nullptr);
  ASSERT_EQ(list->args.size(), 1u);
  EXPECT_EQ(list->command, Cmd::end);
  std::unique_ptr<AsmExpression> empty(createArgList(nullptr));
  EXPECT_TRUE(empty->args.empty());

  auto odd = std::make_shared<AsmExpression>();
  // 7 matches no enumerator, so the dump shows "?" for the kind. The name is empty, which leaves
  // the leading blank.
  odd->kind = static_cast<AsmOperationType>(7);
  testing::internal::CaptureStdout();  // the odd kind is logged
  EXPECT_EQ(str(odd), " (?)\n");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(str(nullptr), "");
}

TEST(AsmTextListing, LabelLinesStayOutOfTheListing) {
  AWGAssembler assembler(constants());
  // Only the label and the two instructions should show up: the blank line and the line holding
  // just a comment are left out, while the comment behind addi stays with its instruction.
  assembler.assembleString("top:\n\taddi R3, R0, 5 // five\n\n// note\n\tjmp top\n");
  testing::internal::CaptureStdout();
  assembler.printOpcode(0);
  // The label is listed without an address because it takes no word. top stands before the first
  // word, so the jmp encodes target 0, and the end word gets a line although the source has none.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "top\n"
            "00000000: 43000005 \taddi R3, R0, 5 // five\n"
            "00000001: fe000000 \tjmp top\n"
            "00000002: 00000000 \tend\n");
}

// A record with no operand node where one is needed: neither road makes one, but the report
// must still name it instead of failing on the message's arguments.
TEST(AsmTextErrors, MissingOperandNode) {
  AWGAssembler assembler(constants());
  auto addi = std::make_shared<AsmExpression>();
  addi->command = Cmd::addi;
  // The operands are present in number but null, so a check of the argument count alone would not
  // catch them.
  addi->args = {nullptr, nullptr, nullptr};
  testing::internal::CaptureStdout();
  // Goes straight to the implementation, since no text leads to such a record. The second list
  // holds the source line of each expression, here 7.
  EXPECT_THROW(assembler.impl().assembleExpressions({addi}, {7}), QZAWGCompilerException);
  testing::internal::GetCapturedStdout();
  // Encoding goes on after the first missing operand: addi takes two registers and a value, so
  // there are two register messages and then one for the value.
  EXPECT_EQ(assembler.getReport(), errorLine(7, "opcode 3 register 3 not given") +
                                       errorLine(7, "opcode 3 register 3 not given") +
                                       errorLine(7, "opcode 3 value 3 not given"));
}

TEST(AsmTextFile, ReadsTheFileItIsGiven) {
  elfprobe::TempDir dir;
  const auto path = (dir.path / "prog.asm").string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // assembler opens it.
  std::ofstream(path) << "a: nop\njmp a\n";
  AWGAssembler assembler(constants());
  assembler.assembleFile(path);
  EXPECT_EQ(assembler.getOpcode(), (Words{0x40000000, 0xFE000000, 0}));

  struct Case {
    std::string path;
    std::string what;
  };
  // Two different failures: a path that does not exist, and one that exists but is a directory and
  // cannot be read as a file.
  const std::vector<Case> refused{
      {(dir.path / "missing.asm").string(), "Input file '" + (dir.path / "missing.asm").string() + "' does not exist"},
      {dir.path.string(), "Input file '" + dir.path.string() + "' could not be read"},
  };
  for (const auto& c : refused) {
    AWGAssembler other(constants());
    try {
      other.assembleFile(c.path);
      // Reached only if no exception came. Without it, a call that wrongly succeeds would pass
      // unnoticed.
      ADD_FAILURE() << c.path;
    } catch (const QZAWGCompilerException& e) {
      EXPECT_EQ(e.what(), c.what);
    }
  }
}

TEST(AsmTextImage, WordsAndTextInAnImageOfTheirOwn) {
  elfprobe::TempDir dir;
  const auto source = (dir.path / "prog.asm").string();
  const std::string text = "a: addi R1, R0, 5\nbrnz R1, a\n";
  std::ofstream(source) << text;
  AWGAssembler assembler(constants());
  // The offset moves the image, not the code: .text lands at 0x1080, which is 0x80 above it, yet
  // the branch to a still encodes target 0.
  assembler.setMemoryOffset(0x1000);
  assembler.assembleFile(source);
  // Copied now because writeToFile empties the assembler's own list, and the words are needed
  // again for the ElfReader check.
  const Words words = assembler.getOpcode();
  ASSERT_EQ(words, (Words{0x41000005, 0xF4100000, 0}));
  const auto image = (dir.path / "prog.elf").string();
  assembler.writeToFile(image);
  EXPECT_TRUE(assembler.getOpcode().empty());  // the words went into the image

  // Binary mode keeps the bytes as they are on platforms that translate line ends.
  std::ifstream in(image, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const elfprobe::Image im = elfprobe::parse(file);
  EXPECT_EQ(im.eh.e_type, ET_EXEC);
  EXPECT_EQ(im.eh.e_machine, EM_NONE);
  EXPECT_EQ(im.eh.e_entry, 0x1080u);
  std::vector<std::string> names;
  for (const auto& s : im.sh) names.push_back(s.name);
  // The order is part of the check. The unnamed first entry is the null section that ELF reserves
  // at index 0.
  EXPECT_EQ(names, (std::vector<std::string>{"", ".shstrtab", ".text", ".comment", ".filename", ".asm"}));
  // Words are stored with the low byte first, so 0x41000005 becomes 05 00 00 41. The length 12,
  // three words of four bytes, has to be given because the data contains NUL bytes.
  EXPECT_EQ(im.section(".text").bytes, std::string("\x05\x00\x00\x41\x00\x00\x10\xf4\x00\x00\x00\x00", 12));
  EXPECT_EQ(im.section(".text").h.sh_addr, 0x1080u);
  // rfind with position 0 tests for a prefix; whatever follows it in the section is left open.
  EXPECT_EQ(im.section(".comment").bytes.rfind("Ocel sequencer assembler ", 0), 0u);
  // Just the file name is stored, without the directory it was read from.
  EXPECT_EQ(im.section(".filename").bytes, "prog.asm");
  EXPECT_EQ(im.section(".asm").bytes, text);
  ASSERT_EQ(im.ph.size(), 1u);
  EXPECT_EQ(im.ph[0].p_type, PT_LOAD);
  EXPECT_EQ(im.ph[0].p_vaddr, 0x1080u);
  // Readable and executable but not writable.
  EXPECT_EQ(im.ph[0].p_flags, PF_R | PF_X);
  EXPECT_EQ(im.ph[0].p_filesz, 12u);

  // The round trip: the reader must return the load address and the very words that were
  // assembled, end word included.
  const auto code = ElfReader(image).getCode();
  EXPECT_EQ(code.first, 0x1080u);
  EXPECT_EQ(code.second, words);

  // Without readelf output these checks are skipped, so the test also passes on machines that lack
  // the tool.
  if (const auto out = elfprobe::readelf(image)) {
    EXPECT_NE(out->find("EXEC (Executable file)"), std::string::npos) << *out;
    EXPECT_NE(out->find("Entry point address:               0x1080"), std::string::npos) << *out;
    EXPECT_NE(out->find("LOAD"), std::string::npos) << *out;
    EXPECT_EQ(out->find("Warning"), std::string::npos) << *out;
  }

  // Written once: the words are gone, so a second call writes nothing.
  const auto again = (dir.path / "again.elf").string();
  assembler.writeToFile(again);
  EXPECT_FALSE(std::filesystem::exists(again));
}

TEST(AsmTextImage, NothingAfterAFaultOrWithoutWords) {
  elfprobe::TempDir dir;
  const auto image = (dir.path / "out.elf").string();

  AWGAssembler faulty(constants());
  testing::internal::CaptureStdout();
  EXPECT_THROW(faulty.assembleString("nop\nfoo\n"), QZAWGCompilerException);
  testing::internal::GetCapturedStdout();
  // The nop before the fault did leave words, so it is the fault that keeps the file from being
  // written, not a lack of words.
  ASSERT_FALSE(faulty.getOpcode().empty());
  faulty.writeToFile(image);
  EXPECT_FALSE(std::filesystem::exists(image));

  AWGAssembler empty(constants());
  // A text without instructions is no error: there is no exception, just no words and therefore no
  // file.
  empty.assembleString("// nothing\n");
  empty.writeToFile(image);
  EXPECT_FALSE(std::filesystem::exists(image));

  AWGAssembler unwritable(constants());
  unwritable.assembleString("nop\n");
  // The parent directories do not exist and the writer does not create them, so opening the file
  // fails. This is reported by exception, whereas the two cases above return silently.
  const auto nowhere = (dir.path / "no" / "such" / "out.elf").string();
  try {
    unwritable.writeToFile(nowhere);
    ADD_FAILURE() << "no exception";
  } catch (const QZAWGCompilerException& e) {
    EXPECT_EQ(std::string(e.what()), "Could not write to file '" + nowhere + "': invalid path or filename");
  }
}
