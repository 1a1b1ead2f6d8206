#!/usr/bin/env bash
# The cost of the list layouts in olapscan: this build's classic scan against
# a baseline build's (the classic rows must not get slower), and this
# build's -wide 1 scan against its classic one (the cost of 8-byte entries).
#
#   bash bench/wide_scan_bench.sh --base BIN [--fastq FILE] [--reads N]
#                                 [--revcomp] [--runs R] [--keep DIR]
#                                 [--instructions]
#       BIN: the programs of a baseline build (e.g. of main). FILE: reads
#       (default bench/data/kp10.fq from bench/make-data.sh), of which the
#       first N (default all) are packed by readpack (--revcomp: with
#       reverse complements) and indexed by kmerbuild, K 20, -h 40 -e 0.1,
#       the full hash range. --keep DIR builds the inputs there and reuses
#       them. --instructions also counts the instructions each scan runs
#       (valgrind's cachegrind, once each): unlike times, the counts do not
#       depend on the machine's load.
#
# The three scans run in turns R times (default 5) so that a shared
# machine's load falls on all of them alike; the medians and their ratios
# are printed, with the list sizes, the entries and the time and peak
# memory per entry of the wide run. The baseline's list and the classic one
# must be equal byte for byte, and the wide one must hold the same entries.
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

base="" fastq=bench/data/kp10.fq nreads_max=0 revcomp=0 runs=5 keep="" instructions=0
while (($#)); do
  case $1 in
    --base) base=$2; shift 2 ;;
    --fastq) fastq=$2; shift 2 ;;
    --reads) nreads_max=$2; shift 2 ;;
    --revcomp) revcomp=1; shift ;;
    --runs) runs=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --instructions) instructions=1; shift ;;
    *) bench_fail "unknown option $1" ;;
  esac
done
[[ -n $base ]] || bench_fail "give --base BIN, the programs of the baseline build"
[[ -x $base/olapscan ]] || bench_fail "$base/olapscan is missing"
[[ -r $fastq ]] || bench_fail "$fastq is missing (bash bench/make-data.sh makes bench/data)"

build_suite olapscan readpack kmerbuild olapdump bench_file_counts
need_programs olapscan readpack kmerbuild olapdump

if [[ -n $keep ]]; then
  dir=$keep
  mkdir -p "$dir"
else
  temp_work /tmp/olapkit-widebench-XXXXXX
  dir=$work
fi

k=20 h=40 e=0.1
if [[ ! -s $dir/reads.bin || ! -s $dir/k$k.index ]]; then
  if ((nreads_max > 0)); then
    head -n $((4 * nreads_max)) "$fastq" > "$dir/reads.fq"
  else
    ln -sf "$(realpath "$fastq")" "$dir/reads.fq"
  fi
  "$bin/readpack" -input "$dir/reads.fq" -fpre "$dir/" -revcomp "$revcomp" 2>/dev/null
  "$bin/kmerbuild" -read "$dir/reads.bin" -K "$k" -fpre "$dir/k$k"
fi
nreads=$(read_count "$dir/reads.bin")
nkmers=$(kmer_count "$dir/k$k.hash" "$dir/k$k.index")
echo "data: $fastq, $nreads reads$( ((revcomp)) && echo ' (with reverse complements)'), $nkmers k-mers, K $k -h $h -e $e"

common=(-input "$dir/k$k.hash" -input "$dir/k$k.index" -read "$dir/reads.bin" -ihash_st 0 -ihash_ed "$nkmers"
        -K "$k" -h "$h" -e "$e" -fpre "$dir/")
declare -A walls cpus peaks
for ((r = 0; r < runs; r++)); do
  measure "$base/olapscan" "${common[@]}" -fsuf base 2>/dev/null
  walls[base]+="$wall " cpus[base]+="$cpu " peaks[base]+="$peak "
  measure "$bin/olapscan" "${common[@]}" -fsuf classic 2>/dev/null
  walls[classic]+="$wall " cpus[classic]+="$cpu " peaks[classic]+="$peak "
  measure "$bin/olapscan" "${common[@]}" -fsuf wide -wide 1 2>/dev/null
  walls[wide]+="$wall " cpus[wide]+="$cpu " peaks[wide]+="$peak "
done
cmp "$dir/neighbors_base.list" "$dir/neighbors_classic.list"
# The same entries in both layouts: their TSV dumps are equal.
"$bin/olapdump" -input "$dir/neighbors_classic.list" -read "$dir/reads.bin" -o "$dir/classic.tsv"
"$bin/olapdump" -input "$dir/neighbors_wide.list" -read "$dir/reads.bin" -o "$dir/wide.tsv"
cmp "$dir/classic.tsv" "$dir/wide.tsv"
entries=$(wc -l < "$dir/classic.tsv")

median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for s in base classic wide; do
  printf '%-8s wall %8.2f s  cpu %8.2f s  peak %8s MiB  (medians of %d)\n' "$s" "$(median "${walls[$s]}")" \
    "$(median "${cpus[$s]}")" "$(mib "$(median "${peaks[$s]}")")" "$runs"
done
awk -v bw="$(median "${walls[base]}")" -v bc="$(median "${cpus[base]}")" \
    -v cw="$(median "${walls[classic]}")" -v cc="$(median "${cpus[classic]}")" -v cp="$(median "${peaks[classic]}")" \
    -v ww="$(median "${walls[wide]}")" -v wc="$(median "${cpus[wide]}")" -v wp="$(median "${peaks[wide]}")" \
    -v n="$entries" -v cb="$(stat -c %s "$dir/neighbors_classic.list")" -v wb="$(stat -c %s "$dir/neighbors_wide.list")" \
    "$awk_figures"'BEGIN {
  printf "classic/base: wall %s, cpu %s (lists equal byte for byte)\n", ratio(cw, bw, "%.3f"), ratio(cc, bc, "%.3f")
  printf "wide/classic: wall %s, cpu %s, peak %s\n", ratio(ww, cw, "%.3f"), ratio(wc, cc, "%.3f"), ratio(wp, cp, "%.3f")
  printf "entries %d; list %d bytes classic, %d wide (%.3fx)\n", n, cb, wb, wb / cb
  if (n > 0)
    printf "wide per entry: %+.1f ns cpu, %+.2f bytes peak memory\n", (wc - cc) * 1e9 / n, (wp - cp) * 1024 / n
}'

if ((instructions)); then
  command -v valgrind >/dev/null || bench_fail "--instructions needs valgrind"
  # instructions_of LABEL program...: the instructions the command ran.
  instructions_of() {
    local label=$1
    shift
    valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file="$dir/cg.$label" "$@" 2>"$dir/cg.$label.err" >/dev/null
    sed -n 's/.*I *refs: *//p' "$dir/cg.$label.err" | tr -d ,
  }
  ib=$(instructions_of base "$base/olapscan" "${common[@]}" -fsuf ibase)
  ic=$(instructions_of classic "$bin/olapscan" "${common[@]}" -fsuf iclassic)
  iw=$(instructions_of wide "$bin/olapscan" "${common[@]}" -fsuf iwide -wide 1)
  awk -v b="$ib" -v c="$ic" -v w="$iw" -v n="$entries" "$awk_figures"'BEGIN {
    printf "instructions: base %.0f, classic %.0f, wide %.0f\n", b, c, w
    printf "instructions classic/base %s, wide/classic %s; wide per entry %+.1f\n", ratio(c, b, "%.4f"),
      ratio(w, c, "%.4f"), (n > 0 ? (w - c) / n : 0)
  }'
fi
