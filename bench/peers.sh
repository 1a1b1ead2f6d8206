#!/usr/bin/env bash
# Runs every stage of the suite on simulated reads next to a peer doing the
# same job, and prints one table: wall time, CPU time (user + system) and peak
# memory of each, the stage's figures as multiples of its peer's, and how each
# stage's figures grow from the first coverage to the others.
#
#   bash bench/peers.sh [--skip NAME@COV]... [--work DIR] [--sga-limit S]
#                       [--base BIN] [--table] [COVERAGES...]
#   bash bench/peers.sh --repeat-genome SIZE_MB [--threads T] [--skip minimap2@COV]
#                       [--work DIR] [--table] [COVERAGES...]
#
#   COVERAGES      read coverages to simulate with bench/make-data.sh
#                  (default 10 30); growth is measured from the first
#   --skip N@C     leave out peer N (model, jellyfish, minimap2, sga) at
#                  coverage C, e.g. --skip model@30 (the plain scan model
#                  takes a quarter of an hour at 10x, far longer at 30x)
#   --work DIR     where the intermediate files go (default bench/data/peers,
#                  out of git); removed per coverage when done
#   --base BIN     the folder of another build's olapscan (an earlier
#                  commit's, say): its full-range scan is timed too, as the
#                  peer of this build's full-range scans, and its list must
#                  equal theirs
#   --table        only print the table of the figures already measured in
#                  the work folder (for a run that was stopped, say)
#   --sga-limit S  stop sga overlap after S seconds (default 1200): its time
#                  is then shown as a lower bound (">"), the ratios against
#                  it as upper bounds ("<")
#   --repeat-genome S
#                  instead of the stages below, the whole run alone on a
#                  genome of S million bases with eukaryote-like repeats
#                  (bench/make-data.sh --repeat-genome S: 150-base reads, at
#                  the coverages given, default 20): olaprun -j T -revcomp 1
#                  -paf - against minimap2 -x sr -X --secondary=yes -t T,
#                  each PAF streamed to a count of its lines (the PAFs of a
#                  large genome outgrow the disk: 47 and 70 GB at 100 Mb);
#                  olaprun's list and summary are still written
#   --threads T    with --repeat-genome: the threads of both (default all
#                  cores, nproc)
#
# Stages and peers (K 20, -h 40, -e 0.1; every peer on the same reads):
#   readpack -revcomp 1        vs cat of the FASTQ into one file
#   kmerbuild, forward reads   vs jellyfish count -m 20 -t 1 (no -C)
#   kmerbuild, both strands    vs jellyfish count -m 20 -t 1 -C
#   kmerbuild, 8 hash parts    vs kmerbuild of all reads (one process);
#     side by side             the parts' hash files concatenated must equal
#     (-hash_st/-hash_ed)      the whole table's, and their index entries
#                              (each index past its 4-byte count) the
#                              whole index's entries
#   olapplan over the 8 parts  no peer
#     (-shards 8)
#   olapscan, full hash range  vs the plain scan model, same options and
#                              max_cov (olapplan's automatic choice); both
#                              list files must be byte for byte equal
#   olapscan, 1/8 read range   vs olapscan, full range: one job of the plan,
#     (-list_st 0 -list_ed     walking the whole table (the 8 parts), keeping
#     n/8)                     the lists of its reads; its peak memory as a
#                              share of the full scan's is printed
#   olapscan, 8 read ranges    vs olapscan, full range; the 8 lists joined
#     side by side             must equal the full-range scan's (they do
#                              while no read reaches 1000 neighbors)
#   olapscan, full range,      vs olapscan, full range (one thread); both
#     -threads 8               lists must be byte for byte equal
#   olapdump -format paf       vs cat of its list file into one file
#   olaprun -j 8 -revcomp 1    vs minimap2 -x sr -X --secondary=yes -t 8
#     (FASTQ to PAF)           and vs sga preprocess + index -a ropebwt -t 8
#                              + overlap -m 40 -e 0.1 -x -t 8
# jellyfish gets a hash size (-s) of the number of distinct k-mers that
# kmerbuild found, so it never grows its table. Peak memory is the largest
# resident size of any one process (/usr/bin/time), also for the rows of
# programs side by side (their CPU time is summed). olaprun has two rows:
# its peak as the proportional set sizes of olaprun and all its workers
# summed (sampled twice a second), and its largest single process. Its notes
# give the peak of its work folder (its own last progress line) against the
# size of the list file it leaves.
# SGA's three steps run one after the other: their times add up, the peak is
# the largest step's. The load of the machine (uptime) is printed before and
# after each coverage: on a shared machine the seconds drift, the ratios of
# one run are the figures to compare.
#
# Missing peers are installed with apt-get. Needs a Release build in build/
# (bash tests/run.sh makes one, with the scan model in build/tests/model/).
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
root=$bench_root

covs=() skips=() work=bench/data/peers sga_limit=1200 tableOnly=0 base="" repeat=0 repeat_mb="" threads="" threadsGiven=0
while (($#)); do
  case $1 in
    --skip) skips+=("$2"); shift 2 ;;
    --repeat-genome) repeat=1 repeat_mb=${2:-}; shift $(($# > 1 ? 2 : 1)) ;;
    --threads) threadsGiven=1 threads=${2:-}; shift $(($# > 1 ? 2 : 1)) ;;
    --work) work=$2; shift 2 ;;
    --sga-limit) sga_limit=$2; shift 2 ;;
    --base) base=$(cd "$2" && pwd) || exit 1; shift 2 ;;
    --table) tableOnly=1; shift ;;
    -*) echo "peers.sh: unknown option $1" >&2; exit 1 ;;
    *) covs+=("$1"); shift ;;
  esac
done
if ((repeat)); then
  [[ $repeat_mb =~ ^[1-9][0-9]*$ ]] || bench_fail "--repeat-genome takes a size in Mb (a whole number), got \"$repeat_mb\""
  [[ -z $base ]] || bench_fail "--base compares olapscan's stages, which --repeat-genome leaves out"
  ((!threadsGiven)) || [[ $threads =~ ^[1-9][0-9]*$ ]] ||
    bench_fail "--threads takes a whole number from 1, got \"$threads\""
  ((${#covs[@]})) || covs=(20)
else
  ((!threadsGiven)) || bench_fail "--threads goes with --repeat-genome (the other rows run 8 threads)"
  ((${#covs[@]})) || covs=(10 30)
fi
skipped() { local s; for s in "${skips[@]}"; do [[ $s == "$1@$2" ]] && return 0; done; return 1; }
# A peer left out at every coverage need not be installed.
wanted() { local c; for c in "${covs[@]}"; do skipped "$1" "$c" || return 0; done; return 1; }

# table: the figures measured so far, as a Markdown table, into $work/table.md
table() {
  first=${covs[0]}
  awk -v first="$first" -v repeat="$repeat_mb" "$awk_figures"'
    FNR == 1 { file++ }
    file == 1 { wall[$1, $2] = $3; cpu[$1, $2] = $4; peak[$1, $2] = $5; next }
    file == 2 { note[$1, $2] = $3; next }
    file == 3 { order[++n] = $0 }
    function fmt(v) { return v == "" ? "-" : sprintf("%.2f", v) }
    function mb(v) { return mib(v, "%.0f") }
    function ratio3(a, b) { return ratio(a, b, "%.3g") }
    END {
      print "| cov | stage | wall s | CPU s | peak MB | peer | peer wall s | peer CPU s | peer peak MB | wall / peer | CPU / peer | peak / peer | wall growth | peak growth |"
      print "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
      split(covs, cs, " ")
      for (ci = 1; ci in cs; ci++) {
        c = cs[ci]
        for (i = 1; i <= n; i++) {
          split(order[i], f, "|")
          s = f[1]; p = f[2]; label = f[3]; plabel = f[4]
          if (!((c, s) in wall)) continue
          if (p == "base_scan" && !((c, p) in wall)) continue
          pw = p != "" && ((c, p) in wall) ? wall[c, p] : ""
          pc = pw != "" ? cpu[c, p] : ""
          pp = pw != "" ? peak[c, p] : ""
          pl = p == "" ? "-" : (pw == "" ? plabel " (skipped)" : plabel)
          gw = c != first && ((first, s) in wall) ? ratio3(wall[c, s], wall[first, s]) : "-"
          gp = c != first && ((first, s) in wall) ? ratio3(peak[c, s], peak[first, s]) : "-"
          # a peer stopped at its time limit: its times are lower bounds
          lo = hi = ""
          if (p == "sga" && ((c, "sga_cut") in note)) { lo = ">"; hi = "<"; pl = pl " (stopped)" }
          printf "| %sx | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", c, label,
            fmt(wall[c, s]), fmt(cpu[c, s]), mb(peak[c, s]), pl, lo fmt(pw), lo fmt(pc), mb(pp),
            hi ratio3(wall[c, s], pw), hi ratio3(cpu[c, s], pc), ratio3(peak[c, s], pp), gw, gp
        }
      }
      print ""
      for (ci = 1; ci in cs; ci++) {
        c = cs[ci]
        if (repeat != "") {
          line = c "x: " note[c, "reads"] " reads of 150 bases (with complements) from the " repeat " Mb repeat genome, max_cov " note[c, "max_cov"]
          line = line (((c, "olaprun_in_memory") in note) ? "; olaprun built the k-mer table in memory" : "; olaprun wrote the k-mer table to files")
          if ((c, "work_peak") in note)
            line = line sprintf("; olaprun work folder peaked at %.1f MiB, final list %.1f MiB, ratio %.2f",
              note[c, "work_peak"] / 1048576, note[c, "list_bytes"] / 1048576, note[c, "work_peak"] / note[c, "list_bytes"])
          line = line sprintf("; cores busy (CPU / wall): olaprun %.1f of %d", cpu[c, "olaprun"] / wall[c, "olaprun"], note[c, "threads"])
          if ((c, "minimap2") in wall) line = line sprintf(", minimap2 %.1f", cpu[c, "minimap2"] / wall[c, "minimap2"])
          line = line "; PAF lines: olaprun " note[c, "olaprun_paf"]
          if ((c, "minimap2_paf") in note) line = line ", minimap2 " note[c, "minimap2_paf"]
          print line
          continue
        }
        line = c "x: " note[c, "reads"] " reads (with complements), " note[c, "kmers"] " distinct 20-mers, max_cov " note[c, "max_cov"]
        if ((c, "pairs") in note) {
          line = line sprintf("; scan: %d pairs visited, olapscan %.1f ns/pair (CPU), model %.1f ns/pair, list files equal (%d bytes)",
            note[c, "pairs"], cpu[c, "olapscan"] * 1e9 / note[c, "pairs"], cpu[c, "model"] * 1e9 / note[c, "pairs"], note[c, "scan_equal"])
        }
        line = line "; hash parts joined equal the whole table; the 8 read-range lists joined equal the full-range scan list"
        if ((c, "base_equal") in note) line = line "; the full-range scan list equals that of --base"
        if ((c, "scan_eighth") in peak && (c, "olapscan") in peak)
          line = line sprintf("; 1/8 read-range scan peak / full scan peak %.3f", peak[c, "scan_eighth"] / peak[c, "olapscan"])
        if ((c, "work_peak") in note)
          line = line sprintf("; olaprun work folder peaked at %.1f MiB, final list %.1f MiB, ratio %.2f",
            note[c, "work_peak"] / 1048576, note[c, "list_bytes"] / 1048576, note[c, "work_peak"] / note[c, "list_bytes"])
        if ((c, "result_bytes") in note)
          line = line sprintf(", results (list, PAF, summary, written beside it) %.1f MiB", note[c, "result_bytes"] / 1048576)
        if ((c, "olaprun_in_memory") in note) line = line "; olaprun built the k-mer table in memory"
        if ((c, "olaprun_equal") in note) line = line "; the olaprun list equals the full-range scan list"
        line = line "; PAF lines: olaprun " note[c, "olaprun_paf"]
        if ((c, "minimap2_paf") in note) line = line ", minimap2 " note[c, "minimap2_paf"]
        if ((c, "sga_edges") in note) line = line "; SGA overlaps (ED lines) " note[c, "sga_edges"]
        if ((c, "sga_cut") in note) line = line "; sga overlap stopped after " note[c, "sga_cut"] " s"
        print line
      }
    }' covs="${covs[*]}" "$res" "$notes" - < <(table_rows) >"$work/table.md"
}

# table_rows: the rows of the table, one a line: the figures' key, the
# peer's key, the row's label and the peer's.
table_rows() {
  if [[ -n $repeat_mb ]]; then
    local t
    t=${threads:-$(awk '$2 == "threads" { t = $3 } END { print t }' "$notes")}
    echo "olaprun|minimap2|olaprun -j $t -paf - (PSS sum of processes)|minimap2 -t $t"
    echo "olaprun_largest|minimap2|olaprun -j $t -paf - (largest process)|minimap2 -t $t"
    return
  fi
  cat <<'EOF'
readpack|cat_fq|readpack -revcomp 1|cat FASTQ
readpack_fwd|cat_fq|readpack (forward only)|cat FASTQ
kmerbuild_fwd|jellyfish|kmerbuild, forward reads|jellyfish -t 1
kmerbuild|jellyfish_C|kmerbuild, both strands|jellyfish -t 1 -C
kmerparts|kmerbuild|kmerbuild, 8 hash parts side by side|kmerbuild of all reads
olapplan||olapplan over the 8 parts|
olapscan|model|olapscan, full range|scan model
scan_eighth|olapscan|olapscan, 1/8 read range|olapscan, full range
scan_ranges|olapscan|olapscan, 8 read ranges side by side|olapscan, full range
scan_threads|olapscan|olapscan, full range, -threads 8|olapscan, full range
olapscan|base_scan|olapscan, full range|olapscan of --base, full range
scan_threads|base_scan|olapscan, full range, -threads 8|olapscan of --base, full range
olapdump|cat_list|olapdump -format paf|cat
olaprun|minimap2|olaprun -j 8 (PSS sum of processes)|minimap2 -t 8
olaprun_largest|minimap2|olaprun -j 8 (largest process)|minimap2 -t 8
olaprun|sga|olaprun -j 8 (PSS sum of processes)|SGA -t 8
EOF
}

if ((tableOnly)); then
  work=$(cd "$work" && pwd)
  res=$work/results notes=$work/notes
  table
  cat "$work/table.md"
  exit 0
fi

[[ -n $threads ]] || threads=$(nproc)

# ---- tools
need=()
wanted minimap2 && ! command -v minimap2 >/dev/null && need+=(minimap2)
if [[ -z $repeat_mb ]]; then
  wanted jellyfish && ! command -v jellyfish >/dev/null && need+=(jellyfish)
  wanted sga && ! command -v sga >/dev/null && need+=(sga)
  [[ -f /usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz ]] || need+=(kleborate-examples)
fi
command -v art_illumina >/dev/null || need+=(art-nextgen-simulation-tools)
[[ -x /usr/bin/time ]] || need+=(time)
if ((${#need[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
build_suite
need_programs readpack kmerbuild olapplan olapscan olapdump olaprun
if [[ -n $repeat_mb ]]; then
  need_bench_tools repeat_genome
  bash bench/make-data.sh --repeat-genome "$repeat_mb" "${covs[@]}"
else
  model=$root/build/tests/model/scan_model
  need_built "$model"
  need_bench_tools file_counts
  bash bench/make-data.sh "${covs[@]}"
fi

mkdir -p "$work"
work=$(cd "$work" && pwd)
res=$work/results  # one line per measurement: cov key wall cpu peak_kib
notes=$work/notes
: >"$res"
: >"$notes"

echo "machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p'), $(free -g | awk '/^Mem:/ { print $2 }') GiB memory"

# record MEASURE COV KEY COMMAND...: runs the command under MEASURE (measure,
# or measure_tree for one that runs programs side by side), its output and
# errors into $dir/KEY.out and .err, and adds "cov key wall cpu peak_kib" to
# $res.
record() {
  local how=$1 cov=$2 key=$3
  shift 3
  echo "  [$(date -u +%H:%M:%S)] $key" >&2
  if ! "$how" "$@" >"$dir/$key.out" 2>"$dir/$key.err"; then
    echo "peers.sh: $key failed:" >&2
    tail -5 "$dir/$key.err" >&2
    exit 1
  fi
  echo "$cov $key $wall $cpu $peak" >>"$res"
}

# catinto OUT FILES...: the baseline of moving the bytes
catinto=(sh -c 'o=$1; shift; exec cat "$@" >"$o"' catinto)

# lines COMMAND...: runs the command with its standard output counted in
# lines (the count on standard output); fails when the command fails.
lines=(bash -c 'set -o pipefail; "$@" | wc -l' lines)

# work_peak COV ERRFILE: notes the peak of olaprun's work folder from its
# last progress line ("work folder peaked at 12.3 MB"; MB, GB: 2^20, 2^30
# bytes).
work_peak() {
  awk '/work folder peaked at/ { v = $(NF - 1); u = $NF } END {
    if (v == "") exit 1; printf "%.0f\n", v * (u == "GB" ? 2^30 : u == "MB" ? 2^20 : 2^10) }' "$2" |
    sed "s/^/$1 work_peak /" >>"$notes" || { echo "peers.sh: no work folder peak in olaprun's errors" >&2; exit 1; }
}

if [[ -n $repeat_mb ]]; then
  for cov in "${covs[@]}"; do
    fq=$root/bench/data/rg${repeat_mb}m_${cov}x.fq
    dir=$work/rg${repeat_mb}m_${cov}x
    rm -rf "$dir"
    mkdir -p "$dir/run"
    echo "== ${repeat_mb} Mb repeat genome, ${cov}x: $fq, $threads threads, load: $(uptime | sed 's/.*load average: //')"
    cat "$fq" >/dev/null
    echo "$cov threads $threads" >>"$notes"
    record measure_tree "$cov" olaprun "${lines[@]}" "$bin/olaprun" -input "$fq" -fpre "$dir/run/" -j "$threads" \
      -revcomp 1 -paf -
    echo "$cov olaprun_largest $wall $cpu $largest" >>"$res"
    echo "$cov olaprun_paf $(cat "$dir/olaprun.out")" >>"$notes"
    work_peak "$cov" "$dir/olaprun.err"
    echo "$cov list_bytes $(stat -c %s "$dir/run/neighbors_overlaps.list")" >>"$notes"
    awk -v c="$cov" '/^olaprun: [0-9]+ reads / { print c, "reads", $2 }
      /^olaprun: plan: / { for (i = 1; i < NF; i++) if ($i == "max_cov") print c, "max_cov", $(i + 1) + 0 }' \
      "$dir/olaprun.err" >>"$notes"
    grep -q "k-mer table built in memory" "$dir/olaprun.err" && echo "$cov olaprun_in_memory 1" >>"$notes"
    rm -rf "$dir/run"
    if ! skipped minimap2 "$cov"; then
      record measure "$cov" minimap2 "${lines[@]}" minimap2 -x sr -X --secondary=yes -t "$threads" "$fq" "$fq"
      echo "$cov minimap2_paf $(cat "$dir/minimap2.out")" >>"$notes"
    fi
    echo "   load after ${cov}x: $(uptime | sed 's/.*load average: //')"
    table
    rm -rf "$dir"
  done
  cat "$work/table.md"
  echo "(also in $work/table.md)"
  exit 0
fi

for cov in "${covs[@]}"; do
  start_coverage "$work" "$cov"

  # readpack
  record measure "$cov" cat_fq "${catinto[@]}" "$dir/fq.copy" "$fq"
  rm -f "$dir/fq.copy"
  record measure "$cov" readpack "$bin/readpack" -input "$fq" -fpre "$dir/" -revcomp 1
  record measure "$cov" readpack_fwd "$bin/readpack" -input "$fq" -fpre "$dir/fwd_"
  nread=$(read_count "$dir/reads.bin")

  # kmerbuild, one strand and both
  record measure "$cov" kmerbuild_fwd "$bin/kmerbuild" -read "$dir/fwd_reads.bin" -K 20 -fpre "$dir/fwd"
  distinct=$(kmer_count "$dir/fwd.hash" "$dir/fwd.index")
  rm -f "$dir/fwd.hash" "$dir/fwd.index"
  if ! skipped jellyfish "$cov"; then
    record measure "$cov" jellyfish jellyfish count -m 20 -s "$distinct" -t 1 -o "$dir/jf" "$fq"
    rm -f "$dir/jf"*
  fi
  record measure "$cov" kmerbuild "$bin/kmerbuild" -read "$dir/reads.bin" -K 20 -fpre "$dir/all"
  distinct=$(kmer_count "$dir/all.hash" "$dir/all.index")
  if ! skipped jellyfish "$cov"; then
    # canonical k-mers: each k-mer and its reverse complement in one entry
    record measure "$cov" jellyfish_C jellyfish count -m 20 -C -s $(((distinct + 1) / 2)) -t 1 -o "$dir/jf" "$fq"
    rm -f "$dir/jf"*
  fi

  # kmerbuild of 8 hash parts side by side, as olaprun runs them
  largs=()
  : >"$dir/kmerparts.cmds"
  for ((p = 0; p < 8; p++)); do
    hst=$(((1 << 32) * p / 8)) hed=$(((1 << 32) * (p + 1) / 8))
    printf '%q ' "$bin/kmerbuild" -read "$dir/reads.bin" -K 20 -hash_st "$hst" -hash_ed "$hed" \
      -fpre "$dir/" -fsuf "part$p" >>"$dir/kmerparts.cmds"
    echo >>"$dir/kmerparts.cmds"
    largs+=(-input "$dir/part$p.hash" -input "$dir/part$p.index")
  done
  record measure_side "$cov" kmerparts "$dir/kmerparts.cmds"
  if ! cat "$dir"/part?.hash | cmp -s - "$dir/all.hash"; then
    echo "peers.sh: the parts' hash files joined differ from kmerbuild of all reads" >&2
    exit 1
  fi
  if ! for ((p = 0; p < 8; p++)); do tail -c +5 "$dir/part$p.index"; done | cmp -s - <(tail -c +5 "$dir/all.index"); then
    echo "peers.sh: the parts' index entries joined differ from kmerbuild of all reads" >&2
    exit 1
  fi

  # olapplan over the parts, olapscan against the model
  record measure "$cov" olapplan "$bin/olapplan" "${largs[@]}" -read "$dir/reads.bin" -shards 8
  plan=$dir/olapplan.out
  maxcov=$(awk '$1 == "max_cov" { print $2 }' "$plan")
  nkmer=$(awk '$1 == "kmers" { print $2 }' "$plan")
  common=(-read "$dir/reads.bin" -K 20 -h 40 -e 0.1 -max_cov "$maxcov" -fpre "$dir/")
  whole=(-input "$dir/all.hash" -input "$dir/all.index")
  record measure "$cov" olapscan "$bin/olapscan" "${whole[@]}" "${common[@]}" -ihash_st 0 -ihash_ed "$nkmer" -fsuf full
  if ! skipped model "$cov"; then
    record measure "$cov" model "$model" --pairs olapscan "${whole[@]}" "${common[@]}" -ihash_st 0 -ihash_ed "$nkmer" \
      -fsuf model
    cmp "$dir/neighbors_full.list" "$dir/neighbors_model.list" ||
      { echo "peers.sh: olapscan and the model differ" >&2; exit 1; }
    pairs=$(sed -n 's/^pairs visited: //p' "$dir/model.err")
    echo "$cov pairs $pairs" >>"$notes"
    echo "$cov scan_equal $(stat -c %s "$dir/neighbors_full.list")" >>"$notes"
    rm -f "$dir/neighbors_model.list"
  fi
  # the same scan split among 8 threads: the same bytes
  record measure "$cov" scan_threads "$bin/olapscan" "${whole[@]}" "${common[@]}" -ihash_st 0 -ihash_ed "$nkmer" \
    -threads 8 -fsuf threads
  cmp "$dir/neighbors_threads.list" "$dir/neighbors_full.list" ||
    { echo "peers.sh: olapscan -threads 8 and olapscan differ" >&2; exit 1; }
  rm -f "$dir/neighbors_threads.list"
  if [[ -n $base ]]; then
    record measure "$cov" base_scan "$base/olapscan" "${whole[@]}" "${common[@]}" -ihash_st 0 -ihash_ed "$nkmer" \
      -fsuf base
    cmp "$dir/neighbors_base.list" "$dir/neighbors_full.list" ||
      { echo "peers.sh: olapscan and the olapscan of --base differ" >&2; exit 1; }
    rm -f "$dir/neighbors_base.list"
    echo "$cov base_equal 1" >>"$notes"
  fi
  echo "$cov max_cov $maxcov" >>"$notes"
  echo "$cov reads $nread" >>"$notes"
  echo "$cov kmers $nkmer" >>"$notes"

  # read-range scans over the parts: the first eighth alone, then all 8 of
  # the plan side by side
  record measure "$cov" scan_eighth "$bin/olapscan" "${largs[@]}" "${common[@]}" -list_st 0 -list_ed $((nread / 8)) \
    -fsuf eighth
  rm -f "$dir/neighbors_eighth.list"
  lfiles=() s=0
  : >"$dir/ranges.cmds"
  while read -r st ed; do
    printf '%q ' "$bin/olapscan" "${largs[@]}" "${common[@]}" -list_st "$st" -list_ed "$ed" -fsuf "r$s" >>"$dir/ranges.cmds"
    printf '2>%q\n' "$dir/range$s.err" >>"$dir/ranges.cmds"
    lfiles+=("$dir/neighbors_r$s.list")
    s=$((s + 1))
  done < <(awk '$1 == "list" { print $2, $3 }' "$plan")
  ((s == 8)) || { echo "peers.sh: the plan has $s read ranges, not 8" >&2; exit 1; }
  record measure_side "$cov" scan_ranges "$dir/ranges.cmds"
  if ! cat "${lfiles[@]}" | cmp -s - "$dir/neighbors_full.list"; then
    echo "peers.sh: the 8 read-range lists joined differ from the full-range scan; the scans' warnings:" >&2
    grep -ih warn "$dir"/range?.err "$dir/scan_eighth.err" "$dir/olapscan.err" >&2 || echo "(none)" >&2
    exit 1
  fi
  rm -f "${lfiles[@]}" "$dir"/part?.hash "$dir"/part?.index "$dir/all.hash" "$dir/all.index"

  # olapdump
  record measure "$cov" cat_list "${catinto[@]}" "$dir/list.copy" "$dir/neighbors_full.list"
  rm -f "$dir/list.copy"
  record measure "$cov" olapdump "$bin/olapdump" -input "$dir/neighbors_full.list" -read "$dir/reads.bin" \
    -names "$dir/reads.names" -revcomp 1 -format paf -o "$dir/dump.paf"
  rm -f "$dir"/dump.paf "$dir"/*reads.bin "$dir"/*reads.bin.pack "$dir"/*reads.names

  # whole runs from FASTQ
  mkdir -p "$dir/run"
  record measure_tree "$cov" olaprun "$bin/olaprun" -input "$fq" -fpre "$dir/run/" -j 8 -revcomp 1
  echo "$cov olaprun_largest $wall $cpu $largest" >>"$res"
  echo "$cov olaprun_paf $(wc -l <"$dir/run/overlaps.paf")" >>"$notes"
  work_peak "$cov" "$dir/olaprun.err"
  echo "$cov list_bytes $(stat -c %s "$dir/run/neighbors_overlaps.list")" >>"$notes"
  # the results lie beside the work folder while written: the disk they take
  echo "$cov result_bytes $(cat "$dir"/run/neighbors_overlaps.list "$dir"/run/overlaps.paf "$dir"/run/overlaps.summary.txt | wc -c)" >>"$notes"
  # olaprun's list is the full-range scan's, whichever road it took
  cmp "$dir/run/neighbors_overlaps.list" "$dir/neighbors_full.list" ||
    { echo "peers.sh: olaprun's list differs from the full-range olapscan's" >&2; exit 1; }
  echo "$cov olaprun_equal 1" >>"$notes"
  grep -q "k-mer table built in memory" "$dir/olaprun.err" && echo "$cov olaprun_in_memory 1" >>"$notes"
  rm -rf "$dir/run" "$dir/neighbors_full.list"
  if ! skipped minimap2 "$cov"; then
    record measure "$cov" minimap2 minimap2 -x sr -X --secondary=yes -t 8 -o "$dir/mm.paf" "$fq" "$fq"
    echo "$cov minimap2_paf $(wc -l <"$dir/mm.paf")" >>"$notes"
    rm -f "$dir/mm.paf"
  fi
  if ! skipped sga "$cov"; then
    # keep every read: no primer check, N bases replaced, no length limit
    record measure "$cov" sga_preprocess sga preprocess --no-primer-check --permute-ambiguous -m 1 -o "$dir/sga.fq" "$fq"
    (cd "$dir" && record measure "$cov" sga_index sga index -a ropebwt -t 8 sga.fq)
    (cd "$dir" && record measure "$cov" sga_overlap sh -c \
      'timeout "$0" sga overlap -m 40 -e 0.1 -x -t 8 sga.fq; rc=$?; [ $rc = 124 ] && touch sga.cut; [ $rc = 124 ] || exit $rc' \
      "$sga_limit")
    if [[ -e $dir/sga.cut ]]; then
      echo "$cov sga_cut $sga_limit" >>"$notes"
    else
      echo "$cov sga_edges $(zcat "$dir/sga.asqg.gz" | grep -c '^ED')" >>"$notes"
    fi
    awk -v c="$cov" '$1 == c && $2 ~ /^sga_/ { w += $3; u += $4; if ($5 > m) m = $5 }
      END { printf "%s sga %.2f %.2f %d\n", c, w, u, m }' "$res" >>"$res"
    rm -f "$dir"/sga*
  fi
  echo "   load after ${cov}x: $(uptime | sed 's/.*load average: //')"
  table
done

rm -rf "${work:?}"/kp*
cat "$work/table.md"
echo "(also in $work/table.md)"
