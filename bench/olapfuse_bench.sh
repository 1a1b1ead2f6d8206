#!/usr/bin/env bash
# Times olapfuse on generated list files against cat of the same files (the
# cost of just moving the bytes), one after the other on warm inputs.
#   bash bench/olapfuse_bench.sh [NREADS] [NFILES] [NEIGHBORS]
# Prints wall and CPU (user + system) seconds of both, olapfuse's peak
# resident memory and the ratios, for the whole read range and for its last
# tenth. Needs a Release build in build/ (bash tests/run.sh makes one). For
# the suite's own realistic data see bench/merge_bench.sh.
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
nreads=${1:-2000000}
nfiles=${2:-4}
neighbors=${3:-20}
need_programs olapfuse
need_bench_tools make_neighbor_lists
temp_work

"$bench_bin/make_neighbor_lists" "$work" "$nreads" "$nfiles" "$neighbors" 7
lists=("$work"/neighbors_in*.list)
inputs=()
for f in "${lists[@]}"; do inputs+=(-input "$f"); done
echo "inputs: $nfiles files, $(du -ch "${lists[@]}" | tail -1 | cut -f1) in all; $nreads reads"
cat "${lists[@]}" >/dev/null

printf '%-22s %8s %8s %8s %8s %9s %9s %9s\n' range fuse_s fuse_cpu cat_s cat_cpu wall/cat cpu/cat peak_MB
run() {
  rm -f "$work/cat.out"
  measure sh -c 'cat "$@" >"$0"' "$work/cat.out" "${lists[@]}"
  local cw=$wall cc=$cpu
  measure "$bin/olapfuse" -read "$work/reads.bin" "${inputs[@]}" -fpre "$work/out_" -fsuf "$1" -st "$2" -ed "$3"
  printf '%-22s %8.2f %8.2f %8.2f %8.2f %9s %9s %9s\n' "$2-$3" "$wall" "$cpu" "$cw" "$cc" \
    "$(ratio "$wall" "$cw")" "$(ratio "$cpu" "$cc")" "$(mib "$peak")"
}
run all 0 "$nreads"
run tail $((nreads - nreads / 10)) "$nreads"
