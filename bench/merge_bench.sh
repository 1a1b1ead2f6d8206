#!/usr/bin/env bash
# Times kmerfuse and olapfuse on realistic data against cat of the same
# inputs, measured side by side in the same run.
#
#   bash bench/merge_bench.sh [FASTQ] [PARTS] [RANGES] [ROUNDS] [WORKDIR]
#
#   FASTQ    the reads (default bench/data/kp10.fq; bench/make-data.sh 10
#            makes it when it is missing)
#   PARTS    read parts, one k-mer hash file pair each: kmerfuse's inputs
#            (default 8)
#   RANGES   hash ranges of the merged pair, one olapscan list file each:
#            olapfuse's inputs (default 8)
#   ROUNDS   timed rounds; each runs cat, then the program (default 3)
#   WORKDIR  where the data is made and kept (default bench/data/merge, out
#            of git); data already there for the same settings is reused
#
# The suite's own programs make the data: readpack -revcomp 1, kmerbuild
# -K 20 per part, kmerfuse of the parts, olapscan -h 40 -e 0.1 -K 20
# -max_cov 30 per range. Every round times `cat INPUTS > FILE` and then the
# program on the same inputs (the page cache is warm from the round before;
# both write a new file) and prints wall time, CPU time (user + system), peak
# resident memory, and the program's wall and CPU time as multiples of
# cat's. The summary line takes each command's fastest round. On a shared
# machine the seconds drift; the ratios of one round are the figures to
# compare. Needs a Release build in build/ (bash tests/run.sh) and
# /usr/bin/time.
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
fastq=${1:-bench/data/kp10.fq}
parts=${2:-8}
ranges=${3:-8}
rounds=${4:-3}
work=${5:-bench/data/merge}
need_programs readpack kmerbuild kmerfuse olapscan olapfuse
need_bench_tools file_counts
if [[ ! -s $fastq && $fastq == bench/data/kp10.fq ]]; then bash bench/make-data.sh 10; fi
[[ -s $fastq ]] || bench_fail "no reads at $fastq"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# ---- data, made once per setting and reused
stamp="$(readlink -f "$fastq") $(stat -c %s "$fastq") parts=$parts ranges=$ranges"
if [[ $(cat "$work/settings" 2>/dev/null) != "$stamp" ]]; then
  rm -f "$work"/part*.hash "$work"/part*.index "$work"/merged* "$work"/scanneighbors_*.list \
    "$work"/reads.bin "$work"/reads.bin.pack "$work"/reads.names "$work/settings"
  echo "making the data in $work ..."
  "$bin/readpack" -input "$fastq" -fpre "$work/" -revcomp 1
  nread=$(read_count "$work/reads.bin")
  for ((p = 0; p < parts; p++)); do
    "$bin/kmerbuild" -read "$work/reads.bin" -K 20 -st $((nread * p / parts)) \
      -ed $((nread * (p + 1) / parts)) -fpre "$work/part$p" &
  done
  wait
  kargs=()
  for ((p = 0; p < parts; p++)); do kargs+=(-input "$work/part$p.hash" -input "$work/part$p.index"); done
  "$bin/kmerfuse" "${kargs[@]}" -fpre "$work/merged" -fsuf ""
  nkmer=$(kmer_count "$work/merged.hash" "$work/merged.index")
  for ((r = 0; r < ranges; r++)); do
    "$bin/olapscan" -input "$work/merged.hash" -input "$work/merged.index" -read "$work/reads.bin" \
      -ihash_st $((nkmer * r / ranges)) -ihash_ed $((nkmer * (r + 1) / ranges)) \
      -h 40 -e 0.1 -K 20 -max_cov 30 -fpre "$work/scan" -fsuf "$r" &
  done
  wait
  "$bin/olapfuse" -read "$work/reads.bin" $(for ((r = 0; r < ranges; r++)); do echo -input "$work/scanneighbors_$r.list"; done) \
    -st 0 -ed "$nread" -fpre "$work/merged_" -fsuf ""
  echo "$stamp" >"$work/settings"
fi
nread=$(read_count "$work/reads.bin")

# ---- timing

# compare LABEL INPUT_FILES -- PROGRAM ARGS...: rounds of cat then program.
compare() {
  local label=$1
  shift
  local files=()
  while [[ $1 != -- ]]; do files+=("$1"); shift; done
  shift
  local size
  size=$(du -ch "${files[@]}" | tail -1 | cut -f1)
  echo
  echo "$label: ${#files[@]} inputs, $size"
  printf '  %-6s %-9s %8s %8s %9s %10s %9s\n' round command wall_s cpu_s peak_MB wall/cat cpu/cat
  local best=""
  for ((round = 1; round <= rounds; round++)); do
    rm -f "$work/cat.out"
    measure sh -c 'cat "$@" >"$0"' "$work/cat.out" "${files[@]}"
    local cw=$wall cc=$cpu cm=$peak
    rm -f "$work/cat.out" "$work"/bench_out*
    measure "$@"
    printf '  %-6s %-9s %8.2f %8.2f %9s\n' "$round" cat "$cw" "$cc" "$(mib "$cm")"
    printf '  %-6s %-9s %8.2f %8.2f %9s %10s %9s\n' "$round" "$label" "$wall" "$cpu" "$(mib "$peak")" \
      "$(ratio "$wall" "$cw")" "$(ratio "$cpu" "$cc")"
    best+="$cw $cc $wall $cpu"$'\n'
  done
  printf '%s' "$best" | awk -v n="$label" "$awk_figures"'
    NR == 1 || $1 < cw { cw = $1 } NR == 1 || $2 < cc { cc = $2 }
    NR == 1 || $3 < pw { pw = $3 } NR == 1 || $4 < pc { pc = $4 }
    END { printf "  fastest rounds: cat %.2f s wall, %.2f s CPU; %s %.2f s wall, %.2f s CPU; ratios %s wall, %s CPU\n", cw, cc, n, pw, pc, ratio(pw, cw), ratio(pc, cc) }'
}

kfiles=() kargs=()
for ((p = 0; p < parts; p++)); do
  kfiles+=("$work/part$p.hash" "$work/part$p.index")
  kargs+=(-input "$work/part$p.hash" -input "$work/part$p.index")
done
lfiles=() largs=()
for ((r = 0; r < ranges; r++)); do
  lfiles+=("$work/scanneighbors_$r.list")
  largs+=(-input "$work/scanneighbors_$r.list")
done
cat "${kfiles[@]}" "${lfiles[@]}" >/dev/null  # warm the page cache

compare kmerfuse "${kfiles[@]}" -- "$bin/kmerfuse" "${kargs[@]}" -fpre "$work/bench_out" -fsuf _k
cmp -s "$work/bench_out_k.hash" "$work/merged.hash" && cmp -s "$work/bench_out_k.index" "$work/merged.index" ||
  bench_fail "kmerfuse output differs from the first merge"
compare olapfuse "${lfiles[@]}" -- "$bin/olapfuse" -read "$work/reads.bin" "${largs[@]}" -st 0 -ed "$nread" \
  -fpre "$work/bench_out_" -fsuf l
cmp -s "$work/bench_out_neighbors_l.list" "$work/merged_neighbors_.list" ||
  bench_fail "olapfuse output differs from the first merge"
rm -f "$work"/bench_out* "$work/cat.out"
