// Names looked up by their characters or by a string share one text per name, and a name that
// meets another in its slot still gets its own text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "frontend/NodeName.hpp"

namespace kavr::test {
namespace {

TEST(NodeNames, LookupsByCharactersAndByStringShareTheText) {
  NodeNames names;
  const struct {
    std::string_view first, second;
    bool shared;
  } cases[] = {
      {"wave1", "wave1", true},
      {"", "", true},
      {"x", "x", true},
      // Same length and ends: one slot, so the second replaces the first.
      {"abc", "axc", false},
      {"pulseX", "pulseY", false},
  };
  for (const auto& c : cases) {
    const NodeName byView = names.get(c.first);
    const NodeName byString = names.get(std::string(c.second));
    EXPECT_EQ(byView.str(), c.first);
    EXPECT_EQ(byString.str(), c.second);
    EXPECT_EQ(byView.str().data() == byString.str().data(), c.shared) << c.first << " / " << c.second;
    // Looked up again by its characters, the last name keeps its text.
    EXPECT_EQ(names.get(c.second).str().data(), byString.str().data()) << c.second;
  }
}

}  // namespace
}  // namespace kavr::test
