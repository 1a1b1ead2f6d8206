#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang++ (AddressSanitizer
# and UndefinedBehaviorSanitizer, the core built the same way) into
# build-fuzz, and runs each for SECONDS (default 20), all at once, starting
# from the committed corpus of each harness. Prints, per harness, the time,
# the executions and whether it crashed; exits 1 when one did. The input of a
# crash is left in build-fuzz/crashes/: once the fault is fixed, add it to
# tests/fuzz/corpus/<harness>/ so that every test run replays it.
#
#   bash tests/fuzz/run.sh          # 20 s each, as CI runs it
#   bash tests/fuzz/run.sh 1800     # half an hour each
#
# Skips (exit 0, with a message) when clang++ and its libFuzzer cannot be had.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-20}"

if ! bash scripts/install-deps.sh --fuzz; then
  echo "fuzzing skipped: clang++ with libFuzzer could not be installed"
  exit 0
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>"$probe/err"; then
  echo "fuzzing skipped: clang++ cannot build a libFuzzer program here:"
  cat "$probe/err"
  exit 0
fi

dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DOLAPKIT_FUZZ=ON -DOLAPKIT_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)"

mkdir -p "$dir/crashes" "$dir/logs"
harnesses=()
for src in tests/fuzz/*_fuzz.cpp; do harnesses+=("$(basename "$src" .cpp)"); done
# The inputs each run finds are kept in build-fuzz/work, not in the
# committed corpus; a longer run by hand starts from what earlier ones found.
for h in "${harnesses[@]}"; do
  mkdir -p "$dir/work/$h"
  (
    start=$(date +%s)
    "$dir/fuzz/$h" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$dir/crashes/$h-" "$dir/work/$h" "tests/fuzz/corpus/$h" \
      >"$dir/logs/$h.log" 2>&1 || true
    echo $(($(date +%s) - start)) >"$dir/logs/$h.seconds"
  ) &
done
crashed=0
wait || true
for h in "${harnesses[@]}"; do
  log="$dir/logs/$h.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  took=$(cat "$dir/logs/$h.seconds" 2>/dev/null || echo "?")
  if grep -qE '^==[0-9]+==ERROR|^SUMMARY: |runtime error:|deadly signal|Test unit written' "$log"; then
    echo "$h: CRASHED after ${runs:-?} executions; see $log and $dir/crashes/"
    grep -E 'ERROR|runtime error:|SUMMARY|Test unit written' "$log" | head -5
    crashed=$((crashed + 1))
  elif [[ -z "$runs" ]]; then
    echo "$h: did not finish; see $log"
    tail -5 "$log"
    crashed=$((crashed + 1))
  else
    interrupted=""
    grep -q "run interrupted" "$log" && interrupted=" (interrupted)"
    echo "$h: ${took} s${interrupted}, ${runs} executions, no crash"
  fi
done
echo "fuzz: $((${#harnesses[@]} - crashed)) passed, $crashed failed"
[[ "$crashed" -eq 0 ]]
