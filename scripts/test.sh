#!/usr/bin/env bash
# Sets up, builds, and runs every test: the normal build (C++ and Python tests); the C++ and
# Python tests again under AddressSanitizer and UndefinedBehaviorSanitizer; the C++ tests and
# the test of concurrent compiles under ThreadSanitizer; then each fuzz target for a minute.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${OCEL_JOBS:-$(nproc)}
"$root/scripts/setup.sh"
# A test that stalls fails after ten minutes instead of holding the whole run up.
stall=600
"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure --timeout "$stall" -j "$jobs"
"$root/scripts/build.sh" "$root/build-asan" -DOCEL_SANITIZE=ON -DOCEL_BUILD_BENCH=OFF
# The robustness and hostile-program tests are left out here: their cases that allocate gigabytes
# end in the sanitizer's out-of-memory abort (its operator new cannot throw) and their time and
# processor limits, set for the Release build, do not fit the slowdown.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure --timeout "$stall" -j "$jobs" -E '^python\.test_(robustness|hostile_programs)$'

"$root/scripts/build.sh" "$root/build-tsan" -DOCEL_TSAN=ON -DOCEL_BUILD_BENCH=OFF
# Not under ThreadSanitizer: the fuzz replays (its memory overhead on their runaway inputs).
TSAN_OPTIONS=halt_on_error=1:suppressions=$root/tests/tsan.supp \
  ctest --test-dir "$root/build-tsan" --output-on-failure --timeout "$stall" -j "$jobs" \
    -E '^fuzz\.'

OCEL_FUZZ_BUILD="$root/build-fuzz" "$root/scripts/fuzz.sh" "${OCEL_FUZZ_SECONDS:-60}"
