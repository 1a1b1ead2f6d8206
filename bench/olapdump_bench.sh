#!/usr/bin/env bash
# Times olapdump in each format and reports its peak memory, with its wall
# and CPU time as multiples of cat reading the same list file.
#   bash bench/olapdump_bench.sh [NREADS] [NEIGHBORS]
# uses a generated list file (NREADS reads of 100 bases, about NEIGHBORS
# neighbors each);
#   LIST=FILE READS=FILE [NAMES=FILE] [REVCOMP=1] [OLD=BINARY] bash bench/olapdump_bench.sh
# uses a list of a real run (olaprun -keep 1 leaves reads.bin and reads.names
# in its work folder). Each format is then written to a file and also timed
# against cat copying a file of the output's size to a file beside it (what
# the disk allows); with OLD, another olapdump binary is timed on the same
# input, its outputs compared byte for byte. With THREADS=N, olapdump
# -threads N is timed too, its outputs compared with one thread's, its wall
# and CPU time given as multiples of one thread's.
# Both ways, PAF written gzip-compressed (-o x.paf.gz, -threads GZ_THREADS,
# default 8) is timed against olapdump's PAF piped through gzip, the two
# compared after decompressing, and the ratio of their wall times given.
# Needs a Release build in build/ (bash tests/run.sh makes one).
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
need_programs olapdump
temp_work

# gz_against_gzip ARGS...: PAF of the list ARGS name, to a .gz name in
# threads and through | gzip.
gz_against_gzip() {
  local threads=${GZ_THREADS:-8}
  measure sh -c '"$0" "$@" -format paf | gzip >"$GZ_PIPED"' "$bin/olapdump" "$@" \
    || bench_fail "olapdump | gzip failed"
  local pipe_wall=$wall
  echo "$(measured "paf | gzip")"
  measure "$bin/olapdump" "$@" -format paf -threads "$threads" -o "$work/own.paf.gz"
  echo "$(measured "paf -threads $threads -o x.paf.gz"); (| gzip)/own: wall $(ratio "$pipe_wall" "$wall")"
  echo "  sizes: | gzip $(du -h "$GZ_PIPED" | cut -f1), own $(du -h "$work/own.paf.gz" | cut -f1)"
  cmp <(gzip -dc "$GZ_PIPED") <(gzip -dc "$work/own.paf.gz") || bench_fail "the .gz output decompresses to other bytes"
  echo "  both decompress to the same bytes"
  rm -f "$GZ_PIPED" "$work/own.paf.gz"
}
export GZ_PIPED=$work/piped.paf.gz

if [[ -n ${LIST:-} ]]; then
  [[ -f $LIST && -f ${READS:-} ]] || bench_fail "LIST and READS must name a list file and its read file"
  list=$LIST reads=$READS
  args=(-input "$list" -read "$reads")
  [[ -z ${NAMES:-} ]] || args+=(-names "$NAMES")
  [[ ${REVCOMP:-0} != 1 ]] || args+=(-revcomp 1)
  echo "input: $(du -h "$list" | cut -f1) list file, read file $reads${NAMES:+, names}${REVCOMP:+, -revcomp $REVCOMP}"
  cat "$list" "$reads" ${NAMES:+"$NAMES"} >/dev/null
  for format in paf tsv; do
    "$bin/olapdump" "${args[@]}" -format "$format" -o "$work/warm.$format"
    measure sh -c 'cat "$1" >"$2"' _ "$work/warm.$format" "$work/copy.$format"
    cat_wall=$wall cat_cpu=$cpu
    echo "$(measured "$format: cat of a $(du -h "$work/warm.$format" | cut -f1) file into a file")"
    rm -f "$work/copy.$format"
    measure "$bin/olapdump" "${args[@]}" -format "$format" -o "$work/new.$format"
    new_wall=$wall new_cpu=$cpu
    echo "$(measured "$format: olapdump"); wall/cat $(ratio "$wall" "$cat_wall"), cpu/cat $(ratio "$cpu" "$cat_cpu")"
    if [[ -n ${THREADS:-} ]]; then
      measure "$bin/olapdump" "${args[@]}" -format "$format" -threads "$THREADS" -o "$work/threads.$format"
      echo "$(measured "$format: olapdump -threads $THREADS"); wall/cat $(ratio "$wall" "$cat_wall")," \
        "cpu/cat $(ratio "$cpu" "$cat_cpu"); against one thread: wall $(ratio "$wall" "$new_wall")," \
        "cpu $(ratio "$cpu" "$new_cpu")"
      cmp "$work/new.$format" "$work/threads.$format" || bench_fail "$format: -threads $THREADS differs"
      rm -f "$work/threads.$format"
    fi
    if [[ -n ${OLD:-} ]]; then
      measure "$OLD" "${args[@]}" -format "$format" -o "$work/old.$format"
      echo "$(measured "$format: $OLD"); wall/cat $(ratio "$wall" "$cat_wall"), cpu/cat $(ratio "$cpu" "$cat_cpu");" \
        "olapdump/old: wall $(ratio "$new_wall" "$wall"), cpu $(ratio "$new_cpu" "$cpu")"
      cmp "$work/new.$format" "$work/old.$format" || bench_fail "$format: outputs differ"
      echo "  $format: outputs identical"
      rm -f "$work/old.$format"
    fi
    rm -f "$work/warm.$format" "$work/new.$format"
  done
  gz_against_gzip "${args[@]}"
  exit 0
fi

nreads=${1:-1500000}
neighbors=${2:-40}
need_bench_tools make_neighbor_lists

"$bench_bin/make_neighbor_lists" "$work" "$nreads" 1 "$neighbors" 7
list=$work/neighbors_in0.list
seq -f "read_%.0f" 0 $((nreads - 1)) >"$work/reads.names"
echo "input: $(du -h "$list" | cut -f1) list file, $nreads reads"

# The baseline: moving the list file's bytes.
cat "$list" >/dev/null
measure sh -c 'cat "$1" >/dev/null' _ "$list"
cat_wall=$wall cat_cpu=$cpu
measured "cat of the list file"

run() {
  local label=$1
  shift
  measure "$bin/olapdump" -input "$list" -read "$work/reads.bin" "$@" >/dev/null
  echo "$(measured "$label"); wall/cat $(ratio "$wall" "$cat_wall"), cpu/cat $(ratio "$cpu" "$cat_cpu")"
}
for format in tsv paf summary; do
  run "$format to /dev/null" -format "$format"
done
run "paf with names to /dev/null" -format paf -names "$work/reads.names"
# The second half of the reads read as complements of the first (a list of
# random ids, so only the timing means anything).
if ((nreads % 2 == 0)); then
  run "paf -revcomp 1 to /dev/null" -format paf -revcomp 1 -names "$work/reads.names"
fi
run "tsv to a file" -format tsv -o "$work/out.tsv"
echo "  output $(du -h "$work/out.tsv" | cut -f1)"
gz_against_gzip -input "$list" -read "$work/reads.bin" -names "$work/reads.names"
