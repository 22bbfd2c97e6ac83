#!/usr/bin/env bash
# Configures and builds into the folder given as $1 (default build/); extra args go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
pyenv_bin=$(command -v pyenv || echo "$HOME/.pyenv/bin/pyenv")
py_root=$("$pyenv_bin" prefix 3.13.0)
cmake -S "$root" -B "$dir" -G Ninja -DPython_ROOT_DIR="$py_root" "$@"
cmake --build "$dir" -j "${OCEL_JOBS:-$(nproc)}"
