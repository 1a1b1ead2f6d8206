#!/usr/bin/env bash
# Runs every stage of the suite on simulated reads next to a peer doing the
# same job, and prints one table: wall time, CPU time (user + system) and peak
# memory of each, the stage's figures as multiples of its peer's, and how each
# stage's figures grow from the first coverage to the others.
#
#   bash bench/peers.sh [--skip NAME@COV]... [--work DIR] [--sga-limit S]
#                       [--table] [COVERAGES...]
#
#   COVERAGES      read coverages to simulate with bench/make-data.sh
#                  (default 10 30); growth is measured from the first
#   --skip N@C     leave out peer N (model, jellyfish, minimap2, sga) at
#                  coverage C, e.g. --skip model@30 (the plain scan model
#                  takes a quarter of an hour at 10x, far longer at 30x)
#   --work DIR     where the intermediate files go (default bench/data/peers,
#                  out of git); removed per coverage when done
#   --table        only print the table of the figures already measured in
#                  the work folder (for a run that was stopped, say)
#   --sga-limit S  stop sga overlap after S seconds (default 1200): its time
#                  is then shown as a lower bound (">"), the ratios against
#                  it as upper bounds ("<")
#
# Stages and peers (K 20, -h 40, -e 0.1; every peer on the same reads):
#   readpack -revcomp 1        vs cat of the FASTQ into one file
#   kmerbuild, forward reads   vs jellyfish count -m 20 -t 1 (no -C)
#   kmerbuild, both strands    vs jellyfish count -m 20 -t 1 -C
#   kmerfuse of 8 part pairs   vs cat of the 16 input files into one file
#   olapplan (8 shards)        no peer
#   olapscan, full hash range  vs the plain scan model, same options and
#                              max_cov (olapplan's automatic choice); both
#                              list files must be byte for byte equal
#   olapfuse of 8 shard lists  vs cat of the 8 lists into one file; its
#                              output must equal the full-range scan's
#   olapdump -format paf       vs cat of its list file into one file
#   olaprun -j 8 -revcomp 1    vs minimap2 -x sr -X --secondary=yes -t 8
#     (FASTQ to PAF)           and vs sga preprocess + index -a ropebwt -t 8
#                              + overlap -m 40 -e 0.1 -x -t 8
# jellyfish gets a hash size (-s) of the number of distinct k-mers that
# kmerbuild found, so it never grows its table. Peak memory is the largest
# resident size of any one process (/usr/bin/time), except for olaprun,
# whose programs run side by side: there it is the peak of the proportional
# set sizes of olaprun and all its workers summed, sampled twice a second.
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

covs=() skips=() work=bench/data/peers sga_limit=1200 tableOnly=0
while (($#)); do
  case $1 in
    --skip) skips+=("$2"); shift 2 ;;
    --work) work=$2; shift 2 ;;
    --sga-limit) sga_limit=$2; shift 2 ;;
    --table) tableOnly=1; shift ;;
    -*) echo "peers.sh: unknown option $1" >&2; exit 1 ;;
    *) covs+=("$1"); shift ;;
  esac
done
((${#covs[@]})) || covs=(10 30)
skipped() { local s; for s in "${skips[@]}"; do [[ $s == "$1@$2" ]] && return 0; done; return 1; }
# A peer left out at every coverage need not be installed.
wanted() { local c; for c in "${covs[@]}"; do skipped "$1" "$c" || return 0; done; return 1; }

# table: the figures measured so far, as a Markdown table, into $work/table.md
table() {
  first=${covs[0]}
  awk -v first="$first" "$awk_figures"'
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
        line = c "x: " note[c, "reads"] " reads (with complements), " note[c, "kmers"] " distinct 20-mers, max_cov " note[c, "max_cov"]
        if ((c, "pairs") in note) {
          line = line sprintf("; scan: %d pairs visited, olapscan %.1f ns/pair (CPU), model %.1f ns/pair, list files equal (%d bytes)",
            note[c, "pairs"], cpu[c, "olapscan"] * 1e9 / note[c, "pairs"], cpu[c, "model"] * 1e9 / note[c, "pairs"], note[c, "scan_equal"])
        }
        line = line "; olapfuse output equals the full-range scan; PAF lines: olaprun " note[c, "olaprun_paf"]
        if ((c, "minimap2_paf") in note) line = line ", minimap2 " note[c, "minimap2_paf"]
        if ((c, "sga_edges") in note) line = line "; SGA overlaps (ED lines) " note[c, "sga_edges"]
        if ((c, "sga_cut") in note) line = line "; sga overlap stopped after " note[c, "sga_cut"] " s"
        print line
      }
    }' covs="${covs[*]}" "$res" "$notes" - <<'EOF' >"$work/table.md"
readpack|cat_fq|readpack -revcomp 1|cat FASTQ
readpack_fwd|cat_fq|readpack (forward only)|cat FASTQ
kmerbuild_fwd|jellyfish|kmerbuild, forward reads|jellyfish -t 1
kmerbuild|jellyfish_C|kmerbuild, both strands|jellyfish -t 1 -C
kmerfuse|cat_kmer|kmerfuse, 8 parts|cat
olapplan||olapplan|
olapscan|model|olapscan, full range|scan model
olapfuse|cat_lists|olapfuse, 8 lists|cat
olapdump|cat_list|olapdump -format paf|cat
olaprun|minimap2|olaprun -j 8 (sum of processes)|minimap2 -t 8
olaprun|sga|olaprun -j 8 (sum of processes)|SGA -t 8
EOF
}

if ((tableOnly)); then
  work=$(cd "$work" && pwd)
  res=$work/results notes=$work/notes
  table
  cat "$work/table.md"
  exit 0
fi

# ---- tools
need=()
wanted jellyfish && ! command -v jellyfish >/dev/null && need+=(jellyfish)
wanted minimap2 && ! command -v minimap2 >/dev/null && need+=(minimap2)
wanted sga && ! command -v sga >/dev/null && need+=(sga)
command -v art_illumina >/dev/null || need+=(art-nextgen-simulation-tools)
[[ -f /usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz ]] || need+=(kleborate-examples)
[[ -x /usr/bin/time ]] || need+=(time)
if ((${#need[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
build_suite
model=$root/build/tests/model/scan_model
need_programs readpack kmerbuild kmerfuse olapplan olapscan olapfuse olapdump olaprun
need_built "$model"
need_bench_tools file_counts
bash bench/make-data.sh "${covs[@]}"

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

for cov in "${covs[@]}"; do
  fq=$root/bench/data/kp$cov.fq
  dir=$work/kp$cov
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "== ${cov}x: $fq, load: $(uptime | sed 's/.*load average: //')"
  cat "$fq" >/dev/null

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

  # kmerfuse of 8 parts
  kfiles=() kargs=()
  for ((p = 0; p < 8; p++)); do
    "$bin/kmerbuild" -read "$dir/reads.bin" -K 20 -st $((nread * p / 8)) -ed $((nread * (p + 1) / 8)) \
      -fpre "$dir/part$p" &
    kfiles+=("$dir/part$p.hash" "$dir/part$p.index")
    kargs+=(-input "$dir/part$p.hash" -input "$dir/part$p.index")
  done
  wait
  cat "${kfiles[@]}" >/dev/null
  record measure "$cov" cat_kmer "${catinto[@]}" "$dir/kmer.copy" "${kfiles[@]}"
  rm -f "$dir/kmer.copy"
  record measure "$cov" kmerfuse "$bin/kmerfuse" "${kargs[@]}" -fpre "$dir/fused" -fsuf ""
  cmp -s "$dir/fused.hash" "$dir/all.hash" && cmp -s "$dir/fused.index" "$dir/all.index" ||
    { echo "peers.sh: kmerfuse of the parts differs from kmerbuild of all reads" >&2; exit 1; }
  rm -f "${kfiles[@]}" "$dir/fused.hash" "$dir/fused.index"

  # olapplan, olapscan against the model
  record measure "$cov" olapplan "$bin/olapplan" -input "$dir/all.hash" -input "$dir/all.index" -read "$dir/reads.bin" \
    -shards 8 -merges 8
  plan=$dir/olapplan.out
  maxcov=$(awk '$1 == "max_cov" { print $2 }' "$plan")
  nkmer=$(awk '$1 == "kmers" { print $2 }' "$plan")
  common=(-input "$dir/all.hash" -input "$dir/all.index" -read "$dir/reads.bin" -K 20 -h 40 -e 0.1
          -max_cov "$maxcov" -fpre "$dir/")
  record measure "$cov" olapscan "$bin/olapscan" "${common[@]}" -ihash_st 0 -ihash_ed "$nkmer" -fsuf full
  if ! skipped model "$cov"; then
    record measure "$cov" model "$model" --pairs olapscan "${common[@]}" -ihash_st 0 -ihash_ed "$nkmer" -fsuf model
    cmp "$dir/neighbors_full.list" "$dir/neighbors_model.list" ||
      { echo "peers.sh: olapscan and the model differ" >&2; exit 1; }
    pairs=$(sed -n 's/^pairs visited: //p' "$dir/model.err")
    echo "$cov pairs $pairs" >>"$notes"
    echo "$cov scan_equal $(stat -c %s "$dir/neighbors_full.list")" >>"$notes"
    rm -f "$dir/neighbors_model.list"
  fi
  echo "$cov max_cov $maxcov" >>"$notes"
  echo "$cov reads $nread" >>"$notes"
  echo "$cov kmers $nkmer" >>"$notes"

  # olapfuse of the plan's shard lists
  lfiles=() largs=() s=0
  while read -r st ed; do
    # four at a time: each holds the neighbor lists of all reads
    (($(jobs -rp | wc -l) < 4)) || wait -n
    "$bin/olapscan" "${common[@]}" -ihash_st "$st" -ihash_ed "$ed" -fsuf "s$s" &
    lfiles+=("$dir/neighbors_s$s.list")
    largs+=(-input "$dir/neighbors_s$s.list")
    s=$((s + 1))
  done < <(awk '$1 == "scan" { print $2, $3 }' "$plan")
  wait
  rm -f "$dir/all.hash" "$dir/all.index"
  cat "${lfiles[@]}" >/dev/null
  record measure "$cov" cat_lists "${catinto[@]}" "$dir/lists.copy" "${lfiles[@]}"
  echo "$cov lists_bytes $(stat -c %s "$dir/lists.copy")" >>"$notes"
  rm -f "$dir/lists.copy"
  record measure "$cov" olapfuse "$bin/olapfuse" -read "$dir/reads.bin" "${largs[@]}" -st 0 -ed "$nread" \
    -fpre "$dir/" -fsuf fused
  cmp "$dir/neighbors_fused.list" "$dir/neighbors_full.list" ||
    { echo "peers.sh: olapfuse of the shards differs from the full-range scan" >&2; exit 1; }
  rm -f "${lfiles[@]}" "$dir/neighbors_fused.list"

  # olapdump
  record measure "$cov" cat_list "${catinto[@]}" "$dir/list.copy" "$dir/neighbors_full.list"
  rm -f "$dir/list.copy"
  record measure "$cov" olapdump "$bin/olapdump" -input "$dir/neighbors_full.list" -read "$dir/reads.bin" \
    -names "$dir/reads.names" -revcomp 1 -format paf -o "$dir/dump.paf"
  rm -f "$dir"/dump.paf "$dir"/neighbors_full.list "$dir"/*reads.bin "$dir"/*reads.names

  # whole runs from FASTQ
  mkdir -p "$dir/run"
  record measure_tree "$cov" olaprun "$bin/olaprun" -input "$fq" -fpre "$dir/run/" -j 8 -revcomp 1
  echo "$cov olaprun_paf $(wc -l <"$dir/run/overlaps.paf")" >>"$notes"
  rm -rf "$dir/run"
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
