#!/usr/bin/env bash
# The built manual pages as a sysop reads them at 80 columns: groff has no warning (-ww); no
# line is wider than 80 columns; no word is broken at a line end (a file name or an option split
# by hyphenation or at its own hyphen would break on copy and paste); every line of the
# source's literal blocks (```) comes out whole, on a line of its own; the footer carries the
# version. $1 is the folder of the built pages (NAME.SECTION.gz), $2 the source tree, $3 the
# version.
set -euo pipefail
man_dir="$1" src="$2" version="$3"
export LC_ALL=C.UTF-8
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
command -v groff >/dev/null || { echo "groff is not installed"; exit 1; }

pages=0
for source in "$src"/docs/man/*.scd; do
  name="$(basename "$source" .scd)"
  page="$man_dir/$name.gz"
  [ -f "$page" ] || { fail "$name: $page was not built"; continue; }
  pages=$((pages + 1))
  warnings="$(zcat "$page" | groff -t -man -Tutf8 -ww -z 2>&1)"
  [ -z "$warnings" ] || fail "$name: groff warns: $warnings"
  text="$(zcat "$page" | groff -t -man -Tutf8 -rLL=80n -P-cbou 2>/dev/null)"
  wide="$(awk 'length($0) > 80 {print NR ": " $0}' <<<"$text")"
  [ -z "$wide" ] || fail "$name: lines wider than 80 columns:"$'\n'"$wide"
  # A hyphen (ASCII or U+2010) right after a letter, digit, dot or slash ends a line: a word
  # broken in two. " - " at a line end is a dash, not a break.
  broken="$(grep -nE '[[:alnum:]./_-](-|‐)$' <<<"$text" || true)"
  [ -z "$broken" ] || fail "$name: words broken at line ends:"$'\n'"$broken"
  footer="$(grep -v '^[[:space:]]*$' <<<"$text" | tail -n 1)"
  [[ "$footer" == "KLUNE $version "* ]] || fail "$name: the footer does not begin with the version: $footer"
  # The literal blocks, line by line (scdoc writes a backslash twice).
  literal=0
  while IFS= read -r line; do
    want="$(sed -e 's/\\\\/\\/g' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' <<<"$line")"
    [ -n "$want" ] || continue
    literal=$((literal + 1))
    grep -qxF -- "$want" < <(sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' <<<"$text") ||
      fail "$name: the literal line '$want' does not come out whole"
  done < <(awk '/^```/ {inside = !inside; next} inside' "$source")
  echo "$name: $(wc -l <<<"$text") lines at 80 columns, $literal literal lines whole, footer: $footer"
done
[ "$pages" -eq 5 ] || fail "$pages manual pages found, 5 expected"
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
