#!/usr/bin/env bash
# The string graph against the genome the reads were simulated from: the
# unitigs of olapgraph (on olaprun's list), SGA's contigs (preprocess, index,
# overlap, assemble) and miniasm's unitigs (on olaprun's -pairs once PAF), all
# from the same reads, each aligned to the genome with minimap2 -x asm5 and
# scored: count, N50, largest, the genome fraction their alignments cover,
# identity (matching bases over the aligned columns of the primary
# alignments) and the unitigs that map in two places (two primary pieces,
# the shorter one longer than 1,000 bases: a join of two places of the
# genome; the longest such piece is given). Prints one Markdown table with
# wall time and peak memory of each route.
#
#   bash bench/graph.sh [--threads T] [--work DIR] [--demo] [COVERAGE]
#
#   COVERAGE     Klebsiella reads of bench/make-data.sh (default 30)
#   --threads T  threads of every program (default 8)
#   --work DIR   intermediate files (default bench/data/graph, out of git)
#   --score GENOME CONTIGS
#                only score a FASTA of contigs (or the S lines of a GFA)
#                against GENOME, one row with no times
#   --demo       instead, the demo's reads (lambda phage, 30x, ART seed 1 as
#                scripts/demo.sh makes them): olapgraph alone, scored, and
#                its Bandage picture drawn into docs/gfa_bandage.png
#
# olapgraph runs with -tips 1 -bubbles 1 -short 0.8 (its defaults keep
# tips and bubbles and every edge); SGA with its defaults but -m 40 (the
# minimum overlap of olaprun), miniasm with the short-read settings
# -m 30 -s 40 -i 0.8 -o 40 -c 2 -e 2 -n 2 -1 -2 -r 0.8,0.5.
# Missing tools (sga, miniasm, minimap2, Bandage, ART) are installed with
# apt-get. Needs a Release build in build/.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

threads=8
work=$bench_root/bench/data/graph
demo=0
cov=30
score_only=()
while (($#)); do
  case $1 in
    --score) score_only=("$2" "$3"); shift 3 ;;
    --threads) threads=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --demo) demo=1; shift ;;
    [1-9]*) cov=$1; shift ;;
    *) bench_fail "unknown word $1 (see the head of the script)" ;;
  esac
done
graph_words=(-tips 1 -bubbles 1 -short 0.8)

need=()
command -v sga >/dev/null || need+=(sga)
command -v miniasm >/dev/null || need+=(miniasm)
command -v minimap2 >/dev/null || need+=(minimap2)
command -v Bandage >/dev/null || need+=(bandage)
command -v art_illumina >/dev/null || need+=(art-nextgen-simulation-tools)
[[ -f /usr/share/doc/bowtie2/examples/reference/lambda_virus.fa.gz ]] || need+=(bowtie2-examples)
if ((${#need[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
need_programs olaprun olapgraph
mkdir -p "$work"

# fasta_of_gfa GFA FASTA: the S lines' bases.
fasta_of_gfa() { awk -F'\t' '$1 == "S" { print ">" $2; print $3 }' "$1" >"$2"; }

# score NAME CONTIGS WALL PEAK: one row of the table.
score() {
  local name=$1 contigs=$2 paf=$work/$1.asm5.paf lengths covered glen
  paf=$work/$(echo "$name" | tr -c 'A-Za-z0-9\n' _).asm5.paf
  minimap2 -x asm5 -c -t "$threads" "$genome" "$contigs" >"$paf" 2>/dev/null
  # Count, total, N50 and largest from the contigs' lengths, longest first.
  lengths=$(awk '/^>/ { if (n++) print l; l = 0; next } { l += length($0) } END { if (n) print l }' "$contigs" |
    sort -rn | awk '{ l[NR] = $1; t += $1 } END {
      for (i = 1; i <= NR; i++) { s += l[i]; if (2 * s >= t) { n50 = l[i]; break } }
      print NR, t, n50 + 0, l[1] + 0 }')
  glen=$(awk '/^>/ { next } { g += length($0) } END { print g }' "$genome")
  # Genome bases under any alignment: the intervals sorted and merged.
  covered=$(awk -F'\t' '{ print $6 "\t" $8 "\t" $9 }' "$paf" | sort -k1,1 -k2,2n | awk -F'\t' '
    $1 != cur || $2 > ce { if (ce > cs) c += ce - cs; cur = $1; cs = $2; ce = $3; next }
    $3 > ce { ce = $3 }
    END { if (ce > cs) c += ce - cs; print c + 0 }')
  awk -v name="$name" -v wall="$3" -v peak="$4" -v lengths="$lengths" -v covered="$covered" -v glen="$glen" -F'\t' '
    /tp:A:P/ { match_ += $10; cols += $11; pieces[$1]++; piece[$1, pieces[$1]] = $4 - $3 }
    END {
      split(lengths, f, " ")
      twice = 0; longest2 = 0
      for (q in pieces) {
        if (pieces[q] < 2) continue
        # The second longest piece of the unitig.
        a = 0; b = 0
        for (j = 1; j <= pieces[q]; j++) { p = piece[q, j]; if (p > a) { b = a; a = p } else if (p > b) b = p }
        if (b > 1000) { twice++; if (b > longest2) longest2 = b }
      }
      printf "| %s | %d | %d | %d | %d | %.2f%% | %.4f%% | %d | %d | %s | %s |\n", name, f[1], f[2], f[3], f[4],
             100 * covered / glen, cols ? 100 * match_ / cols : 0, twice, longest2, wall, peak
    }' "$paf"
}

header() {
  echo "| route | unitigs | bases | N50 | largest | genome covered | identity | in two places | longest second place | wall s | peak MiB |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
}

if ((${#score_only[@]})); then
  genome=${score_only[0]}
  contigs=${score_only[1]}
  if [[ $contigs == *.gfa ]]; then
    fasta_of_gfa "$contigs" "$work/scored.fa"
    contigs=$work/scored.fa
  fi
  header
  score "$(basename "${score_only[1]}")" "$contigs" - -
  exit 0
fi

if ((demo)); then
  genome=$work/lambda.fa
  gzip -dc /usr/share/doc/bowtie2/examples/reference/lambda_virus.fa.gz >"$genome"
  [[ -s $work/lambda.fq ]] || art_illumina -ss HS25 -i "$genome" -l 100 -f 30 -rs 1 -na -q -o "$work/lambda" >/dev/null 2>&1
  rm -rf "$work/demo"
  "$bin/olaprun" -input "$work/lambda.fq" -fpre "$work/demo/" -revcomp 1 -j "$threads" -keep 1 >/dev/null
  packed=$(ls -d "$work"/demo/olaprun-work.*)
  for words in "" "${graph_words[*]}"; do
    # shellcheck disable=SC2086
    measure "$bin/olapgraph" -input "$work/demo/neighbors_overlaps.list" -read "$packed/reads.bin" \
      -names "$packed/reads.names" -threads "$threads" -o "$work/demo.gfa" $words 2>"$work/demo.graph.txt"
    fasta_of_gfa "$work/demo.gfa" "$work/demo.fa"
    ((${#words})) || { header; }
    score "olapgraph ${words:-(defaults)}" "$work/demo.fa" "$wall" $((peak / 1024))
  done
  cat "$work/demo.graph.txt" >&2
  Bandage info "$work/demo.gfa" >&2
  QT_QPA_PLATFORM=offscreen Bandage image "$work/demo.gfa" "$bench_root/docs/gfa_bandage.png" --height 420 --nodewidth 8 --names --lengths
  echo "drawn: docs/gfa_bandage.png" >&2
  exit 0
fi

bash "$bench_root/bench/make-data.sh" "$cov" >&2
fq=$bench_root/bench/data/kp$cov.fq
genome=$bench_root/bench/data/kp.fa
echo "machine: $(nproc) cores, $(free -g | awk '/^Mem:/ { print $2 }') GiB memory; ${cov}x, $threads threads" >&2
rm -rf "$work/olap" "$work/sga"
mkdir -p "$work/sga"

measure "$bin/olaprun" -input "$fq" -fpre "$work/olap/" -revcomp 1 -pairs once -j "$threads" -keep 1 >/dev/null
run_wall=$wall run_peak=$peak
packed=$(ls -d "$work"/olap/olaprun-work.*)
measure "$bin/olapgraph" -input "$work/olap/neighbors_overlaps.list" -read "$packed/reads.bin" \
  -names "$packed/reads.names" -threads "$threads" -o "$work/olap.gfa" "${graph_words[@]}" 2>"$work/olap.graph.txt"
graph_wall=$wall graph_peak=$peak
list_mib=$(($(stat -c %s "$work/olap/neighbors_overlaps.list") / 1048576))
fasta_of_gfa "$work/olap.gfa" "$work/olap.fa"

(
  cd "$work/sga"
  sga_wall=0 sga_peak=0
  for step in "preprocess -o reads.pp.fa $fq" "index -a ropebwt -t $threads reads.pp.fa" \
              "overlap -m 40 -t $threads reads.pp.fa" "assemble -m 40 -o asm reads.pp.asqg.gz"; do
    # shellcheck disable=SC2086
    measure sga $step >/dev/null 2>>sga.log
    sga_wall=$(awk -v a="$sga_wall" -v b="$wall" 'BEGIN { print a + b }')
    ((peak <= sga_peak)) || sga_peak=$peak
    [[ $step == assemble* ]] && echo "$wall" >assemble.wall
  done
  echo "$sga_wall $sga_peak" >times
)
read -r sga_wall sga_peak <"$work/sga/times"

measure miniasm -m 30 -s 40 -i 0.8 -o 40 -c 2 -e 2 -n 2 -1 -2 -r 0.8,0.5 -f "$fq" "$work/olap/overlaps.paf" \
  >"$work/miniasm.gfa" 2>/dev/null
mini_wall=$wall mini_peak=$peak
fasta_of_gfa "$work/miniasm.gfa" "$work/miniasm.fa"

header
score "olaprun + olapgraph" "$work/olap.fa" "$(awk -v a="$run_wall" -v b="$graph_wall" 'BEGIN { print a + b }')" \
  $(((run_peak > graph_peak ? run_peak : graph_peak) / 1024))
score "olapgraph alone (the list to GFA)" "$work/olap.fa" "$graph_wall" $((graph_peak / 1024))
score "SGA (preprocess, index, overlap, assemble)" "$work/sga/asm-contigs.fa" "$sga_wall" $((sga_peak / 1024))
score "SGA assemble alone" "$work/sga/asm-contigs.fa" "$(cat "$work/sga/assemble.wall")" $((sga_peak / 1024))
score "olaprun + miniasm" "$work/miniasm.fa" "$(awk -v a="$run_wall" -v b="$mini_wall" 'BEGIN { print a + b }')" \
  $(((run_peak > mini_peak ? run_peak : mini_peak) / 1024))
echo
echo "olapgraph's list: $list_mib MiB; its summary:"
sed 's/^/    /' "$work/olap.graph.txt"
