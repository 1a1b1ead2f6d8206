#!/usr/bin/env bash
# Runs olaprun on the repeat genomes of several sizes, 150-base reads at 20x,
# both strands, and prints one table for fitting how the in-memory road
# grows with the data (docs/scaling.md): reads, k-mer occurrences, the
# partitions the memory budget cut, wall, CPU (user + system, all
# processes), the largest process, the work folder's peak and the list.
#
#   bash bench/scaling_sizes.sh [--threads T] [--memory SIZE] [SIZES_MB...]
#
#   SIZES_MB     genome sizes in Mb (default 10 30 100); the reads are made
#                with bench/make-data.sh --repeat-genome S 20 when missing
#   --threads T  olaprun -j T (default all cores)
#   --memory M   olaprun -memory M (default: olaprun's own budget)
#
# The PAF goes to /dev/null: only the scan and the dump's work are timed.
# The machine's load is printed before each run: on a shared machine the
# seconds drift.
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
root=$bench_root

threads=$(nproc) memory="" sizes=()
while (($#)); do
  case $1 in
    --threads) threads=${2:-}; shift $(($# > 1 ? 2 : 1)) ;;
    --memory) memory=${2:-}; shift $(($# > 1 ? 2 : 1)) ;;
    -*) bench_fail "unknown option $1" ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[[ $threads =~ ^[1-9][0-9]*$ ]] || bench_fail "--threads takes a whole number from 1, got \"$threads\""
((${#sizes[@]})) || sizes=(10 30 100)
for s in "${sizes[@]}"; do
  [[ $s =~ ^[1-9][0-9]*$ ]] || bench_fail "a genome size is a whole number of Mb, got \"$s\""
done
bin=$root/build/bin
[[ -x $bin/olaprun ]] || bench_fail "$bin/olaprun is missing: build first"

work=$(mktemp -d "$root/bench/data/scaling_sizes.XXXXXX")
trap 'rm -rf "$work"' EXIT
extra=()
[[ -z $memory ]] || extra=(-memory "$memory")

echo "| genome | reads (both strands) | occurrences | partitions | wall s | CPU s | CPU / (T wall) | largest GB | work peak GB | list GB |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for s in "${sizes[@]}"; do
  fq=$root/bench/data/rg${s}m_20x.fq
  [[ -f $fq ]] || bash "$root/bench/make-data.sh" --repeat-genome "$s" 20 >&2
  echo "${s} Mb: load $(uptime | sed 's/.*load average: //')" >&2
  rm -rf "$work/run"
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$bin/olaprun" -input "$fq" -fpre "$work/run/" -j "$threads" \
    "${extra[@]}" -paf /dev/null 2>"$work/err" >/dev/null || { cat "$work/err" >&2; bench_fail "olaprun failed on $fq"; }
  read -r wall user sys rss <"$work/time"
  reads=$(awk '/^olaprun: [0-9]+ reads / { print $2 }' "$work/err")
  parts=$(awk '/are paired in [0-9]+ hash partitions/ { for (i = 1; i < NF; i++) if ($i == "paired" && $(i + 1) == "in") print $(i + 2) }' "$work/err")
  occ=$(awk -v r="$reads" 'BEGIN { printf "%.2f G", r * (150 - 20 + 1) / 1e9 }')
  peak=$(awk '/work folder peaked at/ { v = $(NF - 1); u = $NF } END { printf "%.1f", v * (u == "GB" ? 1 : u == "MB" ? 1 / 1024 : 1 / 1048576) }' "$work/err")
  list=$(stat -c %s "$work/run/neighbors_overlaps.list")
  awk -v s="$s" -v r="$reads" -v o="$occ" -v p="${parts:-1}" -v w="$wall" -v u="$user" -v y="$sys" -v m="$rss" \
    -v t="$threads" -v k="$peak" -v l="$list" 'BEGIN {
      printf "| %s Mb | %d | %s | %s | %.1f | %.0f | %.2f | %.2f | %s | %.2f |\n",
        s, r, o, p, w, u + y, (u + y) / (t * w), m / 1048576, k, l / 2^30 }'
done
