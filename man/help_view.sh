#!/usr/bin/env bash
# help2man runs this through a link named after a program, in place of the
# program itself (the real one is in $OLAPKIT_MAN_BIN). --version goes
# through unchanged; --help comes out laid out the way help2man reads it, in
# the program's own order and words:
# - the usage lines as one synopsis line per form ("or:" before the others);
# - the program's title line ("name: what it does") as the first sentence of
#   the DESCRIPTION, with any text before the option words;
# - the option words under "Options:" (the OPTIONS section), a word whose
#   text starts on the next line joined to it;
# - the text after them under "*Details*" (a DETAILS section).
set -euo pipefail
program=$(basename "$0")
real=${OLAPKIT_MAN_BIN:?OLAPKIT_MAN_BIN names the folder of the built programs}/$program
if [[ ${1:-} != --help ]]; then exec "$real" "$@"; fi
help=$("$real" --help)
awk -v program="$program" '
  function flush() {
    if (para == "") return
    if (para ~ /^  -/) {
      out = out (seenOptions ? "" : "Options:\n") para "\n\n"
      seenOptions = 1
    } else {
      if (seenOptions && !seenDetails) out = out "*Details*\n"
      seenDetails = seenOptions
      out = out para "\n\n"
    }
    para = ""
  }
  NR == 1 && index($0, program ": ") == 1 {
    title = program " " substr($0, length(program) + 3)
    next
  }
  /^[Uu]sage: / && !usageDone {
    sub(/^[Uu]sage: +/, "")
    usage = "Usage: " $0
    inUsage = 1
    next
  }
  inUsage && /^ +[^ ]/ {
    line = $0
    sub(/^ +/, "", line)
    # A line that starts with the program is another form; otherwise the
    # form goes on.
    if (index(line, program " ") == 1 || line == program) usage = usage "\n  or: " line
    else usage = usage " " line
    next
  }
  inUsage { inUsage = 0; usageDone = 1 }
  /^$/ { flush(); next }
  /^  -/ { pad = "" }
  {
    # A word too long for the text column has its text on the next lines;
    # joined, the text starts further right, and so must the lines after.
    if (para ~ /(^|\n)  -[^ ]*( [^ ]+)?$/ && $0 ~ /^                  [^ ]/) {
      line = $0
      sub(/^ +/, "", line)
      lastLine = para
      sub(/.*\n/, "", lastLine)
      pad = sprintf("%*s", length(lastLine) + 2 - 18, "")
      para = para "  " line
      next
    }
    if (pad != "" && $0 ~ /^                  [^ ]/) $0 = pad $0
    para = (para == "" ? "" : para "\n") $0
  }
  END {
    flush()
    print usage
    print ""
    if (title != "") { print title "."; print "" }
    printf "%s", out
  }
' <<<"$help"
