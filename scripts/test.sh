#!/usr/bin/env bash
# Sets up, builds, and runs every test: the normal build (C++ and Python tests), then the
# C++ tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${OCEL_JOBS:-$(nproc)}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
"$root/scripts/build.sh" "$root/build-asan" -DOCEL_SANITIZE=ON -DOCEL_BUILD_MODULE=OFF -DOCEL_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"
