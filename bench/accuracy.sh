#!/usr/bin/env bash
# Scores the overlaps of olapkit and of its peers against the truth of
# simulated reads, and prints one table (docs/accuracy.md explains it).
#
#   bash bench/accuracy.sh [--work DIR] [--chrom N|all] [--sweep SET|none]
#                          [--no-sga] [--sga-limit S] [SET...]
#
#   SET            a read set, TYPE@COVERAGE with TYPE one of
#                    hs100  ART HiSeq 2500 profile, 100 bases (-ss HS25 -l 100)
#                    hs150  ART HiSeq 2500 profile, 150 bases (-ss HS25 -l 150)
#                    ms250  ART MiSeq v3 profile, 250 bases (-ss MSv3 -l 250)
#                  (default: hs100@10 hs150@10 ms250@10 hs100@30 hs150@30
#                  ms250@30; `bash bench/accuracy.sh --no-sga --sweep none
#                  hs100@10` is a quick run)
#   --work DIR     where the genome, reads and results go (default
#                  bench/data/accuracy, out of git); reads are simulated once
#                  and kept there, the PAF files are removed once scored
#   --chrom N|all  the genome: the first N bases of the Klebsiella pneumoniae
#                  HS11286 chromosome (Debian's kleborate-examples) and its
#                  six plasmids (default 2000000, 2.35 Mb in all, which keeps
#                  the default run's time down; all: the whole 5.3 Mb
#                  chromosome, 5.7 Mb in all); reads are kept per genome
#   --sweep SET    the set on which olapkit also runs with other K, h, e and
#                  max_cov (default hs100@10, when it is among the sets;
#                  none: no sweep)
#   --no-sga       leave out SGA; otherwise SGA (which takes minutes where the
#                  others take seconds) runs on its own small set: hs100@10
#                  from the chromosome's first 300 kb, with olapkit and
#                  minimap2 on the same reads
#   --sga-limit S  stop sga overlap after S seconds (default 900); its row then
#                  says so and scores nothing
#
# Every set is simulated from both strands (ART, fixed seed) with its true
# places (-sam). On each set run: olaprun -revcomp 1 (defaults: K 20, h 40,
# e 0.1, max_cov auto) and minimap2 -x sr -X --secondary=yes -t 8 (all-vs-all,
# -X leaves out self and dual mappings); SGA preprocess, index and overlap -m
# 40 -e 0.1 -x -t 8 on the SGA set. build/bench/accuracy_eval scores each PAF
# or ASQG: recall by true overlap length and strand relation, reported pairs
# without a true overlap, pairs with the wrong strand relation and, for
# olapkit, every PAF line's NM:i against the mismatches of its gapless
# alignment recomputed from the reads. The wall column is the program's wall
# time (8 cores; olaprun and minimap2 use them all).
#
# Missing tools are installed with apt-get; the suite is built (Release, in
# build/) first.
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
root=$bench_root

work=bench/data/accuracy chrom=2000000 sweep=hs100@10 sga=1 sga_limit=900 sets=()
while (($#)); do
  case $1 in
    --work) work=$2; shift 2 ;;
    --chrom) chrom=$2; shift 2 ;;
    --sweep) sweep=$2; shift 2 ;;
    --no-sga) sga=0; shift ;;
    --sga-limit) sga_limit=$2; shift 2 ;;
    -*) bench_fail "unknown option $1" ;;
    *) sets+=("$1"); shift ;;
  esac
done
((${#sets[@]})) || sets=(hs100@10 hs150@10 ms250@10 hs100@30 hs150@30 ms250@30)
[[ $chrom == all || $chrom =~ ^[1-9][0-9]*$ ]] || bench_fail "--chrom: a number of bases or all, not $chrom"
[[ $sga_limit =~ ^[1-9][0-9]*$ ]] || bench_fail "--sga-limit: a number of seconds, not $sga_limit"
art_args() {  # TYPE -> ART's profile and length
  case $1 in
    hs100) echo "-ss HS25 -l 100" ;;
    hs150) echo "-ss HS25 -l 150" ;;
    ms250) echo "-ss MSv3 -l 250" ;;
    *) return 1 ;;
  esac
}
for s in "${sets[@]}"; do
  [[ $s =~ ^([a-z0-9]+)@([1-9][0-9]*)$ ]] && art_args "${BASH_REMATCH[1]}" >/dev/null ||
    bench_fail "read set $s: expected hs100, hs150 or ms250, @, a coverage (e.g. hs100@10)"
done

# ---- tools
genome_xz=/usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz
need=()
command -v art_illumina >/dev/null || need+=(art-nextgen-simulation-tools)
[[ -f $genome_xz ]] || need+=(kleborate-examples)
command -v xz >/dev/null || need+=(xz-utils)
command -v minimap2 >/dev/null || need+=(minimap2)
((sga == 0)) || command -v sga >/dev/null || need+=(sga)
if ((${#need[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
build_suite readpack kmerbuild kmerfuse olapplan olapscan olapfuse olapdump olaprun bench_accuracy_eval
need_programs readpack kmerbuild olapplan olapscan olapdump olaprun
need_bench_tools accuracy_eval
eval_bin=$bench_bin/accuracy_eval

mkdir -p "$work"
work=$(cd "$work" && pwd)
started=$(date +%s)

# ---- genome: the chromosome cut to its first N bases (FILE, N or all), the
# plasmids whole; headers cut to their first word
slice_genome() {
  xz -dc "$genome_xz" | awk -v n="$2" '
    /^>/ { rec++; print $1; left = (rec == 1 && n != "all") ? n + 0 : -1; next }
    left < 0 { print; next }
    left > 0 { s = substr($0, 1, left); left -= length(s); print s }' >"$1.tmp"
  mv "$1.tmp" "$1"
}
genome=$work/genome_$chrom.fa
# the reads of each genome apart: a set is simulated once per genome
reads_dir=$work/reads_$chrom
[[ -s $genome ]] || slice_genome "$genome" "$chrom"
sga_genome=$work/genome_300000_chrom_only.fa
if ((sga)) && [[ ! -s $sga_genome ]]; then
  slice_genome "$sga_genome.all" 300000
  awk '/^>/ { rec++ } rec == 1' "$sga_genome.all" >"$sga_genome"
  rm -f "$sga_genome.all"
fi

# simulate NAME GENOME TYPE COV: $reads_dir/NAME.fq and .sam, once
simulate() {
  local out=$reads_dir/$1
  mkdir -p "$reads_dir"
  [[ -s $out.fq && -s $out.sam ]] && return 0
  # shellcheck disable=SC2046
  art_illumina $(art_args "$3") -i "$2" -f "$4" -rs 11 -na -sam -q -o "$out.tmp" >"$out.art.log" 2>&1 ||
    bench_fail "art_illumina failed for $1: $(tail -3 "$out.art.log")"
  mv "$out.tmp.sam" "$out.sam"
  mv "$out.tmp.fq" "$out.fq"
}

table=$work/table.md notes=$work/notes.txt truths=$work/truth.txt
{ "$eval_bin" -header | sed '1s/$/ wall s |/; 2s/$/---|/'; } >"$table"
: >"$notes"
: >"$truths"

# score LABEL TOOL SECONDS FORMAT FILE [FASTQ]: one row of the table
score() {
  local label=$1 tool=$2 secs=$3 fmt=$4 file=$5 reads=${6:-}
  local extra=()
  [[ -z $reads ]] || extra=(-reads "$reads")
  "$eval_bin" -sam "$reads_dir/$label.sam" -label "$label" -tool "$tool" "-$fmt" "$file" "${extra[@]}" |
    sed "s/\$/ $secs |/" >>"$table"
}

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# olapkit LABEL NAME [OLAPRUN OPTIONS...]
olapkit() {
  local label=$1 name=$2 dir=$work/run/$1 t
  shift 2
  mkdir -p "$dir"
  rm -rf "$dir/$name"*
  echo "   olaprun -revcomp 1 $* on $label"
  t=$(now)
  "$bin/olaprun" -input "$reads_dir/$label.fq" -fpre "$dir/" -fsuf "$name" -revcomp 1 "$@" \
    >"$dir/$name.out" 2>"$dir/$name.err" || bench_fail "olaprun failed on $label: $(tail -3 "$dir/$name.err")"
  t=$(elapsed "$t")
  local what="olapkit${*:+ $*}"
  [[ $# -gt 0 ]] || what="olapkit (defaults)"
  score "$label" "$what" "$t" paf "$dir/$name.paf" "$reads_dir/$label.fq"
  # what the list leaves out, from olaprun's summary
  grep -E '^(coverage filter|skipped reads|not stored):' "$dir/$name.summary.txt" |
    sed "s|^|$label, $what: |" >>"$notes" || true
  rm -f "$dir/$name.paf" "$dir/neighbors_$name.list"
}

# mm2 LABEL
mm2() {
  local label=$1 dir=$work/run/$1 t fq=$reads_dir/$1.fq
  mkdir -p "$dir"
  echo "   minimap2 on $label"
  t=$(now)
  minimap2 -x sr -X --secondary=yes -t 8 -o "$dir/mm.paf" "$fq" "$fq" 2>"$dir/mm.err" ||
    bench_fail "minimap2 failed on $label: $(tail -3 "$dir/mm.err")"
  t=$(elapsed "$t")
  score "$label" "minimap2 -x sr -X" "$t" paf "$dir/mm.paf"
  rm -f "$dir/mm.paf"
}

# sga_run LABEL
sga_run() {
  local label=$1 dir=$work/run/$1/sga t rc=0
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "   sga on $label"
  t=$(now)
  (
    cd "$dir"
    sga preprocess --no-primer-check --permute-ambiguous -m 1 -o sga.fq "$reads_dir/$label.fq" >sga.log 2>&1
    sga index -a ropebwt -t 8 sga.fq >>sga.log 2>&1
    timeout "$sga_limit" sga overlap -m 40 -e 0.1 -x -t 8 sga.fq >>sga.log 2>&1
  ) || rc=$?
  t=$(elapsed "$t")
  if ((rc == 124)); then
    echo "| $label | sga overlap -m 40 -e 0.1 -x (stopped after $sga_limit s) | - | - | - | - | - | - | - | - | - | - | - | - | - | $t |" >>"$table"
  elif ((rc != 0)); then
    bench_fail "sga failed on $label: $(tail -3 "$dir/sga.log")"
  else
    score "$label" "sga overlap -m 40 -e 0.1 -x" "$t" asqg <(zcat "$dir/sga.asqg.gz")
  fi
  rm -rf "$dir"
}

echo "machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p'), $(free -g | awk '/^Mem:/ { print $2 }') GiB memory; load $(uptime | sed 's/.*load average: //')"
echo "genome: $(grep -c '>' "$genome") sequences, $(grep -v '>' "$genome" | tr -d '\n' | wc -c) bases ($genome)"

for set in "${sets[@]}"; do
  type=${set%@*} cov=${set#*@}
  echo "== $set, load: $(uptime | sed 's/.*load average: //')"
  simulate "$set" "$genome" "$type" "$cov"
  "$eval_bin" -sam "$reads_dir/$set.sam" -label "$set" -truth >>"$truths"
  olapkit "$set" default
  mm2 "$set"
  if [[ $set == "$sweep" ]]; then
    olapkit "$set" k16 -K 16
    olapkit "$set" k24 -K 24
    olapkit "$set" h30 -h 30
    olapkit "$set" e005 -e 0.05
    olapkit "$set" cov4 -max_cov 4
    olapkit "$set" cov0 -max_cov 0
  fi
  rm -rf "$work/run/$set"
done
if ((sga)); then
  set=hs100@10-300kb
  echo "== $set (SGA), load: $(uptime | sed 's/.*load average: //')"
  simulate "$set" "$sga_genome" hs100 10
  "$eval_bin" -sam "$reads_dir/$set.sam" -label "$set" -truth >>"$truths"
  olapkit "$set" default
  mm2 "$set"
  sga_run "$set"
  rm -rf "$work/run/$set"
fi
rm -rf "$work/run"

echo
echo "load at the end: $(uptime | sed 's/.*load average: //'); $(($(date +%s) - started)) s in all"
echo
cat "$table"
echo
echo "Truth (pairs of reads whose genome intervals share at least so many bases):"
cat "$truths"
echo
echo "What olapkit's lists leave out (olaprun's summary):"
cat "$notes"
