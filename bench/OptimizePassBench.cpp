// Cost of each optimiser pass over lists the lowering emits, at 10^3, 10^4 and 10^5 entries,
// with the ratio to the size ten times smaller ("x_tenfold", about 10 for a linear pass).
// A lowered program of straight-line arithmetic, branches and loops is repeated with fresh
// ids, registers and labels up to the size: past four times the instruction memory the
// lowering stops early, so larger lists cannot come from one program. Only the pass is timed;
// the copy of its input and the freeing of its output are not. ReadEveryEntry is the floor:
// at 10^5 entries the list no longer fits the cache the copy left it in, so even one read of
// each entry grows far more than tenfold; compare the passes with it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <utility>

#include "asm/AsmOptimize.hpp"

#define OCEL_LOWERING_RUN_ONLY
#include "../tests/lowering/LoweringFixture.hpp"

using namespace kavr;

namespace {

std::string program() {
  std::string text = "var x = 2;\nvar y = 0;\nvar i = 0;\n";
  for (int k = 0; k < 40; ++k) {
    text += "y = y + x * 3;\n";
    text += "if (y > " + std::to_string(k) + ") {\n  y = y - 1;\n} else {\n  y = y + 2;\n}\n";
    text += "i = 3;\nwhile (i > 0) {\n  i = i - 1;\n  y = y + i;\n}\n";
    text += "x = x * 2 + " + std::to_string(k) + ";\n";
  }
  return text;
}

// The lowered block, its placeholders dropped (the prefetch pass replaces them before the
// passes after the waveforms run).
const AsmList& loweredBlock() {
  static const AsmList block = [] {
    test::LoweringRun run;
    run.lower(program());
    if (!run.result || !run.thrown.empty() || run.hadError()) {
      std::cerr << "benchmark program did not lower: " << run.thrown << run.messagesText();
      std::abort();
    }
    AsmList l = run.result->asmList;
    for (auto& e : l.entries) e.node.reset();
    if (std::getenv("OCEL_BENCH_DUMP")) std::cerr << test::LoweringRun::listing(l);
    return l;
  }();
  return block;
}

// Copies of the block up to `size` entries, each with its own ids, registers and labels.
AsmList lowered(std::size_t size) {
  const AsmList& block = loweredBlock();
  const int span = block.maxRegister();
  AsmList l;
  l.entries.reserve(size);
  for (int copy = 0; l.entries.size() < size; ++copy) {
    const std::string suffix = "_" + std::to_string(copy);
    for (const auto& from : block.entries) {
      if (l.entries.size() == size) break;
      AsmList::Asm e = from;
      e.id = AsmList::Asm::createUniqueID();
      for (AsmRegister* r : {&e.instruction.sourceReg, &e.instruction.destReg, &e.instruction.mainReg})
        if (r->isValid() && r->number != 0) r->number += copy * span;
      if (!e.instruction.label.empty()) e.instruction.label += suffix;
      l.append(std::move(e));
    }
  }
  return l;
}

// Minimum time per pass and size, for the ratio per tenfold.
std::map<std::pair<std::string, long>, double>& fastest() {
  static std::map<std::pair<std::string, long>, double> times;
  return times;
}

template <typename Pass>
void runPass(benchmark::State& state, const std::string& name, Pass pass, bool cleaned = false) {
  const long size = state.range(0);
  AsmList input = lowered(static_cast<std::size_t>(size));
  if (cleaned) {  // the state the register passes see in a compilation
    AsmOptimize prepare(16, 0xFF, {}, {}, {});
    prepare.workingList() = input;
    prepare.oneStepJumpElimination();
    prepare.removeUnusedLabels();
    prepare.mergeLabels();
    prepare.mergeRegisterZeroing();
    prepare.removeUnusedRegs();
    input = prepare.workingList();
  }
  double best = 1e300;
  for (auto _ : state) {
    AsmOptimize o(16, 0xFF, {}, {}, {});
    o.workingList() = input;
    const auto start = std::chrono::steady_clock::now();
    pass(o);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(o.workingList().entries.data());
    state.SetIterationTime(elapsed);
    best = std::min(best, elapsed);
  }
  auto& times = fastest();
  times[{name, size}] = best;
  if (auto smaller = times.find({name, size / 10}); smaller != times.end())
    state.counters["x_tenfold"] = best / smaller->second;
  state.SetComplexityN(size);
}

void PostWaveform(benchmark::State& s) {
  runPass(s, __func__, [](AsmOptimize& o) { benchmark::DoNotOptimize(o.optimizePostWaveform(std::move(o.workingList()))); });
}
// The floor: one read of every entry's command.
void ReadEveryEntry(benchmark::State& s) {
  runPass(s, __func__, [](AsmOptimize& o) {
    long sum = 0;
    for (const auto& e : o.workingList().entries) sum += static_cast<int>(e.instruction.command);
    benchmark::DoNotOptimize(sum);
  });
}
void DeadCode(benchmark::State& s) { runPass(s, __func__, [](AsmOptimize& o) { o.deadCodeElimination(); }); }
void OneStepJumps(benchmark::State& s) { runPass(s, __func__, [](AsmOptimize& o) { o.oneStepJumpElimination(); }); }
void Labels(benchmark::State& s) {
  runPass(s, __func__, [](AsmOptimize& o) {
    o.removeUnusedLabels();
    o.mergeLabels();
  });
}
void RegisterZeroing(benchmark::State& s) { runPass(s, __func__, [](AsmOptimize& o) { o.mergeRegisterZeroing(); }); }
void UnusedRegisters(benchmark::State& s) { runPass(s, __func__, [](AsmOptimize& o) { o.removeUnusedRegs(); }); }
// The highest register comes from the pass before in a compilation, so it is not timed here.
void RegisterAllocation(benchmark::State& s) {
  const int highest = lowered(static_cast<std::size_t>(s.range(0))).maxRegister();
  runPass(s, __func__, [&](AsmOptimize& o) {
    try {
      o.registerAllocation(highest);
    } catch (const OptimizeException&) {  // the list does not fit the registers
    }
  }, true);
}
void SplitConstants(benchmark::State& s) {
  const int highest = lowered(static_cast<std::size_t>(s.range(0))).maxRegister();
  runPass(s, __func__, [&](AsmOptimize& o) { o.splitConstRegisters(highest); }, true);
}

#define SIZES ->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)
BENCHMARK(PostWaveform) SIZES;
BENCHMARK(ReadEveryEntry) SIZES;
BENCHMARK(DeadCode) SIZES;
BENCHMARK(OneStepJumps) SIZES;
BENCHMARK(Labels) SIZES;
BENCHMARK(RegisterZeroing) SIZES;
BENCHMARK(UnusedRegisters) SIZES;
BENCHMARK(RegisterAllocation) SIZES;
BENCHMARK(SplitConstants) SIZES;

}  // namespace
