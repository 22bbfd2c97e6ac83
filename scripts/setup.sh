#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
packages=(g++ cmake ninja-build git binutils
          libboost1.81-all-dev libboost-json1.81-dev pybind11-dev flex bison
          libmsgsl-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
          clang-14 libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q "${missing[@]}"
fi
pyenv_bin=$(command -v pyenv || echo "$HOME/.pyenv/bin/pyenv")
if [ ! -x "$pyenv_bin" ] && ! command -v pyenv >/dev/null 2>&1; then
  echo "pyenv is required, with Python 3.13.0:" >&2
  echo "  install pyenv, then run: pyenv install 3.13.0" >&2
  exit 1
fi
if ! "$pyenv_bin" prefix 3.13.0 >/dev/null 2>&1; then
  echo "pyenv has no Python 3.13.0; get it with: pyenv install 3.13.0" >&2
  exit 1
fi
