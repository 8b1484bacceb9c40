#!/usr/bin/env bash
# What scorlink-nightly does when binkd and the file system misbehave: the link down, partial
# files in binkd's temp-inbound, two packets of one name, a packet arriving mid-run, binkd
# missing, an outbound that cannot be written, a second run at the same time. In each case
# nothing is lost, the log says what happened, and the next night goes on.
#
#   nightly_glue_test.sh BIN-DIR GLUE
set -uo pipefail
bin=$(cd "$1" && pwd)
glue=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description command...
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
has_line() { grep -q -- "$2" "$1"; }
count_files() { find "$1" -type f ! -name '.*' 2>/dev/null | wc -l; }

# shellcheck source-path=SCRIPTDIR source=league_test_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/league_test_lib.sh"

# A hub packet KLUNE0.100 carrying one player with `points`, made by the real SCORLINK.
make_hub_packet() {  # out-file points
  make_packet "$1" 100 "HUB BBS" "HUB PLAYER" "$2"
}

# One node: door folder, binkd's folders.
new_node() {  # name
  local n=$work/$1
  mkdir -p "$n/door" "$n/inbound" "$n/temp-inbound" "$n/outbound"
  config "$n/door" 101 "NODE BBS"
}
run_node() {  # name [extra args...]
  local n=$work/$1
  shift
  "$glue" --door-dir "$n/door" --inbound "$n/inbound" --outbound "$n/outbound" \
    --link 21:1/100@fidonet --scorlink "$bin/scorlink" "$@" >>"$n/out.txt" 2>&1
}
points_of() {  # door-dir name: the points KLUNE.ISC holds for the player
  "$bin/league-tool" dump "$1" | awk -F'|' -v n="$2" '$2 == n { print $3 }'
}

# 0. The command line: --help and --version answer on standard output with exit code 0; an
# unknown option is refused with the usage on standard error and exit code 2.
"$glue" --help >"$work/help.out" 2>"$work/help.err"
rc=$?
check "--help: exit code 0" [ "$rc" -eq 0 ]
check "--help: usage on standard output" has_line "$work/help.out" '^Usage: scorlink-nightly --door-dir DIR'
check "--help: nothing on standard error" [ ! -s "$work/help.err" ]
"$glue" --version >"$work/version.out" 2>&1
rc=$?
check "--version: exit code 0" [ "$rc" -eq 0 ]
check "--version: names the program" has_line "$work/version.out" '^scorlink-nightly [0-9]'
"$glue" --door-dir /tmp --frobnicate >"$work/bad.out" 2>"$work/bad.err"
rc=$?
check "unknown option: exit code 2" [ "$rc" -eq 2 ]
check "unknown option: named on standard error" has_line "$work/bad.err" 'unknown argument: --frobnicate'
check "unknown option: usage on standard error" has_line "$work/bad.err" '^Usage: scorlink-nightly'
check "unknown option: nothing on standard output" [ ! -s "$work/bad.out" ]

# 1. Link down: nothing polls between two nights. The first night's packet stays attached,
# the second night attaches its own as well; binkd would send both, oldest first.
new_node link
run_node link
rc=$?
check "link down: first night ends 0" [ "$rc" -eq 0 ]
check "link down: packet attached in the .flo" has_line "$work/link/outbound/00010064.flo" '^\^.*KLUNE0.101$'
# The log names the copy where the .flo line has it: out/LINK/attached/NNNNNNNN.
log=$work/link/door/nightly/nightly.log
check "link down: ATTACHED names the attached copy" has_line "$log" 'ATTACHED KLUNE0.101 as out/21-1_100/attached/00000001 for 21:1/100@fidonet'
check "link down: the .flo line is that copy" has_line "$work/link/outbound/00010064.flo" "^\\^$work/link/door/nightly/out/21-1_100/attached/00000001/KLUNE0.101\$"
run_node link
check "link down: next night logs the packet not yet sent" has_line "$log" 'WAITING 1 packet(s)'
check "link down: both nights' packets attached" [ "$(grep -c 'KLUNE0.101$' "$work/link/outbound/00010064.flo")" -eq 2 ]
while read -r line; do
  check "link down: attached copy ${line#^} exists" [ -s "${line#^}" ]
done <"$work/link/outbound/00010064.flo"
# binkd sends and deletes ("^") the copies; SCORLINK deletes its own packet at its next run.
sed 's/^\^//' "$work/link/outbound/00010064.flo" | xargs rm -f
rm -f "$work/link/outbound/00010064.flo"
run_node link
check "link down: sent copies noticed at the next night" has_line "$log" 'SENT 2 packet(s)'

# 2. Partial files in temp-inbound are never taken; complete ones in inbound are.
new_node partial
make_hub_packet "$work/p300" 300 || { echo "FAIL cannot make a packet"; exit 1; }
head -c 300 "$work/p300" >"$work/partial/temp-inbound/KLUNE0.100"
cp "$work/p300" "$work/partial/inbound/KLUNE0.100"
run_node partial
check "partial: the file in temp-inbound is left alone" [ "$(wc -c <"$work/partial/temp-inbound/KLUNE0.100")" -eq 300 ]
check "partial: the complete packet was merged" [ "$(points_of "$work/partial/door" "HUB PLAYER")" = 300 ]

# 3. Two packets of one name: binkd gave the second the suffix .1. Both are taken up, oldest
# first (by the sender's file time), in two SCORLINK runs, so the newer one wins.
new_node twice
make_hub_packet "$work/p500" 500 || exit 1
cp "$work/p500" "$work/twice/inbound/KLUNE0.100"
cp "$work/p300" "$work/twice/inbound/KLUNE0.100.1"
touch -d '2027-03-05 03:00:00' "$work/twice/inbound/KLUNE0.100.1"   # sent first
touch -d '2027-03-06 03:00:00' "$work/twice/inbound/KLUNE0.100"     # sent a night later
run_node twice
log=$work/twice/door/nightly/nightly.log
check "two of one name: both taken from inbound" [ "$(grep -c 'TAKEN KLUNE0.100' "$log")" -eq 2 ]
check "two of one name: two SCORLINK runs" [ "$(grep -c 'SCORLINK completed' "$log")" -eq 2 ]
check "two of one name: SCORLINK imported both" [ "$(grep -c 'Imported: KLUNE0.100' "$work/twice/door/SCORLINK.LOG")" -eq 2 ]
check "two of one name: the newer packet (500) wins" [ "$(points_of "$work/twice/door" "HUB PLAYER")" = 500 ]
check "two of one name: queue empty" [ "$(count_files "$work/twice/door/nightly/queue")" -eq 0 ]
check "two of one name: both kept in received/" [ "$(count_files "$work/twice/door/nightly/received")" -eq 2 ]

# 4. A packet that arrives while SCORLINK runs stays in inbound and is taken the next night.
new_node midrun
cat >"$work/slow-scorlink" <<EOF
#!/usr/bin/env bash
cp "$work/p500" "$work/midrun/inbound/.tmp" && mv "$work/midrun/inbound/.tmp" "$work/midrun/inbound/KLUNE0.100"
exec "$bin/scorlink" "\$@"
EOF
chmod +x "$work/slow-scorlink"
cp "$work/p300" "$work/midrun/inbound/KLUNE0.100"
run_node midrun --scorlink "$work/slow-scorlink"
check "mid-run: the first packet was merged" [ "$(points_of "$work/midrun/door" "HUB PLAYER")" = 300 ]
check "mid-run: the packet that arrived meanwhile waits in inbound" [ -s "$work/midrun/inbound/KLUNE0.100" ]
run_node midrun
check "mid-run: the next night takes it up" [ "$(points_of "$work/midrun/door" "HUB PLAYER")" = 500 ]

# 5. binkd missing: the poll step says so loudly (exit code 5), the packet stays attached for
# the BBS's own binkd. The program needs no other tool on PATH.
new_node nobinkd
mkdir -p "$work/emptybin"
PATH=$work/emptybin run_node nobinkd --poll /nonexistent/binkd.cfg --binkd "$work/emptybin/binkd"
rc=$?
check "binkd missing: run ends with exit code 5" [ "$rc" -eq 5 ]
check "binkd missing: logged" has_line "$work/nobinkd/door/nightly/nightly.log" 'POLL binkd is not installed'
check "binkd missing: packet attached" has_line "$work/nobinkd/outbound/00010064.flo" 'KLUNE0.101$'

# 6. An outbound that cannot be written (here a file where the folder should be): logged,
# exit 4, the packet stays in the spool and the next night attaches it with its own.
new_node noout
rm -rf "$work/noout/outbound"
echo "not a folder" >"$work/noout/outbound"
run_node noout
rc=$?
log=$work/noout/door/nightly/nightly.log
check "outbound not writable: exit code 4" [ "$rc" -eq 4 ]
check "outbound not writable: logged" has_line "$log" 'NOT-ATTACHED'
check "outbound not writable: packet kept in the spool" [ "$(count_files "$work/noout/door/nightly/out")" -eq 1 ]
rm -f "$work/noout/outbound"
mkdir -p "$work/noout/outbound"
run_node noout
rc=$?
check "outbound mended: next night ends 0" [ "$rc" -eq 0 ]
check "outbound mended: both nights' packets attached" [ "$(grep -c 'KLUNE0.101$' "$work/noout/outbound/00010064.flo")" -eq 2 ]

# 7. A second run while one runs ends at once, and changes nothing.
new_node locked
cp "$work/p300" "$work/locked/inbound/KLUNE0.100"
mkdir -p "$work/locked/door/nightly"
exec 8>>"$work/locked/door/nightly/.lock"
flock 8
run_node locked
rc=$?
flock -u 8
exec 8>&-
check "locked: exit code 3" [ "$rc" -eq 3 ]
check "locked: logged" has_line "$work/locked/door/nightly/nightly.log" 'LOCKED'
check "locked: the packet still in inbound" [ -s "$work/locked/inbound/KLUNE0.100" ]
run_node locked
check "locked: the next run takes it up" [ "$(points_of "$work/locked/door" "HUB PLAYER")" = 300 ]

# 8. SCORLINK stops (its configuration is gone): exit 2, the packet waits for the next night.
new_node stopped
cp "$work/p300" "$work/stopped/inbound/KLUNE0.100"
mv "$work/stopped/door/KLUNE.CFG" "$work/stopped/KLUNE.CFG"
run_node stopped
rc=$?
check "SCORLINK stopped: exit code 2" [ "$rc" -eq 2 ]
check "SCORLINK stopped: logged" has_line "$work/stopped/door/nightly/nightly.log" 'SCORLINK failed'
check "SCORLINK stopped: nothing attached" [ ! -e "$work/stopped/outbound/00010064.flo" ]
check "SCORLINK stopped: the packet left in the door folder" [ -s "$work/stopped/door/KLUNE0.100" ]
# The next night a newer packet of the same name has come: the one left in the door folder
# goes first, then the newer one, in the same night.
mv "$work/stopped/KLUNE.CFG" "$work/stopped/door/KLUNE.CFG"
cp "$work/p500" "$work/stopped/inbound/KLUNE0.100"
run_node stopped
log=$work/stopped/door/nightly/nightly.log
check "SCORLINK stopped: the newer packet held back a round" has_line "$log" 'HELD'
check "SCORLINK stopped: next night takes both, the newer last" [ "$(points_of "$work/stopped/door" "HUB PLAYER")" = 500 ]
check "SCORLINK stopped: both imported" [ "$(grep -c 'Imported: KLUNE0.100' "$work/stopped/door/SCORLINK.LOG")" -eq 2 ]

# 9. A packet with this BBS's own name would be deleted unread by SCORLINK: it is set aside.
new_node clash
cp "$work/p300" "$work/clash/inbound/KLUNE0.101"
run_node clash
check "own name: refused and logged" has_line "$work/clash/door/nightly/nightly.log" 'REFUSED'
check "own name: kept in refused/" [ "$(count_files "$work/clash/door/nightly/refused")" -eq 1 ]

# 9b. A packet that is not a score file at all (more records than any SCORLINK writes): the
# run completes, SCORLINK sets it aside in the door folder, and the log says so.
new_node junk
head -c $((251 * 10002)) /dev/zero >"$work/junk/inbound/KLUNE0.100"
run_node junk
rc=$?
log=$work/junk/door/nightly/nightly.log
check "junk packet: run ends 0" [ "$rc" -eq 0 ]
check "junk packet: set aside in the door folder" [ -s "$work/junk/door/KLUNE0_100.BAD" ]
check "junk packet: TROUBLE logged" has_line "$log" 'TROUBLE round 1: 1 packet set aside - see SCORLINK.LOG'
check "junk packet: packet still sent" has_line "$work/junk/outbound/00010064.flo" 'KLUNE0.101$'

# 10. A real binkd polling a link that is down exits 0; the glue sees the copy still attached.
if [ -x /usr/sbin/binkd ] || command -v binkd >/dev/null 2>&1; then
  new_node realdown
  n=$work/realdown
  mkdir -p "$n/unsecure"
  cat >"$n/binkd.cfg" <<EOF
domain fidonet $n/outbound 21
address 21:1/101@fidonet
sysname "NODE BBS"
sysop "Sysop"
location "Test"
nodeinfo 9600,TCP,BINKP
inbound $n/inbound
inbound-nonsecure $n/unsecure
temp-inbound $n/temp-inbound
log $n/binkd.log
node 21:1/100@fidonet 127.0.0.1:1 SECRET -
EOF
  # Under cron's PATH, which does not hold /usr/sbin where Debian installs binkd.
  PATH=/usr/bin:/bin run_node realdown --poll "$n/binkd.cfg"
  rc=$?
  log=$n/door/nightly/nightly.log
  check "real binkd, link down: run ends 0" [ "$rc" -eq 0 ]
  check "real binkd, link down: binkd tried" has_line "$n/binkd.log" 'failed'
  check "real binkd, link down: logged as not sent" has_line "$log" 'POLL 21:1/100@fidonet: 1 packet(s) not sent'
  check "real binkd, link down: copy still attached" [ -s "$(sed -n 's/^\^//p' "$n/outbound/00010064.flo")" ]
else
  echo "skip real binkd, link down: binkd not installed"
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
