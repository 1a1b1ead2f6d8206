#!/usr/bin/env bash
# Measures one job of each stage of the read-range road at several read
# coverages, for fitting how the jobs' memory, disk and time grow with the
# number of reads (docs/scaling.md), and prints one table.
#
#   bash bench/scaling.sh [--work DIR] [COVERAGES...]
#
#   COVERAGES   read coverages to simulate with bench/make-data.sh
#               (default 5 10 30)
#   --work DIR  where the intermediate files go (default bench/data/scaling,
#               out of git); removed per coverage when done
#
# Per coverage, both strands (-revcomp 1), K 20, -h 40, -e 0.1:
#   readpack -revcomp 1                   the read file
#   kmerbuild, part 1 of 8                -hash_st 0 -hash_ed 536870912 (the
#                                         other 7 parts are built too, side by
#                                         side and untimed, for the plan)
#   olapplan over the 8 parts             -shards 8, max_cov automatic
#   olapscan, read range 1 of 8           -list_st 0 -list_ed n/8 over the
#                                         whole table (the 8 parts)
#   olapscan, all reads, -threads 8       -list_st 0 -threads 8: olaprun's
#                                         default scan job
#   olaprun -j 8 -revcomp 1               the whole road from FASTQ; wall, CPU
#                                         summed over its processes, the PSS
#                                         sum and the largest process, and its
#                                         "work folder peaked at" figure
# Each job's row gives wall time, CPU time (user + system) and the peak
# resident size of the process (/usr/bin/time), and the bytes it wrote. The
# notes under the table give reads, bases, the read file, the table (hash +
# index of the 8 parts) and the final list (olaprun's list file: the 8
# read-range lists joined, measured, not estimated). The load of the machine
# (uptime) is printed before and after each coverage: on a shared machine the
# seconds drift.
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
root=$bench_root

covs=() work=bench/data/scaling
while (($#)); do
  case $1 in
    --work) work=$2; shift 2 ;;
    -*) bench_fail "unknown option $1" ;;
    *) covs+=("$1"); shift ;;
  esac
done
((${#covs[@]})) || covs=(5 10 30)

[[ -x /usr/bin/time ]] || bench_fail "/usr/bin/time is missing (apt-get install time)"
build_suite readpack kmerbuild olapplan olapscan olapdump olaprun bench_file_counts
need_programs readpack kmerbuild olapplan olapscan olapdump olaprun
need_bench_tools file_counts
bash bench/make-data.sh "${covs[@]}"

mkdir -p "$work"
work=$(cd "$work" && pwd)
res=$work/results  # cov job wall cpu peak_kib bytes
notes=$work/notes  # cov key value
: >"$res"
: >"$notes"
echo "machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p'), $(free -g | awk '/^Mem:/ { print $2 }') GiB memory"

# run HOW COV JOB COMMAND...: measures the command (HOW: measure or
# measure_tree), its output and errors into $dir/JOB.out and .err.
run() {
  local how=$1 cov=$2 job=$3
  shift 3
  echo "  [$(date -u +%H:%M:%S)] $job" >&2
  "$how" "$@" >"$dir/$job.out" 2>"$dir/$job.err" || { tail -5 "$dir/$job.err" >&2; bench_fail "$job failed"; }
}
# row COV JOB BYTES: the last measurement as a line of $res.
row() { echo "$1 $2 $wall $cpu $peak $3" >>"$res"; }
note() { echo "$1 $2 $3" >>"$notes"; }
size() { stat -c %s "$@" | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

for cov in "${covs[@]}"; do
  start_coverage "$work" "$cov"

  run measure "$cov" readpack "$bin/readpack" -input "$fq" -fpre "$dir/" -revcomp 1
  row "$cov" readpack "$(size "$dir/reads.bin" "$dir/reads.names")"
  nread=$(read_count "$dir/reads.bin")
  note "$cov" reads "$nread"
  note "$cov" bases "$(awk 'NR % 4 == 2 { b += length($0) } END { printf "%d", 2 * b }' "$fq")"
  note "$cov" reads_bin "$(size "$dir/reads.bin")"
  note "$cov" reads_names "$(size "$dir/reads.names")"

  # the 8 hash parts: the first timed alone, the others side by side
  largs=()
  for ((p = 0; p < 8; p++)); do
    largs+=(-input "$dir/part$p.hash" -input "$dir/part$p.index")
    ((p == 0)) && continue
    "$bin/kmerbuild" -read "$dir/reads.bin" -K 20 -hash_st $(((1 << 32) * p / 8)) \
      -hash_ed $(((1 << 32) * (p + 1) / 8)) -fpre "$dir/" -fsuf "part$p" 2>/dev/null &
  done
  wait
  run measure "$cov" kmerbuild "$bin/kmerbuild" -read "$dir/reads.bin" -K 20 -hash_st 0 -hash_ed 536870912 \
    -fpre "$dir/" -fsuf part0
  row "$cov" kmerbuild "$(size "$dir/part0.hash" "$dir/part0.index")"
  note "$cov" table "$(size "$dir"/part?.hash "$dir"/part?.index)"

  run measure "$cov" olapplan "$bin/olapplan" "${largs[@]}" -read "$dir/reads.bin" -shards 8
  row "$cov" olapplan "$(size "$dir/olapplan.out")"
  maxcov=$(awk '$1 == "max_cov" { print $2 }' "$dir/olapplan.out")
  note "$cov" max_cov "$maxcov"
  note "$cov" kmers "$(awk '$1 == "kmers" { print $2 }' "$dir/olapplan.out")"
  ed=$(awk '$1 == "list" { print $3; exit }' "$dir/olapplan.out")
  ((ed == nread / 8)) || note "$cov" first_range_end "$ed"

  run measure "$cov" olapscan "$bin/olapscan" "${largs[@]}" -read "$dir/reads.bin" -K 20 -h 40 -e 0.1 \
    -max_cov "$maxcov" -list_st 0 -list_ed $((nread / 8)) -fpre "$dir/" -fsuf r0
  row "$cov" olapscan "$(size "$dir/neighbors_r0.list")"
  rm -f "$dir/neighbors_r0.list"
  # olaprun's default scan: one range of all reads, split among 8 threads
  run measure "$cov" olapscan_all "$bin/olapscan" "${largs[@]}" -read "$dir/reads.bin" -K 20 -h 40 -e 0.1 \
    -max_cov "$maxcov" -list_st 0 -threads 8 -fpre "$dir/" -fsuf all
  row "$cov" olapscan_all "$(size "$dir/neighbors_all.list")"
  rm -rf "${dir:?}"/*

  mkdir -p "$dir/run"
  run measure_tree "$cov" olaprun "$bin/olaprun" -input "$fq" -fpre "$dir/run/" -j 8 -revcomp 1
  row "$cov" olaprun "$(size "$dir/run/neighbors_overlaps.list" "$dir/run/overlaps.paf")"
  note "$cov" olaprun_largest "$largest"
  note "$cov" list "$(size "$dir/run/neighbors_overlaps.list")"
  note "$cov" paf "$(size "$dir/run/overlaps.paf")"
  # "work folder peaked at 12.3 MB" (kB, MB, GB: 2^10, 2^20, 2^30 bytes)
  note "$cov" work_peak "$(awk '/work folder peaked at/ { v = $(NF - 1); u = $NF } END {
    printf "%.0f", v * (u == "GB" ? 2^30 : u == "MB" ? 2^20 : 2^10) }' "$dir/olaprun.err")"
  rm -rf "$dir"
  echo "   load after ${cov}x: $(uptime | sed 's/.*load average: //')"
done

awk "$awk_figures"'
  FNR == 1 { file++ }
  file == 1 { job[++n] = $1 SUBSEP $2; w[$1, $2] = $3; c[$1, $2] = $4; p[$1, $2] = $5; b[$1, $2] = $6; next }
  { note[$1, $2] = $3; if (!($1 in seen)) { seen[$1] = 1; cs[++m] = $1 } }
  function mb(v) { return sprintf("%.1f", v / 1048576) }
  END {
    print "| cov | job | wall s | CPU s | peak MiB | wrote MiB |"
    print "|---|---|---|---|---|---|"
    for (i = 1; i <= n; i++) {
      split(job[i], k, SUBSEP)
      label = k[2] == "kmerbuild" ? "kmerbuild, part 1 of 8" : k[2] == "olapscan" ? "olapscan, read range 1 of 8" \
        : k[2] == "olapscan_all" ? "olapscan, all reads, -threads 8" \
        : k[2] == "olapplan" ? "olapplan over 8 parts" : k[2] == "olaprun" ? "olaprun -j 8 (PSS sum; wrote list + PAF)" : k[2]
      printf "| %sx | %s | %.2f | %.2f | %s | %s |\n", k[1], label, w[job[i]], c[job[i]], mib(p[job[i]]), mb(b[job[i]])
    }
    print ""
    for (i = 1; i <= m; i++) {
      x = cs[i]
      printf "%sx: %d reads (with complements), %d bases, reads.bin %s MiB, reads.names %s MiB, %d k-mers, max_cov %d, " \
        "table (8 parts, hash + index) %s MiB, final list %s MiB (olaprun, the 8 ranges joined), PAF %s MiB, " \
        "olaprun largest process %s MiB, work folder peaked at %s MiB (%.2f x the list)\n",
        x, note[x, "reads"], note[x, "bases"], mb(note[x, "reads_bin"]), mb(note[x, "reads_names"]), note[x, "kmers"],
        note[x, "max_cov"], mb(note[x, "table"]), mb(note[x, "list"]), mb(note[x, "paf"]),
        mib(note[x, "olaprun_largest"]), mb(note[x, "work_peak"]), note[x, "work_peak"] / note[x, "list"]
      if ((x, "first_range_end") in note) printf "  (the plan'"'"'s first read range ends at %d)\n", note[x, "first_range_end"]
    }
  }' "$res" "$notes" | tee "$work/table.md"
echo "(also in $work/table.md)"
