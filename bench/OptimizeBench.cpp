// Cost of each optimiser pass over program-shaped lists of 10^4, 10^5 and 10^6 entries; each
// size ten times the one before should take about ten times as long. BM_ReadEveryEntry is the
// floor: one read of every entry, which already grows faster than the size once the list no
// longer fits the last-level cache (10^6 entries are some 170 MB); compare the passes with it.
#include <benchmark/benchmark.h>

#include <string>

#include "asm/AsmOptimize.hpp"

using namespace kavr;
using Cmd = Assembler::Command;

namespace {

AsmList::Asm make(Cmd c, int dest, int src, int imm, const std::string& label = {}) {
  AsmList::Asm e;
  e.id = AsmList::Asm::createUniqueID();
  e.instruction.command = c;
  if (dest >= 0) e.instruction.destReg = AsmRegister(dest);
  if (src >= 0) e.instruction.sourceReg = AsmRegister(src);
  if (c != Cmd::label && c != Cmd::jmp && c != Cmd::brnz && c != Cmd::nop) e.instruction.immediates.emplace_back(imm);
  e.instruction.label = label;
  e.line = static_cast<int>(e.id);
  return e;
}

// Blocks of 16 entries: a two-entry constant, a counted loop, a register-zeroing pair, a
// jump over dead code, adjacent labels, a write nothing reads and a far read of the constant
// of two blocks before (which the constant splitting re-loads).
AsmList program(std::size_t size) {
  AsmList l;
  l.entries.reserve(size);
  for (int i = 0; l.entries.size() < size; ++i) {
    const int a = 4 * i + 1, b = a + 1, c = a + 2, d = a + 3;
    const std::string n = std::to_string(i);
    l.append(make(Cmd::addi, a, 0, i));
    l.append(make(Cmd::addiu, a, a, 7));
    l.append(make(Cmd::ld, b, -1, 5));
    l.append(make(Cmd::label, -1, -1, 0, "L" + n));
    l.append(make(Cmd::st, -1, a, 10));
    l.append(make(Cmd::addi, c, 0, 0));
    l.append(make(Cmd::addiu, c, c, 3));
    l.append(make(Cmd::st, -1, c, 11));
    l.append(make(Cmd::addi, b, b, -1));
    l.append(make(Cmd::brnz, -1, b, 0, "L" + n));
    l.append(make(Cmd::jmp, -1, -1, 0, "E" + n));
    l.append(make(Cmd::nop, -1, -1, 0));
    l.append(make(Cmd::label, -1, -1, 0, "E" + n));
    l.append(make(Cmd::label, -1, -1, 0, "F" + n));
    l.append(make(Cmd::addi, d, 0, 1));
    l.append(make(Cmd::st, -1, i >= 2 ? a - 8 : a, 12));
  }
  l.entries.resize(size);
  return l;
}

template <typename Pass>
void runPass(benchmark::State& state, Pass pass, bool cleaned = false) {
  AsmList input = program(static_cast<std::size_t>(state.range(0)));
  AsmOptimize prepare(16, 0xFF, {}, {}, {});
  if (cleaned) {  // the state the register passes see in a compilation
    prepare.workingList() = input;
    prepare.mergeRegisterZeroing();
    prepare.removeUnusedRegs();
    input = prepare.workingList();
  }
  for (auto _ : state) {
    state.PauseTiming();
    AsmOptimize o(16, 0xFF, {}, {}, {});
    o.workingList() = input;
    state.ResumeTiming();
    pass(o);
    benchmark::DoNotOptimize(o.workingList().entries.data());
  }
  state.SetComplexityN(state.range(0));
}

void BM_ReadEveryEntry(benchmark::State& s) {
  runPass(s, [](AsmOptimize& o) {
    long sum = 0;
    for (const auto& e : o.workingList().entries) sum += static_cast<int>(e.instruction.command);
    benchmark::DoNotOptimize(sum);
  });
}
void BM_DeadCode(benchmark::State& s) { runPass(s, [](AsmOptimize& o) { o.deadCodeElimination(); }); }
void BM_OneStepJumps(benchmark::State& s) { runPass(s, [](AsmOptimize& o) { o.oneStepJumpElimination(); }); }
void BM_Labels(benchmark::State& s) {
  runPass(s, [](AsmOptimize& o) {
    o.removeUnusedLabels();
    o.mergeLabels();
  });
}
void BM_RegisterZeroing(benchmark::State& s) { runPass(s, [](AsmOptimize& o) { o.mergeRegisterZeroing(); }); }
void BM_UnusedRegisters(benchmark::State& s) { runPass(s, [](AsmOptimize& o) { o.removeUnusedRegs(); }); }
void BM_RegisterAllocation(benchmark::State& s) {
  runPass(s, [](AsmOptimize& o) { o.registerAllocation(o.workingList().maxRegister()); }, true);
}
void BM_SplitConstants(benchmark::State& s) {
  runPass(s, [](AsmOptimize& o) { o.splitConstRegisters(o.workingList().maxRegister()); }, true);
}
void BM_PostWaveform(benchmark::State& s) {
  runPass(s, [](AsmOptimize& o) { benchmark::DoNotOptimize(o.optimizePostWaveform(o.workingList())); });
}

#define SIZES ->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)
BENCHMARK(BM_ReadEveryEntry) SIZES;
BENCHMARK(BM_DeadCode) SIZES;
BENCHMARK(BM_OneStepJumps) SIZES;
BENCHMARK(BM_Labels) SIZES;
BENCHMARK(BM_RegisterZeroing) SIZES;
BENCHMARK(BM_UnusedRegisters) SIZES;
BENCHMARK(BM_RegisterAllocation) SIZES;
BENCHMARK(BM_SplitConstants) SIZES;
BENCHMARK(BM_PostWaveform) SIZES;

}  // namespace
