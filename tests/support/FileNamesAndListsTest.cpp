// File names made from a user's text, and membership in a comma-separated list.
#include "support/FileNamesAndLists.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/TextCases.hpp"

namespace kavr {
namespace {

using Case = test::TextCase;
using test::changed;

// Separators and the characters * ? : " | < > are dropped first, and whatever dots remain decide
// the rest. A result of exactly one or two dots becomes as many underscores, so ".:." shrinks to
// ".." and ends as "__". Three dots, a leading dot, control bytes and UTF-8 bytes stay as they
// are.
TEST(FileNamesAndLists, SanitizeFilename) {
  const Case cases[] = {
      {"wave.csv", "wave.csv"},
      {"../../etc/passwd", "etcpasswd"},
      {"C:\\Users\\me\\file.txt", "CUsersmefile.txt"},
      {"..\\..\\x", "x"},
      {"a*b?c\"d|e<f>g", "abcdefg"},
      {"...", "..."},
      {".hidden", ".hidden"},
      {"a b\x01\xC3\xA9", "a b\x01\xC3\xA9"},
      // Never a name that opens the folder itself or its parent, never an empty one.
      {"..../", "__"},
      {"../..", "__"},
      {".:.", "__"},
      {"./", "_"},
      {".", "_"},
      {"", "_"},
      {"/", "_"},
      {"*?:<>|\"\\", "_"},
  };
  for (const auto& c : cases) EXPECT_EQ(changed(sanitizeFilename, c.text), c.result) << c.text;
}

// A reserved stem is cut only when a single extension or nothing follows it, and letter case does
// not matter. "../PRN.txt" loses its path part first and then its stem, leaving ".txt". COM0,
// COM10 and LPT1 pass unchanged.
TEST(FileNamesAndLists, SanitizeInvalidFilename) {
  const Case cases[] = {
      {"com1.txt", ".txt"},
      {"Com9.Log", ".Log"},
      {"../PRN.txt", ".txt"},
      {"COM0.txt", "COM0.txt"},
      {"COM10", "COM10"},
      {"PRN.tar.gz", "PRN.tar.gz"},
      {"LPT1.txt", "LPT1.txt"},
      {"prnx", "prnx"},
      {"wave.csv", "wave.csv"},
      {"PRN", "_"},
      {"com1.", "_"},
      {"", "_"},
  };
  for (const auto& c : cases) EXPECT_EQ(changed(sanitizeInvalidFilename, c.text), c.result) << c.text;
}

// List entries are trimmed and compared without regard to case, but the item is taken as given, so
// " alpha" is not found. An empty field never matches the empty item, while a field of blanks
// does.
TEST(FileNamesAndLists, IsInList) {
  struct Entry {
    std::string list;
    std::string item;
    bool found;
  };
  const Entry cases[] = {
      {" Alpha , beta", "alpha", true},
      {" Alpha , beta", "BETA", true},
      {"alpha,beta", " alpha", false},
      {"alpha\t,beta", "ALPHA", true},
      {"ab", "a", false},
      {"a,b", "c", false},
      {"a,,b", "b", true},
      {",a,", "a", true},
      {"", "", false},
      {",,,", "", false},
      {"a,  ,b", "", true},
      {"x,\xC3\xA9", "\xC3\xA9", true},
  };
  for (const auto& c : cases) EXPECT_EQ(isInList(c.list, c.item), c.found) << '"' << c.list << "\" / \"" << c.item << '"';
}

}  // namespace
}  // namespace kavr
