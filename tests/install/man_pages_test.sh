#!/usr/bin/env bash
# The manual pages: man formats them without a warning within 80 columns, and
# every exit code the README lists for tallix and prepix is in their page.
# Skips (77) where man is not installed.
#
#   tests/install/man_pages_test.sh SOURCE_DIR
set -eu
src=$(cd "$1" && pwd)
command -v man >/dev/null 2>&1 || { echo "SKIP: man is not installed"; exit 77; }
export LC_ALL=C.UTF-8 MANWIDTH=80
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

for page in "$src"/doc/*.1; do
  name=$(basename "$page")
  warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name: $warnings"
  width=$(man -E UTF-8 -l "$page" 2>/dev/null | wc -L)
  [ "$width" -le 80 ] || fail "$name: lines of $width columns"
done

# The codes of the README's table under "### PROGRAM", and those of the
# page's EXIT STATUS section (".B 24" or ".BR 129 \", \" 130 ...").
readme_codes() {
  awk -v program="### $1" '
    /^##/ { in_table = ($0 == program); next }
    in_table && /^\| *[0-9]/ { print }' "$src/README.md" |
    sed -E 's/^\| *([^|]*)\|.*/\1/' | grep -oE '[0-9]+' | grep -v '^128$' || true
}
page_codes() {
  awk '/^\.SH/ { in_section = ($0 ~ /EXIT STATUS/); next }
    in_section && /^\.TP/ { getline; print }' "$src/doc/$1.1" | grep -oE '[0-9]+' || true
}
for program in tallix prepix; do
  listed=$(page_codes "$program" | sort -n | tr '\n' ' ')
  codes=$(readme_codes "$program")
  [ -n "$codes" ] || fail "no exit codes found in the README for $program"
  for code in $codes; do
    case " $listed " in *" $code "*) ;; *) fail "$program.1 leaves out exit code $code (the README lists it)" ;; esac
  done
done
# 128 + signal: the README names the signals' codes in words.
for code in 129 130 143; do
  page_codes tallix | grep -qx "$code" || fail "tallix.1 leaves out exit code $code"
done
[ "$failed" -eq 0 ] && echo "The manual pages are complete and format cleanly."
exit "$failed"
