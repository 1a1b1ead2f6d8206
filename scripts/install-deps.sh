#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those
# missing. Needs root (or sudo) when something is missing. With --fuzz, also
# clang++ and its libFuzzer runtime, for tests/fuzz/run.sh.
set -euo pipefail

packages=(g++ cmake make libgtest-dev zlib1g-dev)
if [[ "${1:-}" == --fuzz ]]; then
  packages+=(clang libclang-rt-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
