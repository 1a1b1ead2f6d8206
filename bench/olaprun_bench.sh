#!/usr/bin/env bash
# Runs olaprun on a FASTQ file and samples, once a second, the memory of
# olaprun and all its workers together (the peak that /usr/bin/time reports
# is that of the largest single process only), also per stage.
#
#   bash bench/olaprun_bench.sh FASTQ OUTPREFIX [olaprun options...]
#
# Example: bash bench/make-data.sh 30 &&
#          bash bench/olaprun_bench.sh bench/data/kp30.fq bench/out/kp30_ -revcomp 1
# OLAPRUN=path/to/olaprun picks another build (default build/bin/olaprun).
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
fq=$1
pre=$2
shift 2
olaprun=${OLAPRUN:-$bin/olaprun}
need_built "$olaprun"
mkdir -p "$(dirname "$pre")"
temp_work /tmp/olaprun-bench-XXXXXX

# The stage that runs: the one of the last "k/n done" line, or the one after
# the last "finished" line.
current_stage() {
  awk '
    BEGIN { split("readpack kmerbuild kmerfuse plan scan merge join dump publish", order, " ")
            for (i = 1; i < 9; ++i) next_[order[i]] = order[i + 1]; s = "readpack" }
    / done, / { s = $2 }
    / finished in / { s = next_[$2] }
    END { print s }' "$work/err" 2>/dev/null || true
}

declare -A stagePeak=()
record_stage_peak() {
  local stage
  stage=$(current_stage)
  ((${1} <= ${stagePeak[$stage]:-0})) || stagePeak[$stage]=$1
}

status=0
on_sample=record_stage_peak sample_every=1 \
  measure_tree "$olaprun" -input "$fq" -fpre "$pre" "$@" 2>"$work/err" >"$work/out" || status=$?
grep "^olaprun" "$work/err" || true
echo "exit status $status"
measured "olaprun and its workers (peak: summed PSS, sampled each second)"
for s in "${!stagePeak[@]}"; do
  echo "  during $s: $(mib "${stagePeak[$s]}" %.0f) MB"
done
cat "$work/out"
