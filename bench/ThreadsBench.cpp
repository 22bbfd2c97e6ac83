// Compiles per second of 1, 4 and 16 threads of one process against as many processes, through the
// library alone: what the compiler's own shared state costs threads, with no interpreter lock in
// the way. `compile_bench.py threads` runs it beside the module's figures.
//
//   ThreadsBench PROGRAM_FILE DEVTYPE [COMPILES_PER_WORKER] [KWARGS_JSON]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/OcelCompiler.hpp"

namespace {

struct Task {
  std::string code;
  std::string devtype;
  std::string kwargs;

  void run() const {
    const kavr::CompileOutcome outcome = kavr::runCompileOcel(code, devtype, "", 0, kwargs);
    if (outcome.failed()) {
      std::fprintf(stderr, "the program does not compile: %s\n", outcome.error.c_str());
      std::_Exit(1);
    }
  }
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// As the processes below: each thread compiles once before the timed span, then all start together.
double threadRate(const Task& task, int threads, int perWorker) {
  std::barrier start(threads + 1);
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i)
    pool.emplace_back([&] {
      task.run();
      start.arrive_and_wait();
      for (int k = 0; k < perWorker; ++k) task.run();
    });
  start.arrive_and_wait();
  const double begin = now();
  for (auto& t : pool) t.join();
  return threads * perWorker / (now() - begin);
}

// Each child compiles once and reports ready on one pipe; all start when the other pipe closes.
double processRate(const Task& task, int processes, int perWorker) {
  int ready[2], go[2];
  if (pipe(ready) != 0 || pipe(go) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  std::vector<pid_t> children;
  for (int i = 0; i < processes; ++i) {
    const pid_t child = fork();
    if (child < 0) {
      std::perror("fork");
      std::exit(1);
    }
    if (child == 0) {
      close(ready[0]);
      close(go[1]);
      task.run();
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 0) std::_Exit(1);
      for (int k = 0; k < perWorker; ++k) task.run();
      std::_Exit(0);
    }
    children.push_back(child);
  }
  close(ready[1]);
  close(go[0]);
  char byte;
  for (int i = 0; i < processes; ++i)
    if (read(ready[0], &byte, 1) != 1) {
      std::fputs("a worker process failed before the timed span\n", stderr);
      std::exit(1);
    }
  const double begin = now();
  close(go[1]);
  bool failed = false;
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  }
  const double rate = processes * perWorker / (now() - begin);
  close(ready[0]);
  if (failed) {
    std::fputs("a worker process failed\n", stderr);
    std::exit(1);
  }
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: ThreadsBench PROGRAM_FILE DEVTYPE [COMPILES_PER_WORKER] [KWARGS_JSON]\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::stringstream text;
  text << file.rdbuf();
  const Task task{text.str(), argv[2], argc > 4 ? argv[4] : "{}"};
  const int perWorker = argc > 3 ? std::max(1, std::atoi(argv[3])) : 200;
  task.run();
  double base = 0;
  for (const int n : {1, 4, 16}) {
    const double threads = threadRate(task, n, perWorker);
    const double processes = processRate(task, n, perWorker);
    if (base == 0) base = threads;
    std::printf("%2d threads: %8.1f compiles/s (x%5.2f of one thread)   %2d processes: %8.1f compiles/s   "
                "threads/processes x%.2f\n",
                n, threads, threads / base, n, processes, threads / processes);
    std::fflush(stdout);
  }
  return 0;
}
