// Instruction records: registers, immediates, the command table and the listing text.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ir/Assembler.hpp"
#include "ir/AssemblerRecords.hpp"

using kavr::Assembler;
using kavr::Immediate;
using Cmd = Assembler::Command;

namespace {

// Checks instruction records from the command word up to the finished listing. The command tests
// look up mnemonics and words in both directions and compare the per-command properties with fixed
// rows. The register and immediate tests settle which values are equal, what they convert to and
// who owns a text. The listing tests build records with record() and compare their text character
// by character, first one at a time and then as a whole listing. The last tests grow, move and
// copy the immediates and edit label and comment texts.
Cmd cmdOf(std::uint32_t word) { return static_cast<Cmd>(static_cast<std::int32_t>(word)); }

struct MnemonicCase {
  const char* mnemonic;
  std::uint32_t word;
};

// Two rows, wprf and wwvfq, carry the same word 0xF0000000, so going from word to mnemonic cannot
// give both back. The other words are distinct.
const MnemonicCase kMnemonics[] = {
    {"prf", 0x10000000},  {"wprf", 0xF0000000},  {"wvf", 0x20000000},   {"wvfi", 0x30000000},
    {"wvfs", 0x30000001}, {"wvfe", 0xFA000000},  {"wvfei", 0xFB000000}, {"wvfet", 0xFC000000},
    {"wwvf", 0xF1000000}, {"cwvf", 0xF2000000},  {"cwvfr", 0xF9000000}, {"brz", 0xF3000000},
    {"brnz", 0xF4000000}, {"brgz", 0xF5000000},  {"addi", 0x40000000},  {"addiu", 0x50000000},
    {"addr", 0x60000000}, {"subr", 0x60000001},  {"andi", 0x70000000},  {"andiu", 0x80000000},
    {"andr", 0x60000002}, {"ori", 0x90000000},   {"oriu", 0xA0000000},  {"orr", 0x60000003},
    {"xnori", 0xB0000000}, {"xnoriu", 0xC0000000}, {"xnorr", 0x60000004}, {"ssl", 0x60000005},
    {"ssr", 0x60000006},  {"xorr", 0x60000007},  {"ld", 0xD0000000},    {"st", 0xF6000000},
    {"wtrig", 0xE0000000}, {"wtrigi", 0xFD000000}, {"jmp", 0xFE000000}, {"trap", 0xF7000000},
    {"irpt", 0xF8000000}, {"end", 0x00000000},   {"nop", 0x00000001},   {"wwvfq", 0xF0000000},
    {"msg", 0x00000003},  {"err", 0x00000005},   {"fb", 0xFF000000},
};

std::string upper(std::string s) {
  // toupper is defined for unsigned char values and EOF, so a negative char has to pass through
  // unsigned char first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

TEST(CommandTable, MnemonicsMapToTheirWordsInAnyCase) {
  // A mnemonic added to the map without a row in kMnemonics changes the count and stops the test
  // here, before the rows are compared.
  ASSERT_EQ(Assembler::cmdMap().size(), std::size(kMnemonics));
  for (const auto& c : kMnemonics) {
    SCOPED_TRACE(c.mnemonic);
    EXPECT_EQ(Assembler::commandFromString(c.mnemonic), cmdOf(c.word));
    EXPECT_EQ(Assembler::commandFromString(upper(c.mnemonic)), cmdOf(c.word));
    std::string mixed = c.mnemonic;
    // Raises the first letter alone, so "addi" is also tried as "Addi", between the all-lower and
    // all-upper spellings.
    mixed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[0])));
    EXPECT_EQ(Assembler::commandFromString(mixed), cmdOf(c.word));
  }
}

TEST(CommandTable, WordsMapBackToTheFirstMnemonicInKeyOrder) {
  for (const auto& c : kMnemonics) {
    SCOPED_TRACE(c.mnemonic);
    // The word 0xF0000000 belongs to both wprf and wwvfq. "wprf" sorts first because 'p' comes
    // before 'w' in the second place, so asking for the text of wwvfq's word yields "wprf".
    const std::string expected = std::string(c.mnemonic) == "wwvfq" ? "wprf" : c.mnemonic;
    EXPECT_EQ(Assembler::commandToString(cmdOf(c.word)), expected);
  }
}

TEST(CommandTable, UnknownTextsAndPseudoValues) {
  // Near misses must not match: a blank inside or after "addi", one letter too many after "wwvfq",
  // the empty text, and a byte outside ASCII. The answer is Cmd::none, not an exception.
  for (const char* text : {"foo", "", "add i", "addi ", "wwvfqq", "\xff"}) {
    EXPECT_EQ(Assembler::commandFromString(text), Cmd::none) << text;
  }
  // The three pseudo commands and a word outside the table have no mnemonic, and the result for
  // them is an empty text.
  for (Cmd c : {Cmd::none, Cmd::label, Cmd::comment, cmdOf(0x12345678)}) {
    EXPECT_EQ(Assembler::commandToString(c), "");
  }
}

TEST(CommandTable, PropertiesPerCommand) {
  struct Case {
    Cmd cmd;
    int layout, cycles, use, order;
  };
  // A value without properties answers 0 to all four questions. The last row is one past xorr
  // (0x60000007), so sharing the leading digits of a known group is not enough to get that group's
  // properties.
  const Case cases[] = {
      {Cmd::prf, 3, 1, 1, 3},     {Cmd::wprf, 4, 1, 0, 0},   {Cmd::wvfs, 3, 1, 1, 1},
      {Cmd::wvfei, 4, 1, 1, 0},   {Cmd::brz, 4, 3, 1, 1},    {Cmd::brgz, 4, 3, 1, 1},
      {Cmd::addi, 3, 1, 3, 4},    {Cmd::xnoriu, 3, 1, 3, 4}, {Cmd::xorr, 3, 1, 7, 3},
      {Cmd::ld, 1, 1, 2, 2},      {Cmd::st, 4, 1, 1, 1},     {Cmd::wtrig, 3, 1, 1, 3},
      {Cmd::end, 0, 0, 0, 0},     {Cmd::nop, 3, 1, 0, 0},    {Cmd::msg, 0, 0, 0, 0},
      {Cmd::err, 0, 0, 0, 0},     {Cmd::fb, 4, 1, 0, 0},     {Cmd::none, 0, 0, 0, 0},
      {Cmd::label, 0, 0, 0, 0},   {Cmd::comment, 0, 0, 0, 0}, {cmdOf(0x60000008), 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The trace shows the command as a signed number, so the word 0xF0000000 would appear as
    // -268435456.
    SCOPED_TRACE(static_cast<std::int32_t>(c.cmd));
    EXPECT_EQ(Assembler::getOpcodeType(c.cmd), c.layout);
    EXPECT_EQ(Assembler::getCycles(c.cmd), c.cycles);
    EXPECT_EQ(Assembler::getCmdType(c.cmd), c.use);
    EXPECT_EQ(static_cast<int>(Assembler::getRegisterOrder(c.cmd)), c.order);
  }
}

TEST(AsmRegisterTest, ValidityNumberAndEquality) {
  // Negative numbers collapse into one invalid state, which makes -5 and -1 equal although they
  // were built from different values.
  EXPECT_EQ(AsmRegister(-5), AsmRegister(-1));
  EXPECT_FALSE(AsmRegister(-1) == AsmRegister(0));
  EXPECT_FALSE(AsmRegister(-1).isValid());
  // An invalid register converts to 0, the same number as R0. Code that needs to tell them apart
  // has to ask isValid before it uses the number.
  EXPECT_EQ(int(AsmRegister(-1)), 0);
  EXPECT_TRUE(AsmRegister(0).isValid());
  EXPECT_EQ(int(AsmRegister(7)), 7);
  EXPECT_FALSE(AsmRegister(7) == AsmRegister(8));
  EXPECT_FALSE(AsmRegister().isValid());
  // The skip register passes isValid like an ordinary one. What sets it apart is its number, the
  // largest signed 32-bit value.
  EXPECT_EQ(int(AsmRegister::magicSkipRegister()), 0x7FFFFFFF);
  EXPECT_TRUE(AsmRegister::magicSkipRegister().isValid());
}

TEST(ImmediateTest, AlternativesConvertPrintAndCompare) {
  // 4294967295u and -1 have the same 32 bits. Each converts to the other's value, yet they print
  // differently and compare unequal, because the alternative held is part of the comparison.
  Immediate maxAddress(4294967295u);
  Immediate minusOne(-1);
  Immediate text(std::string("hello, world"));
  EXPECT_TRUE(maxAddress.holdsUnsigned());
  EXPECT_FALSE(minusOne.holdsUnsigned());
  EXPECT_EQ(toString(maxAddress), "4294967295");
  EXPECT_EQ(int(maxAddress), -1);
  EXPECT_EQ(toString(minusOne), "-1");
  EXPECT_EQ(static_cast<unsigned int>(minusOne), 4294967295u);
  EXPECT_FALSE(maxAddress == minusOne);
  EXPECT_EQ(toString(text), "hello, world");
  // Converting a text to a number does not throw: it gives -1 as int and 0 as unsigned. Neither
  // result can be told from a real number without looking at the alternative.
  EXPECT_EQ(int(text), -1);
  EXPECT_EQ(static_cast<unsigned int>(text), 0u);
  // An address becomes the unsigned alternative, so it equals 33u. The signed 33 on the next line
  // does not, although the number is the same.
  EXPECT_EQ(Immediate(kavr::detail::AddressImpl<unsigned int>(33)), Immediate(33u));
  EXPECT_FALSE(Immediate(33) == Immediate(33u));
  EXPECT_FALSE(Immediate("a") == Immediate("b"));
}

// A text is held out of line: every copy owns its own, whatever it is assigned over.
TEST(ImmediateTest, TextCopiesAndAssignmentsOwnTheirText) {
  Immediate a("first");
  Immediate b = a;
  Immediate c(5);
  // The target held a number, so this assignment has to create a text where none was. Overwriting
  // a on the next line then shows that b and c do not depend on it.
  c = a;
  a = Immediate(7);
  EXPECT_EQ(b.text(), "first");
  EXPECT_EQ(c, b);
  // Index 1 is the signed number and index 2 the text. Asking a number for its text gives an empty
  // one instead of failing.
  EXPECT_EQ(a.index(), 1u);
  EXPECT_EQ(int(a), 7);
  EXPECT_EQ(a.text(), "");
  Immediate d = std::move(b);
  EXPECT_EQ(d.text(), "first");
  c = d;
  // Assigning to itself must not release the text before it has been copied.
  c = c;
  EXPECT_EQ(c.text(), "first");
  // An empty text is still the text alternative and differs from both the signed and the unsigned
  // zero.
  EXPECT_EQ(Immediate("").index(), 2u);
  EXPECT_FALSE(Immediate("") == Immediate(0));
  EXPECT_FALSE(Immediate(0u) == Immediate(""));

  Assembler::Immediates many{Immediate("x"), Immediate(1), Immediate("y")};
  Assembler::Immediates copy = many;
  // The source is emptied before the copy is read, so texts shared between the two lists would
  // show up here.
  many.clear();
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_EQ(toString(copy[0]) + toString(copy[1]) + toString(copy[2]), "x1y");
}

namespace {

// Builds a record in one expression for the tables below. A register number of -1 means no
// register, and an immediate's alternative follows from its literal: {5} is signed, {33u} unsigned
// and {"x"} a text. Leading immediates have no parameter and are set afterwards.
Assembler record(Cmd cmd, int dest, int main, int source, Assembler::Immediates imms = {},
                 std::string label = {}, std::string comment = {}) {
  Assembler a(cmd);
  a.destReg = AsmRegister(dest);
  a.mainReg = AsmRegister(main);
  a.sourceReg = AsmRegister(source);
  a.immediates = std::move(imms);
  a.label = std::move(label);
  a.comment = std::move(comment);
  return a;
}

}  // namespace

TEST(AssemblerText, ListingLines) {
  Assembler wvfs = record(Cmd::wvfs, -1, -1, 2, {7});
  // Leading immediates are written before the registers and the others after them, which gives
  // "wvfs 1, R2, 7".
  wvfs.leadingImmediates = {Immediate(1u)};
  Assembler commentOnly(Cmd::comment);
  commentOnly.comment = "note";
  // A label line consists of the name and a colon. Its comment is dropped even when comments are
  // asked for.
  Assembler labelWithComment = record(Cmd::label, -1, -1, -1, {}, "loop_3", "ignored");
  // Lines longer than any buffer a writer might keep: many wide numbers, a long label, a
  // long comment after a short instruction, a text among the numbers.
  Assembler wide = record(Cmd::addi, 123, -1, 4567, {});
  std::string wideText = "\taddi R123, R4567";
  for (int i = 0; i < 14; ++i) {
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, and
    // negating that literal would give a wider type.
    wide.immediates.push_back(i % 2 ? Immediate(-2147483647 - 1) : Immediate(4294967295u));
    wideText += i % 2 ? ", -2147483648" : ", 4294967295";
  }
  const std::string longName(300, 'n');
  // The comma at the end of the long text stays because another item follows, so the expected text
  // has two commas before 100. In the brnz row below, the comma ends the line and is dropped.
  Assembler mixed = record(Cmd::msg, -1, -1, -1, {Immediate(99), Immediate(std::string(150, 't') + ","), Immediate(100)});
  mixed.leadingImmediates = {Immediate("lead")};

  struct Case {
    Assembler rec;
    bool withComment;
    std::string text;
  };
  // A comment starts after 25 characters, the tab included: "\tend" has 4 and gets 21 blanks,
  // "\taddi R3, R0, 5" has 15 and gets 10. The addiu row already has 27 characters, so its comment
  // follows with no blank at all.
  const Case cases[] = {
      {record(Cmd::addi, 3, -1, 0, {5}), true, "\taddi R3, R0, 5"},
      {record(Cmd::brz, -1, -1, 2, {}, "loop_3"), true, "\tbrz R2, loop_3"},
      {record(Cmd::st, -1, -1, 1, {33u}), true, "\tst R1, 33"},
      {record(Cmd::label, -1, -1, -1, {}, "loop_3"), true, "loop_3:"},
      {labelWithComment, true, "loop_3:"},
      {record(Cmd::wvf, -1, 4, 5), false, "\twvf R4, R5"},
      {record(Cmd::addr, 1, 1, 2), true, "\taddr R1, R1, R2"},
      {record(Cmd::cwvfr, -1, -1, 9), false, "\tcwvfr R9"},
      {wvfs, true, "\twvfs 1, R2, 7"},
      {Assembler(), true, "\t"},
      {Assembler(Cmd::end), true, "\tend"},
      {record(Cmd::addi, 3, -1, 0, {5}, {}, "x = 5"), true, "\taddi R3, R0, 5          // x = 5"},
      {record(Cmd::addi, 3, -1, 0, {5}, {}, "x = 5"), false, "\taddi R3, R0, 5"},
      {record(Cmd::addi, 12, -1, 11, {-123456}, {}, "c"), true, "\taddi R12, R11, -123456  // c"},
      {record(Cmd::addiu, 12, -1, 11, {4294967295u}, {}, "c"), true,
       "\taddiu R12, R11, 4294967295// c"},
      {commentOnly, true, "\t                        // note"},
      {commentOnly, false, "\t"},
      {record(Cmd::msg, -1, -1, -1, {"text, with comma"}), true, "\tmsg text, with comma"},
      {wide, true, wideText},
      {record(Cmd::brnz, -1, -1, 10, {}, longName), true, "\tbrnz R10, " + longName},
      {record(Cmd::brnz, -1, -1, 10, {}, longName + ","), true, "\tbrnz R10, " + longName},
      {record(Cmd::end, -1, -1, -1, {}, {}, longName), true, "\tend" + std::string(21, ' ') + "// " + longName},
      {mixed, true, "\tmsg lead, 99, " + std::string(150, 't') + ",, 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.rec.str(c.withComment), c.text);
    // Appended to text already there, as the listing does: the comment column counts from
    // the record's own start, and nothing before it is touched.
    std::string line = "before,";
    // This comma must survive, although a comma at the end of the record's own text is dropped.
    c.rec.appendTo(line, c.withComment);
    EXPECT_EQ(line, "before," + c.text);
  }
}

// A listing: a label and its colon padded to eight columns with the line going on, every
// other instruction indented by eight blanks, empty records left out; the comment column counts
// from the instruction's text. Long enough to pass through its buffer several times.
TEST(AssemblerText, ListingOfRecords) {
  const std::string longName(300, 'n');
  std::vector<Assembler> records = {
      record(Cmd::label, -1, -1, -1, {}, "top"),
      record(Cmd::addi, 3, -1, 0, {5}),
      record(Cmd::addi, 3, -1, 0, {5}, {}, "x = 5"),
      record(Cmd::label, -1, -1, -1, {}, "a"),
      record(Cmd::label, -1, -1, -1, {}, "bb"),
      record(Cmd::brnz, -1, -1, 10, {}, longName + ","),
      Assembler(),
      record(Cmd::end, -1, -1, -1, {}, {}, longName),
      record(Cmd::label, -1, -1, -1, {}, "longer_than_8"),
      record(Cmd::nop, -1, -1, -1),
  };
  // "top:" gets four blanks to reach eight columns, while "longer_than_8:" is already past them
  // and gets none. Labels do not end a line, so "a:" and "bb:" share one with the brnz that
  // follows.
  std::string expected = "top:    \taddi R3, R0, 5\n"
                         "        \taddi R3, R0, 5          // x = 5\n"
                         "a:      bb:     \tbrnz R10, " + longName + "\n"
                         "        \tend" + std::string(21, ' ') + "// " + longName + "\n"
                         "longer_than_8:\tnop\n";
  for (int i = 0; i < 500; ++i) {
    // Register, number and comment length change at different rates, so line lengths vary.
    // Comments run from 0 to 39 characters, and the expected line comes from str, which the test
    // above checks against fixed texts.
    records.push_back(record(Cmd::addiu, i % 16, -1, 1, {i * 997}, {}, std::string(i % 40, 'c')));
    expected += "        " + records.back().str(true) + "\n";
  }
  records.push_back(record(Cmd::label, -1, -1, -1, {}, "last"));
  // A label at the end is padded as usual but gets no line break, since an instruction is what
  // closes a line.
  expected += "last:   ";
  std::string listing = "before\n";
  Assembler::appendListing(listing, records);
  EXPECT_EQ(listing, "before\n" + expected);
}

TEST(AssemblerText, HighestRegisterNumber) {
  EXPECT_EQ(record(Cmd::addi, 7, -1, 3).highestRegisterNumber(), 7);
  EXPECT_EQ(record(Cmd::addr, 2, 9, 4).highestRegisterNumber(), 9);
  // R0 gives the number 0, while a record without registers gives no value at all, so the two
  // cases stay distinct.
  EXPECT_EQ(record(Cmd::st, -1, -1, 0, {5u}).highestRegisterNumber(), 0);
  EXPECT_FALSE(record(Cmd::label, -1, -1, -1, {}, "l").highestRegisterNumber().has_value());
}

namespace {

std::string joined(const Assembler::Immediates& list) {
  std::string s;
  // Closing an item with a semicolon keeps the boundaries visible: {"a", 2} gives "a;2;" and an
  // empty list gives an empty text.
  for (const Immediate& i : list) s += toString(i) + ";";
  return s;
}

}  // namespace

// One immediate lies in the record, more on the heap; each step keeps the items and their order,
// also when the item pushed is one of the list's own and the push moves them out of place.
TEST(AssemblerImmediates, GrowMoveAndCopy) {
  struct Case {
    const char* name;
    void (*run)(Assembler::Immediates& list, Assembler::Immediates& other);
    const char* list;
    const char* other;
  };
  // In the first row the argument refers to the item lying in the record, and the push has to move
  // that item to the heap. The new item must be made before the old one is moved away, or "a;a;"
  // would lose its second text.
  const Case cases[] = {
      {"push own item out of place", [](auto& l, auto&) { l.push_back(l[0]); }, "a;a;", ""},
      {"push own item on the heap", [](auto& l, auto&) { l.push_back(Immediate(2)); l.push_back(l[1]); l.push_back(l[0]); }, "a;2;2;a;", ""},
      {"move in place", [](auto& l, auto& o) { o = std::move(l); }, "", "a;"},
      {"move from the heap", [](auto& l, auto& o) { l.emplace_back(7u); o = std::move(l); l.push_back(Immediate(1)); }, "1;", "a;7;"},
      {"copy from the heap", [](auto& l, auto& o) { l.emplace_back("b"); o = l; l.clear(); }, "", "a;b;"},
      {"copy over a longer list", [](auto& l, auto& o) { o = {Immediate(1), Immediate(2), Immediate(3)}; o = l; }, "a;", "a;"},
      {"clear then refill", [](auto& l, auto&) { l.emplace_back(5); l.clear(); l.emplace_back(6); }, "6;", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The runs start from one item held in place and an empty second list, so a case that needs
    // the heap first pushes a second item.
    Assembler::Immediates list{Immediate("a")}, other;
    c.run(list, other);
    EXPECT_EQ(joined(list), c.list);
    EXPECT_EQ(joined(other), c.other);
  }
  Assembler::Immediates one{Immediate(4)};
  EXPECT_EQ(static_cast<int>(one.at(0)), 4);
  // With one item, index 1 equals the size and is already out of range.
  EXPECT_THROW(one.at(1), std::out_of_range);
}

// A label or comment set to an empty text holds none, so an empty check reads it as absent;
// copies are independent.
TEST(AssemblerImmediates, LabelAndCommentTexts) {
  Assembler a(Cmd::brz);
  a.label = "loop_1";
  a.label = std::string();
  EXPECT_TRUE(a.label.empty());
  EXPECT_EQ(a.label, "");
  // Appending to a comment that was never set starts from an empty text.
  a.comment += "x";
  a.comment += " = 1";
  Assembler b = a;
  b.comment += "!";
  EXPECT_EQ(a.comment, "x = 1");
  EXPECT_EQ(b.comment, "x = 1!");
  EXPECT_EQ("[" + b.comment + "]", "[x = 1!]");
  // A label can be set from another record field. It takes the text "x = 1!", which has 6
  // characters.
  a.label = b.comment;
  EXPECT_EQ(a.label.size(), 6u);
}
