#!/usr/bin/env bash
# scorlink-nightly against its own folders and binkd's inbound as a hostile league member or a
# careless sysop would leave them: links planted where its files and folders go, names that are
# no packet names, links in the inbound, a full disk, an oversize packet, a .flo without a final
# line end, damaged packets, a member sending another member's packet. In every case nothing
# outside its folders is touched, nothing is lost, and the log says what happened.
#
#   nightly_hostile_test.sh BIN-DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
nightly=$bin/scorlink-nightly
work=$(mktemp -d)
tmpfs_mounted=""
cleanup() {
  [ -n "$tmpfs_mounted" ] && umount "$tmpfs_mounted" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {  # description command...
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
has_line() { grep -q -- "$2" "$1" 2>/dev/null; }
lacks_line() { ! grep -q -- "$2" "$1" 2>/dev/null; }

# shellcheck source-path=SCRIPTDIR source=league_test_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/league_test_lib.sh"

make_packet "$work/p300" 100 "HUB BBS" "HUB PLAYER" 300 || { echo "FAIL cannot make a packet"; exit 1; }

# Files outside every folder of the run, which no case may change.
outside=$work/outside
mkdir -p "$outside/dir"
echo "precious" >"$outside/file"
cp "$work/p300" "$outside/packet"
echo "41" >"$outside/seq"
fingerprint() { (cd "$outside" && find . -printf '%p %s %T@\n' | sort && cat file seq | md5sum); }
before=$(fingerprint)

new_node() {  # name
  n=$work/$1
  mkdir -p "$n/door" "$n/inbound" "$n/outbound"
  config "$n/door" 101 "NODE BBS"
  spool=$n/door/nightly
  log=$spool/nightly.log
}
run_node() {
  "$nightly" --door-dir "$n/door" --inbound "$n/inbound" --outbound "$n/outbound" \
    --link 21:1/100@fidonet --scorlink "$bin/scorlink" >>"$n/out.txt" 2>&1
}
points_of() {  # door-dir name
  "$bin/league-tool" dump "$1" | awk -F'|' -v p="$2" '$2 == p { print $3 }'
}
dumps() { "$bin/league-tool" dump "$1" >/dev/null; }  # door-dir
merged() { [ "$(points_of "$n/door" "HUB PLAYER")" = 300 ]; }
attached() { has_line "$n/outbound/00010064.flo" '^\^/.*/KLUNE0.101$'; }

# Links planted in the run's own folders and in the place of its own files.
for planted in queue received refused out seq scorlink.screen nightly.log .lock; do
  new_node "link-$planted"
  mkdir -p "$spool"
  case $planted in
    queue | received | refused | out) ln -s "$outside/dir" "$spool/$planted" ;;
    seq) ln -s "$outside/seq" "$spool/seq" ;;
    *) ln -s "$outside/file" "$spool/$planted" ;;
  esac
  cp "$work/p300" "$n/inbound/KLUNE0.100"
  run_node
  rc=$?
  check "link as $planted: run ends 0" [ "$rc" -eq 0 ]
  check "link as $planted: refused and logged" has_line "$log" "REFUSED .*$planted.*symbolic link"
  check "link as $planted: the link set aside, still a link" [ -L "$(find "$spool" -maxdepth 1 -name "$planted.refused*" | head -n 1)" ]
  check "link as $planted: packet merged" merged
  check "link as $planted: packet attached" attached
  check "link as $planted: nothing outside touched" [ "$(fingerprint)" = "$before" ]
done

# The name the old glue used for its copy into the door folder: never used, never written.
new_node part
ln -s "$outside/file" "$n/door/.KLUNE0.100.part"
cp "$work/p300" "$n/inbound/KLUNE0.100"
run_node
check "planted .part link: packet merged" merged
check "planted .part link: nothing outside touched" [ "$(fingerprint)" = "$before" ]

# A name with a line end in it: never taken, never read as two names.
new_node newline
mkdir -p "$spool/queue"
echo "queued earlier" >"$spool/queue/keep-me"
cp "$work/p300" "$n/inbound/KLUNE0.100"$'\n'"keep-me"
cp "$work/p300" "$n/inbound/KLUNE0.100"
run_node
check "newline name: left in inbound" [ -f "$n/inbound/KLUNE0.100"$'\n'"keep-me" ]
check "newline name: logged" has_line "$log" 'SKIPPED "KLUNE0.100?keep-me" in .* is not a packet name'
check "newline name: nothing moved out of the spool" [ -f "$spool/queue/keep-me" ]
check "newline name: no stray file in the door folder" [ ! -e "$n/door/keep-me" ]
check "newline name: the real packet merged" merged

# A symbolic link in the inbound, to a packet elsewhere: never followed.
new_node inlink
make_packet "$work/p777" 100 "HUB BBS" "HUB PLAYER" 777 || exit 1
cp "$work/p777" "$outside/packet777"
before=$(fingerprint)
ln -s "$outside/packet777" "$n/inbound/KLUNE0.100"
run_node
check "inbound link: refused and logged" has_line "$log" 'REFUSED KLUNE0.100 in .* is a symbolic link (to .*packet777); not followed; kept as refused/.*KLUNE0.100.link'
check "inbound link: gone from the inbound" [ ! -e "$n/inbound/KLUNE0.100" ]
check "inbound link: no dangling link left in the inbound" [ ! -L "$n/inbound/KLUNE0.100" ]
check "inbound link: kept as a link in refused/" [ -L "$(find "$spool/refused" -name '*.link' | head -n 1)" ]
check "inbound link: SCORLINK ran" has_line "$log" 'SCORLINK completed (round 1'
check "inbound link: the door's scores can be read" dumps "$n/door"
check "inbound link: its target not merged" [ -z "$(points_of "$n/door" "HUB PLAYER")" ]
check "inbound link: nothing outside touched" [ "$(fingerprint)" = "$before" ]
run_node
check "inbound link: not taken again the next night" [ "$(grep -c 'REFUSED KLUNE0.100' "$log")" -eq 1 ]

# An oversize packet is kept once (SCORLINK sets it aside; no second copy in received/).
new_node oversize
size=$((251 * 10002))
head -c "$size" /dev/zero >"$n/inbound/KLUNE0.100"
run_node
check "oversize: logged as larger than any packet" has_line "$log" "TAKEN KLUNE0.100 .*$size bytes it is larger than any packet"
check "oversize: SCORLINK set it aside" [ -s "$n/door/KLUNE0_100.BAD" ]
check "oversize: its bytes are on the disk once" [ "$(find "$n" -type f -size "${size}c" -printf '%i\n' | sort -u | wc -l)" -eq 1 ]
check "oversize: the run goes on" attached

# A .flo whose last line has no line end: every attach is a line of its own.
new_node flo
printf '^/var/spool/other-file' >"$n/outbound/00010064.flo"
run_node
check ".flo without line end: the old line kept whole" [ "$(sed -n 1p "$n/outbound/00010064.flo")" = "^/var/spool/other-file" ]
check ".flo without line end: the attach a line of its own" [ "$(sed -n 2p "$n/outbound/00010064.flo")" = "^$spool/out/21-1_100/attached/00000001/KLUNE0.101" ]
check ".flo without line end: two lines" [ "$(wc -l <"$n/outbound/00010064.flo")" -eq 2 ]

# A .flo that is there but cannot be read (here: larger than any attach list) is left as it is,
# and tonight's packet stays in the spool instead of replacing binkd's other attaches.
new_node unreadable-flo
truncate -s 17M "$n/outbound/00010064.flo"
run_node
rc=$?
check "unreadable .flo: exit code 4" [ "$rc" -eq 4 ]
check "unreadable .flo: logged" has_line "$log" "NOT-ATTACHED cannot read .*00010064.flo (.*); 1 packet(s) stay in the spool"
check "unreadable .flo: left as it was" [ "$(stat -c %s "$n/outbound/00010064.flo")" -eq $((17 << 20)) ]
check "unreadable .flo: the packet back in pending/" [ -f "$spool/out/21-1_100/pending/00000001/KLUNE0.101" ]
check "unreadable .flo: nothing left in attached/" [ -z "$(ls -A "$spool/out/21-1_100/attached")" ]

# A second run started while one holds the run lock leaves the running run's log alone, even
# when that log is due to be renamed for its size; the run holding the lock renames it.
new_node locked-log
mkdir -p "$spool"
head -c $((5 << 20)) /dev/zero | tr '\0' 'x' >"$log"
flock "$spool/.lock" "$nightly" --door-dir "$n/door" --inbound "$n/inbound" \
  --outbound "$n/outbound" --link 21:1/100@fidonet --scorlink "$bin/scorlink" >"$n/out.txt" 2>&1
rc=$?
check "second run while locked: exit code 3" [ "$rc" -eq 3 ]
check "second run while locked: says so" has_line "$n/out.txt" 'LOCKED another scorlink-nightly run holds'
check "second run while locked: the log not renamed" [ ! -e "$log.old" ]
check "second run while locked: the log kept whole" [ "$(head -c $((5 << 20)) "$log" | tr -d x | wc -c)" -eq 0 ]
run_node
check "run holding the lock: the grown log renamed" [ "$(stat -c %s "$log.old" 2>/dev/null)" -gt $((5 << 20)) ]
check "run holding the lock: a new log begun" has_line "$log" "LOG the log grew past its size; the older lines are in $log.old"
check "run holding the lock: the new log has the run" has_line "$log" 'END node run, exit code 0'

# Damaged packets: SCORLINK's line names the damage, and the glue keeps the packet as received
# in refused/ and names it in its log.
garbage=$work/garbage
head -c 2000 /dev/urandom >"$garbage"
printf 'KLUNE' | dd of="$garbage" bs=1 seek=68 conv=notrunc 2>/dev/null
cut=$work/cut
# 1100 of 1255 bytes (a header and four records): the transfer stopped early.
make_packet "$work/p-many" 100 "HUB BBS" "HUB PLAYER" 300 "ANNA" 20 "BOB" 30 "CARL" 40 || exit 1
head -c 1100 "$work/p-many" >"$cut"
for damage in garbage cut; do
  new_node "damaged-$damage"
  cp "${!damage}" "$n/inbound/KLUNE0.100"
  run_node
  rc=$?
  check "$damage packet: run ends 0" [ "$rc" -eq 0 ]
  case $damage in
    garbage) said='Damaged Header' ;;
    cut) said='96 Bytes Left Over After 3 Records - Packet Probably Cut Short' ;;
  esac
  check "$damage packet: SCORLINK's log names the damage" has_line "$n/door/SCORLINK.LOG" "KLUNE0.100: $said"
  check "$damage packet: the nightly log names the kept copy" has_line "$log" "KEPT queue/00000001-KLUNE0.100: SCORLINK said \".*$said.*\"; the packet as received is kept in refused/00000001-KLUNE0.100"
  check "$damage packet: kept byte for byte in refused/" cmp -s "${!damage}" "$spool/refused/00000001-KLUNE0.100"
  check "$damage packet: the run goes on" attached
done

# At the hub, a member's packet named for another member is refused with the link named, and
# the other member's scores stay as they were; a packet in binkd's common inbound is refused.
n=$work/hub
mkdir -p "$n/door" "$n/inbound" "$n/outbound" "$n/in-101" "$n/in-102"
config "$n/door" 100 "HUB BBS"
printf '%s\r\n' "100 HUB BBS" "101 FIRST BBS" "102 SECOND BBS" >"$n/door/IBBSNode.HUB"
log=$n/door/nightly/nightly.log
run_hub() {
  "$nightly" --door-dir "$n/door" --inbound "$n/inbound" --outbound "$n/outbound" --hub \
    --member "101,21:1/101@fidonet,$n/in-101" --member "102,21:1/102@fidonet,$n/in-102" \
    --scorlink "$bin/scorlink" >>"$n/out.txt" 2>&1
}
make_packet "$n/in-102/KLUNE0.102" 102 "SECOND BBS" "SECOND PLAYER" 50 || exit 1
make_packet "$n/in-101/KLUNE0.101" 101 "FIRST BBS" "FIRST PLAYER" 60 || exit 1
run_hub
check "hub: the second member's own packet merged" [ "$(points_of "$n/door" "SECOND PLAYER")" = 50 ]
check "hub: the first member's own packet merged" [ "$(points_of "$n/door" "FIRST PLAYER")" = 60 ]
make_packet "$n/in-101/KLUNE0.102" 102 "SECOND BBS" "SECOND PLAYER" 99999 || exit 1
make_packet "$n/inbound/KLUNE0.102" 102 "SECOND BBS" "SECOND PLAYER" 88888 || exit 1
run_hub
rc=$?
check "hub spoof: run ends 0" [ "$rc" -eq 0 ]
check "hub spoof: refused with the sending link named" has_line "$log" 'REFUSED KLUNE0.102 from link 21:1/101@fidonet (node 101): a packet of node 102 is taken only from that node.s own link; kept in refused/'
check "hub spoof: common inbound refused" has_line "$log" "REFUSED KLUNE0.102 came into binkd's common inbound"
check "hub spoof: the other member's score as it was" [ "$(points_of "$n/door" "SECOND PLAYER")" = 50 ]
check "hub spoof: both kept in refused/" [ "$(find "$n/door/nightly/refused" -name '*-KLUNE0.102' | wc -l)" -eq 2 ]
check "hub: members all listed in IBBSNode.HUB, no complaint" [ "$(grep -c 'CONFIG member' "$log")" -eq 0 ]
printf '%s\r\n' "100 HUB BBS" "101 FIRST BBS" >"$n/door/IBBSNode.HUB"
run_hub
check "hub: a member IBBSNode.HUB lacks is named" has_line "$log" 'CONFIG member 21:1/102@fidonet has node number 102, which IBBSNode.HUB does not list'
check "hub: the listed member is not named" [ "$(grep -c 'CONFIG member 21:1/101' "$log")" -eq 0 ]

# A full disk: a small tmpfs for the spool (root only). The packets stay in the inbound, the
# output says so, and the next night, with room again, takes them up.
n=$work/full
mkdir -p "$n/door" "$n/inbound" "$n/outbound" "$n/spool"
config "$n/door" 101 "NODE BBS"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64k tmpfs "$n/spool" 2>/dev/null; then
  tmpfs_mounted=$n/spool
  make_packet "$work/p500" 100 "HUB BBS" "HUB PLAYER" 500 || exit 1
  cp "$work/p300" "$n/inbound/KLUNE0.100.1"
  cp "$work/p500" "$n/inbound/KLUNE0.100"
  touch -d '2027-03-05 03:00:00' "$n/inbound/KLUNE0.100.1"
  touch -d '2027-03-06 03:00:00' "$n/inbound/KLUNE0.100"
  mkdir -p "$n/spool/queue" "$n/spool/received" "$n/spool/refused" "$n/spool/out"
  head -c 1M /dev/zero >"$n/spool/filler" 2>/dev/null
  run_full() {
    "$nightly" --door-dir "$n/door" --inbound "$n/inbound" --outbound "$n/outbound" \
      --link 21:1/100@fidonet --scorlink "$bin/scorlink" --spool "$n/spool" >>"$n/out.txt" 2>&1
  }
  run_full
  rc=$?
  check "disk full: exit code 4" [ "$rc" -eq 4 ]
  check "disk full: the output says the packet stays" has_line "$n/out.txt" 'ERROR cannot .*KLUNE0.100.* stay in inbound for the next run'
  check "disk full: both packets still in the inbound" cmp -s "$work/p300" "$n/inbound/KLUNE0.100.1"
  check "disk full: the newer one too" cmp -s "$work/p500" "$n/inbound/KLUNE0.100"
  check "disk full: no line says nothing came" lacks_line "$n/out.txt" 'INBOUND no new packets'
  check "disk full: the inbound line points at the error" has_line "$n/out.txt" 'INBOUND nothing taken: see the ERROR above'
  rm -f "$n/spool/filler"
  run_full
  rc=$?
  check "disk full, room again: run ends 0" [ "$rc" -eq 0 ]
  check "disk full, room again: both taken, the newer last" [ "$(points_of "$n/door" "HUB PLAYER")" = 500 ]
  check "disk full, room again: two queue numbers" [ "$(grep -c 'TAKEN KLUNE0.100' "$n/spool/nightly.log")" -eq 2 ]
  umount "$n/spool" && tmpfs_mounted=""
else
  echo "skip disk full: needs root and a tmpfs mount"
fi

check "nothing outside touched at the end" [ "$(fingerprint)" = "$before" ]
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
