#!/usr/bin/env bash
# From nothing to overlaps: installs what is needed (Debian, as root or with
# sudo), builds the suite, simulates 100-base Illumina reads from both
# strands of the lambda phage genome at about 30x (ART, HiSeq 2500 profile,
# fixed seed) and runs olaprun on them with reverse complements. The
# results land in demo/, with a report page to open in a browser.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --demo
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

mkdir -p demo
gzip -dc /usr/share/doc/bowtie2/examples/reference/lambda_virus.fa.gz >demo/lambda.fa
art_illumina -ss HS25 -i demo/lambda.fa -l 100 -f 30 -rs 1 -na -q -o demo/lambda 2>&1 >/dev/null | grep -v "ALN or SAM" >&2 || true
echo "demo/lambda.fq: $(($(wc -l <demo/lambda.fq) / 4)) simulated reads"

build/bin/olaprun -input demo/lambda.fq -fpre demo/ -revcomp 1 -report demo/lambda.html
