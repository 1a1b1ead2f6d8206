#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those
# missing. Needs root (or sudo) when something is missing. With --fuzz, also
# clang++ and its libFuzzer runtime, for tests/fuzz/run.sh; with --demo, what
# scripts/demo.sh needs: the lambda phage genome (bowtie2-examples) and the ART
# read simulator; with --workflow, Snakemake for the workflow in workflow/,
# and Slurm with munge for tests/workflow/run.sh to submit it to a one-node
# cluster; with --package, what building and checking the Debian package
# needs (dpkg-shlibdeps, lintian, man) for tests/package_check.sh; with
# --report, Chromium and MultiQC, which the report page's tests draw and
# read it with (tests/programs/report_viewers_test.cpp). help2man
# makes the manual pages at build time; tabix's bgzip checks the gzip
# output's BGZF blocks in the tests; racon takes olaprun's PAF of mate files
# in a test (skipped without it).
set -euo pipefail

packages=(g++ cmake make libgtest-dev zlib1g-dev libdeflate-dev tabix help2man racon)
for arg in "$@"; do
  case $arg in
    --fuzz) packages+=(clang libclang-rt-dev) ;;
    --demo) packages+=(bowtie2-examples art-nextgen-simulation-tools gzip) ;;
    --workflow) packages+=(snakemake slurm-wlm munge) ;;
    --package) packages+=(dpkg-dev lintian man-db) ;;
    --report) packages+=(chromium multiqc) ;;
    *) echo "install-deps.sh: unknown option $arg (use --fuzz, --demo, --workflow, --package, --report or nothing)" >&2; exit 1 ;;
  esac
done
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
