#!/usr/bin/env bash
# The Snakemake workflow against olaprun: run locally (run_test.sh), then
# submitted through a one-node Slurm cluster started for the test
# (slurm_test.sh). Installs Snakemake, Slurm and munge when missing and
# builds the Release programs into build/ when they are not up to date.
# A test that cannot run here says why and counts as skipped.
#
#   bash tests/workflow/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh --workflow
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

passed=0 failed=0 skipped=0
for t in run_test slurm_test; do
  echo "-- $t"
  start=$SECONDS
  rc=0
  bash "tests/workflow/$t.sh" build/bin || rc=$?
  case $rc in
    0) passed=$((passed + 1)); echo "-- $t passed ($((SECONDS - start)) s)" ;;
    77) skipped=$((skipped + 1)); echo "-- $t skipped" ;;
    *) failed=$((failed + 1)); echo "-- $t FAILED (exit $rc)" ;;
  esac
done
echo "workflow: $passed passed, $failed failed, $skipped skipped"
((failed == 0))
