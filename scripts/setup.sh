#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
packages=(g++ cmake ninja-build git binutils
          libboost1.81-all-dev libboost-json1.81-dev pybind11-dev flex bison
          libmsgsl-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev)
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
if ! command -v pyenv >/dev/null 2>&1 && [ ! -x "$HOME/.pyenv/bin/pyenv" ]; then
  echo "pyenv with Python 3.13.0 is required" >&2
  exit 1
fi
