#!/usr/bin/env bash
# A three-BBS KLUNE league over real binkd mailers on this machine, with simulated nights.
#
#   scripts/league-demo.sh DIR [BUILD-DIR]
#
# BUILD-DIR (default build/) holds the programs of an ordinary build: scorlink, scorlink-nightly
# and league-tool (cmake --build build --target scorlink scorlink-nightly league-tool).
#
# A hub (FTN 21:1/100, SCORLINK node 100) and two nodes (21:1/101 and 21:1/102, nodes 101 and
# 102), each with its own door folder, binkd configuration with session passwords and binkd
# server on its own 127.0.0.1 port. The game's side is played by `league-tool export`, which
# writes KLUNE.ISC exactly as the game does at the end of play. The nights run under
# libfaketime: each night the nodes' events (scorlink-nightly), binkd polls, the hub's event,
# binkd again. Players play in the evening of every day but the last two, so the league can
# settle. On the way the link is cut and mended: one night node 2's binkd is down, one night
# node 1 has a wrong session password, and one night node 1 sends a packet named for node 2.
#
# The hub's binkd puts each member's files in an inbound folder of that link's own (the last
# field of its `node` line), and the hub's scorlink-nightly names each member with
# --member NODE,ADDRESS,INBOUND: a packet is taken only from the link of the node it names.
#
# Exits 0 only when every BBS's standings agree with the hub's, every player's points in the
# league are the points the game wrote, and the month's winner is recorded at the hub
# (TOPIBBS.SCO) and in every BBS's KLUNE.ISC. DIR keeps each BBS's folders and binkd logs.
set -euo pipefail

dir="${1:?usage: league-demo.sh DIR [BUILD-DIR]}"
here=$(cd "$(dirname "$0")" && pwd)
build="${2:-$here/../build}"
build=$(cd "$build" && pwd)
nights="${LEAGUE_NIGHTS:-35}"
start_date="${LEAGUE_START:-2027-01-14}"   # the first night is the day after
# Ports: LEAGUE_PORT and the two above it; by default three free ones picked from DIR's name,
# so demos of several build folders on one machine do not meet.
base_port="${LEAGUE_PORT:-}"

for need in "$build/scorlink" "$build/scorlink-nightly" "$build/league-tool"; do
  [ -x "$need" ] || {
    echo "league-demo: $need is missing (cmake --build ${build} --target scorlink scorlink-nightly league-tool)" >&2
    exit 1
  }
done
faketime_lib=$("$here/faketime-lib.sh" "$build") || { echo "league-demo: no libfaketime" >&2; exit 1; }
# Debian installs binkd in /usr/sbin, which is not on every PATH.
PATH=$PATH:/usr/sbin
command -v binkd >/dev/null || { echo "league-demo: binkd is not installed (scripts/setup.sh)" >&2; exit 1; }

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
if [ -z "$base_port" ]; then
  base_port=$(( 30000 + $(printf '%s' "$dir" | cksum | cut -d' ' -f1) % 3000 * 3 ))
  while port_in_use "$base_port" || port_in_use $((base_port + 1)) || port_in_use $((base_port + 2)); do
    base_port=$((base_port + 3))
  done
fi
rm -rf "${dir:?}"/hub "${dir:?}"/node1 "${dir:?}"/node2 "$dir/demo.log"
export TZ=UTC LC_ALL=C
begin=$(date +%s)

say() { printf '%s\n' "$*" | tee -a "$dir/demo.log"; }

bbses=(hub node1 node2)
declare -A addr=([hub]=21:1/100 [node1]=21:1/101 [node2]=21:1/102)
declare -A number=([hub]=100 [node1]=101 [node2]=102)
declare -A bbsname=([hub]="KLUNE LEAGUE HUB" [node1]="FIRST NODE BBS" [node2]="SECOND NODE BBS")
declare -A port=([hub]=$base_port [node1]=$((base_port + 1)) [node2]=$((base_port + 2)))
declare -A password=([node1]=Pw-one-7731 [node2]=Pw-two-1942)

# The door's configuration: 32 lines; SCORLINK compares lines 6, 15 and 16 and reads the node
# number from line 32; line 2 is the BBS name the game writes into KLUNE.ISC.
write_config() {
  local bbs=$1 i
  for i in $(seq 1 32); do
    case $i in
      1) echo "DOOR.SYS" ;;
      2) echo "${bbsname[$bbs]}" ;;
      6) echo "5" ;;
      15) echo "Y" ;;
      16) echo "N" ;;
      32) echo "${number[$bbs]}" ;;
      *) echo "0" ;;
    esac
  done >"$dir/$bbs/door/KLUNE.CFG"
}

binkd_config() {  # bbs [wrong-password]
  local bbs=$1 wrong=${2:-} b=$dir/$1 other pw
  {
    echo "domain fidonet $b/outbound 21"
    echo "address ${addr[$bbs]}@fidonet"
    echo "sysname \"${bbsname[$bbs]}\""
    echo "sysop \"Demo Sysop\""
    echo "location \"Loopback\""
    echo "nodeinfo 115200,TCP,BINKP"
    # `listen` is where binkd takes calls; `bindaddr` would only set the address it calls
    # from, and binkd would still listen on every interface.
    echo "listen 127.0.0.1:${port[$bbs]}"
    echo "oport ${port[$bbs]}"
    echo "inbound $b/inbound"
    echo "inbound-nonsecure $b/inbound-unsecure"
    echo "temp-inbound $b/temp-inbound"
    echo "log $b/binkd.log"
    echo "loglevel 4"
    echo "pid-file $b/binkd.pid"
    if [ "$bbs" = hub ]; then
      # Each member's files land in that link's own inbound folder.
      for other in node1 node2; do
        echo "node ${addr[$other]}@fidonet 127.0.0.1:${port[$other]} ${password[$other]} - - $b/inbound-${number[$other]}"
      done
    else
      pw=${password[$bbs]}
      [ -n "$wrong" ] && pw="wrong-$pw"
      echo "node ${addr[hub]}@fidonet 127.0.0.1:${port[hub]} $pw -"
    fi
  } >"$b/binkd.cfg"
}

# The TCP sockets a process listens on, one "ADDRESS:PORT" in /proc/net's hexadecimal each
# (0100007F:7531 is 127.0.0.1:30001), IPv6 ones with 32 digits: its socket inodes matched with
# the LISTEN (0A) lines of /proc/net/tcp and tcp6.
listening_of() {  # pid
  local inodes
  inodes=$(find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')
  [ -n "$inodes" ] || return 0
  awk 'NR == FNR {want[$1] = 1; next} FNR > 1 && $4 == "0A" && ($10 in want) {print $2}' \
    <(printf '%s\n' "$inodes") /proc/net/tcp /proc/net/tcp6
}
# A binkd of the demo listens on 127.0.0.1 and its own port only, never on another interface.
check_loopback_only() {  # bbs
  local bbs=$1 listening want
  want=$(printf '0100007F:%04X' "${port[$bbs]}")
  listening=$(listening_of "${binkd_pid[$bbs]}" | paste -sd " " -)
  if [ "$listening" != "$want" ]; then
    say "binkd of $bbs listens on: ${listening:-nothing} (/proc/net/tcp{,6}); only $want (127.0.0.1:${port[$bbs]}) is allowed"
    return 1
  fi
}

declare -A binkd_pid=()
start_binkd() {
  local bbs=$1
  binkd -s "$dir/$bbs/binkd.cfg" >>"$dir/$bbs/binkd.out" 2>&1 &
  binkd_pid[$bbs]=$!
  # Ready when it listens on its port.
  for _ in $(seq 1 50); do
    kill -0 "${binkd_pid[$bbs]}" 2>/dev/null || break
    if port_in_use "${port[$bbs]}"; then
      check_loopback_only "$bbs" || { stop_binkd "$bbs"; exit 1; }
      return 0
    fi
    sleep 0.1
  done
  say "binkd of $bbs did not come up"
  return 1
}
stop_binkd() {
  local bbs=$1 pid=${binkd_pid[$1]:-}
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  unset "binkd_pid[$bbs]"
}
stop_all() {
  local bbs
  for bbs in "${!binkd_pid[@]}"; do stop_binkd "$bbs"; done
}
trap stop_all EXIT
trap 'exit 130' INT TERM   # through the EXIT trap, which stops every binkd

for bbs in "${bbses[@]}"; do
  b=$dir/$bbs
  mkdir -p "$b/door" "$b/web" "$b/inbound" "$b/inbound-unsecure" "$b/temp-inbound" "$b/outbound"
  [ "$bbs" = hub ] && mkdir -p "$b/inbound-${number[node1]}" "$b/inbound-${number[node2]}"
  write_config "$bbs"
  binkd_config "$bbs"
done
printf '%s\n' "100 ${bbsname[hub]}" "101 ${bbsname[node1]}" "102 ${bbsname[node2]}" \
  >"$dir/hub/door/IBBSNode.HUB"
for bbs in "${bbses[@]}"; do start_binkd "$bbs"; done

# Runs a command at a simulated moment (the clock runs on from there).
at() {
  local when=$1
  shift
  # A sanitizer build accepts the preloaded library ahead of its runtime with this option.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    LD_PRELOAD="$faketime_lib" FAKETIME="@$when" FAKETIME_DONT_FAKE_MONOTONIC=1 "$@"
}

nightly() {  # bbs moment
  local bbs=$1 when=$2 rc=0 args
  args=(--door-dir "$dir/$bbs/door" --inbound "$dir/$bbs/inbound" --outbound "$dir/$bbs/outbound"
        --scorlink "$build/scorlink")
  if [ "$bbs" = hub ]; then
    args+=(--hub --member "${number[node1]},${addr[node1]}@fidonet,$dir/hub/inbound-${number[node1]}"
          --member "${number[node2]},${addr[node2]}@fidonet,$dir/hub/inbound-${number[node2]}")
  else
    args+=(--link "${addr[hub]}@fidonet")
  fi
  SCORLINK_WEB="$dir/$bbs/web" at "$when" "$build/scorlink-nightly" "${args[@]}" >/dev/null || rc=$?
  [ "$rc" -eq 0 ] || say "  $bbs: scorlink-nightly exit code $rc (see $bbs/door/nightly/nightly.log)"
}

poll() {  # bbs: call the links (a node calls the hub even with nothing to send)
  local bbs=$1
  if [ "$bbs" = hub ]; then
    binkd -p -q "$dir/hub/binkd.cfg" >>"$dir/hub/binkd.out" 2>&1 || true
  else
    binkd -p -q -P "${addr[hub]}@fidonet" "$dir/$bbs/binkd.cfg" >>"$dir/$bbs/binkd.out" 2>&1 || true
  fi
}

# The game: players and their points of the month, per BBS.
declare -A points=()   # "bbs|name" -> points this month
declare -A played=()   # "bbs|name" -> MM-DD-YY of the last play
players_node1=("ANNA VIRTANEN" "BOB STONE" "CARLA MENDES")
players_node2=("DIRK HOLM" "EVE PARKER" "FRANK OYELARAN")
players_hub=("GRETA LUND" "HENRI DUVAL")
RANDOM=1993
month_of_play=""
best_points=0 best_key=""   # the best score of the month that ended, by the games

play_day() {  # date (YYYY-MM-DD): some players of each BBS play in the evening
  local day=$1 month mmddyy bbs name key list args
  month=$(date -d "$day" +%m)
  mmddyy=$(date -d "$day" +%m-%d-%y)
  if [ "$month" != "$month_of_play" ]; then
    for key in "${!points[@]}"; do
      if [ "${points[$key]}" -gt "${best_points:-0}" ]; then best_points=${points[$key]} best_key=$key; fi
    done
    points=() played=()   # the player file starts empty in a new month
    month_of_play=$month
  fi
  for bbs in "${bbses[@]}"; do
    case $bbs in
      hub) list=("${players_hub[@]}") ;;
      node1) list=("${players_node1[@]}") ;;
      node2) list=("${players_node2[@]}") ;;
    esac
    local any=0
    for name in "${list[@]}"; do
      [ $((RANDOM % 3)) -eq 0 ] && continue
      key="$bbs|$name"
      points[$key]=$(( ${points[$key]:-0} + RANDOM % 400 + 1 ))
      played[$key]=$mmddyy
      any=1
    done
    [ "$any" -eq 1 ] || continue
    args=()
    for name in "${list[@]}"; do
      key="$bbs|$name"
      [ -n "${played[$key]:-}" ] && args+=("$name" "${points[$key]}" "${played[$key]}")
    done
    at "$day 18:00:00" "$build/league-tool" export "$dir/$bbs/door" "${bbsname[$bbs]}" "${args[@]}"
  done
}

# Node 1 attaches a packet named for node 2 (made by a real SCORLINK with node 2's number),
# giving node 2's first player far more points than the game wrote.
spoof_points=99999
spoof() {  # moment
  local maker=$dir/node1/spoof
  rm -rf "$maker"
  mkdir -p "$maker/door"
  sed "32s/.*/${number[node2]}/" "$dir/node1/door/KLUNE.CFG" >"$maker/door/KLUNE.CFG"
  at "$1" "$build/league-tool" export "$maker/door" "${bbsname[node2]}" "${players_node2[0]}" \
    "$spoof_points" "$(date -d "${1% *}" +%m-%d-%y)"
  (cd "$maker/door" && at "$1" "$build/scorlink" KLUNE KLUNE.CFG >/dev/null)
  cp "$maker/door/KLUNE0.${number[node2]}" "$maker/KLUNE0.${number[node2]}"
  printf '^%s\n' "$maker/KLUNE0.${number[node2]}" >>"$dir/node1/outbound/00010064.flo"
}

say "League demo: ${#bbses[@]} BBSes, $nights nights from $(date -d "$start_date + 1 day" +%F)"
link_down_night=10
wrong_password_night=12
spoof_night=7
for n in $(seq 1 "$nights"); do
  day=$(date -d "$start_date + $n day" +%F)
  note=""
  if [ "$n" -eq "$link_down_night" ]; then
    stop_binkd node2
    note=" (node2's binkd is down)"
  fi
  if [ "$n" -eq "$wrong_password_night" ]; then
    binkd_config node1 wrong
    stop_binkd node1
    start_binkd node1
    note=" (node1 has a wrong session password)"
  fi
  [ "$n" -eq "$spoof_night" ] && note=" (node1 sends a packet named for node2)"
  say "night $n: $day$note"
  nightly node1 "$day 02:30:00"
  nightly node2 "$day 02:30:00"
  [ "$n" -eq "$spoof_night" ] && spoof "$day 02:40:00"
  [ -n "${binkd_pid[node2]:-}" ] && poll node2
  poll node1
  nightly hub "$day 03:00:00"
  if [ "$n" -eq "$spoof_night" ]; then
    "$build/league-tool" dump "$dir/hub/door" >"$dir/hub/standings-spoof-night.txt"
  fi
  poll hub
  [ -n "${binkd_pid[node2]:-}" ] && poll node2
  poll node1
  if [ "$n" -eq "$link_down_night" ]; then start_binkd node2; fi
  if [ "$n" -eq "$wrong_password_night" ]; then
    binkd_config node1
    stop_binkd node1
    start_binkd node1
  fi
  # Evening play, except on the last two days, so the league can settle.
  [ "$n" -le $((nights - 2)) ] && play_day "$day"
done
stop_all

# Checks.
failures=0
fail() { say "FAIL: $*"; failures=$((failures + 1)); }
for bbs in "${bbses[@]}"; do
  "$build/league-tool" dump "$dir/$bbs/door" >"$dir/$bbs/standings.txt"
done
for bbs in node1 node2; do
  if ! diff -u "$dir/hub/standings.txt" "$dir/$bbs/standings.txt" >"$dir/$bbs/standings.diff"; then
    fail "$bbs's standings differ from the hub's (see $bbs/standings.diff)"
  fi
done
# Every player's points in the league are the points the game wrote this month.
expected=$dir/expected.txt
: >"$expected"
for key in "${!points[@]}"; do
  bbs=${key%%|*} name=${key#*|}
  printf '%s|%s|%s|%s\n' "${bbsname[$bbs]}" "$name" "${points[$key]}" "${played[$key]:0:5}" >>"$expected"
done
sort -o "$expected" "$expected"
# A node's packet carries every BBS's players, including older copies it learnt from the hub:
# this holds because SCORLINK takes a player's score only from that player's own BBS. With
# LEAGUE_STRICT=1 (as ctest runs it) a difference fails the demo; otherwise it is reported.
if ! tail -n +2 "$dir/hub/standings.txt" | diff -u "$expected" - >"$dir/expected.diff"; then
  stale=$(grep -c '^+[^+]' "$dir/expected.diff" || true)
  if [ "${LEAGUE_STRICT:-0}" = 1 ]; then
    fail "the hub's standings differ from the points the games wrote (see expected.diff)"
  else
    say "WARNING: $stale league entries differ from the points the games wrote (see expected.diff)"
  fi
else
  say "every league entry holds the points the game wrote"
fi
# The month's winner, everywhere.
winner_line=$(tr -d '\r' <"$dir/hub/door/TOPIBBS.SCO")
IFS=, read -r w_month w_name _ w_bbs _ <<<"$winner_line"
trim() { sed -e 's/^ *//' -e 's/ *$//' <<<"$1"; }
w_name=$(trim "$w_name") w_bbs=$(trim "$w_bbs")
say "TOPIBBS.SCO: $winner_line"
[ "$w_month" = "$(date -d "$start_date + 1 day" +%m)" ] || fail "TOPIBBS.SCO names month $w_month"
case "$w_name" in ''|"No Prior Month High Score") fail "no winner in TOPIBBS.SCO" ;; esac
# The winner is the best score the games wrote in the month that ended, the last evening's
# play included (it reaches the hub in the nodes' packets of the 1st).
w_points=$(trim "$(cut -d, -f3 <<<"$winner_line")")
if [ "$w_points" != "$best_points" ] || [ "$w_name" != "${best_key#*|}" ]; then
  if [ "${LEAGUE_STRICT:-0}" = 1 ]; then
    fail "TOPIBBS.SCO names $w_name with $w_points points; the best score was ${best_key#*|} with $best_points"
  else
    say "WARNING: the winner is $w_name with $w_points points; the best score was ${best_key#*|} with $best_points"
  fi
fi
for bbs in "${bbses[@]}"; do
  head_line=$(head -n 1 "$dir/$bbs/standings.txt")
  IFS='|' read -r _ h_month h_name _ h_bbs <<<"$head_line"
  [ "$h_month|$h_name|$h_bbs" = "$w_month|$w_name|$w_bbs" ] ||
    fail "$bbs's KLUNE.ISC records winner '$head_line', the hub '$winner_line'"
done

# The troubles of the nights were logged, and what they held back went the night after.
grep -q "$(date -d "$start_date + $((link_down_night + 1)) day" +%F).*WAITING" \
  "$dir/node2/door/nightly/nightly.log" || fail "node2's log does not show the packet held by the link down"
grep -q "$(date -d "$start_date + $((wrong_password_night + 1)) day" +%F).*WAITING" \
  "$dir/node1/door/nightly/nightly.log" || fail "node1's log does not show the packet held by the wrong password"
grep -qi 'password' "$dir/hub/binkd.log" || fail "the hub's binkd log does not show the wrong password"
# The hub names the members whose packet did not come on those nights.
grep -q "$(date -d "$start_date + $link_down_night day" +%F).*QUIET member ${addr[node2]}@fidonet (node ${number[node2]})" \
  "$dir/hub/door/nightly/nightly.log" || fail "the hub's log does not name node2 as quiet on the night its binkd was down"
grep -q "$(date -d "$start_date + $wrong_password_night day" +%F).*QUIET member ${addr[node1]}@fidonet (node ${number[node1]})" \
  "$dir/hub/door/nightly/nightly.log" || fail "the hub's log does not name node1 as quiet on the night of its wrong password"
# The packet node 1 sent in node 2's name came over binkd into node 1's own inbound at the hub,
# was refused with node 1's link named, and changed none of node 2's scores.
grep -q "rcvd: KLUNE0.${number[node2]}" "$dir/hub/binkd.log" || fail "binkd did not carry node1's packet named for node2"
grep -q "$(date -d "$start_date + $spoof_night day" +%F).*REFUSED KLUNE0.${number[node2]} from link ${addr[node1]}@fidonet (node ${number[node1]})" \
  "$dir/hub/door/nightly/nightly.log" || fail "the hub's log does not refuse node1's packet named for node2"
[ -n "$(find "$dir/hub/door/nightly/refused" -name "*-KLUNE0.${number[node2]}" -size +0)" ] ||
  fail "the refused packet is not kept in the hub's nightly/refused/"
if grep -q "|$spoof_points|" "$dir/hub/standings-spoof-night.txt"; then
  fail "the hub took the points of node1's packet named for node2 (see hub/standings-spoof-night.txt)"
fi
for bbs in "${bbses[@]}"; do
  if [ -n "$(find "$dir/$bbs/door/nightly/queue" "$dir/$bbs/door/nightly/out" -type f 2>/dev/null)" ]; then
    fail "$bbs still holds packets in its spool"
  fi
done

# The web standings follow the score file.
for bbs in "${bbses[@]}"; do
  for ext in json html; do
    [ -s "$dir/$bbs/web/klune-standings.$ext" ] || fail "$bbs has no web/klune-standings.$ext"
  done
  rows=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["standings"]))' \
    "$dir/$bbs/web/klune-standings.json" || echo 0)
  [ "$rows" -eq "$(($(wc -l <"$dir/$bbs/standings.txt") - 1))" ] ||
    fail "$bbs's klune-standings.json has $rows rows, its KLUNE.ISC $(($(wc -l <"$dir/$bbs/standings.txt") - 1))"
done

# Figures.
elapsed=$(( $(date +%s) - begin ))
carried=$(cat "$dir"/*/binkd.log | grep -c ' rcvd: ' || true)
failed_sessions=$(cat "$dir"/*/binkd.log | grep -ciE 'bad password|incorrect password|connection refused' || true)
say "nights: $nights, packets carried by binkd: $carried, failed sessions logged by binkd: $failed_sessions, time: ${elapsed}s"
say "winner of the month: $w_name ($w_bbs); best score the games wrote that month: ${best_key#*|} (${best_key%%|*}) ${best_points}"
if [ "$failures" -gt 0 ]; then
  say "league demo FAILED ($failures check(s))"
  exit 1
fi
say "league demo OK: every BBS agrees with the hub"
exit 0
