// Splicing a child result's code into its parent: a result the caller holds alone gives its
// entries up, one held elsewhere too keeps them, and program order holds either way.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ir/EvalResults.hpp"
#include "lowering/LoweringSupport.hpp"

namespace kavr::test {
namespace {

std::shared_ptr<EvalResults> withLabels(const std::vector<std::string>& labels) {
  auto r = std::make_shared<EvalResults>();
  for (const auto& l : labels) {
    AsmList::Asm e;
    e.instruction = Assembler(Assembler::Command::label);
    e.instruction.label = l;
    r->addAssembler(e);
  }
  return r;
}

std::vector<std::string> labels(const EvalResults& r) {
  std::vector<std::string> out;
  for (const auto& e : r.asmList.entries) out.push_back(e.instruction.label);
  return out;
}

TEST(Splice, SoleOwnerGivesItsCodeUpAndSharedResultKeepsIt) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // already in the parent
    bool shared;
    std::vector<std::string> kept;  // left in the child
  };
  const Case cases[] = {
      {"sole owner into an empty parent", {}, false, {}},
      {"sole owner after earlier code", {"a"}, false, {}},
      {"shared into an empty parent", {}, true, {"x", "y"}},
      {"shared after earlier code", {"a"}, true, {"x", "y"}},
  };
  for (const auto& c : cases) {
    auto parent = withLabels(c.before);
    auto child = withLabels({"x", "y"});
    std::shared_ptr<EvalResults> other = c.shared ? child : nullptr;
    splice(*parent, child);
    std::vector<std::string> expected = c.before;
    expected.insert(expected.end(), {"x", "y"});
    EXPECT_EQ(labels(*parent), expected) << c.what;
    EXPECT_EQ(labels(*child), c.kept) << c.what;
  }
}

}  // namespace
}  // namespace kavr::test
