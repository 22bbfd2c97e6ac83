#!/usr/bin/env bash
# Runs the fuzz targets, each for the given number of seconds, all at once (one process each):
#   scripts/fuzz.sh [SECONDS] [TARGET...]      (targets: compile_ocel waveform elf; default all)
# Builds the clang fuzz build into $OCEL_FUZZ_BUILD (default build-fuzz/), seeds each target's
# corpus from the tests (and from the module in build/python when it is there, for images) and
# from the inputs found before (fuzz/regressions/). Prints each target's executions; an input
# that crashes, leaks, hangs or runs out of memory is left in build-fuzz/findings/TARGET/ and
# makes the script fail (one that is only slow is left there too, and noted): add it to fuzz/regressions/TARGET/ once it is mended.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(compile_ocel waveform elf)
dir=${OCEL_FUZZ_BUILD:-$root/build-fuzz}
pyenv_bin=$(command -v pyenv || echo "$HOME/.pyenv/bin/pyenv")
python=$("$pyenv_bin" prefix 3.13.0)/bin/python3

CXX=clang++-14 "$root/scripts/build.sh" "$dir" -DCMAKE_CXX_COMPILER=clang++-14 -DOCEL_FUZZ=ON \
  -DOCEL_BUILD_MODULE=OFF -DOCEL_BUILD_BENCH=OFF -DOCEL_BUILD_TESTS=OFF
PYTHONPATH="$root/build/python" "$python" "$root/fuzz/make_corpus.py" "$dir/corpus"

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t" "$dir/findings/$t"
  cp -n "$root/fuzz/regressions/$t"/* "$dir/corpus/$t"/ 2>/dev/null || true
  dict=()
  [ -f "$root/fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  # Compiler warnings go to standard error by design; only libFuzzer's own lines are kept.
  # Allocations are bounded as in the tests of the module: one past 2 GiB fails (std::bad_alloc), and
  # a process past 4 GiB is a finding. An input that runs two minutes is a hang: the sanitizers
  # and the coverage make this build 30-40 times slower than Release, where a valid loop unrolled
  # to its limit already takes half a second (16-20 s here) and the work bounds end any program
  # within about a second.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=2048 UBSAN_OPTIONS=print_stacktrace=1 \
    "$dir/fuzz_$t" "${dict[@]}" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=4096 -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="$dir/findings/$t/" "$dir/corpus/$t" \
      > "$dir/fuzz_$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  wait "${pids[$i]}" || status=1
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/fuzz_$t.log" | grep -o '[0-9]*$' || echo "?")
  # Slow inputs (over 10 s) are only noted; crashes, leaks, timeouts and memory exhaustion fail.
  found=$(find "$dir/findings/$t" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$dir/findings/$t" -type f -name 'slow-unit-*' | wc -l)
  echo "fuzz $t: $runs executions in ${seconds}s, $found findings, $slow slow inputs (log: $dir/fuzz_$t.log)"
  if [ "$found" -gt 0 ]; then
    status=1
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$dir/fuzz_$t.log" | head -5 || true
  fi
done
exit $status
