#!/usr/bin/env bash
# Builds the k-mer table of a read set two ways with N processes side by
# side, and once whole in one process for reference:
#   parts:      N kmerbuild read ranges (-st/-ed), then kmerfuse merging them
#   partitions: N kmerbuild hash ranges (-hash_st/-hash_ed), no merge
# Prints wall and CPU (user + system) seconds of each route and the peak
# resident memory of its largest process, and checks that the partitions'
# files, concatenated, are the whole table byte for byte.
#
#   bash bench/kmerbuild_partitions.sh [FASTQ] [K] [N] [WORKDIR]
#
# Defaults: bench/data/kp10.fq, K = 20, N = 8, a fresh folder under /tmp
# (removed at the end unless WORKDIR is given). Needs a Release build in
# build/ and /usr/bin/time.
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
fastq=${1:-bench/data/kp10.fq}
k=${2:-20}
n=${3:-8}
need_programs readpack kmerbuild kmerfuse
[[ -x $bench_bin/file_counts ]] || build_suite bench_file_counts
if [[ -n ${4:-} ]]; then
  work=$4
  mkdir -p "$work"
else
  temp_work /tmp/olapkit-bench-XXXXXX
fi

"$bin/readpack" -input "$fastq" -fpre "$work/" >/dev/null
reads=$(read_count "$work/reads.bin")
echo "$fastq: $reads reads, K = $k, $n processes"

# A route's figures add up over its steps: wall and CPU summed, peak the
# largest (time's %M of a shell is its largest child).
twall=0 tcpu=0 tpeak=0
step() {
  measure "$@"
  twall=$(awk -v a="$twall" -v b="$wall" 'BEGIN { printf "%.2f", a + b }')
  tcpu=$(awk -v a="$tcpu" -v b="$cpu" 'BEGIN { printf "%.2f", a + b }')
  ((peak <= tpeak)) || tpeak=$peak
}
route() {
  echo "$1: wall $twall s, CPU $tcpu s, peak of the largest process $(mib "$tpeak") MiB"
  twall=0 tcpu=0 tpeak=0
}

step "$bin/kmerbuild" -read "$work/reads.bin" -K "$k" -fpre "$work/whole"
route "whole (1 kmerbuild)"

# Read ranges of equal size, built side by side, then merged.
step bash -c '
  bin=$1 work=$2 k=$3 n=$4 reads=$5
  for ((i = 0; i < n; i++)); do
    "$bin/kmerbuild" -read "$work/reads.bin" -K "$k" -st $((reads * i / n)) \
      -ed $((reads * (i + 1) / n)) -fpre "$work/part$i" &
  done
  wait' _ "$bin" "$work" "$k" "$n" "$reads"
parts_build="wall $wall s, CPU $cpu s"
inputs=()
for ((i = 0; i < n; i++)); do inputs+=(-input "$work/part$i.hash" -input "$work/part$i.index"); done
step "$bin/kmerfuse" "${inputs[@]}" -fpre "$work/fused" -fsuf ""
echo "  (kmerbuild steps: $parts_build; kmerfuse: wall $wall s, CPU $cpu s, peak $(mib "$peak") MiB)"
route "parts + kmerfuse ($n kmerbuild -st/-ed side by side, then kmerfuse)"

# Hash ranges of equal width, built side by side; nothing to merge.
step bash -c '
  bin=$1 work=$2 k=$3 n=$4
  if ((k >= 16)); then space=4294967296; else space=$((1 << (2 * k))); fi
  for ((i = 0; i < n; i++)); do
    ed=$((space * (i + 1) / n))
    ((i + 1 < n)) || ed=4294967296
    "$bin/kmerbuild" -read "$work/reads.bin" -K "$k" -hash_st $((space * i / n)) -hash_ed "$ed" \
      -fpre "$work/hpart$i" &
  done
  wait' _ "$bin" "$work" "$k" "$n"
route "partitions ($n kmerbuild -hash_st/-hash_ed side by side)"

# The partitions in order are the whole table: hash files concatenated, and
# index files without their 4-byte count.
for ((i = 0; i < n; i++)); do cat "$work/hpart$i.hash"; done | cmp - "$work/whole.hash"
for ((i = 0; i < n; i++)); do tail -c +5 "$work/hpart$i.index"; done | cmp - <(tail -c +5 "$work/whole.index")
cmp "$work/fused.hash" "$work/whole.hash"
cmp "$work/fused.index" "$work/whole.index"
echo "partitions concatenated = whole table = parts merged ($(kmer_count "$work/whole.hash" "$work/whole.index") k-mers)"
