# What every benchmark script shares: where the build is, the counts that
# head the suite's files, and how a command's time and memory are measured
# and compared. A script sources it first:
#   source "$(dirname "$0")/lib.sh"
# and then runs from the repository root.
# shellcheck shell=bash

bench_name=$(basename "$0")
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$bench_root" || exit 1
bin=$bench_root/build/bin           # the suite's programs
bench_bin=$bench_root/build/bench   # the programs of bench/ (generators, file_counts)

# bench_fail MESSAGE...: one line on standard error, then exit status 1.
bench_fail() {
  echo "$bench_name: $*" >&2
  exit 1
}

# build_suite [TARGET...]: configures and builds the Release build in build/
# (every target when none is named).
build_suite() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  if (($#)); then
    cmake --build build -j "$(nproc)" --target "$@" >/dev/null
  else
    cmake --build build -j "$(nproc)" >/dev/null
  fi
}

# need_built PATH...: each must be an executable of the build.
need_built() {
  local p
  for p; do
    [[ -x $p ]] || bench_fail "$p is missing; build first:" \
      "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j 8"
  done
}

# need_programs NAME...: programs of the suite in build/bin.
need_programs() {
  local p
  for p; do need_built "$bin/$p"; done
}

# need_bench_tools NAME...: programs of bench/ in build/bench.
need_bench_tools() {
  local p
  for p; do need_built "$bench_bin/$p"; done
}

# temp_work [TEMPLATE]: sets work to a new temporary folder (mktemp -d
# TEMPLATE) that is removed when the script exits.
temp_work() {
  work=$(mktemp -d "$@")
  trap 'rm -rf "$work"' EXIT
}

# read_count READFILE: the number of reads of a read file.
# start_coverage WORK COV: fq (the simulated reads of that coverage) and a
# fresh dir for its files under WORK; says where and how loaded the machine is.
start_coverage() {
  fq=$bench_root/bench/data/kp$2.fq
  dir=$1/kp$2
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "== ${2}x: $fq, load: $(uptime | sed 's/.*load average: //')"
  cat "$fq" >/dev/null
}

read_count() {
  need_bench_tools file_counts
  "$bench_bin/file_counts" reads "$1"
}

# kmer_count HASHFILE INDEXFILE: the number of entries of a k-mer hash file pair.
kmer_count() {
  need_bench_tools file_counts
  "$bench_bin/file_counts" kmers "$1" "$2"
}

# measure COMMAND...: runs the command under /usr/bin/time and sets
# wall (seconds), cpu (user + system seconds) and peak (the largest resident
# size of one process, KiB). Returns the command's exit status.
measure() {
  local times status=0
  times=$(mktemp)
  /usr/bin/time -f '%e %U %S %M' -o "$times" "$@" || status=$?
  read_times "$times"
  rm -f "$times"
  return "$status"
}

# measure_tree COMMAND...: like measure for a command that runs programs side
# by side, where the largest single process says little: peak is the largest
# sum of the proportional set sizes (shared pages split among the processes
# mapping them) of the command and all its descendants, sampled every
# $sample_every seconds (default 0.5), or time's peak when that is larger.
# When on_sample names a function, it is called with each sum (KiB).
# It also sets largest, the largest resident size of any one process of the
# tree (time's figure: the command and the descendants it waited for), and
# tree_peak, the largest sampled sum alone.
measure_tree() {
  local times status=0 top kib tree_peak=0
  times=$(mktemp)
  /usr/bin/time -f '%e %U %S %M' -o "$times" "$@" &
  top=$!
  while kill -0 "$top" 2>/dev/null; do
    kib=$(tree_pss "$top")
    ((kib <= tree_peak)) || tree_peak=$kib
    [[ -z ${on_sample:-} ]] || "$on_sample" "$kib"
    sleep "${sample_every:-0.5}"
  done
  wait "$top" || status=$?
  read_times "$times"
  rm -f "$times"
  largest=$peak
  ((tree_peak <= peak)) || peak=$tree_peak
  return "$status"
}

# measure_side COMMANDFILE: runs the commands of the file (one a line, shell
# words, as printf %q writes them) all at once under measure_tree, and fails
# when any of them fails. Sets wall, cpu (summed over the processes) and
# peak, here the largest resident size of any one process (largest; the
# sampled sum stays in tree_peak).
measure_side() {
  local status=0
  measure_tree bash -c 'pids=()
    while IFS= read -r line; do eval "$line" & pids+=($!); done <"$1"
    rc=0
    for p in "${pids[@]}"; do wait "$p" || rc=1; done
    exit $rc' measure_side "$1" || status=$?
  peak=$largest
  return "$status"
}

# tree_pss PID: the summed proportional set size (KiB) of PID and all its
# descendants.
tree_pss() {
  local kib=0 pid v
  for pid in $(ps -eo pid=,ppid= | awk -v root="$1" '
      { parent[$1] = $2 }
      END { for (p in parent) { q = p; while (q in parent && q != root && q > 1) q = parent[q]; if (q == root) print p } }'); do
    v=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || true)
    kib=$((kib + ${v:-0}))
  done
  echo "$kib"
}

# read_times FILE: sets wall, cpu and peak from /usr/bin/time's line (the
# last one: a failing command gets a line about its status before it).
read_times() {
  local w u s m
  read -r w u s m < <(tail -n 1 "$1")
  wall=$w
  cpu=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')
  peak=$m
}

# Awk functions for the figures, for scripts that format tables in awk:
#   ratio(a, b, fmt)  a / b in fmt (default %.2f); "-" when either is
#                     missing or b is 0 (a baseline too fast to time)
#   mib(kib, fmt)     KiB as MiB in fmt (default %.1f); "-" when missing
awk_figures='
function ratio(a, b, fmt) { return (a == "" || b == "" || b + 0 == 0) ? "-" : sprintf(fmt == "" ? "%.2f" : fmt, a / b) }
function mib(kib, fmt) { return kib == "" ? "-" : sprintf(fmt == "" ? "%.1f" : fmt, kib / 1024) }
'

# ratio A B [FMT]: A / B against a baseline B measured in the same run.
ratio() {
  awk -v a="$1" -v b="$2" -v f="${3:-}" "$awk_figures"' BEGIN { print ratio(a, b, f) }'
}

# mib KIB [FMT]: a memory size in MiB.
mib() {
  awk -v k="$1" -v f="${2:-}" "$awk_figures"' BEGIN { print mib(k, f) }'
}

# measured LABEL: the last measurement as one line.
measured() {
  echo "$1: wall $wall s, CPU $cpu s, peak $(mib "$peak") MiB"
}
