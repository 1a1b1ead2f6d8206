#!/usr/bin/env bash
# The documents of an installation under PREFIX are whole and true for this
# version: every link of the installed README and of the docs beside it
# leads to an installed file, every manual page has an EXAMPLES section, the
# formats page describes both list layouts, GFA and cg:Z, and the README is
# short. tests/package_check.sh runs it on the package's files, ctest on a
# `cmake --install` of the build (tests/installed_docs_test.sh).
#
#   installed_docs_check.sh PREFIX [FILES]
#
# FILES lists the installation's files relative to PREFIX, one a line (the
# package's, say): only its manual pages are checked, not the other
# packages' under a shared PREFIX such as /usr. Without it every page under
# PREFIX is the installation's.
set -euo pipefail
prefix=${1:?usage: installed_docs_check.sh PREFIX [FILES]}
files=${2:-}
doc=$prefix/share/doc/olapkit
man=$prefix/share/man
failed=0
fail() {
  echo "installed_docs_check.sh: $*" >&2
  failed=1
}
[[ -f $doc/README.md ]] || { echo "installed_docs_check.sh: no $doc/README.md" >&2; exit 1; }

# Markdown links and pictures, ](target), relative to the page; an anchor
# after # names a place in the file, which must exist.
pages=("$doc/README.md")
while IFS= read -r page; do pages+=("$page"); done < <(find "$doc/docs" -name '*.md' 2>/dev/null | sort)
links=0
for page in "${pages[@]}"; do
  while IFS= read -r target; do
    target=${target%%#*}
    [[ -z $target || $target == *://* || $target == mailto:* ]] && continue
    links=$((links + 1))
    [[ -e $(dirname "$page")/$target ]] || fail "${page#"$doc"/}: the link to $target leads to no installed file"
  done < <(grep -o '](\([^)]*\))' "$page" | sed 's/^](\(.*\))$/\1/')
done
((links > 0)) || fail "no link found in the installed README"

lines=$(wc -l <"$doc/README.md")
((lines <= 210)) || fail "the README has $lines lines (at most about 200)"

pages_seen=0
if [[ -n $files ]]; then
  manPages=()
  while IFS= read -r f; do manPages+=("$prefix/$f"); done < <(grep -E '^share/man/man[15]/' "$files")
else
  manPages=("$man"/man1/*.1* "$man"/man5/*.5*)
fi
for page in "${manPages[@]}"; do
  [[ -e $page ]] || continue
  pages_seen=$((pages_seen + 1))
  text=$(case $page in *.gz) gzip -dc "$page" ;; *) cat "$page" ;; esac)
  grep -q '^\.SH EXAMPLES' <<<"$text" || fail "$(basename "$page"): no EXAMPLES section"
done
((pages_seen > 0)) || fail "no manual page under $man"

formats=$(gzip -dc "$man/man5/olapkit-formats.5.gz" 2>/dev/null || cat "$man/man5/olapkit-formats.5")
for needed in 'WIDE' 'FF FF FF FF' '\.I classic' '\.I wide' '\.I GFA' 'cg:Z:' '\.I contained' 'K-MER COUNT HISTOGRAM' '_mqc.json'; do
  grep -q -- "$needed" <<<"$formats" || fail "olapkit-formats(5) does not describe ${needed//\\/}"
done
if grep -q 'no magic number, version or checksum' <<<"$formats"; then
  fail "olapkit-formats(5) still says no file has a magic number or a version"
fi

((failed == 0)) || exit 1
echo "installed_docs_check.sh: $links links lead to installed files; $pages_seen manual pages have EXAMPLES"
