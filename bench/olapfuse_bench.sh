#!/usr/bin/env bash
# Times olapfuse on generated list files against cat of the same files (the
# cost of just moving the bytes), one after the other on warm inputs.
#   bash bench/olapfuse_bench.sh [NREADS] [NFILES] [NEIGHBORS]
# Prints wall and CPU (user + system) seconds of both, olapfuse's peak
# resident memory and the ratios, for the whole read range and for its last
# tenth. Needs a Release build in build/ (bash tests/run.sh makes one). For
# the suite's own realistic data see bench/merge_bench.sh.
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
cat "$work"/in*.list >/dev/null

printf '%-22s %8s %8s %8s %8s %9s %9s %9s\n' range fuse_s fuse_cpu cat_s cat_cpu wall/cat cpu/cat peak_MB
run() {
  rm -f "$work/cat.out"
  /usr/bin/time -f '%e %U %S %M' -o "$work/cat.t" sh -c 'cat "$@" >"$0"' "$work/cat.out" "$work"/in*.list
  /usr/bin/time -f '%e %U %S %M' -o "$work/fuse.t" build/bin/olapfuse -read "$work/reads.bin" \
    "${inputs[@]}" -fpre "$work/out_" -fsuf "$1" -st "$2" -ed "$3"
  read -r fw fu fs fm <"$work/fuse.t"
  read -r cw cu cs _ <"$work/cat.t"
  awk -v r="$2-$3" -v fw="$fw" -v fc="$(echo "$fu $fs" | awk '{print $1 + $2}')" -v cw="$cw" \
    -v cc="$(echo "$cu $cs" | awk '{print $1 + $2}')" -v m="$fm" 'BEGIN {
      printf "%-22s %8.2f %8.2f %8.2f %8.2f %9.2f %9.2f %9.1f\n", r, fw, fc, cw, cc,
        fw / (cw > 0 ? cw : 0.01), fc / (cc > 0 ? cc : 0.01), m / 1024 }'
}
run all 0 "$nreads"
run tail $((nreads - nreads / 10)) "$nreads"
