#!/usr/bin/env bash
# Times olapdump in each format and reports its peak memory on a generated
# list file (NREADS reads of 100 bases, about NEIGHBORS neighbors each).
#   bash bench/olapdump_bench.sh [NREADS] [NEIGHBORS]
# Needs a Release build in build/ (bash tests/run.sh makes one).
set -euo pipefail
cd "$(dirname "$0")/.."
nreads=${1:-1500000}
neighbors=${2:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -O2 -std=c++20 -Icore bench/make_neighbor_lists.cpp -o "$work/make_neighbor_lists"
"$work/make_neighbor_lists" "$work" "$nreads" 1 "$neighbors" 7
seq -f "read_%.0f" 0 $((nreads - 1)) >"$work/reads.names"
echo "input: $(du -h "$work/in0.list" | cut -f1) list file, $nreads reads"

run() {
  local label=$1
  shift
  /usr/bin/time -f "$label: %e s elapsed, %U s user, %M KiB peak resident" \
    build/bin/olapdump -input "$work/in0.list" -read "$work/reads.bin" "$@"
}
for format in tsv paf summary; do
  run "$format to /dev/null" -format "$format" >/dev/null
done
run "paf with names to /dev/null" -format paf -names "$work/reads.names" >/dev/null
# The second half of the reads read as complements of the first (a list of
# random ids, so only the timing means anything).
if ((nreads % 2 == 0)); then
  run "paf -revcomp 1 to /dev/null" -format paf -revcomp 1 -names "$work/reads.names" >/dev/null
fi
run "tsv to a file" -format tsv -o "$work/out.tsv"
echo "  output $(du -h "$work/out.tsv" | cut -f1)"
