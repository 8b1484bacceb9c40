#!/usr/bin/env bash
# scorlink-nightly at the edges of its night: a packet still being written into an inbound, a
# damaged spool counter, a log the sysop names that is no plain file, a log that cannot be
# renamed to its usual older name, inbounds named for two links, folders named through
# symbolic links, one link named twice, binkd stopping on its own error, links in two zones
# (over real binkd), a relative --scorlink. Nothing is lost, and the log says what happened.
#
#   nightly_edges_test.sh BIN-DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
nightly=$bin/scorlink-nightly
work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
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
is_root() { [ "$(id -u)" -eq 0 ]; }

# shellcheck source-path=SCRIPTDIR source=league_test_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/league_test_lib.sh"

make_packet "$work/p300" 100 "HUB BBS" "HUB PLAYER" 300 || { echo "FAIL cannot make a packet"; exit 1; }
# A header and four records (1255 bytes): cut anywhere, players are lost.
make_packet "$work/p-many" 100 "HUB BBS" "HUB PLAYER" 300 "ANNA" 20 "BOB" 30 "CARL" 40 || exit 1

new_node() {  # name
  n=$work/$1
  mkdir -p "$n/door" "$n/inbound" "$n/outbound"
  config "$n/door" 101 "NODE BBS"
  spool=$n/door/nightly
  log=$spool/nightly.log
}
run_node() {  # [extra args...]
  "$nightly" --door-dir "$n/door" --inbound "$n/inbound" --outbound "$n/outbound" \
    --link 21:1/100@fidonet --scorlink "$bin/scorlink" "$@" >>"$n/out.txt" 2>&1
}
points_of() {  # door-dir name
  "$bin/league-tool" dump "$1" | awk -F'|' -v p="$2" '$2 == p { print $3 }'
}
all_merged() {
  [ "$(points_of "$n/door" "HUB PLAYER")" = 300 ] && [ "$(points_of "$n/door" ANNA)" = 20 ] &&
    [ "$(points_of "$n/door" BOB)" = 30 ] && [ "$(points_of "$n/door" CARL)" = 40 ]
}
attached() { has_line "$n/outbound/00010064.flo" '^\^/.*/KLUNE0.101$'; }

# 1. A packet still being written into the inbound is left there whole for the next run, both
# where the kernel can tell that a program holds it open for writing and, where it cannot (the
# file belongs to binkd's user; here a file of another user and no right to ask), by watching
# it for the settle time.
for way in open-writer watched; do
  new_node "writing-$way"
  case $way in
    open-writer)
      exec 7>"$n/inbound/KLUNE0.100"
      head -c 600 "$work/p-many" >&7
      run_node
      rc=$?
      tail -c +601 "$work/p-many" >&7
      exec 7>&-
      ;;
    watched)
      if ! is_root || ! setpriv --bounding-set -lease true 2>/dev/null; then
        echo "skip still being written, watched: needs root and setpriv"
        continue
      fi
      head -c 600 "$work/p-many" >"$n/inbound/KLUNE0.100"
      chown nobody "$n/inbound/KLUNE0.100"
      # A slow copy: the rest comes in pieces over three seconds.
      (for from in 601 701 801 901 1001 1101 1201; do
        sleep 0.4
        tail -c +"$from" "$work/p-many" | head -c 100 >>"$n/inbound/KLUNE0.100"
      done) &
      writer=$!
      setpriv --bounding-set -lease "$nightly" --door-dir "$n/door" --inbound "$n/inbound" \
        --outbound "$n/outbound" --link 21:1/100@fidonet --scorlink "$bin/scorlink" \
        --settle 1 >>"$n/out.txt" 2>&1
      rc=$?
      wait "$writer"
      ;;
  esac
  check "still being written ($way): the run ends 0" [ "$rc" -eq 0 ]
  case $way in
    open-writer) why='open for writing by another program' ;;
    watched) why='it changed within the last 1 s' ;;
  esac
  check "still being written ($way): logged as left" has_line "$log" "LEFT KLUNE0.100 in .* is still being written ($why); left there for the next run"
  check "still being written ($way): not taken" lacks_line "$log" 'TAKEN KLUNE0.100'
  check "still being written ($way): no contradicting line" lacks_line "$log" 'INBOUND no new packets'
  check "still being written ($way): whole in the inbound once written" cmp -s "$work/p-many" "$n/inbound/KLUNE0.100"
  check "still being written ($way): nothing queued" [ -z "$(ls -A "$spool/queue")" ]
  check "still being written ($way): nothing of it merged" [ -z "$(points_of "$n/door" ANNA)" ]
  if [ "$way" = watched ]; then
    setpriv --bounding-set -lease "$nightly" --door-dir "$n/door" --inbound "$n/inbound" \
      --outbound "$n/outbound" --link 21:1/100@fidonet --scorlink "$bin/scorlink" \
      --settle 1 >>"$n/out.txt" 2>&1
  else
    run_node
  fi
  check "still being written ($way): the next run takes it" has_line "$log" 'TAKEN KLUNE0.100 from inbound'
  check "still being written ($way): all four players merged" all_merged
done

# At the hub, a packet that is to be refused is not kept half-written either: it is refused
# whole once it is written.
n=$work/writing-refused
mkdir -p "$n/door" "$n/inbound" "$n/outbound" "$n/in-101"
config "$n/door" 100 "HUB BBS"
printf '%s\r\n' "100 HUB BBS" "101 FIRST BBS" >"$n/door/IBBSNode.HUB"
log=$n/door/nightly/nightly.log
run_hub() {
  "$nightly" --door-dir "$n/door" --inbound "$n/inbound" --outbound "$n/outbound" --hub \
    --member "101,21:1/101@fidonet,$n/in-101" --scorlink "$bin/scorlink" >>"$n/out.txt" 2>&1
}
exec 7>"$n/in-101/KLUNE0.100"
head -c 600 "$work/p-many" >&7
run_hub
tail -c +601 "$work/p-many" >&7
exec 7>&-
check "being written, to be refused: left" has_line "$log" 'LEFT KLUNE0.100 in .*in-101 is still being written (open for writing by another program)'
check "being written, to be refused: nothing kept half" [ -z "$(ls -A "$n/door/nightly/refused")" ]
run_hub
check "being written, to be refused: refused once written" has_line "$log" 'REFUSED KLUNE0.100 from link 21:1/101@fidonet (node 101)'
check "being written, to be refused: kept whole" cmp -s "$work/p-many" "$(find "$n/door/nightly/refused" -name '*-KLUNE0.100' | head -n 1)"

# 2. A spool counter that is not a number in range: an ERROR, exit code 6, numbering from the
# spool's own files, and the packet taken, merged and tonight's packet attached.
for value in 999999999 99999999999999999999 abc -5 empty; do
  new_node "seq-$value"
  mkdir -p "$spool/received"
  cp "$work/p300" "$spool/received/00000041-KLUNE0.100"
  if [ "$value" = empty ]; then : >"$spool/seq"; else echo "$value" >"$spool/seq"; fi
  cp "$work/p300" "$n/inbound/KLUNE0.100"
  run_node
  rc=$?
  shown=$value
  [ "$value" = empty ] && shown=""
  check "counter $value: exit code 6" [ "$rc" -eq 6 ]
  check "counter $value: an ERROR that names it" has_line "$log" "ERROR $spool/seq holds \"$shown\", not a number from 0 to 999999998; numbering goes on from the highest number in the spool, 41"
  check "counter $value: queued after the highest number" has_line "$log" 'TAKEN KLUNE0.100 from inbound as queue/00000042-KLUNE0.100'
  check "counter $value: nothing stranded in the queue" [ -z "$(ls -A "$spool/queue")" ]
  check "counter $value: the packet merged" [ "$(points_of "$n/door" "HUB PLAYER")" = 300 ]
  check "counter $value: tonight's packet attached" attached
  check "counter $value: the counter mended" [ "$(cat "$spool/seq")" = 43 ]
  run_node
  rc=$?
  check "counter $value: the next night ends 0" [ "$rc" -eq 0 ]
done

# Packets an earlier run queued under a number past what a queue name holds (the counter was
# damaged then) are numbered again and handed over.
new_node stranded
mkdir -p "$spool/queue"
make_packet "$work/p500" 100 "HUB BBS" "HUB PLAYER" 500 || exit 1
cp "$work/p300" "$spool/queue/1000000000-KLUNE0.100"
cp "$work/p500" "$spool/queue/-8446744073709551615-KLUNE0.100"
echo 1000000000 >"$spool/seq"
run_node
rc=$?
check "stranded in the queue: exit code 6 (the counter)" [ "$rc" -eq 6 ]
check "stranded in the queue: ten digits numbered again" has_line "$log" 'RENUMBERED queue/1000000000-KLUNE0.100 as queue/0000000[12]-KLUNE0.100'
check "stranded in the queue: a negative number numbered again" has_line "$log" 'RENUMBERED queue/-8446744073709551615-KLUNE0.100 as queue/0000000[12]-KLUNE0.100'
check "stranded in the queue: both handed over" [ "$(grep -c 'PLACED queue/0000000[12]-KLUNE0.100' "$log")" -eq 2 ]
check "stranded in the queue: the queue empty" [ -z "$(ls -A "$spool/queue")" ]
check "stranded in the queue: merged" [ -n "$(points_of "$n/door" "HUB PLAYER")" ]

# 5. A log the sysop names is written where it points and never renamed: a FIFO (read and not),
# a device node, a symbolic link to a file elsewhere; a folder is refused with an ERROR.
for kind in fifo fifo-unread device link folder; do
  new_node "log-$kind"
  named=$work/named-$kind
  case $kind in
    fifo | fifo-unread) mkfifo "$named" ;;
    device)
      if ! is_root; then echo "skip --log device node: needs root"; continue; fi
      mknod "$named" c 1 3  # what /dev/null is
      ;;
    link)
      echo "kept line" >"$work/log-target"
      ln -s "$work/log-target" "$named"
      ;;
    folder) mkdir "$named" && echo "kept" >"$named/inside" ;;
  esac
  reader=""
  if [ "$kind" = fifo ]; then
    timeout 20 cat "$named" >"$work/fifo-read" &
    reader=$!
    pids+=("$reader")
    sleep 0.2
  fi
  run_node --log "$named"
  rc=$?
  [ -n "$reader" ] && wait "$reader"
  case $kind in
    fifo | fifo-unread) check "--log $kind: still a FIFO" [ -p "$named" ] ;;
    device) check "--log $kind: still the device" [ -c "$named" ] ;;
    link) check "--log $kind: still the link" [ -L "$named" ] ;;
    folder) check "--log $kind: still the folder" [ -f "$named/inside" ] ;;
  esac
  check "--log $kind: nothing renamed beside it" [ -z "$(find "$work" -maxdepth 1 -name "named-$kind?*")" ]
  check "--log $kind: the night done" attached
  case $kind in
    fifo)
      check "--log fifo: 0" [ "$rc" -eq 0 ]
      check "--log fifo: the lines went to its reader" has_line "$work/fifo-read" 'END node run, exit code 0'
      ;;
    device) check "--log device: 0" [ "$rc" -eq 0 ] ;;
    link)
      check "--log link: 0" [ "$rc" -eq 0 ]
      check "--log link: the older line kept" has_line "$work/log-target" '^kept line$'
      check "--log link: the lines written where it points" has_line "$work/log-target" 'END node run, exit code 0'
      ;;
    fifo-unread | folder)
      check "--log $kind: exit code 1" [ "$rc" -eq 1 ]
      check "--log $kind: refused with an ERROR" has_line "$n/out.txt" "ERROR the log $named cannot be written (.*); it is left as it is"
      ;;
  esac
done

# 13. The log past its size with something else at nightly.log.old: rotated to the next free
# name, and said; a log reached through the sysop's link is not renamed, and that is said.
new_node rotate-folder
mkdir -p "$spool/nightly.log.old"
echo "kept" >"$spool/nightly.log.old/inside"
head -c $((5 << 20)) /dev/zero | tr '\0' 'x' >"$log"
run_node
check "log.old a folder: left as it is" [ -f "$spool/nightly.log.old/inside" ]
check "log.old a folder: the grown log renamed to the next name" [ "$(stat -c %s "$log.old-2" 2>/dev/null)" -ge $((5 << 20)) ]
check "log.old a folder: said" has_line "$log" "LOG $log.old is a folder (not an older log), so it is left as it is and the older lines go to $log.old-2"
check "log.old a folder: a new log begun" [ "$(stat -c %s "$log")" -lt 100000 ]
head -c $((5 << 20)) /dev/zero | tr '\0' 'x' >>"$log"
run_node
check "log.old a folder, again: a new log begun" [ "$(stat -c %s "$log")" -lt 100000 ]
check "log.old a folder, again: the older log replaced, no third name" [ ! -e "$log.old-3" ]
new_node rotate-link
head -c $((5 << 20)) /dev/zero | tr '\0' 'x' >"$work/big-log"
ln -s "$work/big-log" "$work/big-link"
run_node --log "$work/big-link"
check "log through a link: still the link" [ -L "$work/big-link" ]
check "log through a link: nothing renamed" [ -z "$(find "$work" -maxdepth 1 -name 'big-*.old*')" ]
check "log through a link: why said" has_line "$work/big-log" "LOG the log is past 4194304 bytes but is not renamed: $work/big-link is a symbolic link"

# 7. Inbounds named for two links: an ERROR naming both options, nothing taken from them, and
# the members with inbounds of their own taken as ever.
for overlap in two-members common; do
  n=$work/overlap-$overlap
  mkdir -p "$n/door" "$n/inbound" "$n/outbound" "$n/in-101" "$n/in-102" "$n/in-103"
  config "$n/door" 100 "HUB BBS"
  printf '%s\r\n' "100 HUB BBS" "101 FIRST BBS" "102 SECOND BBS" "103 THIRD BBS" >"$n/door/IBBSNode.HUB"
  log=$n/door/nightly/nightly.log
  case $overlap in
    two-members) in101=$n/in-101 in102=$n/in-101 shared=$n/in-101 ;;
    common) in101=$n/in-101 in102=$n/inbound shared=$n/inbound ;;
  esac
  make_packet "$shared/KLUNE0.102" 102 "SECOND BBS" "SECOND PLAYER" 99999 || exit 1
  make_packet "$n/in-103/KLUNE0.103" 103 "THIRD BBS" "THIRD PLAYER" 70 || exit 1
  "$nightly" --door-dir "$n/door" --inbound "$n/inbound" --outbound "$n/outbound" --hub \
    --member "101,21:1/101@fidonet,$in101" --member "102,21:1/102@fidonet,$in102" \
    --member "103,21:1/103@fidonet,$n/in-103" --scorlink "$bin/scorlink" >>"$n/out.txt" 2>&1
  rc=$?
  case $overlap in
    two-members) named="--member 101,21:1/101@fidonet,$in101 and --member 102,21:1/102@fidonet,$in102" ;;
    common) named="--member 102,21:1/102@fidonet,$in102 and --inbound $n/inbound" ;;
  esac
  check "shared inbound ($overlap): exit code 1" [ "$rc" -eq 1 ]
  check "shared inbound ($overlap): an ERROR naming both options" has_line "$log" "ERROR $named name one inbound folder"
  check "shared inbound ($overlap): said before anything is taken" [ "$(grep -n 'ERROR' "$log" | head -n 1 | cut -d: -f1)" -lt "$(grep -n 'TAKEN' "$log" | head -n 1 | cut -d: -f1)" ]
  check "shared inbound ($overlap): the packet left where it is" [ -s "$shared/KLUNE0.102" ]
  check "shared inbound ($overlap): nothing refused from it" [ -z "$(ls -A "$n/door/nightly/refused")" ]
  check "shared inbound ($overlap): not merged" [ -z "$(points_of "$n/door" "SECOND PLAYER")" ]
  check "shared inbound ($overlap): a member with its own inbound taken" [ "$(points_of "$n/door" "THIRD PLAYER")" = 70 ]
done

# 8. Folders named on the command line through the sysop's symbolic links are resolved and
# used; a link that leads nowhere is named as what it is.
new_node linked-folders
mkdir -p "$work/real-in" "$work/real-out" "$work/real-spool"
rmdir "$n/inbound" "$n/outbound"
ln -s "$work/real-in" "$n/inbound"
ln -s "$work/real-out" "$n/outbound"
ln -s "$work/real-spool" "$n/spool"
cp "$work/p300" "$work/real-in/KLUNE0.100"
run_node --spool "$n/spool"
rc=$?
log=$work/real-spool/nightly.log
check "linked folders: the spool's real path logged" has_line "$log" "FOLDER --spool $n/spool is a symbolic link; its real path $work/real-spool is used"
check "linked folders: the spool link left as it was" [ -L "$n/spool" ]
check "linked folders: the spool used" [ -n "$(ls -A "$work/real-spool/received")" ]
check "linked folders: 0" [ "$rc" -eq 0 ]
check "linked folders: the inbound's real path logged" has_line "$log" "FOLDER --inbound $n/inbound is a symbolic link; its real path $work/real-in is used"
check "linked folders: the outbound's real path logged" has_line "$log" "FOLDER --outbound $n/outbound is a symbolic link; its real path $work/real-out is used"
check "linked folders: the packet taken and merged" [ "$(points_of "$n/door" "HUB PLAYER")" = 300 ]
check "linked folders: attached in the real outbound" has_line "$work/real-out/00010064.flo" 'KLUNE0.101$'
check "linked folders: the inbound link left as it was" [ -L "$n/inbound" ]
check "linked folders: the outbound link left as it was" [ -L "$n/outbound" ]
new_node dangling-folders
rmdir "$n/inbound" "$n/outbound"
ln -s "$work/nowhere-in" "$n/inbound"
ln -s "$work/nowhere-out" "$n/outbound"
run_node
rc=$?
check "dangling links: exit code 4 (not attached)" [ "$rc" -eq 4 ]
check "dangling inbound: said what it is" has_line "$log" "INBOUND $n/inbound is a symbolic link to $work/nowhere-in, which does not exist; nothing received"
check "dangling outbound: said what it is" has_line "$log" "NOT-ATTACHED outbound $n/outbound cannot be created: it is a symbolic link to $work/nowhere-out, which does not exist;"
check "dangling links: nothing made through them" [ -z "$(find "$work" -maxdepth 1 -name 'nowhere-*')" ]

# 9. A link named by --link and by --member is one link: attached once, exit 0, no ERROR.
n=$work/twice-named
mkdir -p "$n/door" "$n/inbound" "$n/outbound" "$n/in-101"
config "$n/door" 100 "HUB BBS"
printf '%s\r\n' "100 HUB BBS" "101 FIRST BBS" >"$n/door/IBBSNode.HUB"
log=$n/door/nightly/nightly.log
for night in 1 2; do
  "$nightly" --door-dir "$n/door" --inbound "$n/inbound" --outbound "$n/outbound" --hub \
    --link 21:1/101@fidonet --member "101,21:1/101@fidonet,$n/in-101" \
    --scorlink "$bin/scorlink" >>"$n/out.txt" 2>&1
  rc=$?
  check "link named twice, night $night: 0" [ "$rc" -eq 0 ]
  check "link named twice, night $night: one attach a night" [ "$(grep -c 'KLUNE0.100$' "$n/outbound/00010065.flo")" -eq "$night" ]
done
check "link named twice: no ERROR" lacks_line "$log" 'ERROR'
check "link named twice: said once a night" [ "$(grep -c 'CONFIG link 21:1/101@fidonet is named more than once' "$log")" -eq 2 ]

# 14. A relative --scorlink is found from where the command was started.
new_node relative
cp "$work/p300" "$n/inbound/KLUNE0.100"
(cd "$bin" && "$nightly" --door-dir "$n/door" --inbound "$n/inbound" --outbound "$n/outbound" \
  --link 21:1/100@fidonet --scorlink ./scorlink >>"$n/out.txt" 2>&1)
rc=$?
check "relative --scorlink: 0" [ "$rc" -eq 0 ]
check "relative --scorlink: SCORLINK ran" has_line "$log" 'SCORLINK completed (round 1'
check "relative --scorlink: merged" [ "$(points_of "$n/door" "HUB PLAYER")" = 300 ]

binkd=""
[ -x /usr/sbin/binkd ] && binkd=/usr/sbin/binkd
[ -z "$binkd" ] && binkd=$(command -v binkd)
if [ -z "$binkd" ]; then
  echo "skip binkd cases: binkd not installed"
  echo "$failures failure(s)"
  [ "$failures" -eq 0 ]
  exit
fi

# 10. binkd stopping on its own configuration error: its words in the log, exit code 5, the
# packet still attached.
new_node binkd-config
printf 'domain fidonet %s 21\naddress 21:1/101@fidonet\nno-such-keyword 1\n' "$n/outbound" >"$n/binkd.cfg"
run_node --poll "$n/binkd.cfg" --binkd "$binkd"
rc=$?
check "binkd configuration error: exit code 5" [ "$rc" -eq 5 ]
check "binkd configuration error: its own words logged" has_line "$log" 'POLL binkd stopped with exit code 1: "error in configuration, aborting"'
check "binkd configuration error: not taken for a link down" lacks_line "$log" 'link down'
check "binkd configuration error: still attached" attached

# 11. Links in two zones, over real binkd: each its own attach list (the main zone's in the
# outbound, zone 1's in outbound.001), so each link gets exactly its own copy.
free_port() {
  local p
  for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 20000))
    ss -ltn "sport = :$p" | grep -q LISTEN || { echo "$p"; return; }
  done
  return 1
}
serve() {  # name address port: a binkd on 127.0.0.1 that takes anything sent to `address`
  local d=$work/$1
  mkdir -p "$d/in" "$d/tmp" "$d/out"
  cat >"$d/binkd.cfg" <<EOF
domain fidonet $d/out ${2%%:*}
address $2@fidonet
sysname "$1"
sysop "Sysop"
location "Test"
nodeinfo 9600,TCP,BINKP
listen 127.0.0.1:$3
inbound $d/in
inbound-nonsecure $d/in
temp-inbound $d/tmp
log $d/binkd.log
node 21:1/100@fidonet -
EOF
  "$binkd" -s "$d/binkd.cfg" >"$d/screen" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do
    ss -ltn "sport = :$3" | grep -q LISTEN && return 0
    sleep 0.1
  done
  return 1
}
p1=$(free_port) && serve zone1-peer 1:1/101 "$p1" && p21=$(free_port) && serve zone21-peer 21:1/101 "$p21"
check "two zones: both peers listen" [ $? -eq 0 ]
n=$work/zones
mkdir -p "$n/door" "$n/inbound" "$n/outbound" "$n/tmp"
config "$n/door" 101 "NODE BBS"
log=$n/door/nightly/nightly.log
cat >"$n/binkd.cfg" <<EOF
domain fidonet $n/outbound 21
address 21:1/100@fidonet 1:1/100@fidonet
sysname "NODE BBS"
sysop "Sysop"
location "Test"
nodeinfo 9600,TCP,BINKP
inbound $n/inbound
inbound-nonsecure $n/inbound
temp-inbound $n/tmp
log $n/binkd.log
node 1:1/101@fidonet 127.0.0.1:$p1 -
node 21:1/101@fidonet 127.0.0.1:$p21 -
EOF
"$nightly" --door-dir "$n/door" --inbound "$n/inbound" --outbound "$n/outbound" \
  --link 21:1/101@fidonet --link 1:1/101@fidonet --scorlink "$bin/scorlink" \
  --poll "$n/binkd.cfg" --binkd "$binkd" >>"$n/out.txt" 2>&1
rc=$?
check "two zones: 0" [ "$rc" -eq 0 ]
check "two zones: the main zone's list in the outbound" has_line "$log" "ATTACHED KLUNE0.101 as out/21-1_101/attached/00000001 for 21:1/101@fidonet in $n/outbound/00010065.flo"
check "two zones: zone 1's list in outbound.001" has_line "$log" "ATTACHED KLUNE0.101 as out/1-1_101/attached/00000001 for 1:1/101@fidonet in $n/outbound.001/00010065.flo"
check "two zones: everything sent to both" [ "$(grep -c 'everything attached has been sent' "$log")" -eq 2 ]
for peer in zone1-peer zone21-peer; do
  check "two zones: the $peer got one file" [ "$(find "$work/$peer/in" -type f | wc -l)" -eq 1 ]
  check "two zones: the $peer got the packet" [ -s "$work/$peer/in/KLUNE0.101" ]
done

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
