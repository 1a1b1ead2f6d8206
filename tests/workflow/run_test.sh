#!/usr/bin/env bash
# The Snakemake workflow run locally (snakemake --cores 4) against olaprun
# with the same settings: the same plan and the same list file, PAF and
# summary byte for byte; a rerun after a killed job goes on from the
# finished steps; bad settings are refused before any job runs.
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

# name | inputs | K h e max_cov revcomp pairs | parts shards merges
cases=(
  "two-inputs-revcomp|a.fq b.fq.gz|20 40 0.1 auto 1 both|3 5 3"
  "one-part-fixed-cov|a.fq|16 30 0.05 7 0 both|1 2 1"
  "tiny-fewer-than-asked|tiny.fq|20 20 0.1 auto 1 both|8 40 8"
  "no-kmer|short.fq|20 40 0.1 auto 0 both|2 4 2"
  "pairs-once|a.fq|20 40 0.1 auto 1 once|2 3 2"
  "long-reads-wide|long.fq|20 40 0.1 auto 1 both|2 3 2"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name inputs settings cut <<<"$c"
  read -r K h e max_cov revcomp pairs <<<"$settings"
  read -r parts shards merges <<<"$cut"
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
    echo "parts: $parts"
    echo "shards: $shards"
    # Two threads per scan, where olaprun -j 4 gives each of its scans its
    # own number: the lists must not depend on it.
    echo "scan_threads: 2"
    echo "merges: $merges"
    echo "bin: $bin"
  } >"$dir/cfg.yaml"
  workflow "$dir" || { cat "$dir/snakemake.log"; fail "$name: the workflow failed"; }
  "$bin/olaprun" "${run_args[@]}" -fpre "$dir/ref/" -K "$K" -h "$h" -e "$e" -max_cov "$max_cov" \
    -revcomp "$revcomp" -pairs "$pairs" -j 4 -parts "$parts" -shards "$shards" -merges "$merges" -keep 1 \
    >"$dir/olaprun.log" 2>&1 || { cat "$dir/olaprun.log"; fail "$name: olaprun failed"; }

  cmp "$dir/ref/"olaprun-work.*/plan.txt "$dir/work/plan.txt" || fail "$name: the plans differ"
  for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
    cmp "$dir/ref/$f" "$dir/out/$f" || fail "$name: $f differs from olaprun's"
  done
  # One job per line of the plan, no more.
  planned=$(grep -c '^list' "$dir/work/plan.txt" || true)
  [[ $(jobs_run "$dir" | grep -c '^scan$' || true) == "$planned" ]] || fail "$name: not one scan job per planned read range"
  # The PAF job formats in scan_threads threads, the summary in one. A job's
  # lines end at a blank line, and snakemake leaves out "threads: 1".
  [[ $(awk '/^(local)?rule dump:$/ {d = 1} /^$/ {d = p = 0} d && /wildcards: format=paf/ {p = 1} d && p && /^ *threads:/ {print $2}' \
    "$dir/snakemake.log") == 2 ]] || fail "$name: the PAF job did not run in 2 threads"
  # So does the plan, which reads the table's parts side by side.
  [[ $(awk '/^(local)?checkpoint plan:$/ {p = 1} /^$/ {p = 0} p && /^ *threads:/ {print $2}' "$dir/snakemake.log") == 2 ]] ||
    fail "$name: the plan job did not run in 2 threads"
  # Intermediates are gone once used; the plans and logs stay.
  left=$(cd "$dir/work" && ls | tr '\n' ' ')
  [[ $left == "benchmarks logs plan.txt " ]] || fail "$name: the work folder still holds $left"
  echo "ok: $name: plan, list file, PAF and summary equal olaprun's"
done
ref=$tmp/two-inputs-revcomp/ref
[[ $(grep -c '^list' "$tmp/tiny-fewer-than-asked/work/plan.txt") -lt 40 ]] ||
  fail "tiny-fewer-than-asked: the plan has as many read ranges as asked"
[[ ! -s $tmp/no-kmer/out/neighbors_overlaps.list ]] || fail "no-kmer: the list file is not empty"
# Each pair once: half the lines of both sides, but for a read's overlap
# with its own complement, which has one line either way.
"$bin/olaprun" -input "$tmp/a.fq" -fpre "$tmp/pairs-once/both-" -K 20 -h 40 -e 0.1 -revcomp 1 -j 4 \
  -parts 2 -shards 3 >/dev/null 2>&1 || fail "pairs-once: olaprun -pairs both failed"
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

# A killed scan job: nothing of it appears, no result appears, and the rerun
# runs that shard and what follows it, not the finished steps.
dir=$tmp/resume
mkdir -p "$dir/bin"
for p in "$bin"/*; do ln -s "$p" "$dir/bin/"; done
rm "$dir/bin/olapscan"
cat >"$dir/bin/olapscan" <<EOF
#!/usr/bin/env bash
if [[ -e "$dir/kill-shard-1" && " \$* " == *" -fsuf scan1 "* ]]; then kill -KILL \$\$; fi
exec "$bin/olapscan" "\$@"
EOF
chmod +x "$dir/bin/olapscan"
sed "s|^bin: .*|bin: $dir/bin|" "$tmp/two-inputs-revcomp/cfg.yaml" >"$dir/cfg.yaml"
touch "$dir/kill-shard-1"
if workflow "$dir"; then fail "resume: the run with a killed job succeeded"; fi
grep -q "Error in rule scan" "$dir/snakemake.log" || { cat "$dir/snakemake.log"; fail "resume: no scan error reported"; }
[[ ! -e $dir/out ]] || [[ -z $(ls "$dir/out") ]] || fail "resume: results appeared after a failed job"
[[ ! -e $dir/work/neighbors_scan1.list ]] || fail "resume: the killed shard left its list"
[[ -e $dir/work/kmers_part0.hash && -e $dir/work/plan.txt ]] || fail "resume: finished steps were lost"
# Shards that had not started when the run stopped are run too.
unfinished=0
for ((i = 0; i < $(grep -c '^list' "$dir/work/plan.txt"); ++i)); do
  [[ -e $dir/work/neighbors_scan$i.list ]] || unfinished=$((unfinished + 1))
done
rm "$dir/kill-shard-1"
workflow "$dir" || { cat "$dir/snakemake.log"; fail "resume: the rerun failed"; }
rerun=$(jobs_run "$dir" | sort | uniq -c | awk '{print $2 "=" $1}' | tr '\n' ' ')
[[ $rerun == "all=1 dump=2 join=1 scan=$unfinished " ]] || fail "resume: the rerun ran $rerun"
for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
  cmp "$ref/$f" "$dir/out/$f" || fail "resume: $f differs from olaprun's"
done
echo "ok: resume: after a killed scan job the rerun ran only $rerun"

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
  "h=forty|h: 'forty' is not a whole number"
  "e=1.5|e: 1.5 is outside 0..1"
  "max_cov=-3|max_cov: -3 is not a whole number"
  "revcomp=maybe|revcomp: 'maybe' is neither true nor false"
  "pairs=half|pairs: 'half' is neither both nor once"
  "wide=maybe|wide: 'maybe' is neither true nor false"
  "shards=0|shards: 0 is outside 1..4096"
  "fsuf=a/b|fsuf: 'a/b': a suffix must be a plain name"
  "bin=$tmp|bin: missing program(s) readpack"
)
dir=$tmp/bad-settings
mkdir -p "$dir"
cp "$tmp/two-inputs-revcomp/cfg.yaml" "$dir/cfg.yaml"
for c in "${bad[@]}"; do
  setting=${c%%|*}
  message=${c#*|}
  if workflow "$dir" -n --config "$setting"; then fail "bad-settings: $setting was accepted"; fi
  grep -qF "olapkit workflow: config: $message" "$dir/snakemake.log" ||
    { cat "$dir/snakemake.log"; fail "bad-settings: $setting: no message \"$message\""; }
done
[[ ! -e $dir/work ]] || fail "bad-settings: a job ran"
echo "ok: bad settings refused: ${#bad[@]} cases"
