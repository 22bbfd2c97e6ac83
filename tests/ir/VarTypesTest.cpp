// Type names and both combination tables, checked cell by cell against an independent copy.
#include "ir/VarTypes.hpp"

#include <string>

#include <gtest/gtest.h>

#include "common/ErrorMessages.hpp"

namespace kavr {
namespace {

// Expected results by printed name; rows are the first operand, columns the second,
// in the order notype void var string const wave cvar.
const char* const expectedTypeTable[7][7] = {
    {"notype", "void", "var", "string", "const", "wave", "cvar"},
    {"void", "void", "var", "string", "var", "wave", "var"},
    {"var", "void", "var", "string", "var", "wave", "var"},
    {"string", "void", "var", "string", "string", "wave", "string"},
    {"const", "void", "var", "wave", "const", "wave", "cvar"},
    {"wave", "void", "var", "wave", "wave", "wave", "wave"},
    {"cvar", "void", "var", "wave", "cvar", "wave", "cvar"},
};

// Rows first, columns second, in the order none bool arg vect.
const char* const expectedSubTypeTable[4][4] = {
    {"none", "bool", "arg", "vect"},
    {"bool", "bool", "arg", "bool"},
    {"arg", "arg", "arg", "arg"},
    {"vect", "bool", "arg", "none"},
};

// Numbers outside the enumeration, on either side, print like value 0. A printed name of "notype"
// or "none" therefore does not prove that the value was valid.
TEST(VarTypes, PrintedNames) {
  const struct {
    int value;
    const char* name;
  } types[] = {{0, "notype"}, {1, "void"}, {2, "var"}, {3, "string"}, {4, "const"},
               {5, "wave"},   {6, "cvar"}, {7, "notype"}, {-1, "notype"}, {1 << 30, "notype"}};
  for (const auto& t : types) EXPECT_EQ(str(static_cast<VarType>(t.value)), t.name) << t.value;
  const struct {
    int value;
    const char* name;
  } subTypes[] = {{0, "none"}, {1, "bool"}, {2, "arg"}, {3, "vect"}, {4, "none"}, {-1, "none"}};
  for (const auto& t : subTypes) EXPECT_EQ(str(static_cast<VarSubType>(t.value)), t.name) << t.value;
  // The last enumerators are pinned to their numbers because the loops below turn table indices
  // into enum values by a cast.
  EXPECT_EQ(static_cast<int>(VarType::eCVAR), 6);
  EXPECT_EQ(static_cast<int>(VarSubType::eVECT), 3);
}

// Both orders of each pair are needed because the table is not symmetric: string with const gives
// string, but const with string gives wave. A failure prints the two indices, row first.
TEST(VarTypes, CombineEveryTypePair) {
  for (int a = 0; a < 7; ++a)
    for (int b = 0; b < 7; ++b)
      EXPECT_EQ(str(combine(static_cast<VarType>(a), static_cast<VarType>(b))), expectedTypeTable[a][b])
          << "(" << a << ", " << b << ")";
}

// Combining equal subtypes does not always return that subtype: vect with vect gives none, while
// vect with bool gives bool.
TEST(VarTypes, CombineEverySubTypePair) {
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      EXPECT_EQ(str(combine(static_cast<VarSubType>(a), static_cast<VarSubType>(b))), expectedSubTypeTable[a][b])
          << "(" << a << ", " << b << ")";
}

// An invalid operand is rejected in either position. The message uses the printed names, so 7 and
// -1 both appear as notype, and the pair {0, 7} reads the same for its valid and its invalid side.
TEST(VarTypes, CombineOutOfRangeThrowsWithMessage145) {
  const struct {
    int first, second;
    const char* text;
  } cases[] = {
      {0, 7, "can't combine variables of type notype and notype"},
      {7, 4, "can't combine variables of type notype and const"},
      {-1, 2, "can't combine variables of type notype and var"},
      {5, -3, "can't combine variables of type wave and notype"},
  };
  for (const auto& c : cases) {
    // The text is compared too, which EXPECT_THROW could not do; a combine that returns is
    // reported with its two operands.
    try {
      (void)combine(static_cast<VarType>(c.first), static_cast<VarType>(c.second));
      ADD_FAILURE() << c.first << ", " << c.second;
    } catch (const VarTypeException& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(VarTypes, ExceptionFallbackText) {
  // An empty text falls back to a fixed one, and any given text is kept as it is.
  EXPECT_STREQ(VarTypeException("").what(), "VarType Exception");
  EXPECT_STREQ(VarTypeException("t").what(), "t");
}

}  // namespace
}  // namespace kavr
