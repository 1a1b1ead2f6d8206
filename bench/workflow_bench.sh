#!/usr/bin/env bash
# Times olaprun -j CORES and the Snakemake workflow (snakemake --cores CORES)
# on the same FASTQ with the same plan (-parts/-shards/-merges CORES,
# -revcomp 1, the other settings at their defaults), one after the other,
# prints wall and CPU time and the machine's load before and after each, and
# checks that the list files, PAFs and summaries are byte for byte equal.
#
#   bash bench/workflow_bench.sh FASTQ WORKDIR [CORES]
#
# Example: bash bench/make-data.sh 30 &&
#          bash bench/workflow_bench.sh bench/data/kp30.fq bench/out/wf 8
# WORKDIR is emptied first; at 30x a bacterial genome needs about 20 GB there
# while a run goes on. The workflow's per-job times and peak memory stay in
# WORKDIR/wf/work/benchmarks/.
set -euo pipefail
cd "$(dirname "$0")/.."
fq=$(realpath "$1")
dir=$2
cores=${3:-8}
bin=$(realpath build/bin)
snakefile=$(realpath workflow/Snakefile)
[[ -x $bin/olaprun ]] || { echo "workflow_bench.sh: build the suite first ($bin/olaprun missing)" >&2; exit 1; }
command -v snakemake >/dev/null ||
  { echo "workflow_bench.sh: snakemake missing (bash scripts/install-deps.sh --workflow)" >&2; exit 1; }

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
/usr/bin/time -f "olaprun -j $cores: wall %e s, CPU %U s user + %S s system" \
  "$bin/olaprun" -input "$fq" -fpre "$dir/run/" -revcomp 1 -j "$cores" \
  -parts "$cores" -shards "$cores" -merges "$cores" >"$dir/olaprun.out" 2>"$dir/olaprun.err" ||
  { tail "$dir/olaprun.err"; exit 1; }
tail -n 1 "$dir/olaprun.err"
echo "load before the workflow: $(load)"
(cd "$dir/wf" && /usr/bin/time -f "snakemake --cores $cores: wall %e s, CPU %U s user + %S s system" \
  snakemake -s "$snakefile" --configfile cfg.yaml --cores "$cores" >"$dir/snakemake.out" 2>"$dir/snakemake.err") ||
  { tail "$dir/snakemake.err"; exit 1; }
tail -n 1 "$dir/snakemake.err"
echo "load after: $(load)"

same=1
for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
  cmp "$dir/run/$f" "$dir/wf/out/$f" || same=0
done
((same)) || { echo "the results differ" >&2; exit 1; }
echo "list file, PAF and summary identical ($(stat -c %s "$dir/run/neighbors_overlaps.list") bytes of list)"
