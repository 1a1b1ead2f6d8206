#!/usr/bin/env bash
# Runs olaprun on a FASTQ file under /usr/bin/time -v and samples, once a
# second, the memory of olaprun and all its workers together (the peak of
# time -v is that of the largest single process only).
#
#   bash bench/olaprun_bench.sh FASTQ OUTPREFIX [olaprun options...]
#
# Example: bash bench/make-data.sh 30 &&
#          bash bench/olaprun_bench.sh bench/data/kp30.fq bench/out/kp30_ -revcomp 1
# OLAPRUN=path/to/olaprun picks another build (default build/bin/olaprun).
set -euo pipefail
cd "$(dirname "$0")/.."
fq=$1
pre=$2
shift 2
olaprun=${OLAPRUN:-build/bin/olaprun}
mkdir -p "$(dirname "$pre")"
log=$(mktemp /tmp/olaprun-bench-XXXXXX)

/usr/bin/time -v "$olaprun" -input "$fq" -fpre "$pre" "$@" 2>"$log.err" >"$log.out" &
timer=$!
# Proportional set size (shared file pages split among the processes that
# map them) summed over olaprun and every worker, and the stage running.
declare -A stagePeak=()
peak=0
while kill -0 "$timer" 2>/dev/null; do
  kb=0
  for pid in $(ps -eo pid=,ppid= | awk -v root="$timer" '
      { parent[$1] = $2 }
      END { for (p in parent) { q = p; while (q in parent && q != root && q > 1) q = parent[q]; if (q == root) print p } }'); do
    v=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || true)
    kb=$((kb + ${v:-0}))
  done
  # The stage that runs: the one of the last "k/n done" line, or the one
  # after the last "finished" line.
  stage=$(awk '
    BEGIN { split("readpack kmerbuild kmerfuse plan scan merge join dump publish", order, " ")
            for (i = 1; i < 9; ++i) next_[order[i]] = order[i + 1]; s = "readpack" }
    / done, / { s = $2 }
    / finished in / { s = next_[$2] }
    END { print s }' "$log.err" 2>/dev/null || true)
  ((kb > peak)) && peak=$kb
  ((kb > ${stagePeak[$stage]:-0})) && stagePeak[$stage]=$kb
  sleep 1
done
wait "$timer" || true
grep -E "^olaprun|Elapsed|Maximum resident|Exit status|User time|System time|Percent of CPU" "$log.err"
echo "memory of olaprun and its workers (summed PSS, sampled each second): peak $((peak / 1024)) MB"
for s in "${!stagePeak[@]}"; do
  echo "  during $s: $((stagePeak[$s] / 1024)) MB"
done
cat "$log.out"
rm -f "$log" "$log.err" "$log.out"
