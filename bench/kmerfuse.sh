#!/usr/bin/env bash
# Times kmerfuse against cat of the same inputs (the cost of just moving the
# bytes) for growing numbers of inputs holding the same total number of
# entries, and prints the ratio. A merge whose step cost grew with the number
# of inputs would show a ratio that climbs with N.
# maxrss includes the pages of the mapped inputs that were touched; the
# merge itself holds a few values per input.
#   bash bench/kmerfuse.sh [TOTAL_ENTRIES] [K]
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-4000000}
k=${2:-31}
bin=build/bin/kmerfuse
[[ -x $bin ]] || cmake --build build -j "$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -Icore bench/gen_kmer_pairs.cpp core/kmer.cpp -o "$work/gen"

printf '%6s %10s %12s %9s %9s %7s %9s\n' inputs entries out_entries fuse_s cat_s ratio maxrss_MB
for n in 2 16 128 512; do
  d="$work/n$n"
  mkdir -p "$d"
  per=$((total / n))
  "$work/gen" "$d" "$n" "$per" "$k" $((total / 2)) 42
  args=()
  for ((i = 0; i < n; i++)); do args+=(-input "$d/in$i.hash" -input "$d/in$i.index"); done
  # Warm the page cache so both commands read from memory.
  cat "$d"/in* >/dev/null
  t0=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$d/rss" "$bin" "${args[@]}" -fpre "$d/out" -fsuf _m
  t1=$(date +%s.%N)
  cat "$d"/in*.hash >"$d/cat.hash"
  cat "$d"/in*.index >"$d/cat.index"
  t2=$(date +%s.%N)
  out=$(od -An -tu4 -N4 "$d/out_m.index" | tr -d ' ')
  awk -v n="$n" -v e="$total" -v o="$out" -v a="$t0" -v b="$t1" -v c="$t2" -v m="$(cat "$d/rss")" \
    'BEGIN { f = b - a; t = c - b; printf "%6d %10d %12d %9.3f %9.3f %7.2f %9.1f\n", n, e, o, f, t, f / t, m / 1024 }'
  rm -rf "$d"
done
