#!/usr/bin/env bash
# Sets up, builds, and compiles an example program through the module, printing the report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# The example needs the module only; the test command builds the rest.
OCEL_TARGET=_ocel_compiler "$root/scripts/build.sh" "$root/build"
pyenv_bin=$(command -v pyenv || echo "$HOME/.pyenv/bin/pyenv")
py="$("$pyenv_bin" prefix 3.13.0)/bin/python3"
PYTHONPATH="$root/build/python" "$py" "$root/scripts/example.py"
