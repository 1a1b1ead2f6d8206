#!/usr/bin/env bash
# Simulates the benchmark data sets: 100-base Illumina reads (ART, HiSeq 2500
# profile, both strands, fixed seed) from the Klebsiella pneumoniae HS11286
# genome that Debian's kleborate-examples ships, at the coverages given
# (default 10 and 30). Output: bench/data/kp<cov>.fq. Generated data stays out
# of git.
#
#   bash bench/make-data.sh [COVERAGES...]
#   bash bench/make-data.sh --repeat-genome SIZE_MB [COVERAGES...]
#
# With --repeat-genome: a genome of SIZE_MB million bases with eukaryote-like
# repeats (build/bench/repeat_genome, seed 1, sequences of 50 Mb) in
# bench/data/rg<SIZE_MB>m.fa, and 150-base reads from it (the same ART
# profile, seed and strands) at the coverages given (default 20):
# bench/data/rg<SIZE_MB>m_<cov>x.fq. Needs a Release build in build/.
set -euo pipefail
cd "$(dirname "$0")"
repeat_mb=""
if [[ ${1:-} == --repeat-genome ]]; then
  repeat_mb=${2:-}
  [[ $repeat_mb =~ ^[1-9][0-9]*$ ]] ||
    { echo "make-data.sh: --repeat-genome takes a size in Mb (a whole number), got \"$repeat_mb\"" >&2; exit 1; }
  shift 2
fi
coverages=("$@")
((${#coverages[@]})) || if [[ -n $repeat_mb ]]; then coverages=(20); else coverages=(10 30); fi
for cov in "${coverages[@]}"; do
  [[ $cov =~ ^[1-9][0-9]*$ ]] || { echo "make-data.sh: a coverage is a whole number, got \"$cov\"" >&2; exit 1; }
done

need=()
command -v art_illumina >/dev/null || need+=(art-nextgen-simulation-tools)
genome_xz=/usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz
[[ -n $repeat_mb || -f $genome_xz ]] || need+=(kleborate-examples)
[[ -n $repeat_mb ]] || command -v xz >/dev/null || need+=(xz-utils)
if ((${#need[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# simulate GENOME LENGTH COV OUT: ART reads into OUT, which appears only
# when complete.
simulate() {
  local tmp=${4%.fq}.tmp
  if ! art_illumina -ss HS25 -i "$1" -l "$2" -f "$3" -rs 7 -na -q -o "$tmp" 2>&1 >/dev/null |
    { grep -v "ALN or SAM" >&2 || true; } || [[ ! -s $tmp.fq ]]; then
    rm -f "$tmp.fq"
    echo "make-data.sh: art_illumina failed on $1 (coverage $3)" >&2
    exit 1
  fi
  mv "$tmp.fq" "$4"
  echo "$4: $(($(wc -l <"$4") / 4)) reads"
}

mkdir -p data
if [[ -n $repeat_mb ]]; then
  generator=../build/bench/repeat_genome
  [[ -x $generator ]] || { echo "make-data.sh: $generator is missing; build first:" \
    "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j 8" >&2; exit 1; }
  genome=data/rg${repeat_mb}m.fa
  [[ -s $genome ]] || "$generator" -size "${repeat_mb}M" -seed 1 -chrom 50M -o "$genome"
  for cov in "${coverages[@]}"; do
    out=data/rg${repeat_mb}m_${cov}x.fq
    [[ -s $out ]] || simulate "$genome" 150 "$cov" "$out"
  done
  exit 0
fi

[[ -s data/kp.fa ]] || xz -dc "$genome_xz" >data/kp.fa
for cov in "${coverages[@]}"; do
  out=data/kp$cov.fq
  [[ -s $out ]] && continue
  simulate data/kp.fa 100 "$cov" "$out"
done
