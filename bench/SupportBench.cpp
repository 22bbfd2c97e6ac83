// Costs on the path of every compile request: the default waveform directory and a log
// statement whose record is dropped.
#include <benchmark/benchmark.h>

#include <boost/log/core/core.hpp>

#include "support/Logging.hpp"
#include "support/QzFolder.hpp"

namespace {

void BM_DefaultWaveformDirectory(benchmark::State& state) {
  const kavr::QzFolder folder("Halmery");
  for (auto _ : state) {
    auto path = folder.folderPath(kavr::QzFolder::qzFolder(kavr::QzFolder::UserData), "") / "awg" /
                "waves";
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_DefaultWaveformDirectory);

void BM_LogStatementWhileLoggingDisabled(benchmark::State& state) {
  boost::log::core::get()->set_logging_enabled(false);
  for (auto _ : state) KAVR_LOG(debug) << "value " << 42;
  boost::log::core::get()->set_logging_enabled(true);
}
BENCHMARK(BM_LogStatementWhileLoggingDisabled);

}  // namespace
