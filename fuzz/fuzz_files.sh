#!/bin/sh
# Builds the file-reader fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) and runs
# each on its seeds, printing its executions and whether it found anything.
#
#   fuzz/fuzz_files.sh [SECONDS] [OUTDIR] [TARGETS]
#
# SECONDS per target (default 300); OUTDIR the work folder (default build-fuzz-files beside the
# sources); TARGETS a blank-separated list (default all): config player_file jackpot node_list
# packet_import packet_reader winner_line, and one per drop-file reader: dropfile_pcboard_sys
# dropfile_users_file dropfile_users_sys dropfile_pcboard_dat dropfile_door_sys
# dropfile_callinfo dropfile_dorinfo dropfile_sfdoors dropfile_userinfo dropfile_gtuser
# dropfile_tribbs dropfile_door32. The project's libraries are built from the project's
# own CMake source lists into OUTDIR/build with the sanitizers on; each target's *_fuzz.cc is
# linked against them. KLUNE_FUZZ_JOBS runs that many targets at once (default 1). The targets
# write their files in a folder of their own under KLUNE_FUZZ_TMP (default /dev/shm where it
# exists, so the hall of fame's flush to disk costs nothing; else OUTDIR/<target>). A finding
# leaves its input as OUTDIR/<target>/crash-* (or leak-*, timeout-*) and makes the script exit 1;
# OUTDIR/<target>/log holds libFuzzer's output.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${1:-300}
OUT=${2:-$ROOT/build-fuzz-files}
DROPFILE_TARGETS="dropfile_pcboard_sys dropfile_users_file dropfile_users_sys dropfile_pcboard_dat
  dropfile_door_sys dropfile_callinfo dropfile_dorinfo dropfile_sfdoors dropfile_userinfo
  dropfile_gtuser dropfile_tribbs dropfile_door32"
TARGETS=${3:-"config player_file jackpot node_list packet_import packet_reader winner_line
  $DROPFILE_TARGETS"}
JOBS=${KLUNE_FUZZ_JOBS:-1}
if [ -z "${KLUNE_FUZZ_TMP:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  KLUNE_FUZZ_TMP=/dev/shm
fi
CXX=${CXX_FUZZ:-clang++-14}
CC=${CC_FUZZ:-clang-14}
SANITIZE="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

source_of() {
  case $1 in
    config|player_file|jackpot|node_list|packet_import|packet_reader|winner_line)
      echo "$ROOT/fuzz/$1_fuzz.cc" ;;
    dropfile_*) drop_file_of "$1" > /dev/null && echo "$ROOT/fuzz/dropfile_readers_fuzz.cc" ;;
    *) echo "unknown target $1" >&2; exit 2 ;;
  esac
}

# The drop-file targets are one source built once per file it can feed: the file's name picks
# the kind, and with it the reader, from the door's table of kinds. USERS and PCBOARD.DAT are
# the PCBoard files read beside PCBOARD.SYS.
drop_file_of() {
  case $1 in
    dropfile_pcboard_sys) echo PCBOARD.SYS ;; dropfile_users_sys) echo USERS.SYS ;;
    dropfile_users_file) echo USERS ;; dropfile_pcboard_dat) echo PCBOARD.DAT ;;
    dropfile_door_sys) echo DOOR.SYS ;; dropfile_callinfo) echo CALLINFO.BBS ;;
    dropfile_dorinfo) echo DORINFO3.DEF ;; dropfile_sfdoors) echo SFDOORS.DAT ;;
    dropfile_userinfo) echo USERINFO.DAT ;; dropfile_gtuser) echo GTUSER.BBS ;;
    dropfile_tribbs) echo TRIBBS.SYS ;; dropfile_door32) echo DOOR32.SYS ;;
    *) echo "unknown target $1" >&2; exit 2 ;;
  esac
}
defines_of() {
  case $1 in
    dropfile_*) echo "-DKLUNE_FUZZ_FILE=\"$(drop_file_of "$1")\"" ;;
  esac
}
for target in $TARGETS; do source_of "$target" > /dev/null; done

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

# The libraries, from the project's CMake lists, instrumented for coverage and the sanitizers.
echo "building the libraries in $OUT/build" >&2
cmake -S "$ROOT" -B "$OUT/build" -G Ninja -DKLUNE_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_C_COMPILER="$CC" \
  -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link $SANITIZE" > "$OUT/cmake.log"
# The drop-file readers need only their own library (and the platform below it).
LIB_TARGETS=dropfiles
for target in $TARGETS; do
  case $target in dropfile_*) ;; *) LIB_TARGETS="klunegame scorlinklib" ;; esac
done
# shellcheck disable=SC2086 # the targets are words of their own
cmake --build "$OUT/build" -j"$(nproc)" --target $LIB_TARGETS >> "$OUT/cmake.log"
LIBS=$(find "$OUT/build/src" -name '*.a' | sort | tr '\n' ' ')

# Seeds: realistic files of each kind.
seed() {
  dir=$1
  mkdir -p "$dir"
  case $2 in
    config)
      cp "$ROOT/samples/KLUNE.CFG" "$dir/sample"
      printf 'GTUSER.BBS\r\nBBS\r\nSAM\r\nSYSOP\r\nX\r\nY\r\n' > "$dir/gtuser" ;;
    player_file)
      python3 - "$dir" <<'PY'
import struct, sys
def rec(month, name, score, plays, date, turns):
    return (month.encode() + name.encode().ljust(30) + struct.pack('<d', score) +
            struct.pack('<h', plays) + date.encode() + struct.pack('<h', turns))
d = sys.argv[1]
open(d + '/march', 'wb').write(rec('03', 'ANN', 120, 3, '03-04-26', 2) +
                               rec('03', 'BOB', 300, 1, '03-05-26', 1))
open(d + '/april', 'wb').write(rec('04', 'CY', 5, 1, '04-01-26', 1))
open(d + '/esc', 'wb').write(rec('03', 'EVIL\x1b[2J\r\nNAME', 999, 1, '03-09-26', 1))
PY
      ;;
    jackpot)
      python3 -c "import struct,sys
open(sys.argv[1] + '/value', 'wb').write(struct.pack('<d', 1234) + b'R' * 50)" "$dir" ;;
    node_list)
      printf '001 NODE ONE\r\n002 NODE TWO\r\n' > "$dir/both"
      printf '001 NODE ONE\n' > "$dir/one" ;;
    packet_import|packet_reader)
      python3 - "$dir" <<'PY'
import struct, sys
def header():
    h = bytearray(251); h[0:5] = b'10   '; h[20:24] = b' N00'
    h[24:49] = b'No Prior Month High Score'; h[59:60] = b'Y'
    h[68:76] = b'KLUNE   '; h[76:111] = b' ' * 35; h[111:112] = b' '
    return bytes(h)
def record(name, points, date):
    r = bytearray(b' ' * 131 + bytes(120)); r[0:35] = b'NODE ONE'.ljust(35)
    r[35:60] = name.ljust(25); r[60:68] = struct.pack('<d', points)
    r[68:76] = b'KLUNE0  '; r[76:81] = date
    return bytes(r)
d = sys.argv[1]
open(d + '/one', 'wb').write(header() + record(b'ANN', 70, b'03-04'))
open(d + '/two', 'wb').write(header() + record(b'BOB', 80, b'02-27') + record(b'CY', 9, b'03-01'))
open(d + '/three', 'wb').write(header() + record(b'A\r\nB', 5, b'03-02') * 3)
PY
      ;;
    winner_line)
      printf '02,"SMITH, JOHN", 400 ,THE BBS, 1 ' > "$dir/quoted"
      printf '00,No Prior Month High Score, 0 ,, 0 ' > "$dir/initial" ;;
    dropfile_door_sys|dropfile_userinfo|dropfile_callinfo|dropfile_dorinfo|dropfile_sfdoors|dropfile_tribbs)
      i=1; out=""
      while [ $i -le 52 ]; do out="$out$i\r\n"; i=$((i + 1)); done
      printf "$out" > "$dir/numbers"
      printf 'COM2:\r\n19200\r\n8\r\n3\r\n38400\r\nY\r\nN\r\nY\r\nN\r\nJOHN Q PUBLIC\r\nSPRINGFIELD\r\n217-555-1234\r\n217-555-9876\r\nSECRET\r\n110\r\n57\r\n12-04-93\r\n2700\r\n45\r\nGR\r\n24\r\nY\r\n1,2\r\n7\r\n12-31-99\r\n42\r\nZ\r\n12\r\n34\r\n120\r\n2048\r\n07-04-70\r\nC:\\PCB\r\nC:\\GEN\r\nSAM\r\nJQP\r\n02:30\r\nY\r\nN\r\nY\r\n15\r\n30\r\n12-01-93\r\n10:15\r\n09:45\r\n99\r\n3\r\n512\r\n1024\r\nCOMMENT\r\n5\r\n17\r\n' > "$dir/door"
      printf 'THE CASTLE\r\nSAM\r\nSYSOP\r\nCOM2\r\n19200 BAUD,N,8,1\r\n-1\r\nJANE\r\nSMITH\r\nAUSTIN\r\n1\r\n 95\r\n 50\r\nX\r\n' > "$dir/dorinfo" ;;
    dropfile_door32)
      printf '2\r\n5\r\n38400\r\nMystic BBS 1.12\r\n17\r\nJohn Public\r\nJQP\r\n20\r\n45\r\n1\r\n3\r\n' > "$dir/telnet"
      printf '2\n7\n115200\nWWIV 5.7\n1\nSYSOP\nSYSOP\n255\n3600\n1\n1\n' > "$dir/wwiv"
      printf '0\n0\n0\nSynchronet\n1\n\nSam\n90\n999\n0\n2\n' > "$dir/local" ;;
    dropfile_gtuser)
      printf 'a JOHN SMITH;JR SY 2400,9600 ANSI 12-04-93 60 45 10:15\r\n' > "$dir/gtuser" ;;
    dropfile_pcboard_dat)
      i=1; out=""
      while [ $i -le 120 ]; do out="$out-1\r\n"; i=$((i + 1)); done
      printf -- "$out" > "$dir/dat" ;;
    dropfile_pcboard_sys) head -c 128 /dev/urandom > "$dir/random"
      printf -- '-1 0-1 0 -1YA3840014400' > "$dir/start" ;;
    dropfile_users_file) head -c 400 /dev/urandom > "$dir/random" ;;
    dropfile_users_sys) { printf '\334\005'; head -c 283 /dev/urandom; } > "$dir/v1500"
      { printf '\252\005'; head -c 256 /dev/urandom; } > "$dir/v1450" ;;
  esac
}

for target in $TARGETS; do
  echo "building $target" >&2
  mkdir -p "$OUT/$target"
  # shellcheck disable=SC2046 # the defines are words of their own
  "$CXX" -std=c++20 -O1 -g -fsanitize=fuzzer $SANITIZE $(defines_of "$target") -I"$ROOT/src" \
    -I"$ROOT" "$(source_of "$target")" -Wl,--start-group $LIBS -Wl,--end-group -lpthread \
    -o "$OUT/$target/fuzz"
  seed "$OUT/$target/corpus" "$target"
done

run_one() {
  target=$1
  # The targets work in a folder of their own under TMPDIR and make it their current
  # directory, so every path given to libFuzzer is absolute.
  cd "$OUT/$target"
  work=$(mktemp -d "${KLUNE_FUZZ_TMP:-$OUT/$target}/klune-fuzz-$target.XXXXXX")
  if TMPDIR="$work" ./fuzz -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
       -rss_limit_mb=2048 -max_len=8192 -artifact_prefix="$OUT/$target/" \
       "$OUT/$target/corpus" > log 2>&1; then
    result=ok
  else
    result=FINDING
  fi
  rm -rf "$work"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' log | tail -1)
  cov=$(grep -o 'cov: [0-9]*' log | tail -1)
  printf '%-14s %5ss  executions %-10s %-10s corpus %-5s %s\n' "$target" "$SECONDS_EACH" \
    "${execs:-?}" "${cov:-}" "$(ls "$OUT/$target/corpus" | wc -l)" "$result"
  [ "$result" = ok ]
}

status=0
running=0
pids=""
for target in $TARGETS; do
  run_one "$target" > "$OUT/$target/summary" 2>&1 &
  pids="$pids $!"
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    for p in $pids; do wait "$p" || status=1; done
    pids=""; running=0
  fi
done
for p in $pids; do wait "$p" || status=1; done
for target in $TARGETS; do cat "$OUT/$target/summary"; done
[ $status -eq 0 ] || echo "findings: see $OUT/<target>/log and its crash-* files" >&2
exit $status
