#!/usr/bin/env bash
# ctest: a `cmake --install` of the build into a scratch folder holds whole
# and true documents (tests/installed_docs_check.sh), and the Debian
# package's description is this version's.
set -euo pipefail
build=${1:?usage: installed_docs_test.sh BUILD}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/usr" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log" >&2; exit 1; }
bash "$here/installed_docs_check.sh" "$scratch/usr"
description=$(sed -n '/^set(CPACK_PACKAGE_DESCRIPTION "/,/")$/p' "$build/CPackConfig.cmake")
[[ -n $description ]] || { echo "installed_docs_test.sh: no package description in $build/CPackConfig.cmake" >&2; exit 1; }
for stale in 'single-threaded'; do
  if grep -q "$stale" <<<"$description"; then
    echo "installed_docs_test.sh: the package description says \"$stale\"" >&2
    exit 1
  fi
done
for needed in 'threads' 'GFA' 'report'; do
  grep -q "$needed" <<<"$description" || { echo "installed_docs_test.sh: the package description names no $needed" >&2; exit 1; }
done
echo "installed_docs_test.sh: the package description is this version's"
