// Runs a fuzz target once over each file named, or each file in each folder named: how the
// inputs the fuzzers found are replayed as tests in builds without the fuzzing engine.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <boost/filesystem/operations.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void replay(const boost::filesystem::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::cout << "input " << path.filename().string() << " (" << bytes.size() << " bytes)" << std::endl;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = boost::filesystem;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // A runaway allocation must fail inside the compiler (std::bad_alloc), as in the fuzzers.
  const rlimit limit{4ul << 30, 4ul << 30};
  setrlimit(RLIMIT_AS, &limit);
#endif
  std::size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path given(argv[i]);
    if (!fs::exists(given)) {
      std::cerr << "no such input: " << given.string() << std::endl;
      return 1;
    }
    if (!fs::is_directory(given)) {
      replay(given);
      ++count;
      continue;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(given)) {
      if (fs::is_regular_file(entry.status())) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) replay(f);
    count += files.size();
  }
  std::cout << count << " inputs replayed" << std::endl;
  return 0;
}
