// Cost of encoding large record lists with labels and branches.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "assembler/AWGAssembler.hpp"
#include "device/DeviceConstants.hpp"

using kavr::Assembler;

// The records are built once, and each iteration encodes them with a new assembler, whose
// construction and destruction are timed too. They form blocks of 64 numbered steps: a label, 63
// addi records and a brnz back to that label.
static void BM_AssembleRecords(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<Assembler> records;
  // At most one label joins each record, so twice the count is enough room.
  records.reserve(static_cast<std::size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    if (i % 64 == 0) {
      Assembler label(Assembler::Command::label);
      label.label = "l" + std::to_string(i / 64);
      records.push_back(label);
    }
    Assembler a(i % 64 == 63 ? Assembler::Command::brnz : Assembler::Command::addi);
    if (a.command == Assembler::Command::brnz) {
      a.sourceReg = AsmRegister(1);
      // For i = 63 the division gives 0, so the branch names l0, the label pushed ahead of record
      // 0.
      a.label = "l" + std::to_string(i / 64);
    } else {
      a.destReg = AsmRegister(i % 15 + 1);
      a.sourceReg = AsmRegister(0);
      a.immediates = {i % 1000};
    }
    records.push_back(a);
  }
  const kavr::DeviceConstants constants = kavr::getDeviceConstants(kavr::AwgDeviceType::pontra);
  for (auto _ : state) {
    kavr::AWGAssembler assembler(constants);
    assembler.assembleAsmList(records);
    benchmark::DoNotOptimize(assembler.getOpcode().data());
  }
  // Labels are not counted as items: a count of 1000 encodes 1016 records.
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AssembleRecords)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);
