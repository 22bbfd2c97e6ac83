#!/usr/bin/env bash
# Configures and builds into the folder given as $1 (default build/); extra args go to CMake.
# OCEL_TARGET names one target to build instead of all; OCEL_JOBS limits the parallelism.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
pyenv_bin=$(command -v pyenv || echo "$HOME/.pyenv/bin/pyenv")
py_root=$("$pyenv_bin" prefix 3.13.0)
cmake -S "$root" -B "$dir" -G Ninja -DPython_ROOT_DIR="$py_root" "$@"
cmake --build "$dir" -j "${OCEL_JOBS:-$(nproc)}" ${OCEL_TARGET:+--target "$OCEL_TARGET"}
