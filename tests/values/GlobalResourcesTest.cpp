// Per-thread counters: registers from 1, labels from 0 and the random engine from 5489, restarted by
// every global scope and independent between threads.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/Expression.hpp"
#include "values/Resources.hpp"

namespace kavr {
namespace {

std::shared_ptr<GlobalResources> freshGlobal() {
  return std::make_shared<GlobalResources>(std::make_shared<StaticResources>([](const std::string&) {}));
}

TEST(GlobalResources, CountersStartOverWithEveryGlobalScope) {
  for (int round = 0; round < 2; ++round) {
    auto g = freshGlobal();
    EXPECT_EQ(g->name, "global");
    EXPECT_TRUE(g->parent.expired());
    EXPECT_EQ(Resources::getRegisterNumber(), 1);
    EXPECT_EQ(Resources::getRegisterNumber(), 2);
    const std::pair<const char*, const char*> labels[] = {
        {"", "label0"}, {"end", "end1"}, {"if", "if2"}, {"", "label3"}, {"end", "end4"}};
    for (const auto& [base, want] : labels) EXPECT_EQ(Resources::newLabel(base), want);
    // A declaration draws from the same register counter.
    g->addVar("x", VarSubType::eNONE);
    EXPECT_EQ(g->getRegister("x"), 3);
    EXPECT_EQ(Resources::getRegisterNumber(), 4);
  }
}

// The longest index text beside stems around the longest that is put together in place: every
// character of both ends up in the label.
TEST(GlobalResources, LabelsKeepLongStemsAndIndicesWhole) {
  freshGlobal();
  const std::string fits(21, 's');
  const std::string longer(22, 'l');
  const std::string longest(200, 'x');
  GlobalResources::labelIndex = -2147483647;
  const std::pair<std::string, std::string> labels[] = {
      {fits, fits + "-2147483647"}, {longer, longer + "-2147483646"}, {longest, longest + "-2147483645"}};
  for (const auto& [base, want] : labels) EXPECT_EQ(Resources::newLabel(base), want);
  GlobalResources::labelIndex = 2147483000;
  EXPECT_EQ(Resources::newLabel(fits), fits + "2147483000");
  freshGlobal();
}

TEST(GlobalResources, EngineRestartsFromTheStandardSeed) {
  std::mt19937_64 reference;  // default-seeded with 5489
  const std::uint64_t first = reference();
  freshGlobal();
  EXPECT_EQ(GlobalResources::random(), first);
  // A reseed from the system device does not carry over to the next compilation.
  GlobalResources::random.seedRandom();
  freshGlobal();
  EXPECT_EQ(GlobalResources::random(), first);
  // Equal programs draw equal numbers: two compilations, the same sequence through a distribution.
  std::vector<double> a, b;
  for (auto* out : {&a, &b}) {
    freshGlobal();
    std::normal_distribution<double> gauss;
    for (int i = 0; i < 16; ++i) out->push_back(gauss(GlobalResources::random));
  }
  EXPECT_EQ(a, b);
}

TEST(GlobalResources, SeedRandomChangesTheSequence) {
  freshGlobal();
  GlobalResources::random.seedRandom();
  std::mt19937_64 reference;
  std::array<std::uint64_t, 4> drawn{}, expected{};
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    drawn[i] = GlobalResources::random();
    expected[i] = reference();
  }
  EXPECT_NE(drawn, expected);
}

// Each thread builds its own global scope and records what its counters hand out; the threads
// start together so that their compilations overlap.
TEST(GlobalResources, ThreadsHaveIndependentCounters) {
  constexpr int threads = 4;
  constexpr int draws = 2000;
  struct Seen {
    std::vector<int> regs;
    std::vector<std::string> labels;
    std::vector<std::uint64_t> randoms;
  };
  std::vector<Seen> seen(threads);
  std::atomic<int> ready{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < threads) std::this_thread::yield();
      auto g = freshGlobal();
      for (int i = 0; i < draws; ++i) {
        seen[t].regs.push_back(Resources::getRegisterNumber());
        seen[t].labels.push_back(Resources::newLabel("l"));
        seen[t].randoms.push_back(GlobalResources::random());
      }
    });
  for (auto& th : pool) th.join();
  std::mt19937_64 reference;
  for (int i = 0; i < draws; ++i) {
    const std::uint64_t r = reference();
    for (int t = 0; t < threads; ++t) {
      ASSERT_EQ(seen[t].regs[i], i + 1) << "thread " << t;
      ASSERT_EQ(seen[t].labels[i], "l" + std::to_string(i)) << "thread " << t;
      ASSERT_EQ(seen[t].randoms[i], r) << "thread " << t;
    }
  }
}

TEST(GlobalResources, AnotherThreadLeavesThisThreadsCountersAlone) {
  freshGlobal();
  Resources::getRegisterNumber();
  Resources::newLabel("a");
  std::thread([] {
    freshGlobal();
    for (int i = 0; i < 10; ++i) Resources::getRegisterNumber();
  }).join();
  EXPECT_EQ(Resources::getRegisterNumber(), 2);
  EXPECT_EQ(Resources::newLabel("a"), "a1");
}

}  // namespace
}  // namespace kavr
