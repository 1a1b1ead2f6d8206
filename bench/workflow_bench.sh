#!/usr/bin/env bash
# Times olaprun -j CORES and the Snakemake workflow (snakemake --cores CORES)
# on the same FASTQ on the same road (the cluster road: -shards CORES, as
# many hash partitions; -revcomp 1, the other settings at their defaults),
# one after the other,
# prints wall time, CPU time, peak memory (summed over all processes of the
# run, sampled), the workflow's figures as multiples of olaprun's and the
# machine's load before and after each, and checks that the list files, PAFs
# and summaries are byte for byte equal.
#
#   bash bench/workflow_bench.sh FASTQ WORKDIR [CORES]
#
# Example: bash bench/make-data.sh 30 &&
#          bash bench/workflow_bench.sh bench/data/kp30.fq bench/out/wf 8
# WORKDIR is emptied first; at 30x a bacterial genome needs about 20 GB there
# while a run goes on. The workflow's per-job times and peak memory stay in
# WORKDIR/wf/work/benchmarks/.
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
fq=$(realpath "$1")
dir=$2
cores=${3:-8}
snakefile=$bench_root/workflow/Snakefile
need_programs olaprun
command -v snakemake >/dev/null || bench_fail "snakemake missing (bash scripts/install-deps.sh --workflow)"

rm -rf "$dir"
mkdir -p "$dir/run" "$dir/wf"
dir=$(realpath "$dir")
cat >"$dir/wf/cfg.yaml" <<EOF
inputs: ["$fq"]
fpre: "$dir/wf/out/"
work: "$dir/wf/work/"
revcomp: true
parts: $cores
shards: $cores
merges: $cores
bin: "$bin"
EOF

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load before olaprun: $(load)"
measure_tree "$bin/olaprun" -input "$fq" -fpre "$dir/run/" -revcomp 1 -j "$cores" \
  -shards "$cores" >"$dir/olaprun.out" 2>"$dir/olaprun.err" ||
  { tail "$dir/olaprun.err"; exit 1; }
run_wall=$wall run_cpu=$cpu run_peak=$peak
measured "olaprun -j $cores"
tail -n 1 "$dir/olaprun.err"
echo "load before the workflow: $(load)"
cd "$dir/wf"
measure_tree snakemake -s "$snakefile" --configfile cfg.yaml --cores "$cores" >"$dir/snakemake.out" 2>"$dir/snakemake.err" ||
  { tail "$dir/snakemake.err"; exit 1; }
cd "$bench_root"
measured "snakemake --cores $cores"
tail -n 1 "$dir/snakemake.err"
echo "load after: $(load)"
echo "workflow/olaprun: wall $(ratio "$wall" "$run_wall"), CPU $(ratio "$cpu" "$run_cpu"), peak $(ratio "$peak" "$run_peak")"

same=1
for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
  cmp "$dir/run/$f" "$dir/wf/out/$f" || same=0
done
((same)) || { echo "the results differ" >&2; exit 1; }
echo "list file, PAF and summary identical ($(stat -c %s "$dir/run/neighbors_overlaps.list") bytes of list)"
