#!/usr/bin/env bash
# Times olapscan and olaptune against the plain model of the scan on one
# generated data set and checks that their list files are equal.
#   bash bench/scan_bench.sh [READS] [GENOME_LEN] [COPIES]
# READS reads of 60 to 120 bases cut from a random genome of GENOME_LEN bases
# (with mutations, N bases, repeats and tandem reads), 12-mers, -h 30 -e 0.1;
# COPIES extra copies of read 0 push one group of reads to the neighbor cap.
set -euo pipefail
cd "$(dirname "$0")/.."
reads=${1:-20000}
genome=${2:-200000}
copies=${3:-0}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target olapscan olaptune scan_model make_scan_data >/dev/null

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
n=$(build/tests/model/make_scan_data "$dir" 11 "$reads" "$genome" 60 120 12 "$copies")
echo "data: $reads reads, genome $genome, $copies copies, $n k-mers"

common=(-input "$dir/hash.bin" -input "$dir/index.bin" -read "$dir/reads.bin"
        -ihash_st 0 -ihash_ed "$n" -h 30 -e 0.1 -fpre "$dir/")
tune=(-st 0 -ed $((reads / 10)))

run() {  # label, program..., prints seconds and peak memory
  local label=$1
  shift
  /usr/bin/time -f "$label: %e s, %M KiB peak" "$@"
}
run "olapscan            " build/bin/olapscan "${common[@]}" -fsuf scan
run "model olapscan      " build/tests/model/scan_model olapscan "${common[@]}" -fsuf model_scan
run "olaptune (10%% reads)" build/bin/olaptune "${common[@]}" "${tune[@]}" -fsuf tune
run "model olaptune      " build/tests/model/scan_model olaptune "${common[@]}" "${tune[@]}" -fsuf model_tune
cmp "$dir/neighbors_scan.list" "$dir/neighbors_model_scan.list"
cmp "$dir/neighbors_tune.list" "$dir/neighbors_model_tune.list"
echo "list files equal ($(stat -c %s "$dir/neighbors_scan.list") and $(stat -c %s "$dir/neighbors_tune.list") bytes)"
