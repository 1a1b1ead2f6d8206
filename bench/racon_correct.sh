#!/usr/bin/env bash
# An end-to-end example with a real consumer: racon's read correction
# (racon -f READS OVERLAPS READS) of the 10x reads, fed olapkit's PAF
# (olaprun, both strands, -pairs both and -pairs once) and minimap2's
# (minimap2 -x sr -X --secondary=yes). For each PAF: its lines and bytes,
# racon's wall time, CPU and peak memory, how many reads racon wrote, and the
# corrected reads' errors against the genome: minimap2 -c of the reads to
# bench/data/kp.fa, mismatches and gaps (NM) per aligned base of the primary
# alignments, and the reads left unaligned. The raw reads are measured the
# same way first. Then a paired row: the mate files of bowtie2's example
# (reads_1.fq.gz, reads_2.fq.gz of the lambda phage, Debian's
# bowtie2-examples; the two mates of a fragment named alike), given to
# olaprun as two -input: racon -f of its reads under the PAF's names
# (PREFIX + SUFFIX + ".reads.fq.gz") with its PAF, against the lambda genome;
# and, as the files came, the inputs' own names with -mates 0 (what racon
# refuses: mates named alike).
#   bash bench/racon_correct.sh [COV] [THREADS]     (defaults 10 and 8)
# Needs bench/data/kp<COV>.fq and kp.fa (bash bench/make-data.sh), a Release
# build, and racon and minimap2 (Debian packages racon, minimap2). Keeps its
# files in bench/out/racon-<COV>x when KEEP=1.
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
need_programs olaprun
cov=${1:-10}
threads=${2:-8}
for tool in racon minimap2; do
  command -v "$tool" >/dev/null || bench_fail "$tool is missing (apt-get install $tool)"
done
fq=$bench_root/bench/data/kp$cov.fq
genome=$bench_root/bench/data/kp.fa
[[ -s $fq && -s $genome ]] || bench_fail "$fq or $genome is missing (bash bench/make-data.sh $cov)"
if [[ ${KEEP:-0} == 1 ]]; then
  work=$bench_root/bench/out/racon-${cov}x
  rm -rf "$work"
  mkdir -p "$work"
else
  temp_work
fi
echo "== ${cov}x: $fq, $threads threads, load: $(uptime | sed 's/.*load average: //')"

# error_rate FASTX LABEL [GENOME]: one line with the errors of the reads
# against the genome (primary alignments; NM counts mismatches and gap bases).
error_rate() {
  minimap2 -c -t "$threads" "${3:-$genome}" "$1" 2>/dev/null >"$work/eval.paf"
  local reads
  if [[ $1 == *.fq ]]; then reads=$(($(wc -l <"$1") / 4))
  elif [[ $1 == *.fq.gz ]]; then reads=$(($(gzip -dc "$1" | wc -l) / 4))
  else reads=$(grep -c '^>' "$1" || true); fi
  awk -F'\t' -v label="$2" -v reads="$reads" '
    { for (i = 13; i <= NF; ++i) if ($i ~ /^tp:A:P/) primary = 1 }
    primary { nm = 0; for (i = 13; i <= NF; ++i) if ($i ~ /^NM:i:/) nm = substr($i, 6)
              errors += nm; bases += $11; if (!($1 in seen)) { seen[$1] = 1; aligned++ } }
    { primary = 0 }
    END { printf "%s: %d reads, %d aligned; %d errors in %d aligned bases: %.4f%% per base\n",
                 label, reads, aligned, errors, bases, 100 * errors / bases }' "$work/eval.paf"
}

error_rate "$fq" "raw reads"

# The overlaps. olaprun's PAF names are the FASTQ names (up to the first
# space), as racon reads them.
measure "$bin/olaprun" -input "$fq" -fpre "$work/" -fsuf both -j "$threads" >/dev/null 2>"$work/olaprun.log"
echo "$(measured "olaprun (-revcomp 1 -pairs both)")"
"$bin/olaprun" -input "$fq" -fpre "$work/" -fsuf once -pairs once -j "$threads" >/dev/null 2>>"$work/olaprun.log"
measure sh -c 'minimap2 -x sr -X --secondary=yes -t "$1" "$2" "$2" >"$3" 2>/dev/null' _ "$threads" "$fq" "$work/minimap2.paf"
echo "$(measured "minimap2 -x sr -X --secondary=yes -t $threads")"

for paf in both.paf once.paf minimap2.paf; do
  echo "-- $paf: $(wc -l <"$work/$paf") lines, $(stat -c %s "$work/$paf") bytes"
  measure sh -c 'racon -f -t "$1" "$2" "$3" "$2" >"$4" 2>/dev/null' _ "$threads" "$fq" "$work/$paf" \
    "$work/${paf%.paf}.fa"
  echo "$(measured "racon -f -t $threads $(basename "$fq") $paf $(basename "$fq")")"
  error_rate "$work/${paf%.paf}.fa" "corrected with $paf"
done

# Paired: two mate files.
mates=/usr/share/doc/bowtie2/examples/reads
lambda_gz=/usr/share/doc/bowtie2/examples/reference/lambda_virus.fa.gz
if [[ ! -s $mates/reads_1.fq.gz || ! -s $mates/reads_2.fq.gz || ! -s $lambda_gz ]]; then
  echo "-- paired: left out: bowtie2's example reads are missing (apt-get install bowtie2-examples)"
  exit 0
fi
gzip -dc "$lambda_gz" >"$work/lambda.fa"
gzip -dc "$mates/reads_1.fq.gz" "$mates/reads_2.fq.gz" >"$work/mates_asgiven.fq"
echo "== paired: $mates/reads_1.fq.gz and reads_2.fq.gz (lambda phage), $threads threads"
error_rate "$work/mates_asgiven.fq" "raw mates" "$work/lambda.fa"
measure "$bin/olaprun" -input "$mates/reads_1.fq.gz" -input "$mates/reads_2.fq.gz" -fpre "$work/mates_" \
  -j "$threads" >/dev/null 2>>"$work/olaprun.log"
echo "$(measured "olaprun -input reads_1.fq.gz -input reads_2.fq.gz")"
paf=$work/mates_overlaps.paf
reads=$work/mates_overlaps.reads.fq.gz
echo "-- mates_overlaps.paf: $(wc -l <"$paf") lines, $(grep -c 'mt:i:1' "$paf" || true) of them between two mates (mt:i:1)"
measure sh -c 'racon -f -t "$1" "$2" "$3" "$2" >"$4" 2>/dev/null' _ "$threads" "$reads" "$paf" "$work/mates.fa"
echo "$(measured "racon -f -t $threads mates_overlaps.reads.fq.gz mates_overlaps.paf mates_overlaps.reads.fq.gz")"
error_rate "$work/mates.fa" "corrected with the mates' PAF" "$work/lambda.fa"
# The inputs' names as they came: racon refuses them.
"$bin/olaprun" -input "$mates/reads_1.fq.gz" -input "$mates/reads_2.fq.gz" -fpre "$work/asgiven_" -mates 0 \
  -j "$threads" >/dev/null 2>>"$work/olaprun.log"
if racon -f -t "$threads" "$work/mates_asgiven.fq" "$work/asgiven_overlaps.paf" "$work/mates_asgiven.fq" \
  >/dev/null 2>"$work/racon_asgiven.err"; then
  echo "-- -mates 0, the inputs' names: racon took them"
else
  echo "-- -mates 0, the inputs' names: racon refused: $(grep -m1 error "$work/racon_asgiven.err")"
fi
