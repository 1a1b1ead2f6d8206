#!/usr/bin/env bash
# The Snakemake workflow run locally (snakemake --cores 4) against olaprun
# with the same settings, on the cluster road (kmercount, countplan,
# olappair, olapmerge jobs; olaprun -shards) and on the k-mer table files'
# road: the same plan and the same list file, PAF and summary byte for
# byte; a finished run has nothing to do; a changed setting runs again what
# it changes, and only that; a job that declines the data stops the run
# saying what to set; a rerun after a killed job or Ctrl-C goes on from the
# finished steps; olaprun's words for switches are taken and bad settings
# are refused before any job runs.
# Usage: run_test.sh BIN_DIR (the folder of the built programs).
# Exit status 77 (skipped) when snakemake is not installed.
set -euo pipefail
bin=$(cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
snakefile=$repo/workflow/Snakefile

if ! command -v snakemake >/dev/null; then
  echo "SKIP: snakemake is not installed (bash scripts/install-deps.sh --workflow installs it)"
  exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# snakemake in folder $1 with its cfg.yaml; the output goes to $1/snakemake.log.
workflow() {
  local dir=$1
  shift
  (cd "$dir" && snakemake -s "$snakefile" --configfile cfg.yaml --cores 4 "$@") >"$dir/snakemake.log" 2>&1
}

# The jobs a snakemake run started, one rule name a line.
jobs_run() {
  sed -nE 's/^(local)?(rule|checkpoint) ([a-z_]+):$/\3/p' "$1/snakemake.log"
}

python3 "$repo/tests/workflow/make_reads.py" "$tmp/a.fq" "$tmp/b.fq.gz" 7
# Three 24-base reads: a dozen k-mers, fewer than the shards asked for.
printf '@t1\nACGTTGCAAGGCTTAACCGTAGCA\n+\nIIIIIIIIIIIIIIIIIIIIIIII\n@t2\nCGTTGCAAGGCTTAACCGTAGCAT\n+\nIIIIIIIIIIIIIIIIIIIIIIII\n@t3\nTTGCAAGGCTTAACCGTAGCATGA\n+\nIIIIIIIIIIIIIIIIIIIIIIII\n' >"$tmp/tiny.fq"
# Reads of 150 to 300 bases: both choose wide lists for them.
python3 - "$tmp/long.fq" <<'PY'
import random, sys
rng = random.Random(17)
genome = "".join(rng.choice("ACGT") for _ in range(6000))
with open(sys.argv[1], "w") as f:
    for i in range(300):
        n = rng.randint(150, 300)
        st = rng.randrange(len(genome) - n)
        f.write(f"@l{i}\n{genome[st:st + n]}\n+\n{'I' * n}\n")
PY
# Reads shorter than K: no k-mer at all, so an empty list.
printf '@s1\nACGTACGTAC\n+\nIIIIIIIIII\n@s2\nACGTACGTAA\n+\nIIIIIIIIII\n' >"$tmp/short.fq"

# The road a case takes: cluster (partitions hash partitions, shards read
# ranges; olaprun -shards, which ties partitions to ranges: the results do
# not depend on either) or table (the table files' road, table_files: true
# or chosen by K over 32 or max_cov 0; olaprun -parts -shards).
# name | inputs | K h e max_cov revcomp pairs | road table_files parts partitions shards merges
cases=(
  "two-inputs-revcomp|a.fq b.fq.gz|20 40 0.1 auto 1 both|cluster auto 3 3 5 3"
  "one-partition-fixed-cov|a.fq|16 30 0.05 7 0 both|cluster auto 1 1 2 1"
  "one-range-five-partitions|a.fq b.fq.gz|20 40 0.1 auto 1 both|cluster auto 2 5 1 1"
  "tiny-fewer-than-asked|tiny.fq|20 20 0.1 auto 1 both|table true 8 auto 40 8"
  "no-kmer-no-bound|short.fq|20 40 0.1 0 0 both|table auto 2 auto 4 2"
  "k-over-32|a.fq|40 60 0.1 auto 1 both|table auto 2 auto 3 2"
  "pairs-once|a.fq|20 40 0.1 auto 1 once|cluster auto 2 2 3 2"
  "long-reads-wide|long.fq|20 40 0.1 auto 1 both|cluster auto 2 2 3 2"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name inputs settings cut <<<"$c"
  read -r K h e max_cov revcomp pairs <<<"$settings"
  read -r road table_files parts partitions shards merges <<<"$cut"
  dir=$tmp/$name
  mkdir -p "$dir/ref"
  run_args=()
  for f in $inputs; do run_args+=(-input "$tmp/$f"); done
  {
    printf 'inputs:\n'
    for f in $inputs; do printf '  - "%s"\n' "$tmp/$f"; done
    echo "fpre: out/"
    echo "work: work"
    echo "K: $K"
    echo "h: $h"
    echo "e: $e"
    echo "max_cov: $max_cov"
    echo "revcomp: $revcomp"
    echo "pairs: $pairs"
    echo "table_files: $table_files"
    echo "parts: $parts"
    echo "partitions: $partitions"
    echo "shards: $shards"
    # Two threads per scan, where olaprun -j 4 gives each of its scans its
    # own number: the lists must not depend on it.
    echo "scan_threads: 2"
    echo "merges: $merges"
    echo "bin: $bin"
  } >"$dir/cfg.yaml"
  workflow "$dir" || { cat "$dir/snakemake.log"; fail "$name: the workflow failed"; }
  if [[ $road == cluster ]]; then
    # olaprun's cluster road needs two ranges at least.
    cut_args=(-shards "$((shards < 2 ? partitions : shards))")
  else
    cut_args=(-parts "$parts" -shards "$shards" -merges "$merges")
  fi
  "$bin/olaprun" "${run_args[@]}" -fpre "$dir/ref/" -K "$K" -h "$h" -e "$e" -max_cov "$max_cov" \
    -revcomp "$revcomp" -pairs "$pairs" -j 4 "${cut_args[@]}" -keep 1 \
    >"$dir/olaprun.log" 2>&1 || { cat "$dir/olaprun.log"; fail "$name: olaprun failed"; }
  # Both took the road of the case.
  if [[ $road == cluster ]] && { ! grep -q "^olaprun: cluster road:" "$dir/olaprun.log" ||
    grep -q "goes to disk" "$dir/olaprun.log"; }; then
    fail "$name: olaprun did not take the cluster road"
  fi

  cmp "$dir/ref/"olaprun-work.*/plan.txt "$dir/work/plan.txt" || fail "$name: the plans differ"
  for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
    cmp "$dir/ref/$f" "$dir/out/$f" || fail "$name: $f differs from olaprun's"
  done
  ran=$(jobs_run "$dir" | sort | uniq -c | awk '{print $2 "=" $1}' | tr '\n' ' ')
  if [[ $road == cluster ]]; then
    # A count and a pair job per partition, a merge job per read range; no
    # k-mer table.
    [[ $ran == *" countplan=1 "*" kmercount=$partitions "*" olapmerge=$shards olappair=$partitions "* &&
      $ran != *kmerbuild* && $ran != *scan* ]] || fail "$name: the cluster road ran $ran"
    threads_of=countplan
  else
    # One job per line of the plan, no more.
    planned=$(grep -c '^list' "$dir/work/plan.txt" || true)
    [[ $(jobs_run "$dir" | grep -c '^scan$' || true) == "$planned" && $ran != *olappair* ]] ||
      fail "$name: not one scan job per planned read range: $ran"
    threads_of=plan
  fi
  # The PAF job formats in scan_threads threads, the summary in one. A job's
  # lines end at a blank line, and snakemake leaves out "threads: 1".
  [[ $(awk '/^(local)?rule dump:$/ {d = 1} /^$/ {d = p = 0} d && /wildcards: format=paf/ {p = 1} d && p && /^ *threads:/ {print $2}' \
    "$dir/snakemake.log") == 2 ]] || fail "$name: the PAF job did not run in 2 threads"
  # So does the plan, which reads the table's parts or the counts side by side.
  [[ $(awk '/^(local)?(checkpoint|rule) '$threads_of':$/ {p = 1} /^$/ {p = 0} p && /^ *threads:/ {print $2}' "$dir/snakemake.log") == 2 ]] ||
    fail "$name: the $threads_of job did not run in 2 threads"
  # Intermediates are gone once used; the plans, settings and logs stay.
  left=$(cd "$dir/work" && ls | tr '\n' ' ')
  [[ $left == "benchmarks logs plan.txt reads.txt settings " ]] || fail "$name: the work folder still holds $left"
  # A finished run has nothing to do, its intermediates deleted as they are.
  workflow "$dir" -n || { cat "$dir/snakemake.log"; fail "$name: the dry run after the run failed"; }
  grep -q "^Nothing to be done" "$dir/snakemake.log" ||
    { cat "$dir/snakemake.log"; fail "$name: a finished run has jobs to do"; }
  echo "ok: $name: plan, list file, PAF and summary equal olaprun's; a second run has nothing to do"
done
ref=$tmp/two-inputs-revcomp/ref
[[ $(grep -c '^list' "$tmp/tiny-fewer-than-asked/work/plan.txt") -lt 40 ]] ||
  fail "tiny-fewer-than-asked: the plan has as many read ranges as asked"
[[ ! -s $tmp/no-kmer-no-bound/out/neighbors_overlaps.list ]] || fail "no-kmer-no-bound: the list file is not empty"
# Each pair once: half the lines of both sides, but for a read's overlap
# with its own complement, which has one line either way.
"$bin/olaprun" -input "$tmp/a.fq" -fpre "$tmp/pairs-once/both-" -K 20 -h 40 -e 0.1 -revcomp 1 -j 4 \
  -shards 3 >/dev/null 2>&1 || fail "pairs-once: olaprun -pairs both failed"
both_lines=$(wc -l <"$tmp/pairs-once/both-overlaps.paf")
once_lines=$(wc -l <"$tmp/pairs-once/out/overlaps.paf")
own=$(awk -F'\t' '$1 == $6' "$tmp/pairs-once/both-overlaps.paf" | wc -l)
((both_lines > 0 && 2 * once_lines - own == both_lines)) ||
  fail "pairs-once: $once_lines PAF lines with pairs: once, $both_lines with both"
# Long reads: wide lists, said once by each.
for c in long-reads-wide/snakemake.log long-reads-wide/olaprun.log; do
  [[ $(grep -c "wide neighbor lists: the longest read has 300 bases" "$tmp/$c") == 1 ]] ||
    fail "$c: the choice of wide lists is not said once"
done
[[ $(head -c 8 "$tmp/long-reads-wide/out/neighbors_overlaps.list" | od -An -tx1 | tr -d ' \n') == ffffffff57494445 ]] ||
  fail "long-reads-wide: the list is not wide"

# The real second run: no job, the results untouched.
dir=$tmp/two-inputs-revcomp
before=$(cd "$dir/out" && find . -type f -printf '%p %T@ %s\n' | sort)
workflow "$dir" || { cat "$dir/snakemake.log"; fail "second run: failed"; }
[[ -z $(jobs_run "$dir") ]] || fail "second run: a finished run ran $(jobs_run "$dir" | tr '\n' ' ')"
[[ $(cd "$dir/out" && find . -type f -printf '%p %T@ %s\n' | sort) == "$before" ]] ||
  fail "second run: the results were touched"
for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
  cmp "$ref/$f" "$dir/out/$f" || fail "second run: $f differs from olaprun's"
done
echo "ok: second run of a finished run: nothing run, the results untouched"

# A changed setting, from a finished run with keep: the jobs its value
# changes run again (the cluster road's 3 partitions and 5 ranges; S: one
# scan per planned read range of the table files), and the results are
# olaprun's with that value. Then a dry run with it has nothing to do.
# name | --config | olaprun options | olaprun inputs | jobs
base_inputs="$tmp/a.fq $tmp/b.fq.gz"
pair_on="join=1 olapmerge=5 olappair=3"
count_on="countplan=1 dump=2 join=1 kmercount=3"
changes=(
  "h|h=60|-h 60|$base_inputs|all=1 dump=2 $pair_on settings=1"
  "e|e=0.05|-e 0.05|$base_inputs|all=1 dump=2 $pair_on settings=1"
  "wide|wide=yes|-wide 1|$base_inputs|all=1 dump=2 $pair_on settings=1"
  "max_cov|max_cov=5|-max_cov 5|$base_inputs|all=1 $count_on olapmerge=5 olappair=3 settings=1"
  "pairs|pairs=once|-pairs once|$base_inputs|all=1 dump=2 settings=1"
  "revcomp|revcomp=false|-revcomp 0|$base_inputs|all=1 $count_on lengths=1 olapmerge=5 olappair=3 readpack=1 settings=2"
  "K|K=18|-K 18|$base_inputs|all=1 $count_on olapmerge=5 olappair=3 settings=2"
  "partitions|partitions=2||$base_inputs|all=1 countplan=1 dump=2 join=1 kmercount=2 olapmerge=5 olappair=2 settings=2"
  "shards|shards=2|-shards 2|$base_inputs|all=1 dump=2 join=1 olapmerge=2 olappair=3 settings=1"
  "parts|parts=2||$base_inputs|"
  "inputs|inputs=[$tmp/b.fq.gz,$tmp/a.fq]||$tmp/b.fq.gz $tmp/a.fq|all=1 $count_on lengths=1 olapmerge=5 olappair=3 readpack=1 settings=1"
  "table_files|table_files=true|-parts 3|$base_inputs|all=1 dump=2 join=1 kmerbuild=3 plan=1 scan=S settings=4"
)
base=$tmp/changes-base
mkdir -p "$base"
{ cat "$tmp/two-inputs-revcomp/cfg.yaml"; echo "keep: true"; } >"$base/cfg.yaml"
workflow "$base" || { cat "$base/snakemake.log"; fail "changes: the first run failed"; }
for c in "${changes[@]}"; do
  IFS='|' read -r name setting options inputs expected <<<"$c"
  dir=$tmp/change-$name
  cp -a "$base" "$dir"
  workflow "$dir" --config "$setting" || { cat "$dir/snakemake.log"; fail "change $setting: the run failed"; }
  scans=$(grep -c '^list' "$dir/work/plan.txt")
  ran=$(jobs_run "$dir" | sort | uniq -c | awk '{print $2 "=" $1}' | tr '\n' ' ')
  # parts cuts the table files only: nothing to run on the cluster road.
  [[ $ran == "${expected/scan=S/scan=$scans}${expected:+ }" ]] || fail "change $setting: ran $ran, not $expected"
  run_args=()
  for f in $inputs; do run_args+=(-input "$f"); done
  mkdir -p "$dir/ref"
  # shellcheck disable=SC2086 # the options are words
  "$bin/olaprun" "${run_args[@]}" -fpre "$dir/ref/" -K 20 -h 40 -e 0.1 -max_cov auto -revcomp 1 -pairs both \
    -j 4 -shards 5 -keep 1 $options >"$dir/olaprun.log" 2>&1 ||
    { cat "$dir/olaprun.log"; fail "change $setting: olaprun failed"; }
  cmp "$dir/ref/"olaprun-work.*/plan.txt "$dir/work/plan.txt" || fail "change $setting: the plans differ"
  for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
    cmp "$dir/ref/$f" "$dir/out/$f" || fail "change $setting: $f differs from olaprun's"
  done
  workflow "$dir" -n --config "$setting" || { cat "$dir/snakemake.log"; fail "change $setting: the dry run failed"; }
  grep -q "^Nothing to be done" "$dir/snakemake.log" ||
    { cat "$dir/snakemake.log"; fail "change $setting: the run with it done has jobs to do"; }
  rm -rf "$dir"
done
echo "ok: changed settings ($(printf '%s ' "${changes[@]%%|*}")): each ran again what it changes, olaprun's results"

# Without keep, under --rerun-triggers mtime: a changed setting runs from
# readpack on, and going back to the former value runs again too.
dir=$tmp/change-no-keep
cp -a "$tmp/two-inputs-revcomp" "$dir"
mkdir -p "$dir/ref60"
"$bin/olaprun" -input "$tmp/a.fq" -input "$tmp/b.fq.gz" -fpre "$dir/ref60/" -h 60 -revcomp 1 -j 4 -shards 5 \
  >/dev/null 2>&1 || fail "change without keep: olaprun -h 60 failed"
for step in "60|$dir/ref60" "40|$ref"; do
  IFS='|' read -r h want <<<"$step"
  workflow "$dir" --rerun-triggers mtime --config h="$h" || { cat "$dir/snakemake.log"; fail "h=$h without keep: the run failed"; }
  [[ $(jobs_run "$dir" | grep -c '^olappair$' || true) == 3 ]] || fail "h=$h without keep: the pair jobs did not run again"
  for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
    cmp "$want/$f" "$dir/out/$f" || fail "h=$h without keep: $f differs from olaprun's"
  done
done
echo "ok: without keep (--rerun-triggers mtime): h 40 -> 60 -> 40 ran the road again each time, olaprun's results"

# A killed pair job: nothing of it appears, no result appears, and the
# rerun runs that partition and what follows it, not the finished steps.
dir=$tmp/resume
mkdir -p "$dir/bin"
for p in "$bin"/*; do ln -s "$p" "$dir/bin/"; done
rm "$dir/bin/olappair"
cat >"$dir/bin/olappair" <<EOF
#!/usr/bin/env bash
if [[ -e "$dir/kill-partition-1" && " \$* " == *" -fsuf partition1 "* ]]; then kill -KILL \$\$; fi
exec "$bin/olappair" "\$@"
EOF
chmod +x "$dir/bin/olappair"
sed "s|^bin: .*|bin: $dir/bin|" "$tmp/two-inputs-revcomp/cfg.yaml" >"$dir/cfg.yaml"
touch "$dir/kill-partition-1"
if workflow "$dir"; then fail "resume: the run with a killed job succeeded"; fi
grep -q "Error in rule olappair" "$dir/snakemake.log" || { cat "$dir/snakemake.log"; fail "resume: no pair error reported"; }
[[ ! -e $dir/out ]] || [[ -z $(ls "$dir/out") ]] || fail "resume: results appeared after a failed job"
[[ -z $(compgen -G "$dir/work/neighbors_partition1_*") ]] || fail "resume: the killed partition left its lists"
[[ -e $dir/work/skipped.kmers && -e $dir/work/plan.txt ]] || fail "resume: finished steps were lost"
# Partitions that had not started when the run stopped are run too.
unfinished=0
for ((p = 0; p < 3; ++p)); do
  [[ -e $dir/work/neighbors_partition${p}_range0.list ]] || unfinished=$((unfinished + 1))
done
empty_record=
[[ -e $dir/work/unstored_none.keys ]] || empty_record=" unstored_none=1"
rm "$dir/kill-partition-1"
workflow "$dir" || { cat "$dir/snakemake.log"; fail "resume: the rerun failed"; }
rerun=$(jobs_run "$dir" | sort | uniq -c | awk '{print $2 "=" $1}' | tr '\n' ' ')
[[ $rerun == "all=1 dump=2 join=1 olapmerge=5 olappair=$unfinished$empty_record " ]] || fail "resume: the rerun ran $rerun"
for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
  cmp "$ref/$f" "$dir/out/$f" || fail "resume: $f differs from olaprun's"
done
echo "ok: resume: after a killed pair job the rerun ran only $rerun"

# Ctrl-C just as a job ends (its outputs complete, Snakemake not yet told):
# Snakemake refuses to go on without --rerun-incomplete, and the local
# command of the README goes on, running that job again.
dir=$tmp/interrupt
mkdir -p "$dir/bin"
for p in "$bin"/*; do ln -s "$p" "$dir/bin/"; done
rm "$dir/bin/kmercount"
cat >"$dir/bin/kmercount" <<EOF
#!/usr/bin/env bash
"$bin/kmercount" "\$@" || exit
if [[ -e "$dir/hold" && " \$* " == *" -partition 1 "* ]]; then echo \$\$ >"$dir/held"; exec sleep 600; fi
EOF
chmod +x "$dir/bin/kmercount"
sed "s|^bin: .*|bin: $dir/bin|" "$tmp/two-inputs-revcomp/cfg.yaml" >"$dir/cfg.yaml"
touch "$dir/hold"
# Its own process group, as a terminal's foreground job, not ignoring SIGINT.
set -m
(cd "$dir" && exec snakemake -s "$snakefile" --configfile cfg.yaml --cores 4) >"$dir/snakemake.log" 2>&1 &
group=$!
set +m
for _ in $(seq 600); do [[ -s $dir/held ]] && break; sleep 0.1; done
[[ -s $dir/held ]] || { cat "$dir/snakemake.log"; fail "interrupt: kmercount of partition 1 never ended"; }
kill -INT -- "-$group"
rc=0
wait "$group" || rc=$?
kill "$(cat "$dir/held")" 2>/dev/null || true
rm "$dir/hold"
((rc != 0)) || fail "interrupt: the run stopped by Ctrl-C succeeded"
[[ -e $dir/work/counts_partition1.counts ]] || fail "interrupt: the outputs of the job that ended are gone"
if workflow "$dir"; then fail "interrupt: snakemake went on without --rerun-incomplete (the test's premise)"; fi
grep -q "seem to be incomplete" "$dir/snakemake.log" || { cat "$dir/snakemake.log"; fail "interrupt: no incomplete job"; }
readme_line=$(grep -E '^snakemake -s workflow/Snakefile --configfile my.yaml --cores [0-9]+' "$repo/README.md" | head -n 1)
[[ -n $readme_line ]] || fail "interrupt: the README gives no local snakemake command"
read -ra readme_words <<<"$readme_line"
workflow "$dir" "${readme_words[@]:7}" || { cat "$dir/snakemake.log"; fail "interrupt: the README's command ($readme_line) did not go on"; }
ran=$(jobs_run "$dir" | sort | uniq -c | awk '{print $2 "=" $1}' | tr '\n' ' ')
[[ $ran != *readpack* && $ran == *kmercount=* ]] || fail "interrupt: the README's command ran $ran"
for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
  cmp "$ref/$f" "$dir/out/$f" || fail "interrupt: $f differs from olaprun's"
done
echo "ok: interrupt: after Ctrl-C the README's command went on ($ran)"

# gfa: true adds the string graph, olapgraph of the list with graph_options
# (olaprun -gfa gives the defaults' graph: the same without options).
dir=$tmp/graph
mkdir -p "$dir/ref"
sed '/^  - /d; s|^inputs:.*|inputs: ["'"$tmp"'/a.fq"]|' "$tmp/two-inputs-revcomp/cfg.yaml" >"$dir/cfg.yaml"
workflow "$dir" --config gfa=true keep=true || { cat "$dir/snakemake.log"; fail "graph: the workflow failed"; }
"$bin/olaprun" -input "$tmp/a.fq" -fpre "$dir/ref/" -gfa "$dir/ref/overlaps.gfa" -j 2 >"$dir/olaprun.log" 2>&1 ||
  { cat "$dir/olaprun.log"; fail "graph: olaprun -gfa failed"; }
cmp "$dir/ref/overlaps.gfa" "$dir/out/overlaps.gfa" || fail "graph: the GFA differs from olaprun -gfa's"
[[ $(jobs_run "$dir" | grep -c '^graph$') == 1 ]] || fail "graph: not one graph job"
# With keep, a changed graph_options runs the graph alone again.
workflow "$dir" -p --config gfa=true keep=true graph_options="-tips 1" || { cat "$dir/snakemake.log"; fail "graph: -tips 1 failed"; }
[[ $(jobs_run "$dir" | tr '\n' ' ') == *graph* && $(jobs_run "$dir" | tr '\n' ' ') != *olappair* ]] ||
  fail "graph: a changed graph_options ran $(jobs_run "$dir" | tr '\n' ' ')"
grep -q -- "-tips 1" "$dir/snakemake.log" || fail "graph: graph_options did not reach olapgraph"
echo "ok: graph: gfa: true writes olaprun -gfa's GFA; with keep a new graph_options runs the graph alone again"

# olaprun's words for switches, in any case: revcomp as readpack's
# -revcomp; keep and wide in a run of the tiny reads.
dir=$tmp/words
mkdir -p "$dir"
# Reads too few for a coverage bound: the table files' road.
sed '/^  - /d; s|^inputs:.*|inputs: ["'"$tmp"'/tiny.fq"]|; s|^h: .*|h: 20|; s|^table_files: .*|table_files: true|' \
  "$tmp/two-inputs-revcomp/cfg.yaml" >"$dir/cfg.yaml"
for word in 1 true yes on TRUE Yes On 0 false no off FALSE No OFF; do
  workflow "$dir" -n -p --config revcomp="$word" || { cat "$dir/snakemake.log"; fail "words: revcomp=$word was refused"; }
  packed=$(grep -c -- "readpack.* -revcomp 1 " "$dir/snakemake.log" || true)
  case ${word,,} in 1 | true | yes | on) want=1 ;; *) want=0 ;; esac
  [[ $packed == "$want" ]] || fail "words: revcomp=$word gave readpack ${packed/0/no }-revcomp 1"
done
# word for keep | word for wide | intermediates kept | first 4 bytes of the list
runs=("yes|TRUE|1|ffffffff" "Off|no|0|")
for r in "${runs[@]}"; do
  IFS='|' read -r keep wide kept head <<<"$r"
  rm -rf "$dir/work" "$dir/out"
  workflow "$dir" --config keep="$keep" wide="$wide" || { cat "$dir/snakemake.log"; fail "words: keep=$keep wide=$wide failed"; }
  packed=0
  [[ -e $dir/work/reads.bin ]] && packed=1
  [[ $packed == "$kept" ]] || fail "words: keep=$keep: the read file is $( ((packed)) || echo "not ")kept"
  [[ -s $dir/out/neighbors_overlaps.list ]] || fail "words: the tiny reads gave an empty list"
  first=$(head -c 4 "$dir/out/neighbors_overlaps.list" | od -An -tx1 | tr -d ' \n')
  [[ ($head == ffffffff && $first == ffffffff) || ($head == "" && $first != ffffffff) ]] ||
    fail "words: wide=$wide gave a list beginning $first"
done
echo "ok: switch words: revcomp, keep and wide take 1, true, yes, on, 0, false, no, off in any case"

# A samples table: one row a data set, each its own results and work
# folders, as olaprun gives them one by one; the mates' reads (paired: true)
# among the results. Given in config.yaml and as a TSV file it names; the
# first with gfa: true, each data set's string graph olaprun -gfa's.
python3 - "$tmp/m_1.fq" "$tmp/m_2.fq" <<'PY'
import random, sys
rng = random.Random(5)
genome = "".join(rng.choice("ACGT") for _ in range(8000))
comp = str.maketrans("ACGT", "TGCA")
with open(sys.argv[1], "w") as one, open(sys.argv[2], "w") as two:
    for i in range(600):
        n = rng.randint(150, 260)
        st = rng.randrange(len(genome) - n)
        frag = genome[st:st + n]
        one.write(f"@f{i} 1:N:0:1\n{frag[:100]}\n+\n{'F' * 100}\n")
        two.write(f"@f{i} 2:N:0:1\n{frag[-100:].translate(comp)[::-1]}\n+\n{':' * 100}\n")
PY
for form in yaml tsv; do
  dir=$tmp/samples-$form
  mkdir -p "$dir"
  if [[ $form == yaml ]]; then
    samples="samples:
  - name: mates
    inputs: [\"$tmp/m_1.fq\", \"$tmp/m_2.fq\"]
    paired: true
  - name: single.1
    inputs: \"$tmp/a.fq\"
    paired: no
  - name: two
    inputs: [\"$tmp/a.fq\", \"$tmp/b.fq.gz\"]"
  else
    printf 'name\tinputs\tpaired\nmates\t%s,%s\ttrue\nsingle.1\t%s\t0\ntwo\t%s,%s\t\n' \
      "$tmp/m_1.fq" "$tmp/m_2.fq" "$tmp/a.fq" "$tmp/a.fq" "$tmp/b.fq.gz" >"$dir/samples.tsv"
    samples="samples: samples.tsv"
  fi
  gfa=false graph_args=()
  [[ $form == yaml ]] && gfa=true
  printf '%s\nfpre: out/\nwork: work\nparts: 2\nshards: 3\nscan_threads: 2\ngfa: %s\nbin: %s\n' "$samples" "$gfa" "$bin" \
    >"$dir/cfg.yaml"
  workflow "$dir" || { cat "$dir/snakemake.log"; fail "samples ($form): the workflow failed"; }
  [[ $(jobs_run "$dir" | grep -c '^readpack_mates$') == 1 && $(jobs_run "$dir" | grep -c '^readpack$') == 2 ]] ||
    fail "samples ($form): not one readpack job per data set"
  for row in "mates|-mates 1|$tmp/m_1.fq $tmp/m_2.fq" "single.1|-mates 0|$tmp/a.fq" "two||$tmp/a.fq $tmp/b.fq.gz"; do
    IFS='|' read -r name mates inputs <<<"$row"
    run_args=()
    for f in $inputs; do run_args+=(-input "$f"); done
    [[ $gfa == true ]] && graph_args=(-gfa "$dir/ref-$name/overlaps.gfa")
    # shellcheck disable=SC2086 # the options are words
    "$bin/olaprun" "${run_args[@]}" "${graph_args[@]}" -fpre "$dir/ref-$name/" -j 4 -shards 3 -keep 1 $mates \
      >"$dir/olaprun-$name.log" 2>&1 || { cat "$dir/olaprun-$name.log"; fail "samples: olaprun of $name failed"; }
    cmp "$dir/ref-$name/"olaprun-work.*/plan.txt "$dir/work/$name/plan.txt" || fail "samples ($form): $name: the plans differ"
    for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
      cmp "$dir/ref-$name/$f" "$dir/out/$name/$f" || fail "samples ($form): $name: $f differs from olaprun's"
    done
    if [[ $gfa == true ]]; then
      cmp "$dir/ref-$name/overlaps.gfa" "$dir/out/$name/overlaps.gfa" ||
        fail "samples ($form): $name: the GFA differs from olaprun -gfa's"
    else
      [[ ! -e $dir/out/$name/overlaps.gfa ]] || fail "samples ($form): $name has a GFA without gfa: true"
    fi
    if [[ $name == mates ]]; then
      cmp <(gzip -dc "$dir/ref-$name/overlaps.reads.fq.gz") <(gzip -dc "$dir/out/$name/overlaps.reads.fq.gz") ||
        fail "samples ($form): the mates' reads differ from olaprun's"
      grep -q $'\tmt:i:1$' "$dir/out/$name/overlaps.paf" || fail "samples ($form): no overlap of two mates marked"
      [[ $(head -n 1 "$dir/out/$name/overlaps.paf" | cut -f 1) == */1 ]] || fail "samples ($form): mates not named NAME/1"
    else
      [[ ! -e $dir/out/$name/overlaps.reads.fq.gz ]] || fail "samples ($form): $name has reads of mates"
    fi
  done
  workflow "$dir" -n || { cat "$dir/snakemake.log"; fail "samples ($form): the dry run failed"; }
  grep -q "^Nothing to be done" "$dir/snakemake.log" || { cat "$dir/snakemake.log"; fail "samples ($form): a finished run has jobs to do"; }
done
echo "ok: samples table (in config.yaml and as a TSV): each data set its own folders, olaprun's results (the GFA too)"

# A job of the cluster road that declines the data stops the run with its
# line and the key to set, in snakemake's output and the job's log, with no
# result; with that key the table files' road gives olaprun's results
# (olaprun takes that road by itself).
# Reads of a 300-base sequence, each with more than 1000 neighbors, and
# copies of another read whose k-mers the bound skips.
python3 - "$tmp/cap.fq" <<'PY'
import random, sys
rng = random.Random(3)
genome = "".join(rng.choice("ACGT") for _ in range(300))
other = "".join(rng.choice("ACGT") for _ in range(60))
with open(sys.argv[1], "w") as f:
    for i in range(2500):
        st = rng.randrange(200)
        f.write(f"@c{i}\n{genome[st:st + 100]}\n+\n{'I' * 100}\n")
    for i in range(3100):
        f.write(f"@o{i}\n{other}\n+\n{'I' * 60}\n")
PY
# name | input | --config values and olaprun's words for them | the job that declines | what it says
declines=(
  "no-bound|tiny.fq|h=20 -h 20|countplan|no k-mer is skipped"
  "entry|long.fq|wide=0 -wide 0|olappair|an alignment needs more than a list entry holds"
  "cap|cap.fq|max_cov=1000 -max_cov 1000 revcomp=0 -revcomp 0|olapmerge|reached the cap of 1000 neighbors"
)
hint="set table_files: true in the config to take the k-mer table files' road"
for c in "${declines[@]}"; do
  IFS='|' read -r name input words rule says <<<"$c"
  dir=$tmp/decline-$name
  mkdir -p "$dir/ref"
  settings=() run_words=()
  read -ra w <<<"$words"
  for ((i = 0; i < ${#w[@]}; i += 3)); do settings+=("${w[i]}") run_words+=("${w[i + 1]}" "${w[i + 2]}"); done
  sed '/^  - /d; s|^inputs:.*|inputs: ["'"$tmp/$input"'"]|' "$tmp/two-inputs-revcomp/cfg.yaml" >"$dir/cfg.yaml"
  if workflow "$dir" --config "${settings[@]}"; then fail "decline $name: the run succeeded"; fi
  # Each job that declines says it on one line (several pair jobs may).
  said=0
  while IFS= read -r line; do
    [[ $line == *"$says"*"; $hint" ]] || fail "decline $name: $rule said \"$line\""
    grep -qxF -- "$line" "$dir"/work/logs/"$rule"*.log || fail "decline $name: the job's log does not say what to set"
    said=$((said + 1))
  done < <(grep "^olapkit workflow: $rule: " "$dir/snakemake.log")
  ((said > 0)) || { cat "$dir/snakemake.log"; fail "decline $name: no line of $rule saying \"$says\" and what to set"; }
  [[ ! -e $dir/out ]] || [[ -z $(ls "$dir/out") ]] || fail "decline $name: results appeared"
  workflow "$dir" --config "${settings[@]}" table_files=true ||
    { cat "$dir/snakemake.log"; fail "decline $name: the run with table_files: true failed"; }
  "$bin/olaprun" -input "$tmp/$input" -fpre "$dir/ref/" -revcomp 1 -j 4 -shards 5 -keep 1 "${run_words[@]}" \
    >"$dir/olaprun.log" 2>&1 || { cat "$dir/olaprun.log"; fail "decline $name: olaprun failed"; }
  grep -q "^olaprun: scan: the k-mer table goes to disk instead of hash partitions in memory: $rule: " "$dir/olaprun.log" ||
    fail "decline $name: olaprun's cluster road did not decline in $rule"
  cmp "$dir/ref/"olaprun-work.*/plan.txt "$dir/work/plan.txt" || fail "decline $name: the plans differ"
  for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
    cmp "$dir/ref/$f" "$dir/out/$f" || fail "decline $name: $f differs from olaprun's"
  done
done
echo "ok: declines (${#declines[@]} cases): the job's line says to set table_files: true; with it, olaprun's results"

# A bad input stops the workflow at readpack with no result.
dir=$tmp/bad-input
mkdir -p "$dir"
printf '@r1\nACGT\n+\nII\n' >"$dir/bad.fq"
sed '/^  - /d; s|^inputs:.*|inputs: [bad.fq]|' "$tmp/two-inputs-revcomp/cfg.yaml" >"$dir/cfg.yaml"
if workflow "$dir"; then fail "bad-input: the workflow succeeded"; fi
grep -q "bad.fq" "$dir/work/logs/readpack.log" || fail "bad-input: readpack's log does not name the input"
[[ ! -e $dir/work/reads.bin && ! -e $dir/out ]] || fail "bad-input: outputs of a failed step are left"
echo "ok: bad-input: readpack's failure stops the run, nothing left"

# Bad settings: refused with the key named, before any job.
# --config value | message
bad=(
  "inputs=[]|inputs: no FASTA or FASTQ file given"
  "K=0|K: 0 is outside 1..1024"
  "h=forty|h: 'forty' is not a whole number from 1 to 2147483647"
  "h=-5|h: -5 is negative; give a whole number from 1 to 2147483647"
  "e=1.5|e: 1.5 is outside 0..1"
  "e=nan|e: nan is not a number (a fraction from 0 to 1)"
  "max_cov=-3|max_cov: -3 is negative; give a whole number from 0 (no bound) to 715827882 or auto"
  "max_cov=lots|max_cov: 'lots' is not a whole number from 0 (no bound) to 715827882 or auto"
  "revcomp=maybe|revcomp: 'maybe' is neither true nor false (1, true, yes or on; 0, false, no or off)"
  "keep=2|keep: 2 is neither true nor false (1, true, yes or on; 0, false, no or off)"
  "pairs=half|pairs: 'half' is neither both nor once"
  "wide=maybe|wide: 'maybe' is neither auto, true nor false (1, true, yes or on; 0, false, no or off)"
  "shards=0|shards: 0 is outside 1..4096"
  "partitions=0|partitions: 0 is outside 1..4096"
  "partitions=many|partitions: 'many' is not a whole number from 1 to 4096 or auto"
  "table_files=maybe|table_files: 'maybe' is neither auto, true nor false"
  "table_files=false max_cov=0|table_files: false, but max_cov 0 sets no bound: only the k-mer table files serve that (set table_files: auto)"
  "table_files=no K=40|table_files: false, but K 40 is over 32: only the k-mer table files serve that (set table_files: auto)"
  "fsuf=a/b|fsuf: 'a/b': a suffix must be a plain name"
  "bin=$tmp|bin: missing program(s) readpack"
  "paired=maybe|paired: 'maybe' is neither auto, true nor false (1, true, yes or on; 0, false, no or off)"
  "samples=[{name:x,inputs:a.fq}]|inputs and samples: give the data sets either as samples or as inputs, not both"
)
dir=$tmp/bad-settings
mkdir -p "$dir"
cp "$tmp/two-inputs-revcomp/cfg.yaml" "$dir/cfg.yaml"
for c in "${bad[@]}"; do
  setting=${c%%|*}
  message=${c#*|}
  # shellcheck disable=SC2086 # a case may set several keys
  if workflow "$dir" -n --config $setting; then fail "bad-settings: $setting was accepted"; fi
  grep -qF "olapkit workflow: config: $message" "$dir/snakemake.log" ||
    { cat "$dir/snakemake.log"; fail "bad-settings: $setting: no message \"$message\""; }
done
[[ ! -e $dir/work ]] || fail "bad-settings: a job ran"
# Bad samples tables (no inputs: key).
# samples: value | message
bad_samples=(
  "[{name: a, inputs: x.fq}, {name: a, inputs: y.fq}]|samples: row 2: the name 'a' is another row's too"
  "[{name: a/b, inputs: x.fq}]|samples: row 1: name 'a/b' is no plain name"
  "[{name: a, inputs: []}]|samples: row 1: inputs: no FASTA or FASTQ file given"
  "[{name: a, inputs: x.fq, paired: maybe}]|samples: row 1: paired: 'maybe' is neither auto, true nor false"
  "nothere.tsv|samples: nothere.tsv: cannot read the samples table"
  "bad.tsv|samples: bad.tsv: no column 'inputs' in the header (name, inputs, paired)"
)
printf 'name\tfiles\na\tx.fq\n' >"$dir/bad.tsv"
sed '/^inputs:/d; /^  - /d' "$tmp/two-inputs-revcomp/cfg.yaml" >"$dir/samples.yaml"
for c in "${bad_samples[@]}"; do
  value=${c%%|*}
  message=${c#*|}
  { cat "$dir/samples.yaml"; echo "samples: $value"; } >"$dir/cfg.yaml"
  if workflow "$dir" -n; then fail "bad-settings: samples: $value was accepted"; fi
  grep -qF "olapkit workflow: config: $message" "$dir/snakemake.log" ||
    { cat "$dir/snakemake.log"; fail "bad-settings: samples: $value: no message \"$message\""; }
done
[[ ! -e $dir/work ]] || fail "bad-settings: a job ran"
echo "ok: bad settings refused: $((${#bad[@]} + ${#bad_samples[@]})) cases"
