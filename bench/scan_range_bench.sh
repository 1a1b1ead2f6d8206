#!/usr/bin/env bash
# Times olapscan's read-range mode against the plain full-range scan on the
# same inputs: the range of all reads, then the reads cut into PARTS ranges
# run one after the other. Checks that the concatenated lists equal the list
# of all reads, and prints wall time, CPU time and peak memory with their
# ratios to the plain scan.
#
#   bash bench/scan_range_bench.sh [READS] [GENOME_LEN] [PARTS] [BASELINE]
#       Generated data: READS reads of 100 bases cut from a random genome of
#       GENOME_LEN bases, 12-mers, -h 30 -e 0.1. Defaults 20000 200000 4.
#       BASELINE: another olapscan binary whose full-range scan is timed too
#       (say, one built from an earlier commit), as a ratio to this one's.
#
# Each figure is the median of 3 runs. The machine may be shared: compare
# the ratios of one run, not figures of different runs.
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

nreads=${1:-20000} genome=${2:-200000} parts=${3:-4} baseline=${4:-}
build_suite olapscan make_scan_data
need_programs olapscan
need_built build/tests/model/make_scan_data
temp_work /tmp/olapkit-rangebench-XXXXXX
dir=$work

build/tests/model/make_scan_data "$dir" 11 "$nreads" "$genome" 100 100 12 0 >/dev/null
nreads=$(read_count "$dir/reads.bin")
nkmers=$(kmer_count "$dir/hash.bin" "$dir/index.bin")
echo "data: generated, $nreads reads of 100 bases, genome $genome, $nkmers 12-mers; -h 30 -e 0.1"
common=(-read "$dir/reads.bin" -K 12 -h 30 -e 0.1 -fpre "$dir/")
inputs=(-input "$dir/hash.bin" -input "$dir/index.bin")

# median3 LABEL COMMAND...: the median (by wall time) of three measured runs
# in wall, cpu and peak.
median3() {
  local label=$1 runs=()
  shift
  for _ in 1 2 3; do
    measure "$@" 2>"$dir/err.$label" >/dev/null
    runs+=("$wall $cpu $peak")
  done
  read -r wall cpu peak < <(printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p)
}

# report NAME: one line of figures with ratios to the plain scan.
report() {
  awk -v n="$1" -v w="$wall" -v c="$cpu" -v p="$peak" -v bw="$full_wall" -v bc="$full_cpu" -v bp="$full_peak" \
      "$awk_figures"'BEGIN {
    printf "%-22s wall %7.2f s  cpu %7.2f s  peak %7s MiB  ratio to plain: wall %s cpu %s peak %s\n",
      n, w, c, mib(p), ratio(w, bw), ratio(c, bc), ratio(p, bp)
  }'
}

median3 full "$bin/olapscan" "${inputs[@]}" -ihash_st 0 -ihash_ed "$nkmers" "${common[@]}" -fsuf full
full_wall=$wall full_cpu=$cpu full_peak=$peak
report "plain full range"

if [[ -n $baseline ]]; then
  median3 baseline "$baseline" "${inputs[@]}" -ihash_st 0 -ihash_ed "$nkmers" "${common[@]}" -fsuf baseline
  report "baseline full range"
  cmp "$dir/neighbors_full.list" "$dir/neighbors_baseline.list"
fi

median3 all "$bin/olapscan" "${inputs[@]}" -list_st 0 "${common[@]}" -fsuf all
report "range of all reads"
cmp "$dir/neighbors_full.list" "$dir/neighbors_all.list" ||
  echo "(lists differ from the plain scan: some read reached the cap)"

total_wall=0 total_cpu=0 max_peak=0
: >"$dir/joined.list"
for ((p = 0; p < parts; p++)); do
  st=$((nreads * p / parts)) ed=$((nreads * (p + 1) / parts))
  median3 "part$p" "$bin/olapscan" "${inputs[@]}" -list_st "$st" -list_ed "$ed" "${common[@]}" -fsuf "part$p"
  cat "$dir/neighbors_part$p.list" >>"$dir/joined.list"
  total_wall=$(awk -v a="$total_wall" -v b="$wall" 'BEGIN { print a + b }')
  total_cpu=$(awk -v a="$total_cpu" -v b="$cpu" 'BEGIN { print a + b }')
  ((peak > max_peak)) && max_peak=$peak
done
wall=$total_wall cpu=$total_cpu peak=$max_peak
report "$parts ranges, summed"
cmp "$dir/joined.list" "$dir/neighbors_all.list"
echo "the $parts ranges concatenated equal the range of all reads"
