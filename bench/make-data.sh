#!/usr/bin/env bash
# Simulates the benchmark data sets: 100-base Illumina reads (ART, HiSeq 2500
# profile, both strands, fixed seed) from the Klebsiella pneumoniae HS11286
# genome that Debian's kleborate-examples ships, at the coverages given
# (default 10 and 30). Output: bench/data/kp<cov>.fq. Generated data stays out
# of git.
set -euo pipefail
cd "$(dirname "$0")"
coverages=("${@:-10 30}")
read -r -a coverages <<<"${coverages[*]}"

need=()
command -v art_illumina >/dev/null || need+=(art-nextgen-simulation-tools)
genome_xz=/usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz
[[ -f $genome_xz ]] || need+=(kleborate-examples)
command -v xz >/dev/null || need+=(xz-utils)
if ((${#need[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

mkdir -p data
[[ -s data/kp.fa ]] || xz -dc "$genome_xz" >data/kp.fa
for cov in "${coverages[@]}"; do
  out=data/kp$cov.fq
  [[ -s $out ]] && continue
  art_illumina -ss HS25 -i data/kp.fa -l 100 -f "$cov" -rs 7 -na -q -o "data/kp$cov.tmp" 2>&1 >/dev/null | grep -v "ALN or SAM" >&2 || true
  mv "data/kp$cov.tmp.fq" "$out"
  echo "$out: $(($(wc -l <"$out") / 4)) reads"
done
