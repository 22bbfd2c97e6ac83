// Names looked up by their characters or by a string share one text per name, and a name that
// meets another in its slot still gets its own text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Texts outlive the lookup that made them, past the first block of them and after the lookup is
// gone or moved; a long name keeps all its characters.
TEST(NodeNames, TextsOutliveTheirLookupAndItsBlocks) {
  std::vector<NodeName> kept;
  std::vector<std::string> expected;
  {
    std::optional<NodeNames> names(std::in_place);
    for (int i = 0; i < 100; ++i) {
      expected.push_back((i % 3 == 0 ? "a_rather_long_name_of_a_waveform_" : "w") + std::to_string(i));
      kept.push_back(names->get(std::string_view(expected.back())));
    }
    NodeNames moved(std::move(*names));
    names.reset();
    kept.push_back(moved.get(std::string_view("w1")));
    expected.push_back("w1");
  }
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].str(), expected[i]);
}

}  // namespace
}  // namespace kavr::test
