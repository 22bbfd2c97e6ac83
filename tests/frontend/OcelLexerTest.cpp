// Scanner: tokens, number conversion at the 32- and 64-bit edges, strings, comments, lines and
// the scanner's own error reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "FrontendTestSupport.hpp"
#include "support/Exception.hpp"

namespace kavr::test {
namespace {

// Result of one scan, copied out so that it outlives the scanner and its context. Keeping the
// tokens as one string lets a table row state its whole expectation as a literal.
struct Scanned {
  std::string tokens;  // one text per token, separated by blanks
  std::vector<Reported> errors;
  // Kept apart from `errors` because the two can differ: a stray character adds a report and
  // leaves this false, while a binary literal that needs more than 64 bits does both.
  bool syntaxError = false;
  int lastLine = 0;
};

// Seventeen significant digits tell any two different doubles apart, so comparing these texts
// compares the values exactly. The price is that 0.3 reads as 0.29999999999999999, while whole
// numbers stay short: `5.` gives "5".
std::string numberText(double v) {
  std::ostringstream os;
  os.precision(17);
  os << v;
  return os.str();
}

// Runs the scanner alone, without the parser, over `text` and writes each token in a short
// notation: `N:` for a number, `I:` for a name, `S:` for a string, `run:` for folded semicolons,
// and the bare spelling or keyword for the rest. The input goes in as a C string, so it ends at
// the first NUL byte.
Scanned scan(const std::string& text) {
  // Must list each named token that reaches the last branch of the loop: `names.at` throws for a
  // code that is absent, so a new keyword or operator needs an entry here before a row can use it.
  static const std::map<int, std::string> names = {
      {INC_OP, "++"},         {DEC_OP, "--"},         {LSH_OP, "<<"},         {RSH_OP, ">>"},
      {LE_OP, "<="},          {GE_OP, ">="},          {EQ_OP, "=="},          {NE_OP, "!="},
      {AND_OP, "&&"},         {OR_OP, "||"},          {MUL_ASSIGN, "*="},     {DIV_ASSIGN, "/="},
      {MOD_ASSIGN, "%="},     {ADD_ASSIGN, "+="},     {SUB_ASSIGN, "-="},     {LSH_ASSIGN, "<<="},
      {RSH_ASSIGN, ">>="},    {AND_ASSIGN, "&="},     {XOR_ASSIGN, "^="},     {OR_ASSIGN, "|="},
      {KW_CONST, "KW_CONST"}, {KW_CVAR, "KW_CVAR"},   {KW_STRING, "KW_STRING"}, {KW_VAR, "KW_VAR"},
      {KW_VOID, "KW_VOID"},   {KW_WAVE, "KW_WAVE"},   {KW_CASE, "KW_CASE"},   {KW_DEFAULT, "KW_DEFAULT"},
      {KW_IF, "KW_IF"},       {KW_ELSE, "KW_ELSE"},   {KW_SWITCH, "KW_SWITCH"}, {KW_WHILE, "KW_WHILE"},
      {KW_DO, "KW_DO"},       {KW_FOR, "KW_FOR"},     {KW_CONTINUE, "KW_CONTINUE"}, {KW_BREAK, "KW_BREAK"},
      {KW_RETURN, "KW_RETURN"}, {KW_REPEAT, "KW_REPEAT"}};
  Scanned out;
  // Declared before the scanner, which keeps a pointer to it, and after `out`, which the callback
  // holds by reference. Both have to stay alive until the last token is read.
  OcelParserContext context;
  context.setErrorCallback([&out](int line, const std::string& t) { out.errors.push_back({line, t}); });
  yyscan_t scanner = nullptr;
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this function
  // returns a `Scanned`.
  EXPECT_EQ(ocel_lex_init_extra(&context, &scanner), 0);
  YY_BUFFER_STATE buffer = ocel__scan_string(text.c_str(), scanner);
  OCEL_STYPE value;
  std::string joined;
  // A flex scanner returns 0 at the end of its input, so 0 ends the loop and is not a token.
  for (int code; (code = ocel_lex(&value, scanner)) != 0;) {
    std::string t;
    if (code == CONSTANT) {
      t = "N:" + numberText(value.num);
    } else if (code == IDENTIFIER) {
      t = "I:" + std::string(value.text.text, value.text.size);
    } else if (code == STRING_LITERAL) {
      // The text is taken as scanned: quotes and an `L` prefix stay and escapes are not decoded,
      // so `'it\'s'` keeps its backslash.
      t = "S:" + std::string(value.text.text, value.text.size);
    } else if (code == SEMICOLON_RUN) {
      const SemicolonRun& run = value.run;
      // Number of semicolons, which stops at 2, then the line ends before the second semicolon of
      // the run, then all line ends the run took in.
      t = "run:" + std::to_string(run.count) + "/" + std::to_string(run.toSecond) + "/" + std::to_string(run.lines);
    } else if (code < 256) {
      // Single-character tokens use their own character code, and named tokens lie above that
      // range, so the code itself is the text.
      t = std::string(1, static_cast<char>(code));
    } else {
      t = names.at(code);
    }
    joined += (joined.empty() ? "" : " ") + t;
  }
  // The buffer goes first, since deleting it still needs a live scanner.
  ocel__delete_buffer(buffer, scanner);
  ocel_lex_destroy(scanner);
  out.tokens = joined;
  out.syntaxError = context.hadSyntaxError();
  out.lastLine = context.currentLineNumber();
  return out;
}

struct TokenCase {
  const char* text;
  const char* tokens;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `TokenCase`. Without it, a failing row would be shown as the raw bytes of the struct.
void PrintTo(const TokenCase& c, std::ostream* os) { printProgram(c.text, os); }

class TokenTable : public ::testing::TestWithParam<TokenCase> {};

// Rows of this table must scan without any report. An input that is meant to produce one belongs
// in `ScannerErrorTable`, which compares the reports too.
TEST_P(TokenTable, ScansToExpectedTokens) {
  const Scanned s = scan(GetParam().text);
  EXPECT_EQ(s.tokens, GetParam().tokens) << "input: " << GetParam().text;
  EXPECT_TRUE(s.errors.empty()) << "input: " << GetParam().text;
}

// Keywords match as whole words and in lower case only: `varx` is one name because the longer
// match wins, and `Var` and `WHILE` are plain names.
INSTANTIATE_TEST_SUITE_P(
    KeywordsAndNames, TokenTable,
    ::testing::Values(TokenCase{"variable var varx Var", "I:variable KW_VAR I:varx I:Var"},
                      TokenCase{"const cvar string var void wave", "KW_CONST KW_CVAR KW_STRING KW_VAR KW_VOID KW_WAVE"},
                      TokenCase{"break case continue default do else for if repeat return switch while",
                                "KW_BREAK KW_CASE KW_CONTINUE KW_DEFAULT KW_DO KW_ELSE KW_FOR KW_IF KW_REPEAT "
                                "KW_RETURN KW_SWITCH KW_WHILE"},
                      TokenCase{"Const WHILE _a1 __", "I:Const I:WHILE I:_a1 I:__"}));

// A minus is a token of its own even directly before a digit, so `-1` arrives as an operator and
// the number 1.
INSTANTIATE_TEST_SUITE_P(
    Operators, TokenTable,
    ::testing::Values(TokenCase{">>= <<= += -= *= /= %= &= ^= |=", ">>= <<= += -= *= /= %= &= ^= |="},
                      TokenCase{">> << ++ -- && || <= >= == !=", ">> << ++ -- && || <= >= == !="},
                      TokenCase{"; { } , : = ( ) [ ] . & ! ~ - + * / % < > ^ | ?",
                                "; { } , : = ( ) [ ] . & ! ~ - + * / % < > ^ | ?"},
                      // Longest match: no blanks needed.
                      TokenCase{"a+++b", "I:a ++ + I:b"},
                      TokenCase{"x>>=1", "I:x >>= N:1"},
                      TokenCase{"-1", "- N:1"}));

// A prefix or exponent without digits is not part of the number: `0x` gives 0 and the name `x`,
// `1e` gives 1 and `e`. Leading zeros do not mean octal (`08` is 8), a second point starts a new
// number (`1.2.3` is 1.2 and .3), and a too large exponent gives infinity rather than a report.
INSTANTIATE_TEST_SUITE_P(
    Numbers, TokenTable,
    ::testing::Values(TokenCase{"0x1F 0X1f 0xabcdef", "N:31 N:31 N:11259375"},
                      TokenCase{"0x", "N:0 I:x"},
                      TokenCase{"0b101 0B11", "N:5 N:3"},
                      TokenCase{"0b2", "N:0 I:b2"},
                      TokenCase{"007 08 0", "N:7 N:8 N:0"},
                      TokenCase{"1.5 .5 5. 1e5 1E+5 1.5e-3 5.e3", "N:1.5 N:0.5 N:5 N:100000 N:100000 N:0.0015 N:5000"},
                      TokenCase{"1e", "N:1 I:e"},
                      TokenCase{"1.5f", "N:1.5 I:f"},
                      TokenCase{"1.2.3", "N:1.2 N:0.29999999999999999"},
                      TokenCase{"0x1.5", "N:1 N:0.5"},
                      TokenCase{"1e400", "N:inf"}));

// A decimal literal has the value strtod gives it, to the last bit, on both sides of the bounds
// within which the scanner converts it itself: 19 digits, a significand of 2^53, 10^22.
TEST(Scanner, DecimalLiteralsHaveTheValueStrtodGives) {
  // Many literals come in pairs around a bound, such as 1e22 and 1e23. 9007199254740993.0 lies
  // exactly between two doubles and so tests the rounding; the exponents of 99999 must end in
  // infinity and zero.
  for (const char* literal :
       {"0.5", "1.0", "0.1", "0.3", "0.01", "123.456", ".5", "5.", "1e5", "1E+5", "5.e3", "1.5e-3", "0.0", "00.5",
        "1e22", "1e23", "1e-22", "1e-23", "1.7976931348623157e308", "2.2250738585072014e-308", "4.9e-324",
        "9007199254740992.0", "9007199254740993.0", "9007199254740995e-3", "1234567890123456789.0",
        "12345678901234567890.0", "0.0000000000000000001", "0.00000000000000000001", "3.141592653589793",
        "2.718281828459045e-5", "1e-0022", "1e+000000000000000005", "1e99999", "1e-99999"}) {
    // The expected text has a single `N:` entry, so this also proves that the literal was taken as
    // one token and not split.
    EXPECT_EQ(scan(literal).tokens, "N:" + numberText(std::strtod(literal, nullptr))) << literal;
  }
}

// Blanks of every kind before a token, and runs of them, leave no trace in its text or value.
INSTANTIATE_TEST_SUITE_P(
    BlanksBeforeTokens, TokenTable,
    ::testing::Values(TokenCase{"\t name\v\f  'c' \t\"s t\"", "I:name S:'c' S:\"s t\""},
                      TokenCase{"  0x1F\t0b11 \v07\f1.5e1  .5", "N:31 N:3 N:7 N:15 N:0.5"},
                      TokenCase{"\t;  ( \v>>=\f var", "; ( >>= KW_VAR"},
                      TokenCase{" \t/* a */\t b // c\n\t d", "I:b I:d"},
                      TokenCase{"a \t\n\t b  ", "I:a I:b"}));

// Decimal literals read as 32-bit signed, hexadecimal as 32-bit unsigned, binary as 64-bit.
INSTANTIATE_TEST_SUITE_P(
    IntegerWidths, TokenTable,
    ::testing::Values(TokenCase{"2147483647", "N:2147483647"},
                      TokenCase{"2147483648", "N:-2147483648"},
                      TokenCase{"4294967295", "N:-1"},
                      TokenCase{"4294967296", "N:0"},
                      TokenCase{"3000000000", "N:-1294967296"},
                      TokenCase{"9223372036854775807", "N:-1"},
                      TokenCase{"9223372036854775808", "N:-1"},
                      TokenCase{"99999999999999999999999", "N:-1"},
                      TokenCase{"0xFFFFFFFF", "N:4294967295"},
                      TokenCase{"0x100000000", "N:0"},
                      TokenCase{"0x100000001", "N:1"},
                      TokenCase{"0xFFFFFFFFFFFFFFFF", "N:4294967295"},
                      TokenCase{"0x10000000000000001", "N:4294967295"},
                      TokenCase{"0b11111111111111111111111111111111", "N:4294967295"},
                      TokenCase{"0b111111111111111111111111111111111", "N:8589934591"},
                      // 64 ones: 2^64 - 1, rounded to the nearest double.
                      TokenCase{"0b1111111111111111111111111111111111111111111111111111111111111111",
                                "N:1.8446744073709552e+19"},
                      // 65 digits with a leading zero still fit.
                      TokenCase{"0b01111111111111111111111111111111111111111111111111111111111111111",
                                "N:1.8446744073709552e+19"}));

// A comment opener inside quotes is plain text. `L` belongs to a string only when a quote follows
// directly, so `Lx` remains a name.
INSTANTIATE_TEST_SUITE_P(
    Strings, TokenTable,
    ::testing::Values(TokenCase{"L\"abc\"", "S:L\"abc\""},
                      TokenCase{"'a'", "S:'a'"},
                      TokenCase{"\"\"", "S:\"\""},
                      TokenCase{"\"a\\\"b\" 'it\\'s'", "S:\"a\\\"b\" S:'it\\'s'"},
                      TokenCase{"\"a /* b\" c", "S:\"a /* b\" I:c"},
                      TokenCase{"L'x' Lx", "S:L'x' I:Lx"}));

INSTANTIATE_TEST_SUITE_P(
    Comments, TokenTable,
    ::testing::Values(TokenCase{"/* x */ y", "I:y"},
                      TokenCase{"// x */ y\nz", "I:z"},
                      TokenCase{"/* // */ y", "I:y"},
                      TokenCase{"/* a\nb */ c", "I:c"},
                      TokenCase{"/* don't */ 'a' */ z", "I:z"},
                      TokenCase{"// line\r z", "I:z"},
                      TokenCase{"/* /* */ x", "I:x"},
                      TokenCase{"/* # $ \x80 0b11111111111111111111111111111111111111111111111111111111111111111 */ k",
                                "I:k"},
                      TokenCase{"/* open to the end", ""},
                      TokenCase{"a/**/b", "I:a I:b"},
                      // A marker inside takes the star or slash that an end would need.
                      TokenCase{"/* /*/ y */ z", "I:z"}, TokenCase{"/* //*/ y", "I:y"},
                      TokenCase{"/* 'open */ y", "I:y"}, TokenCase{"// \"a\rb\" x\rz", "I:z"}));

struct RunCase {
  const char* text;
  const char* tokens;
  int lastLine;  // the scanner's: line ends after a run's first `;` are the parser's to count
};
void PrintTo(const RunCase& c, std::ostream* os) { printProgram(c.text, os); }

class SemicolonRunTable : public ::testing::TestWithParam<RunCase> {};

TEST_P(SemicolonRunTable, FoldsTheSemicolonsAfterAFirstOne) {
  const Scanned s = scan(GetParam().text);
  EXPECT_EQ(s.tokens, GetParam().tokens);
  EXPECT_EQ(s.lastLine, GetParam().lastLine);
}

// The first semicolon is a token of its own and the run holds those after it. Six in a row
// therefore give `;` and a run whose count stays at 2. In `; ;\n\n;\n;\n` two line ends come
// before the second semicolon of the run, and four are taken in altogether, including the one
// after the last semicolon.
INSTANTIATE_TEST_SUITE_P(
    Runs, SemicolonRunTable,
    ::testing::Values(RunCase{";", ";", 1}, RunCase{";;", "; run:1/0/0", 1},
                      RunCase{";\t;\v;\f;\r; ;", "; run:2/0/0", 1},
                      RunCase{"a;;b", "I:a ; run:1/0/0 I:b", 1},
                      // A run starts with two on one line and goes on over line ends.
                      RunCase{"; ;\n\n;\n;\n", "; run:2/2/4", 1}, RunCase{";\n;", "; ;", 2},
                      RunCase{"x\n;;\n;;", "I:x ; run:2/1/1", 2},
                      // A for header keeps its first pair; a comment's `for` opens none.
                      RunCase{"for (;;) ;;", "KW_FOR ( ; ; ) ; run:1/0/0", 1},
                      RunCase{"for (x;;;) ;;", "KW_FOR ( I:x ; ; run:1/0/0 ) ; run:1/0/0", 1},
                      RunCase{"/* for */ (;;)", "( ; run:1/0/0 )", 1},
                      RunCase{"for (/* c */;;) ;;", "KW_FOR ( ; ; ) ; run:1/0/0", 1},
                      RunCase{"for (// c\n;;) ;;", "KW_FOR ( ; ; ) ; run:1/0/0", 2},
                      // Inside comments nothing is folded, and line ends still count.
                      RunCase{"// ;;\n;;", "; run:1/0/0", 2}, RunCase{"/* ;;\n;; */;;", "; run:1/0/0", 2},
                      RunCase{";/* x */;", "; ;", 1}));

// `errors` lists the expected reports in the order they are made, each with its line. `tokens`
// shows what is still scanned around them.
struct ErrorCase {
  const char* text;
  const char* tokens;
  std::vector<Reported> errors;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { printProgram(c.text, os); }

class ScannerErrorTable : public ::testing::TestWithParam<ErrorCase> {};

// Comparing the whole vector also catches a report that is missing, doubled or out of order.
TEST_P(ScannerErrorTable, ReportsAtItsLineAndGoesOn) {
  const Scanned s = scan(GetParam().text);
  EXPECT_EQ(s.tokens, GetParam().tokens);
  EXPECT_EQ(s.errors, GetParam().errors);
  EXPECT_FALSE(s.syntaxError) << "scanner errors do not fail the parse";
}

// The scanner works on bytes, so one two-byte UTF-8 letter gives two reports. Empty single quotes
// are no string, unlike empty double quotes, and a line feed inside quotes leaves both quotes as
// stray characters on their own lines. The literal with `\x01` is split in two because the
// hexadecimal escape would otherwise take in the `b`.
INSTANTIATE_TEST_SUITE_P(
    Reports, ScannerErrorTable,
    ::testing::Values(ErrorCase{"a */ b", "I:a I:b", {{1, "unexpected token '*/'"}}},
                      ErrorCase{"a*/b", "I:a I:b", {{1, "unexpected token '*/'"}}},
                      ErrorCase{"x\n#", "I:x", {{2, "Unexpected character"}}},
                      ErrorCase{"$a @b", "I:a I:b", {{1, "Unexpected character"}, {1, "Unexpected character"}}},
                      ErrorCase{"\n\n\xc3\xa4", "", {{3, "Unexpected character"}, {3, "Unexpected character"}}},
                      ErrorCase{"''", "", {{1, "Unexpected character"}, {1, "Unexpected character"}}},
                      ErrorCase{"\"abc", "I:abc", {{1, "Unexpected character"}}},
                      ErrorCase{"'ab\n'", "I:ab", {{1, "Unexpected character"}, {2, "Unexpected character"}}},
                      ErrorCase{"\\ `", "", {{1, "Unexpected character"}, {1, "Unexpected character"}}},
                      ErrorCase{"a\x01" "b", "I:a I:b", {{1, "Unexpected character"}}}));

// Beginnings of longer tokens that stop short: the longest whole token they start with is taken
// and the scan goes on right after it.
INSTANTIATE_TEST_SUITE_P(
    NumbersStoppingShort, TokenTable,
    ::testing::Values(TokenCase{"1e+ 2", "N:1 I:e + N:2"}, TokenCase{"07E-x", "N:7 I:E - I:x"},
                      TokenCase{"5.e", "N:5 I:e"}, TokenCase{" 5.E+;", "N:5 I:E + ;"},
                      TokenCase{"1.5e-", "N:1.5 I:e -"}, TokenCase{".5E", "N:0.5 I:E"}, TokenCase{"0X", "N:0 I:X"},
                      TokenCase{"\t0B", "N:0 I:B"}, TokenCase{"/* 'ab */ c", "I:c"}));

// With no closing quote, the opening one is reported alone and the text after it is scanned as
// ordinary tokens. In `"x\"` the escaped quote does not close the string, so the first quote, the
// backslash and the last quote each give a report around the name `x`.
INSTANTIATE_TEST_SUITE_P(
    OpenQuotes, ScannerErrorTable,
    ::testing::Values(ErrorCase{"L'ab", "I:L I:ab", {{1, "Unexpected character"}}},
                      ErrorCase{" \tL\"a b", "I:L I:a I:b", {{1, "Unexpected character"}}},
                      ErrorCase{"  'ab\nc", "I:ab I:c", {{1, "Unexpected character"}}},
                      ErrorCase{"'a\\", "I:a", {{1, "Unexpected character"}, {1, "Unexpected character"}}},
                      ErrorCase{"\"x\\\"", "I:x",
                                {{1, "Unexpected character"}, {1, "Unexpected character"}, {1, "Unexpected character"}}}));

// The literal still yields a token, with the largest 64-bit value, and scanning goes on to `y`,
// but this report marks the parse as failed, unlike one for a stray character.
TEST(Scanner, BinaryLiteralPastSixtyFourBitsIsACompileErrorAtItsLine) {
  // All 65 digits are ones because the number of digits alone is no error: with a leading zero the
  // value would still fit.
  const std::string ones65(65, '1');
  const Scanned s = scan("x\n0b" + ones65 + " y");
  EXPECT_EQ(s.tokens, "I:x N:1.8446744073709552e+19 I:y");
  // ASSERT, because reading `errors[0]` from an empty vector would be undefined behaviour.
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_EQ(s.errors[0], (Reported{2, "value 0b" + ones65 + " is out of range for 64 bits"}));
  EXPECT_TRUE(s.syntaxError);
}

// The message quotes the source text of the literal, so the blanks in front of it must not slip
// into the quotation.
TEST(Scanner, BinaryLiteralPastSixtyFourBitsAfterBlanksNamesOnlyTheLiteral) {
  const std::string ones65(65, '1');
  const Scanned s = scan("x \t\v0b" + ones65);
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_EQ(s.errors[0], (Reported{1, "value 0b" + ones65 + " is out of range for 64 bits"}));
}

TEST(Scanner, LineFeedsCountInsideCommentsButCarriageReturnsDoNot) {
  EXPECT_EQ(scan("/*\n\n*/").lastLine, 3);
  EXPECT_EQ(scan("a\rb\r").lastLine, 1);
  EXPECT_EQ(scan("// c\n\"s\"\n").lastLine, 3);
}

// The scanner's fatal errors used to exit the process, taking the user's interpreter with it.
// A read that fails (here: a folder opened as the input) must throw instead.
TEST(Scanner, FatalErrorThrowsInsteadOfExiting) {
  OcelParserContext context;
  yyscan_t scanner = nullptr;
  ASSERT_EQ(ocel_lex_init_extra(&context, &scanner), 0);
  // On Linux a folder can be opened for reading and only the read itself fails, which is the
  // failure needed here. Where opening it is refused, the ASSERT stops the test.
  std::FILE* folder = std::fopen("/", "r");
  ASSERT_NE(folder, nullptr);
  // Has to come before the first `ocel_lex` call, since a flex scanner without an input file falls
  // back to standard input.
  ocel_set_in(folder, scanner);
  OCEL_STYPE value;
  // Written out instead of EXPECT_THROW so that the message can be checked as well. Returning
  // normally reaches ADD_FAILURE, and an exception of another type leaves the test and fails it.
  try {
    ocel_lex(&value, scanner);
    ADD_FAILURE() << "scanned a folder";
  } catch (const QZAWGCompilerException& e) {
    EXPECT_STREQ(e.what(), "input in flex scanner failed");
  }
  // The scanner must still be released after the throw. Destroying it does not close the input
  // file, which stays with the test and is closed next.
  ocel_lex_destroy(scanner);
  std::fclose(folder);
}

}  // namespace
}  // namespace kavr::test
