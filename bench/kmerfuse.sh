#!/usr/bin/env bash
# Times kmerfuse against cat of the same inputs (the cost of just moving the
# bytes) for growing numbers of generated inputs holding the same total
# number of entries. Up to 16 inputs the merge scans every head in every
# step, beyond that it keeps the heads in a heap: a ratio that climbs with
# the number of inputs would show a step whose cost grows with it.
#   bash bench/kmerfuse.sh [TOTAL_ENTRIES] [K] [INPUT_COUNTS...]
# Defaults: 4000000 entries, K = 31, 2 8 16 17 128 512 inputs. Prints wall
# and CPU (user + system) seconds of both commands, measured one after the
# other on the same warm inputs, kmerfuse's peak resident memory, and the
# ratios. For the suite's own realistic data see bench/merge_bench.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-4000000}
k=${2:-31}
shift $(($# < 2 ? $# : 2))
counts=("$@")
((${#counts[@]})) || counts=(2 8 16 17 128 512)
bin=build/bin/kmerfuse
[[ -x $bin ]] || cmake --build build -j "$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -Icore bench/gen_kmer_pairs.cpp core/kmer.cpp -o "$work/gen"

printf '%6s %10s %11s %8s %8s %8s %8s %9s %9s %9s\n' inputs entries out_entries fuse_s fuse_cpu cat_s \
  cat_cpu wall/cat cpu/cat peak_MB
for n in "${counts[@]}"; do
  d="$work/n$n"
  mkdir -p "$d"
  per=$((total / n))
  "$work/gen" "$d" "$n" "$per" "$k" $((total / 2)) 42
  args=()
  for ((i = 0; i < n; i++)); do args+=(-input "$d/in$i.hash" -input "$d/in$i.index"); done
  # Warm the page cache so both commands read from memory.
  cat "$d"/in* >/dev/null
  /usr/bin/time -f '%e %U %S %M' -o "$d/fuse.t" "$bin" "${args[@]}" -fpre "$d/out" -fsuf _m
  /usr/bin/time -f '%e %U %S %M' -o "$d/cat.t" sh -c 'cat "$1"/in*.hash >"$1/cat.hash" && cat "$1"/in*.index >"$1/cat.index"' _ "$d"
  out=$(od -An -tu4 -N4 "$d/out_m.index" | tr -d ' ')
  read -r fw fu fs fm <"$d/fuse.t"
  read -r cw cu cs _ <"$d/cat.t"
  awk -v n="$n" -v e="$total" -v o="$out" -v fw="$fw" -v fc="$(echo "$fu $fs" | awk '{print $1 + $2}')" \
    -v cw="$cw" -v cc="$(echo "$cu $cs" | awk '{print $1 + $2}')" -v m="$fm" 'BEGIN {
      printf "%6d %10d %11d %8.2f %8.2f %8.2f %8.2f %9.2f %9.2f %9.1f\n", n, e, o, fw, fc, cw, cc,
        fw / (cw > 0 ? cw : 0.01), fc / (cc > 0 ? cc : 0.01), m / 1024 }'
  rm -rf "$d"
done
