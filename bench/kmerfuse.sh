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
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
total=${1:-4000000}
k=${2:-31}
shift $(($# < 2 ? $# : 2))
counts=("$@")
((${#counts[@]})) || counts=(2 8 16 17 128 512)
[[ -x $bin/kmerfuse && -x $bench_bin/gen_kmer_pairs && -x $bench_bin/file_counts ]] ||
  build_suite kmerfuse bench_gen_kmer_pairs bench_file_counts
need_programs kmerfuse
need_bench_tools gen_kmer_pairs file_counts
temp_work

printf '%6s %10s %11s %8s %8s %8s %8s %9s %9s %9s\n' inputs entries out_entries fuse_s fuse_cpu cat_s \
  cat_cpu wall/cat cpu/cat peak_MB
for n in "${counts[@]}"; do
  d="$work/n$n"
  mkdir -p "$d"
  per=$((total / n))
  "$bench_bin/gen_kmer_pairs" "$d" "$n" "$per" "$k" $((total / 2)) 42
  args=()
  for ((i = 0; i < n; i++)); do args+=(-input "$d/in$i.hash" -input "$d/in$i.index"); done
  # Warm the page cache so both commands read from memory.
  cat "$d"/in* >/dev/null
  measure "$bin/kmerfuse" "${args[@]}" -fpre "$d/out" -fsuf _m
  fw=$wall fc=$cpu fm=$peak
  measure sh -c 'cat "$1"/in*.hash >"$1/cat.hash" && cat "$1"/in*.index >"$1/cat.index"' _ "$d"
  out=$(kmer_count "$d/out_m.hash" "$d/out_m.index")
  printf '%6d %10d %11d %8.2f %8.2f %8.2f %8.2f %9s %9s %9s\n' "$n" "$total" "$out" "$fw" "$fc" "$wall" "$cpu" \
    "$(ratio "$fw" "$wall")" "$(ratio "$fc" "$cpu")" "$(mib "$fm")"
  rm -rf "$d"
done
