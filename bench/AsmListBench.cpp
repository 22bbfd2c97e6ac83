// Cost of building, copying and dropping large instruction lists.
#include <benchmark/benchmark.h>

#include "ir/AsmList.hpp"

using kavr::AsmList;
using kavr::Assembler;

// Each iteration appends count addi entries to a fresh list, copies it and then frees the copy and
// the list, so building, copying and dropping all fall inside the measured time.
static void BM_BuildAndDestroyList(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    AsmList::Asm::createUniqueID(true);
    AsmList list;
    for (int i = 0; i < count; ++i) {
      AsmList::Asm entry;
      entry.id = AsmList::Asm::createUniqueID();
      entry.instruction = Assembler(Assembler::Command::addi);
      // Destinations cycle through 1 to 15: i = 14 gives 15 and i = 15 gives 1 again, so none is
      // the source register 0.
      entry.instruction.destReg = AsmRegister(i % 15 + 1);
      entry.instruction.sourceReg = AsmRegister(0);
      entry.instruction.immediates = {i};
      list.append(entry);
    }
    AsmList copy = list;
    benchmark::DoNotOptimize(copy.entries.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BuildAndDestroyList)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
