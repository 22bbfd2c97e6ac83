// Scanning and parsing cost per byte of program text, and the conversion into the syntax
// tree, over programs of 1, 10 and 100 MB of ordinary statements: the time per byte stays
// flat as the program grows.
#include <benchmark/benchmark.h>

#include <string>

#include "frontend/OcelAst.hpp"
#include "frontend/OcelParserContext.hpp"
#include "frontend/OcelParserContext.hpp"

namespace {

// Both benchmarks prepare the program text and one parser context before timing. Each iteration
// then resets the context and parses the text, and the second benchmark also converts the result
// into the syntax tree, so the gap between the two is the cost of the conversion. Throughput
// counts the bytes actually generated, not the nominal megabytes.
std::string programOf(std::size_t megabytes) {
  static const std::string statements[] = {
      "var counter = 0;\n", "counter = counter + 1; // step\n", "if (counter > 10) { wait(100); }\n",
      "setUserReg(2, counter << 1);\n"};
  std::string text;
  const std::size_t target = megabytes * 1024 * 1024;
  // The loop below stops at the first size that reaches the target, overshooting by less than one
  // statement. Each statement is shorter than 64 bytes, so the text never has to be reallocated.
  text.reserve(target + 64);
  for (std::size_t i = 0; text.size() < target; ++i) text += statements[i % 4];
  return text;
}

void BM_Parse(benchmark::State& state) {
  const std::string program = programOf(static_cast<std::size_t>(state.range(0)));
  kavr::OcelParserContext context;
  context.setErrorCallback([](int, const std::string&) {});
  for (auto _ : state) {
    // The context is shared by the iterations, so it is reset ahead of each parse.
    context.reset();
    auto result = kavr::parseOcelText(context, program);
    benchmark::DoNotOptimize(result.root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
}

void BM_ParseAndConvert(benchmark::State& state) {
  const std::string program = programOf(static_cast<std::size_t>(state.range(0)));
  kavr::OcelParserContext context;
  context.setErrorCallback([](int, const std::string&) {});
  for (auto _ : state) {
    context.reset();
    auto result = kavr::parseOcelText(context, program);
    auto ast = kavr::toOcelAst(result.root);
    benchmark::DoNotOptimize(ast);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
}

// One fixed iteration per size keeps the library from repeating the parse to fill its minimum
// time.
BENCHMARK(BM_Parse)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ParseAndConvert)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
