#!/usr/bin/env bash
# The workflow's scan jobs cut three ways on CORES cores (snakemake --cores
# CORES, parts: CORES): CORES one-thread scans of a share of the reads each,
# half as many of two threads, and one scan of all reads in CORES threads
# (shards: 1, the read-by-read pairing with the table in memory). For each:
# the scan stage's wall (the longest scan: they run side by side), the CPU of
# all scans and the peak of one, from the jobs' benchmarks/scan-*.tsv, and
# the wall and CPU as multiples of the first row's. The lists are checked
# equal. This is what config.yaml's advice on scan_threads rests on.
#
#   bash bench/scan_threads.sh FASTQ [CORES]      (CORES default 4, even)
#
# Example: bash bench/make-data.sh 10 && bash bench/scan_threads.sh bench/data/kp10.fq 4
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
fq=$(realpath "$1")
cores=${2:-4}
((cores >= 2 && cores % 2 == 0)) || bench_fail "CORES must be even and at least 2, got $cores"
need_programs readpack kmerbuild olapplan olapscan olapdump
command -v snakemake >/dev/null || bench_fail "snakemake missing (bash scripts/install-deps.sh --workflow)"
temp_work
echo "== $fq, $cores cores, load: $(uptime | sed 's/.*load average: //')"
first_wall="" first_cpu=""
for cut in "$cores 1" "$((cores / 2)) 2" "1 $cores"; do
  read -r shards threads <<<"$cut"
  dir=$work/s${shards}t$threads
  mkdir -p "$dir"
  printf 'inputs: ["%s"]\nfpre: out/\nwork: work\nparts: %s\nshards: %s\nscan_threads: %s\nbin: %s\n' \
    "$fq" "$cores" "$shards" "$threads" "$bin" >"$dir/cfg.yaml"
  (cd "$dir" && snakemake -s "$bench_root/workflow/Snakefile" --configfile cfg.yaml --cores "$cores" \
    >snakemake.log 2>&1) || { tail -20 "$dir/snakemake.log"; bench_fail "the workflow failed ($shards x $threads)"; }
  # Columns: s h:m:s max_rss ... cpu_time (the last).
  read -r wall cpu peak < <(tail -q -n 1 "$dir"/work/benchmarks/scan-*.tsv |
    awk '{ if ($1 > w) w = $1; c += $NF; if ($3 > p) p = $3 } END { printf "%.2f %.2f %.0f\n", w, c, p }')
  [[ -n $first_wall ]] || { first_wall=$wall; first_cpu=$cpu; }
  if [[ -n ${list:-} ]]; then
    cmp "$list" "$dir/out/neighbors_overlaps.list" || bench_fail "$shards x $threads: the list differs"
  fi
  list=$dir/out/neighbors_overlaps.list
  awk -v s="$shards" -v t="$threads" -v w="$wall" -v c="$cpu" -v p="$peak" -v w0="$first_wall" -v c0="$first_cpu" \
    'BEGIN { printf "shards %s x scan_threads %s: wall %.2f s (%.2fx), CPU %.2f s (%.2fx), peak of one scan %d MB\n",
             s, t, w, w / w0, c, c / c0, p }'
done
echo "load after: $(uptime | sed 's/.*load average: //')"
