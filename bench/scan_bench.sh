#!/usr/bin/env bash
# Times olapscan (and olaptune) against the plain model of the scan on the
# same inputs, checks that their list files are byte for byte equal, and
# prints wall time, CPU time, peak memory, their ratios and the time per
# visited pair (pairs counted by the model).
#
#   bash bench/scan_bench.sh [READS] [GENOME_LEN] [COPIES]
#       Generated data: READS reads of 60 to 120 bases cut from a random
#       genome of GENOME_LEN bases (with mutations, N bases, repeats and
#       tandem reads), 12-mers, -h 30 -e 0.1; COPIES extra copies of read 0
#       push one group of reads to the neighbor cap. Defaults 20000 200000 0.
#
#   bash bench/scan_bench.sh --fastq FILE [--revcomp] [--k K] [--h H] [--e E]
#                            [--runs N] [--tune] [--keep DIR]
#       Real reads: FILE (FASTA/FASTQ, e.g. bench/data/kp10.fq from
#       bench/make-data.sh) packed by readpack (--revcomp: with reverse
#       complements) and indexed by kmerbuild; defaults K 20, H 40, E 0.1.
#       --tune also times olaptune over the first tenth of the reads.
#       --keep DIR builds the inputs there and reuses them on later runs.
#
# Every scan covers the full hash range. olapscan runs N times (default 3;
# the median is reported), the model once (it takes minutes on real data).
# The machine may be shared: compare the ratios of one run, not figures of
# different runs.
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

fastq="" revcomp=0 k="" h="" e="" runs=3 tune=0 keep=""
positional=()
while (($#)); do
  case $1 in
    --fastq) fastq=$2; shift 2 ;;
    --revcomp) revcomp=1; shift ;;
    --k) k=$2; shift 2 ;;
    --h) h=$2; shift 2 ;;
    --e) e=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --tune) tune=1; shift ;;
    --keep) keep=$2; shift 2 ;;
    -*) echo "scan_bench.sh: unknown option $1" >&2; exit 1 ;;
    *) positional+=("$1"); shift ;;
  esac
done

build_suite olapscan olaptune scan_model make_scan_data readpack kmerbuild bench_file_counts
model=build/tests/model/scan_model
need_programs olapscan olaptune readpack kmerbuild
need_built "$model" build/tests/model/make_scan_data
need_bench_tools file_counts

if [[ -n $keep ]]; then
  dir=$keep
  mkdir -p "$dir"
else
  temp_work /tmp/olapkit-scanbench-XXXXXX
  dir=$work
fi

if [[ -n $fastq ]]; then
  k=${k:-20} h=${h:-40} e=${e:-0.1}
  if [[ ! -s $dir/reads.bin || ! -s $dir/k$k.index ]]; then
    "$bin/readpack" -input "$fastq" -fpre "$dir/" -revcomp "$revcomp"
    "$bin/kmerbuild" -read "$dir/reads.bin" -K "$k" -fpre "$dir/k$k"
  fi
  hash=$dir/k$k.hash index=$dir/k$k.index
  nreads=$(read_count "$dir/reads.bin")
  echo "data: $fastq$( ((revcomp)) && echo ' with reverse complements'), $nreads reads, K $k"
else
  k=${k:-12} h=${h:-30} e=${e:-0.1}
  nreads=${positional[0]:-20000}
  genome=${positional[1]:-200000}
  copies=${positional[2]:-0}
  build/tests/model/make_scan_data "$dir" 11 "$nreads" "$genome" 60 120 "$k" "$copies" >/dev/null
  hash=$dir/hash.bin index=$dir/index.bin
  nreads=$(read_count "$dir/reads.bin")
  echo "data: generated, $nreads reads, genome $genome, $copies copies, K $k"
fi
nkmers=$(kmer_count "$hash" "$index")
echo "$nkmers k-mers; -h $h -e $e; full hash range"

common=(-input "$hash" -input "$index" -read "$dir/reads.bin" -ihash_st 0 -ihash_ed "$nkmers"
        -K "$k" -h "$h" -e "$e" -fpre "$dir/")

# measure_quiet LABEL program...: measure, the errors kept in $dir/err.LABEL.
measure_quiet() {
  local label=$1
  shift
  measure "$@" 2>"$dir/err.$label" >/dev/null
}

# compare NAME program-args model-args: median of the program's runs, then the model.
compare() {
  local name=$1 args=$2 margs=$3
  local walls=() cpus=() peaks=()
  for ((i = 0; i < runs; i++)); do
    # shellcheck disable=SC2086
    measure_quiet "$name" "$bin/$name" "${common[@]}" $args -fsuf "$name"
    walls+=("$wall") cpus+=("$cpu") peaks+=("$peak")
  done
  local mid=$((runs / 2))
  local order
  order=$(for i in "${!walls[@]}"; do echo "${walls[$i]} $i"; done | sort -n | sed -n "$((mid + 1))p" | cut -d' ' -f2)
  local pwall=${walls[$order]} pcpu=${cpus[$order]} ppeak=${peaks[$order]}
  # shellcheck disable=SC2086
  measure_quiet "model_$name" "$model" --pairs "$name" "${common[@]}" $margs -fsuf "model_$name"
  local pairs
  pairs=$(sed -n 's/^pairs visited: //p' "$dir/err.model_$name")
  cmp "$dir/neighbors_$name.list" "$dir/neighbors_model_$name.list"
  awk -v n="$name" -v pw="$pwall" -v pc="$pcpu" -v pp="$ppeak" -v mw="$wall" -v mc="$cpu" -v mp="$peak" \
      -v pairs="$pairs" -v runs="$runs" -v bytes="$(stat -c %s "$dir/neighbors_$name.list")" "$awk_figures"'BEGIN {
    printf "%-9s wall %8.2f s  cpu %8.2f s  peak %7s MiB  (median of %d)\n", n, pw, pc, mib(pp), runs
    printf "%-9s wall %8.2f s  cpu %8.2f s  peak %7s MiB\n", "model", mw, mc, mib(mp)
    nsp = pairs > 0 ? pc * 1e9 / pairs : 0
    nsm = pairs > 0 ? mc * 1e9 / pairs : 0
    printf "pairs visited %d: %s %.1f ns/pair (cpu), model %.1f ns/pair\n", pairs, n, nsp, nsm
    printf "ratios: model/%s wall %s, cpu %s; peak memory %s/model %s\n", n, ratio(mw, pw, "%.1fx"),
      ratio(mc, pc, "%.1fx"), n, ratio(pp, mp)
    printf "list files equal (%d bytes)\n\n", bytes
  }'
}

compare olapscan "" ""
if [[ -z $fastq || $tune == 1 ]]; then
  tune_range="-st 0 -ed $((nreads / 10))"
  compare olaptune "$tune_range" "$tune_range"
fi
