// Cost of writing an instruction list as text and reading it back: instruction lines and a
// long chain of placeholder nodes, as the driver's round trip sees after unrolled loops.
#include <benchmark/benchmark.h>

#include <memory>

#include "ir/AsmList.hpp"
#include "ir/Node.hpp"

using kavr::AsmList;
using kavr::Assembler;
using kavr::Node;

// The input of both benchmarks comes from makeList, outside the timed loops: every fourth entry
// carries a play node and the others an addi instruction. One benchmark times serialize on that
// list. The other times deserialize on the text such a list gave, together with freeing the list
// it rebuilds.
static AsmList makeList(int count) {
  AsmList::Asm::createUniqueID(true);
  AsmList list;
  Node::Ptr previous;
  for (int i = 0; i < count; ++i) {
    AsmList::Asm entry;
    entry.id = AsmList::Asm::createUniqueID();
    if (i % 4 == 0) {
      entry.node = std::make_shared<Node>(Node::NodeType::play, entry.id, 1);
      entry.node->wavesPerDev[0] = "w" + std::to_string(i);
      entry.node->deviceIndex = 0;
      // The links run in both directions and pass over the instruction entries: the node of entry
      // 4 follows that of entry 0. The first node has no predecessor, so no parent is set for it.
      if (previous) {
        previous->next = entry.node;
        entry.node->parent = previous;
      }
      previous = entry.node;
    } else {
      entry.instruction = Assembler(Assembler::Command::addi);
      entry.instruction.destReg = AsmRegister(i % 15 + 1);
      entry.instruction.sourceReg = AsmRegister(0);
      entry.instruction.immediates = {i};
    }
    list.append(entry);
  }
  return list;
}

static void BM_SerializeList(benchmark::State& state) {
  const AsmList list = makeList(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string text = list.serialize();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SerializeList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_DeserializeList(benchmark::State& state) {
  // The list is a temporary that is gone after this statement, so only its text is kept through
  // the timed loop.
  const std::string text = makeList(static_cast<int>(state.range(0))).serialize();
  for (auto _ : state) {
    AsmList::Asm::createUniqueID(true);
    AsmList list = AsmList::deserialize(text);
    benchmark::DoNotOptimize(list.entries.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeserializeList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
