// Reading CSV waveform files of 1, 10 and 100 MB: floating-point samples in two columns, device
// words in one, and two channels written one line each. The time should grow linearly with the
// size, and the peak memory of a read (the process's resident high-water mark, reset before each
// read) stay near the samples' own size: 8 bytes of sample and 1 of marker per value.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "device/DeviceConstants.hpp"
#include "ir/Waveform.hpp"
#include "waveform/CsvParser.hpp"

using namespace kavr;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

enum class Kind { Columns, Words, Lines };

// The text of `bytes` bytes or a little more, written once per process and removed at exit.
class Files {
public:
  ~Files() {
    boost::system::error_code ec;
    boost::filesystem::remove_all(dir_, ec);
  }

  const std::string& get(Kind kind, std::size_t bytes) {
    auto& path = paths_[{kind, bytes}];
    if (path.empty()) path = write(kind, bytes);
    return path;
  }

private:
  std::string write(Kind kind, std::size_t bytes) {
    boost::filesystem::create_directories(dir_);
    const std::string path = (dir_ / ("w" + std::to_string(paths_.size()) + ".csv")).string();
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    std::size_t i = 0;
    char value[64];
    switch (kind) {
      case Kind::Columns:
        for (; written < bytes; ++i) {
          const int n = std::snprintf(value, sizeof value, "%.9f,%.9f\n", static_cast<double>(i % 1000) * 1e-3,
                                      -static_cast<double>(i % 777) * 1e-3);
          out.write(value, n);
          written += static_cast<std::size_t>(n);
        }
        break;
      case Kind::Words:
        for (; written < bytes; ++i) {
          const int n = std::snprintf(value, sizeof value, "%zu\n", (i * 7919) % 65536);
          out.write(value, n);
          written += static_cast<std::size_t>(n);
        }
        break;
      case Kind::Lines:
        for (int line = 0; line < 2; ++line) {
          for (std::size_t half = 0; half < bytes / 2; ++i) {
            const int n = std::snprintf(value, sizeof value, "%.6f,", static_cast<double>(i % 1000) * 1e-3);
            out.write(value, n);
            half += static_cast<std::size_t>(n);
          }
          out << "0.5\n";
        }
        break;
    }
    return path;
  }

  boost::filesystem::path dir_ =
      boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("csv-bench-%%%%%%%%");
  std::map<std::pair<Kind, std::size_t>, std::string> paths_;
};

Files& files() {
  static Files f;
  return f;
}

// The resident high-water mark starts again from the current size.
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A size line of /proc/self/status ("VmRSS:", "VmHWM:") in MiB.
double statusMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      double kib = 0;
      status >> kib;
      return kib / 1024;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

void readFile(benchmark::State& state, Kind kind) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * kMiB;
  const std::string& path = files().get(kind, bytes);
  const DeviceConstants constants = getDeviceConstants(AwgDeviceType::dravona);
  CsvParser parser(0, {});
  double peakGrowth = 0;
  std::size_t samples = 0;
  for (auto _ : state) {
    auto w = std::make_shared<WaveformFront>("w", Waveform::File::Type::Csv, constants);
    w->file = std::make_shared<Waveform::File>(path);
    const double before = statusMiB("VmRSS:");
    resetPeak();
    parser.csvFileToWaveform(w, AwgDeviceType::dravona);
    peakGrowth = std::max(peakGrowth, statusMiB("VmHWM:") - before);
    samples = w->signal.data.size();
    benchmark::DoNotOptimize(w->signal.data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["samples_MiB"] = static_cast<double>(samples * 9) / kMiB;
  state.counters["peak_MiB"] = peakGrowth;
}

void BM_CsvTwoColumnsOfFractions(benchmark::State& state) { readFile(state, Kind::Columns); }
void BM_CsvOneColumnOfWords(benchmark::State& state) { readFile(state, Kind::Words); }
void BM_CsvTwoLinesOfFractions(benchmark::State& state) { readFile(state, Kind::Lines); }

BENCHMARK(BM_CsvTwoColumnsOfFractions)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvOneColumnOfWords)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvTwoLinesOfFractions)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
