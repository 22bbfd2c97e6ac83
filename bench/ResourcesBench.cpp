// Cost of the scope operations the lowering runs for every name it meets: a lookup that walks
// a few nested scopes down to the predefined constants, and building the predefined scope.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "frontend/Expression.hpp"
#include "values/Resources.hpp"

using namespace kavr;

namespace {

std::shared_ptr<StaticResources> predefinedFor(AwgDeviceType type) {
  auto predefined = std::make_shared<StaticResources>([](const std::string&) {});
  AWGCompilerConfig config{};
  config.deviceType = type;
  config.sampleRate = NAN;
  DeviceConstants constants{};
  constants.sampleClock = 2.0e9;
  constants.vorlinkDataShift = 12;
  predefined->init(config, constants);
  return predefined;
}

}  // namespace

static void BM_InitPredefinedScope(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(predefinedFor(AwgDeviceType::taldrumQa));
}
BENCHMARK(BM_InitPredefinedScope);

// Arg: nesting depth of the asking scope below the global scope.
static void BM_LookupThroughNestedScopes(benchmark::State& state) {
  auto global = std::make_shared<GlobalResources>(predefinedFor(AwgDeviceType::taldrumSg));
  global->addCvar("outer", 1.0, VarSubType::eNONE);
  std::shared_ptr<Resources> scope = global;
  for (int i = 0; i < state.range(0); ++i) {
    scope = scope->createSubScope("b");
    scope->addCvar("local" + std::to_string(i), 0.0, VarSubType::eNONE);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(scope->readCvar("outer", eINOUT));
    benchmark::DoNotOptimize(scope->readConst("AWG_TIME_TRIGGER", eINOUT));  // near the end of the table
  }
}
BENCHMARK(BM_LookupThroughNestedScopes)->Arg(1)->Arg(8)->Arg(32);

// Arg: number of constants and functions already declared in the one scope; a declaration and
// a lookup there must not grow with it.
static void BM_DeclareAndFindInLargeScope(benchmark::State& state) {
  auto global = std::make_shared<GlobalResources>(predefinedFor(AwgDeviceType::taldrumSg));
  for (int i = 0; i < state.range(0); ++i) {
    global->addConst("c" + std::to_string(i), i, VarSubType::eNONE);
    global->addFunction("f" + std::to_string(i), "(const)", VarType::eCONST);
  }
  int n = 0;
  for (auto _ : state) {
    const std::string name = "new" + std::to_string(n++);
    global->addConst(name, 1.0, VarSubType::eNONE);
    benchmark::DoNotOptimize(global->readConst("c0", eINOUT));
    benchmark::DoNotOptimize(global->getFunction("f0", "(const)"));
  }
}
BENCHMARK(BM_DeclareAndFindInLargeScope)->Arg(10)->Arg(10000)->Arg(100000);
