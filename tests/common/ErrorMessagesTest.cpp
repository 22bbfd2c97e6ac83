// The catalogue: exact texts after formatting, lookup failures and argument-count failures.
#include "common/ErrorMessages.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace kavr {
namespace {

// Makes a key from a plain number without checking that the catalogue holds it, so the tests can
// also ask for unassigned numbers such as 47 or -1.
ErrorMessageT id(int n) { return ErrorMessageT{n}; }

// One formatting call with its exact result. The call sits in a closure because the rows pass
// different numbers and types of arguments, which no common argument list could hold; it runs only
// when the loop reaches the row.
struct FormatCase {
  const char* label;
  std::function<std::string()> run;
  const char* expected;
};

TEST(ErrorMessages, FormatGivesExactTexts) {
  // Captured by reference in the row with reordered placeholders, so it has to be declared before
  // the table and outlive it. It also gives that row a named string as argument, where the other
  // rows pass temporaries or literals.
  const std::string amplitude = "amplitude";
  // Doubles without a precision print with six significant digits: 2.0 becomes "2" and 1234567.0
  // becomes "1.23457e+06". Message 51 asks for one decimal, so 1234.56 becomes "1234.6" and 2000.0
  // keeps its ".0". The misspelled expected texts are deliberate matches of the catalogue and must
  // change only together with it.
  const FormatCase cases[] = {
      {"none", [] { return ErrorMessages::format(id(258)); }, "unexpected error"},
      {"slip kept", [] { return ErrorMessages::format(id(29)); },
       "case should only be called out of a switch statment"},
      {"slip kept 2", [] { return ErrorMessages::format(id(203)); }, "PRNG seed expected to be positve"},
      {"C string", [] { return ErrorMessages::format(id(66), "wait"); }, "function 'wait' expects no arguments"},
      {"std::string", [] { return ErrorMessages::format(id(176), std::string("x")); },
       "tried to access uninitialized variable 'x'"},
      {"two strings", [] { return ErrorMessages::format(id(145), std::string("notype"), std::string("const")); },
       "can't combine variables of type notype and const"},
      {"two ints", [] { return ErrorMessages::format(id(1), 2, 1); }, "opcode 2 register 1 not given"},
      {"double and int", [] { return ErrorMessages::format(id(28), 2.5, 3); },
       "case should be a natural number, gets rounded from 2.5 to 3"},
      {"integral double %g", [] { return ErrorMessages::format(id(5), 2.0, 32); },
       "value 2 is out of range for 32 bits"},
      {"large double %g", [] { return ErrorMessages::format(id(5), 1234567.0, 32); },
       "value 1.23457e+06 is out of range for 32 bits"},
      {"negative int", [] { return ErrorMessages::format(id(27), -4); },
       "case has to be a positive natural number, -4 not valid"},
      {"fixed one decimal", [] { return ErrorMessages::format(id(51), 1234.56, 2000.0); },
       "waveforms are not fitting into wave memory (1234.6 kSa over a maximum of 2000.0 kSa)"},
      {"reordered placeholders", [&] { return ErrorMessages::format(id(99), 5, 3, amplitude); },
       "amplitude value 5 is larger than the maximum possible value 3, will be capped to 3"},
      {"three strings", [] { return ErrorMessages::format(id(60), std::string("var"), std::string("f"), std::string("(const)")); },
       "function 'var f(const)' is empty"},
      {"four args with size", [] { return ErrorMessages::format(id(4), std::string("addi"), 1, 3, std::size_t{2}); },
       "instruction addi (opcode 1) expects at least 3 argument(s), 2 argument(s) given"},
      {"four args, short types",
       [] { return ErrorMessages::format(id(231), "play", std::string("w"), std::uint16_t{2}, std::int16_t{1}); },
       "inconsistent number of channels in waveform play command (waveform w has 2, expected 1)"},
      {"unsigned", [] { return ErrorMessages::format(id(78), std::string("f"), 1, 8u); },
       "function 'f' expects argument 1 to be less than 8"},
      {"size_t max", [] { return ErrorMessages::format(id(10), std::size_t{18446744073709551615ull}); },
       "user register does not exist, just 18446744073709551615 registers available"},
      {"brackets kept", [] { return ErrorMessages::format(id(240), std::string("playWave")); },
       "mixing of numbered and unnumbered channels [ playWave(1,w1,w2) ] is not allowed"},
      {"apostrophes", [] { return ErrorMessages::format(id(52), std::string("AWG_RATE_1"), "AWG_RATE_2"); },
       "constant 'AWG_RATE_1' is deprecated, please use AWG_RATE_2"},
  };
  // The result is a std::string, so the comparison with the C string is by content. The label
  // names the row in a failure, since the loop itself gives no hint of which one ran.
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.label;
}

// Indexing only looks the text up: placeholders such as %1% and %|1$.1f| come back as written, and
// filling them is left to format.
TEST(ErrorMessages, IndexingReturnsTemplateUnexpanded) {
  EXPECT_EQ(errMsg[id(66)], "function '%1%' expects no arguments");
  EXPECT_EQ(errMsg[id(51)], "waveforms are not fitting into wave memory (%|1$.1f| kSa over a maximum of %|2$.1f| kSa)");
  EXPECT_EQ(errMsg[id(254)],
            "invalid waveform name encountered. Please make sure that the waveform name supplied contains only "
            "alphanumeric characters or underscores and does not start with a digit.");
  // Comparing addresses shows that indexing hands out a reference to the string stored in the map,
  // not a copy of it.
  EXPECT_EQ(&errMsg[id(0)], &ErrorMessages::messages.at(id(0)));
}

TEST(ErrorMessages, UnassignedIdsThrowOutOfRange) {
  // 47 and 53 are the gaps inside the range, -1 and 259 lie just past its two ends, and 1000 is
  // far outside.
  for (int n : {47, 53, -1, 259, 1000}) {
    try {
      (void)errMsg[id(n)];
      // Reached only if the lookup did not throw. It records the failure without leaving the loop,
      // so the remaining numbers are still tried.
      ADD_FAILURE() << "operator[] accepted " << n;
    } catch (const std::out_of_range& e) {
      // The whole text is compared, including the two spaces after the colon. This is the wording
      // libc++ gives for a missing key in std::map::at, so another wording fails here even if the
      // exception type is right.
      EXPECT_STREQ(e.what(), "map::at:  key not found") << n;
    }
    // The lookup fails before any argument is looked at, so no format error can mask it.
    EXPECT_THROW(ErrorMessages::format(id(n), 1, 2, 3, 4, 5), std::out_of_range) << n;
    // A call without arguments must fail in the same way and not return an empty text.
    EXPECT_THROW(ErrorMessages::format(id(n)), std::out_of_range) << n;
  }
}

TEST(ErrorMessages, EveryOtherIdFrom0To258IsAssigned) {
  for (int n = 0; n <= 258; ++n) {
    // The two gaps are skipped here and tested for their exception above. That leaves 259 - 2 =
    // 257 numbers that must each have a text.
    if (n == 47 || n == 53) continue;
    EXPECT_NO_THROW((void)errMsg[id(n)]) << n;
    // An entry that exists but is blank would pass the lookup, so emptiness is checked separately.
    EXPECT_FALSE(errMsg[id(n)].empty()) << n;
  }
}

// Every row of the catalogue yields an enumerator with its number and the row's own text.
TEST(ErrorMessages, EveryNamedEnumeratorHasItsText) {
  // The member order must match the braces that OCEL_MESSAGE expands to: the name as a string, the
  // enumerator, its number and its text.
  struct Row {
    const char* name;
    ErrorMessageT id;
    int number;
    const char* text;
  };
  // The table is generated by including the catalogue inside the initializer, with the macro
  // turning each entry into one row. A new entry is therefore covered without touching this test,
  // and an entry whose name is no enumerator does not compile.
  const Row rows[] = {
#define OCEL_MESSAGE(name, number, text) {#name, ErrorMessageT::name, number, text},
#include "common/ErrorMessages.def"
#undef OCEL_MESSAGE
  };
  for (const auto& row : rows) {
    EXPECT_EQ(static_cast<int>(row.id), row.number) << row.name;
    // An assertion, not an expectation, because the indexing on the next line throws for a missing
    // key; stopping here reports the name of the row instead.
    ASSERT_EQ(ErrorMessages::messages.count(row.id), 1u) << row.name;
    EXPECT_EQ(errMsg[row.id], row.text) << row.name;
  }
  // The loop shows that each row is in the map; equal sizes then rule out a map entry that has no
  // row, and also two rows sharing one number.
  EXPECT_EQ(std::size(rows), ErrorMessages::messages.size());
}

// Names stay on their fixed numbers and texts; written out here, apart from the table.
TEST(ErrorMessages, NamesMapToTheirNumbers) {
  // The numbers are repeated by hand so that renumbering the catalogue fails here, even though the
  // generated test above would still agree with itself. Messages 77 and 91 have the same text, so
  // only the number tells them apart.
  const struct {
    ErrorMessageT name;
    int number;
    const char* text;
  } cases[] = {
      {ErrorMessageT::commandWithoutRegister, 0, "%1% command without valid register"},
      {ErrorMessageT::caseOutsideSwitch, 29, "case should only be called out of a switch statment"},
      {ErrorMessageT::invalidTableIndex, 48, "Invalid table index used for executeTableEntry"},
      {ErrorMessageT::deprecatedConstant, 52, "constant '%1%' is deprecated, please use %2%"},
      {ErrorMessageT::logicalInsteadOfCycles, 54, "function '%1%' called with logical value instead of cycle count"},
      {ErrorMessageT::userFunctionArgCount, 77, "function '%1%' expects %2% argument(s), %3% argument(s) given"},
      {ErrorMessageT::waveformArgCount, 91, "function '%1%' expects %2% argument(s), %3% argument(s) given"},
      {ErrorMessageT::cantAdd, 115, "can't add variables of type %1% and %2%"},
      {ErrorMessageT::cantCombine, 145, "can't combine variables of type %1% and %2%"},
      {ErrorMessageT::outOfRegisters, 172, "run out of free registers, please reduce complexity"},
      {ErrorMessageT::unknownFunction, 218, "calling unknown function '%1%'"},
      {ErrorMessageT::unexpectedError, 258, "unexpected error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.name), c.number) << c.text;
    EXPECT_EQ(c.name, id(c.number)) << c.text;
    EXPECT_EQ(errMsg[c.name], c.text) << c.number;
  }
}

TEST(ErrorMessages, WrongArgumentCountThrowsFormatErrors) {
  // Message 145 has two placeholders, so one argument is too few and three are too many. Message
  // 258 has none, so a single argument is already too many, and message 4 needs four but gets
  // three.
  EXPECT_THROW(ErrorMessages::format(id(145), std::string("notype")), boost::io::too_few_args);
  EXPECT_THROW(ErrorMessages::format(id(145), "a", "b", "c"), boost::io::too_many_args);
  EXPECT_THROW(ErrorMessages::format(id(258), 1), boost::io::too_many_args);
  EXPECT_THROW(ErrorMessages::format(id(4), "x", 1, 2), boost::io::too_few_args);
}

// Every row, filled with texts and with numbers, reads as Boost.Format fills it (most rows take
// the direct substitution, the others Boost itself).
TEST(ErrorMessages, EveryRowFormatsAsBoostFormatDoes) {
  for (const auto& [key, text] : ErrorMessages::messages) {
    for (std::size_t count = 0; count <= 4; ++count) {
      // The last two arguments contain percent signs on purpose. Inserted text must not be scanned
      // again: "thi%1%rd" has to appear as it is, not with "first" in its middle, and "4%%" must
      // keep both signs.
      const std::string args[] = {"first", "-12", "thi%1%rd", "4%%"};
      std::string expected;
      try {
        // Boost decides the expected text. A surplus argument throws when it is fed in and a
        // missing one throws in str(), so a count that does not fit the row ends in the handler
        // and is skipped. Each row is thus compared for at most one count.
        boost::format fmt(text);
        for (std::size_t i = 0; i < count; ++i) fmt % args[i];
        expected = fmt.str();
      } catch (const boost::io::format_error&) {
        continue;
      }
      std::string got;
      // The calls pass the same texts as the expectation but vary the types: -12 goes in as int,
      // std::string or long, and the last argument as a C string. The results must not depend on
      // that choice.
      switch (count) {
        case 0: got = ErrorMessages::format(key); break;
        case 1: got = ErrorMessages::format(key, args[0]); break;
        case 2: got = ErrorMessages::format(key, args[0], -12); break;
        case 3: got = ErrorMessages::format(key, args[0], std::string("-12"), args[2]); break;
        default: got = ErrorMessages::format(key, args[0], -12L, args[2], args[3].c_str()); break;
      }
      EXPECT_EQ(got, expected) << "message " << static_cast<int>(key) << " with " << count << " arguments";
    }
  }
}

TEST(ErrorMessages, DirectiveTextsAndLiteralPercentSigns) {
  std::string out;
  const std::string args[] = {"a", "b"};
  // Placeholders may be out of order and repeated: with "a" and "b", %2% gives b, both %1% give a,
  // and the doubled percent sign gives one.
  EXPECT_TRUE(ErrorMessages::substitute("x %2% %1% 100%% %1%", args, 2, out));
  EXPECT_EQ(out, "x b a 100% a");
  // The refused forms are a directive without a number, one without its closing sign, one with
  // format options, numbers above and below the two given arguments, and a lone percent sign. Only
  // the return value is checked, not what is left in the output string.
  for (const char* refused : {"%s", "%1", "%|1$.1f|", "%3%", "%0%", "50% off"})
    EXPECT_FALSE(ErrorMessages::substitute(refused, args, 2, out)) << refused;
  // Boost throws too_many_args for this combination, so substituting anyway would hide a wrong
  // argument count.
  EXPECT_FALSE(ErrorMessages::substitute("%1%", args, 2, out)) << "an argument left over";
}

}  // namespace
}  // namespace kavr
