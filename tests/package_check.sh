#!/usr/bin/env bash
# The Debian package as a user gets it. From the Release build in build/:
# builds the package (cpack), checks it with lintian (no error) and for the
# zlib and libdeflate dependencies, installs it (dpkg -i as root, then dpkg -r
# at the end, so an olapkit package installed before is gone afterwards;
# otherwise unpacked with dpkg -x into a temporary root), then runs what was
# installed: every program's --version, the manual pages (each with
# EXAMPLES), the README's links to the installed docs, the demo's olaprun
# step on the demo's reads, whose list file, PAF and summary must equal those
# of build/bin/olaprun byte for byte, and, where snakemake is installed, the
# installed workflow with its installed config. Needs what scripts/demo.sh
# needs (scripts/install-deps.sh --demo); installs the packaging tools.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
fail() {
  echo "package_check.sh: $*" >&2
  exit 1
}
[[ -x $build/bin/olaprun ]] || fail "no build in $build (build it first)"
bash "$repo/scripts/install-deps.sh" --package

scratch=$(mktemp -d)
installed=""
cleanup() {
  # The side jobs of this script, when it stops early.
  for pid in $(jobs -p); do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [[ -n $installed ]]; then dpkg -r olapkit >/dev/null || echo "package_check.sh: dpkg -r olapkit failed" >&2; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

version=$("$build/bin/olaprun" --version)
version=${version##* }

deb=$build/olapkit_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
cd "$scratch"
mkdir demo built package
(cd "$build" && cpack -G DEB) >cpack.log 2>&1 || { cat cpack.log >&2; fail "cpack failed"; }
[[ -f $deb ]] || fail "cpack made no $deb"
echo "built $deb"

# The demo's reads and the build tree's run of the demo's olaprun step, side
# by side with lintian and the installation (cpack has brought the build up
# to date before).
(
  gzip -dc /usr/share/doc/bowtie2/examples/reference/lambda_virus.fa.gz >demo/lambda.fa
  art_illumina -ss HS25 -i demo/lambda.fa -l 100 -f 30 -rs 1 -na -q -o demo/lambda >/dev/null 2>&1
  "$build/bin/olaprun" -input demo/lambda.fq -fpre built/ -revcomp 1
) >built.log 2>&1 &
built_run=$!

# Errors fail the check; the other tags are shown.
lintian --fail-on error "$deb" >lintian.log 2>&1 &
lintian_run=$!
[[ $(dpkg-deb -f "$deb" Depends) == *zlib1g* ]] || fail "the package does not depend on zlib1g: $(dpkg-deb -f "$deb" Depends)"
[[ $(dpkg-deb -f "$deb" Depends) == *libdeflate0* ]] ||
  fail "the package does not depend on libdeflate0 (gzip output): $(dpkg-deb -f "$deb" Depends)"

if [[ $(id -u) -eq 0 ]]; then
  dpkg-query -W -f='${Status}' olapkit 2>/dev/null | grep -q "install ok installed" &&
    echo "note: replacing the olapkit package installed before; it is removed at the end"
  installed=yes
  dpkg -i "$deb" >/dev/null
  prefix=/usr
  # As a user finds it: on the PATH and through man.
  [[ $(command -v olaprun) == /usr/bin/olaprun ]] || fail "olaprun on the PATH is $(command -v olaprun), not /usr/bin/olaprun"
  MANWIDTH=200 man olaprun 2>/dev/null | grep -Eq "olaprun +- +find the overlapping reads" || fail "man olaprun does not show olaprun's page"
  grep -qx 'bin: "/usr/bin"' /usr/share/olapkit/workflow/config.yaml || fail "the installed workflow's config does not point at /usr/bin"
  echo "installed with dpkg -i"
else
  dpkg -x "$deb" "$scratch/root"
  prefix=$scratch/root/usr
  echo "not root: unpacked into $scratch/root"
fi

# The package's files, as paths under /usr: the same programs as the build,
# each telling the suite's version, and their manual pages.
dpkg-deb -c "$deb" | awk '{print $6}' | sed -n 's|^\./usr/\(.*[^/]\)$|\1|p' >"$scratch/files"
programs=$(sed -n 's|^bin/||p' "$scratch/files" | sort | tr '\n' ' ')
[[ $programs == "$(cd "$build/bin" && ls | tr '\n' ' ')" ]] || fail "the package's programs: $programs"
for name in $programs; do
  p=$prefix/bin/$name
  [[ $("$p" --version) == "$name (olapkit) $version" ]] || fail "$p --version: $("$p" --version)"
  page=$prefix/share/man/man1/$name.1.gz
  [[ -f $page ]] || fail "no manual page $page"
done
for page in $(sed -n "s|^share/man/|$prefix/share/man/|p" "$scratch/files"); do
  warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$page: $warnings"
  lexgrog "$page" >/dev/null || fail "$page: lexgrog finds no NAME line"
done
echo "every program tells version $version and has a manual page without formatting warnings"
# The installed README's links lead to installed files, every manual page
# has EXAMPLES, the formats page is this version's.
bash "$repo/tests/installed_docs_check.sh" "$prefix" "$scratch/files" || fail "the installed documents are not whole"
[[ $(dpkg-deb -f "$deb" Description) != *single-threaded* ]] ||
  fail "the package's description still says single-threaded programs"

# The demo's olaprun step from the package and, where snakemake is there,
# the installed workflow with its installed config, side by side.
wait "$built_run" || { cat built.log >&2; fail "the demo's reads or build/bin/olaprun failed"; }
"$prefix/bin/olaprun" -input demo/lambda.fq -fpre package/ -revcomp 1 >package.log 2>&1 &
package_run=$!
workflow_run=""
if [[ -n $installed ]] && command -v snakemake >/dev/null; then
  mkdir workflow
  printf 'inputs: ["%s"]\nrevcomp: true\nfpre: out/\nwork: work\n' "$scratch/demo/lambda.fq" >workflow/cfg.yaml
  (cd workflow && snakemake -s /usr/share/olapkit/workflow/Snakefile --configfile cfg.yaml --cores 4) >workflow.log 2>&1 &
  workflow_run=$!
fi
wait "$package_run" || { cat package.log >&2; fail "the installed olaprun failed"; }
for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
  cmp built/$f package/$f || fail "$f of the installed olaprun differs from build/bin/olaprun's"
done
[[ $(head -n 1 package.log) == "olaprun: olapkit $version" ]] || fail "the installed olaprun's progress starts with: $(head -n 1 package.log)"
echo "the installed olaprun gives the build's list file, PAF and summary on the demo's reads"
if [[ -n $workflow_run ]]; then
  wait "$workflow_run" || { tail -n 30 workflow.log >&2; fail "the installed workflow failed"; }
  for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
    cmp built/$f workflow/out/$f || fail "$f of the installed workflow differs from build/bin/olaprun's"
  done
  echo "the installed workflow, with its installed config, gives the same files"
else
  echo "the installed workflow is not run (it needs snakemake and dpkg -i as root)"
fi

wait "$lintian_run" || { cat lintian.log >&2; fail "lintian found errors"; }
grep -v "running with root privileges" lintian.log || true
echo "lintian: no error"
echo "package_check.sh: olapkit $version installs and runs as built"
