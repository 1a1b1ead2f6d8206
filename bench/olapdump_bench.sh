#!/usr/bin/env bash
# Times olapdump in each format and reports its peak memory on a generated
# list file (NREADS reads of 100 bases, about NEIGHBORS neighbors each), with
# its wall and CPU time as multiples of cat reading the same list file.
#   bash bench/olapdump_bench.sh [NREADS] [NEIGHBORS]
# Needs a Release build in build/ (bash tests/run.sh makes one).
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
nreads=${1:-1500000}
neighbors=${2:-40}
need_programs olapdump
need_bench_tools make_neighbor_lists
temp_work

"$bench_bin/make_neighbor_lists" "$work" "$nreads" 1 "$neighbors" 7
list=$work/neighbors_in0.list
seq -f "read_%.0f" 0 $((nreads - 1)) >"$work/reads.names"
echo "input: $(du -h "$list" | cut -f1) list file, $nreads reads"

# The baseline: moving the list file's bytes.
cat "$list" >/dev/null
measure sh -c 'cat "$1" >/dev/null' _ "$list"
cat_wall=$wall cat_cpu=$cpu
measured "cat of the list file"

run() {
  local label=$1
  shift
  measure "$bin/olapdump" -input "$list" -read "$work/reads.bin" "$@" >/dev/null
  echo "$(measured "$label"); wall/cat $(ratio "$wall" "$cat_wall"), cpu/cat $(ratio "$cpu" "$cat_cpu")"
}
for format in tsv paf summary; do
  run "$format to /dev/null" -format "$format"
done
run "paf with names to /dev/null" -format paf -names "$work/reads.names"
# The second half of the reads read as complements of the first (a list of
# random ids, so only the timing means anything).
if ((nreads % 2 == 0)); then
  run "paf -revcomp 1 to /dev/null" -format paf -revcomp 1 -names "$work/reads.names"
fi
run "tsv to a file" -format tsv -o "$work/out.tsv"
echo "  output $(du -h "$work/out.tsv" | cut -f1)"
