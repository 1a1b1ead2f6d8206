#!/usr/bin/env bash
# Runs the by-hand examples of docs/walkthrough.md (its "Programs" section),
# as written and in order, on the demo's reads, in a scratch folder; then checks that the
# plan the walkthrough shows is the one olapplan prints for them. The examples
# end by comparing their list file with olaprun's (cmp). Needs a Release build
# in build/ and what scripts/demo.sh needs (scripts/install-deps.sh --demo).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
readme=$repo/docs/walkthrough.md
[[ -x $repo/build/bin/olaprun ]] || { echo "readme_examples.sh: no build in $repo/build (build it first)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
# The examples put build/bin on the PATH from the repository's folder.
ln -s "$repo/build" build

# The demo's reads, made as scripts/demo.sh makes them (ART with a fixed seed
# gives the same reads every time).
mkdir demo
gzip -dc /usr/share/doc/bowtie2/examples/reference/lambda_virus.fa.gz >demo/lambda.fa
art_illumina -ss HS25 -i demo/lambda.fa -l 100 -f 30 -rs 1 -na -q -o demo/lambda >/dev/null 2>&1

# The ```sh blocks (and, apart, the ```text block of the plan) of the section.
section() {
  awk '/^## Programs$/ { on = 1; next } /^## / { on = 0 } on' "$readme"
}
section | awk '/^```sh$/ { on = 1; next } /^```$/ { on = 0 } on' >examples.sh
section | awk '/^```text$/ { on = 1; next } /^```$/ { on = 0 } on' >plan.expected
[[ -s examples.sh && -s plan.expected ]] || { echo "readme_examples.sh: no examples found in $readme" >&2; exit 1; }

echo "running the walkthrough's examples in $scratch"
if ! bash -euo pipefail -x examples.sh >examples.out 2>examples.err; then
  tail -n 20 examples.err >&2
  echo "readme_examples.sh: an example of the walkthrough failed (the line above with +)" >&2
  exit 1
fi
build/bin/olapplan -input out/all_m.hash -input out/all_m.index -read out/reads.bin \
  -shards 2 -merges 2 -max_cov auto >plan.actual
if ! diff plan.expected plan.actual >&2; then
  echo "readme_examples.sh: the walkthrough's plan is not the one olapplan prints for the demo's reads" >&2
  exit 1
fi
# The scans and merges of the examples are the plan's.
while read -r key st ed; do
  case $key in
    max_cov) want="-max_cov $st" ;;
    scan) want="-ihash_st $st -ihash_ed $ed" ;;
    merge) want="-st $st -ed $ed" ;;
    list) want="-list_st $st -list_ed $ed" ;;
    *) continue ;;
  esac
  grep -qF -- "$want" examples.sh || { echo "readme_examples.sh: no example runs the plan's $key with $want" >&2; exit 1; }
done <plan.actual
cmp out/neighbors_bylist.list out/neighbors_all.list ||
  { echo "readme_examples.sh: the read-range scans' list differs from the merged hash-range scans'" >&2; exit 1; }
# The GFA of the examples passes the tests' strict GFA 1.0 reader, every link
# checked against the reads' bases.
build/tests/gfa_check out/all.gfa 40 0.1 >&2 ||
  { echo "readme_examples.sh: the walkthrough's GFA is not valid" >&2; exit 1; }
# The README's quick start, from the demo's reads to PAF, GFA and the report.
awk '/^## Quick start$/ { on = 1; next } /^## / { on = 0 } on' "$repo/README.md" |
  awk '/^```sh$/ { on = 1; next } /^```$/ { on = 0 } on' >quick.sh
[[ -s quick.sh ]] || { echo "readme_examples.sh: no quick start found in $repo/README.md" >&2; exit 1; }
if ! bash -euo pipefail -x quick.sh >quick.out 2>quick.err; then
  tail -n 20 quick.err >&2
  echo "readme_examples.sh: a line of the README's quick start failed (the line above with +)" >&2
  exit 1
fi
for f in quick/overlaps.paf quick/lambda.html quick/lambda_mqc.json quick/overlaps.gfa; do
  [[ -s $f ]] || { echo "readme_examples.sh: the README's quick start wrote no $f" >&2; exit 1; }
done
build/tests/gfa_check quick/overlaps.gfa 40 0.1 >&2 ||
  { echo "readme_examples.sh: the quick start's GFA is not valid" >&2; exit 1; }
echo "readme_examples.sh: every example ran; olaprun's list equals the one made by hand; the quick start ran"
