#!/usr/bin/env bash
# Times olapfuse and reports its peak memory on generated list files.
#   bash bench/olapfuse_bench.sh [NREADS] [NFILES] [NEIGHBORS]
# Needs a Release build in build/ (bash tests/run.sh makes one).
set -euo pipefail
cd "$(dirname "$0")/.."
nreads=${1:-2000000}
nfiles=${2:-4}
neighbors=${3:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -O2 -std=c++20 -Icore bench/make_neighbor_lists.cpp -o "$work/make_neighbor_lists"
"$work/make_neighbor_lists" "$work" "$nreads" "$nfiles" "$neighbors" 7
inputs=()
for ((i = 0; i < nfiles; i++)); do inputs+=(-input "$work/in$i.list"); done
echo "inputs: $nfiles files, $(du -ch "$work"/in*.list | tail -1 | cut -f1) in all; $nreads reads"

run() {
  /usr/bin/time -f "%e s elapsed, %M KiB peak resident" build/bin/olapfuse -read "$work/reads.bin" \
    "${inputs[@]}" -fpre "$work/out_" -fsuf "$1" -st "$2" -ed "$3"
  echo "  output $(du -h "$work/out_neighbors_$1.list" | cut -f1)"
}
echo "all reads:"
run all 0 "$nreads"
echo "last tenth of the reads:"
run tail $((nreads - nreads / 10)) "$nreads"
