#!/usr/bin/env bash
# A web page that cannot be written, seen from the real programs: scorlink says so on standard
# error and ends with exit code 3 (its exchange is done: the packet is written), and
# scorlink-nightly, which runs it, says so too, goes on with the night (the packet is attached)
# and ends with exit code 7. A page written is said nowhere but the log, with exit code 0.
#
#   web_not_written_test.sh BIN-DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description command...
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
has_line() { grep -q -- "$2" "$1"; }

# shellcheck source-path=SCRIPTDIR source=../nightly/league_test_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../nightly/league_test_lib.sh"

# A node's door folder (no scores yet: the page says so), a web folder and binkd's folders.
new_node() {  # name
  local n=$work/$1
  mkdir -p "$n/door" "$n/web" "$n/inbound" "$n/outbound"
  config "$n/door" 101 "NODE BBS"
}
run_scorlink() {  # name [VAR=value...]: scorlink in the door folder, outputs kept
  local n=$work/$1
  shift
  (cd "$n/door" && env "$@" "$bin/scorlink" KLUNE KLUNE.CFG >"$n/out" 2>"$n/err")
}

# 1. The page is written: exit code 0, nothing on standard error.
new_node good
run_scorlink good SCORLINK_WEB="$work/good/web"
rc=$?
check "written: exit code 0" [ "$rc" -eq 0 ]
check "written: nothing on standard error" [ ! -s "$work/good/err" ]
check "written: the page is there" [ -s "$work/good/web/klune-standings.html" ]

# 2. Each way a page cannot be written: exit code 3, one line on standard error naming what,
# the log line, and the exchange done all the same.
new_node folder-missing
new_node page-is-a-folder
mkdir -p "$work/page-is-a-folder/web/klune-standings.html/inside"
new_node header-missing
echo "the page of the night before" >"$work/header-missing/web/klune-standings.html"
for case in "folder-missing|SCORLINK_WEB=$work/folder-missing/nowhere|Web Standings Folder Not Found" \
            "page-is-a-folder|SCORLINK_WEB=$work/page-is-a-folder/web|Unable to Replace" \
            "header-missing|SCORLINK_WEB=$work/header-missing/web SCORLINK_WEB_HEADER=$work/no-header.html|Web Header Not Found"; do
  IFS='|' read -r name settings said <<<"$case"
  # shellcheck disable=SC2086  # the settings are words of their own
  run_scorlink "$name" $settings
  rc=$?
  n=$work/$name
  check "$name: exit code 3" [ "$rc" -eq 3 ]
  check "$name: standard error says so" has_line "$n/err" "^scorlink: web standings not written: .*$said"
  check "$name: one line on standard error" [ "$(wc -l <"$n/err")" -eq 1 ]
  check "$name: the log says so" has_line "$n/door/SCORLINK.LOG" " $said"
  check "$name: the exchange completed" has_line "$n/door/SCORLINK.LOG" "Completed Successfully"
  check "$name: the packet is written" [ -s "$n/door/KLUNE0.101" ]
done
check "header-missing: the page of the night before stays" \
  [ "$(cat "$work/header-missing/web/klune-standings.html")" = "the page of the night before" ]
check "header-missing: the JSON is written" has_line "$work/header-missing/web/klune-standings.json" '"door": "KLUNE"'

# 3. scorlink-nightly running that scorlink: the night goes on, its own line on standard
# error, its log says so, exit code 7.
new_node nightly
mkdir -p "$work/nightly/web/klune-standings.html/inside"
SCORLINK_WEB="$work/nightly/web" "$bin/scorlink-nightly" --door-dir "$work/nightly/door" \
  --inbound "$work/nightly/inbound" --outbound "$work/nightly/outbound" \
  --link 21:1/100@fidonet --scorlink "$bin/scorlink" >"$work/nightly/out" 2>"$work/nightly/err"
rc=$?
log=$work/nightly/door/nightly/nightly.log
check "nightly: exit code 7" [ "$rc" -eq 7 ]
check "nightly: standard error says so" has_line "$work/nightly/err" '^scorlink-nightly: SCORLINK could not write the web standings'
check "nightly: its log says so" has_line "$log" 'SCORLINK completed but could not write the web standings (exit code 3)'
check "nightly: the log ends with the exit code" has_line "$log" 'END .* run, exit code 7'
check "nightly: the packet is attached all the same" has_line "$work/nightly/outbound/00010064.flo" 'KLUNE0.101$'

# 4. A page not written is mild: a packet that could not be attached the same night is what
# the exit code says (4), not the page.
new_node nightly-worse
mkdir -p "$work/nightly-worse/web/klune-standings.html/inside"
rmdir "$work/nightly-worse/outbound" && : >"$work/nightly-worse/outbound"
SCORLINK_WEB="$work/nightly-worse/web" "$bin/scorlink-nightly" --door-dir "$work/nightly-worse/door" \
  --inbound "$work/nightly-worse/inbound" --outbound "$work/nightly-worse/outbound" \
  --link 21:1/100@fidonet --scorlink "$bin/scorlink" >"$work/nightly-worse/out" 2>"$work/nightly-worse/err"
rc=$?
check "nightly, page and attach failed: exit code 4" [ "$rc" -eq 4 ]
check "nightly, page and attach failed: the page is still said" has_line "$work/nightly-worse/err" '^scorlink-nightly: SCORLINK could not write the web standings'

# 5. And with the page written, the night ends 0 with nothing on standard error.
new_node nightly-good
SCORLINK_WEB="$work/nightly-good/web" "$bin/scorlink-nightly" --door-dir "$work/nightly-good/door" \
  --inbound "$work/nightly-good/inbound" --outbound "$work/nightly-good/outbound" \
  --link 21:1/100@fidonet --scorlink "$bin/scorlink" >"$work/nightly-good/out" 2>"$work/nightly-good/err"
rc=$?
check "nightly, page written: exit code 0" [ "$rc" -eq 0 ]
check "nightly, page written: nothing on standard error" [ ! -s "$work/nightly-good/err" ]

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
