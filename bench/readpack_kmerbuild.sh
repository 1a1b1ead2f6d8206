#!/usr/bin/env bash
# Times readpack and kmerbuild on random reads, and jellyfish (when
# installed) counting the same k-mers single-threaded, for comparison: wall
# time, CPU time (user + system), peak memory and kmerbuild's figures as
# multiples of jellyfish's.
#
#   bash bench/readpack_kmerbuild.sh [READS] [LENGTH] [K] [WORKDIR]
#
# Defaults: 500000 reads of 100 bases, K = 20, a fresh folder under /tmp.
# Needs build/bin (bash tests/run.sh or a Release build) and /usr/bin/time.
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
reads=${1:-500000}
len=${2:-100}
k=${3:-20}
work=${4:-$(mktemp -d /tmp/olapkit-bench-XXXXXX)}
need_programs readpack kmerbuild
mkdir -p "$work"

# Random bases, fixed seed, one FASTA and one gzip FASTQ of the same reads.
python3 - "$reads" "$len" "$work" <<'PY'
import random, sys
n, l, work = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rng = random.Random(1)
with open(work + "/reads.fa", "w") as fa, open(work + "/reads.fq", "w") as fq:
    qual = "I" * l
    for i in range(n):
        s = "".join(rng.choices("ACGT", k=l))
        fa.write(f">r{i}\n{s}\n")
        fq.write(f"@r{i}\n{s}\n+\n{qual}\n")
PY
gzip -kf "$work/reads.fq"

timed() {
  local label=$1
  shift
  measure "$@"
  measured "$label"
}

timed "readpack FASTA" "$bin/readpack" -input "$work/reads.fa" -fpre "$work/fa_"
timed "readpack gzip FASTQ" "$bin/readpack" -input "$work/reads.fq.gz" -fpre "$work/fq_"
cmp "$work/fa_reads.bin" "$work/fq_reads.bin"
timed "kmerbuild -K $k" "$bin/kmerbuild" -read "$work/fa_reads.bin" -K "$k" -fpre "$work/pair"
if command -v jellyfish >/dev/null; then
  kwall=$wall kcpu=$cpu kpeak=$peak
  timed "jellyfish count -m $k -s 100M -t 1" \
    jellyfish count -m "$k" -s 100M -t 1 -o "$work/jf.jf" "$work/reads.fa"
  echo "kmerbuild/jellyfish: wall $(ratio "$kwall" "$wall"), CPU $(ratio "$kcpu" "$cpu"), peak $(ratio "$kpeak" "$peak")"
fi
ls -l "$work"
echo "files left in $work"
