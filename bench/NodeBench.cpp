// Building and tearing down long schedule-node chains, the shape unrolled loops produce.
#include <benchmark/benchmark.h>

#include <memory>

#include "ir/Node.hpp"

namespace {

// Each iteration links a load root and a row of play nodes in both directions, then releases the
// chain, with both parts timed.
void BM_NodeChainBuildAndDestroy(benchmark::State& state) {
  for (auto _ : state) {
    auto root = std::make_shared<kavr::Node>(kavr::Node::NodeType::load, 0, 1);
    kavr::Node::Ptr tail = root;
    for (int i = 1; i < state.range(0); ++i) {
      auto n = std::make_shared<kavr::Node>(kavr::Node::NodeType::play, i, 1);
      n->parent = tail;
      tail->next = n;
      tail = std::move(n);
    }
    // The tail handle goes first, which leaves root as this function's only handle on the chain.
    tail.reset();
    root.reset();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NodeChainBuildAndDestroy)->RangeMultiplier(10)->Range(1000, 1000000);

}  // namespace
