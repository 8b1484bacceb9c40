#!/bin/sh
# Runs every drop-file reader under libFuzzer (clang, AddressSanitizer and UBSan) and prints
# the executions and findings of each.
#
#   bench/fuzz_dropfiles.sh [seconds per target] [target ...]
#
# Seconds default to 300. Targets default to all: pcboard_sys users_file users_sys pcboard_dat
# door_sys callinfo dorinfo sfdoors userinfo gtuser tribbs. KLUNE_FUZZ_DIR names the work
# folder (default build-fuzz beside the sources); KLUNE_FUZZ_JOBS how many run at once
# (default: the number of processors). A finding leaves its input as crash-* in the target's
# folder and makes the script exit 1.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${1:-300}
[ $# -gt 0 ] && shift
TARGETS=${*:-"pcboard_sys users_file users_sys pcboard_dat door_sys callinfo dorinfo sfdoors userinfo gtuser tribbs"}
WORK=${KLUNE_FUZZ_DIR:-$ROOT/build-fuzz}
JOBS=${KLUNE_FUZZ_JOBS:-$(nproc)}
CXX=${CXX_FUZZ:-clang++}

reader_number() {
  case $1 in
    pcboard_sys) echo 1 ;; door_sys) echo 3 ;; callinfo) echo 4 ;; dorinfo) echo 6 ;;
    sfdoors) echo 7 ;; userinfo) echo 8 ;; gtuser) echo 9 ;; tribbs) echo 10 ;;
    users_file) echo 11 ;; users_sys) echo 12 ;; pcboard_dat) echo 13 ;;
    *) echo "unknown target $1" >&2; exit 2 ;;
  esac
}

# A few realistic inputs to start from.
seed() {
  dir=$1; name=$2
  mkdir -p "$dir"
  case $name in
    door_sys|userinfo|callinfo|dorinfo|sfdoors|tribbs)
      i=1; out=""
      while [ $i -le 52 ]; do out="$out$i\r\n"; i=$((i + 1)); done
      printf "$out" > "$dir/numbers"
      printf 'COM2:\r\n19200\r\n8\r\n3\r\n38400\r\nY\r\nN\r\nY\r\nN\r\nJOHN Q PUBLIC\r\nSPRINGFIELD\r\n217-555-1234\r\n217-555-9876\r\nSECRET\r\n110\r\n57\r\n12-04-93\r\n2700\r\n45\r\nGR\r\n24\r\nY\r\n1,2\r\n7\r\n12-31-99\r\n42\r\nZ\r\n12\r\n34\r\n120\r\n2048\r\n07-04-70\r\nC:\\PCB\r\nC:\\GEN\r\nSAM\r\nJQP\r\n02:30\r\nY\r\nN\r\nY\r\n15\r\n30\r\n12-01-93\r\n10:15\r\n09:45\r\n99\r\n3\r\n512\r\n1024\r\nCOMMENT\r\n5\r\n17\r\n' > "$dir/door"
      printf 'THE CASTLE\r\nSAM\r\nSYSOP\r\nCOM2\r\n19200 BAUD,N,8,1\r\n-1\r\nJANE\r\nSMITH\r\nAUSTIN\r\n1\r\n 95\r\n 50\r\nX\r\n' > "$dir/dorinfo" ;;
    gtuser)
      printf 'a JOHN SMITH;JR SY 2400,9600 ANSI 12-04-93 60 45 10:15\r\n' > "$dir/gtuser" ;;
    pcboard_dat)
      i=1; out=""
      while [ $i -le 120 ]; do out="$out-1\r\n"; i=$((i + 1)); done
      printf -- "$out" > "$dir/dat" ;;
    pcboard_sys) head -c 128 /dev/urandom > "$dir/random"
      printf -- '-1 0-1 0 -1YA3840014400' > "$dir/start" ;;
    users_file) head -c 400 /dev/urandom > "$dir/random" ;;
    users_sys) { printf '\334\005'; head -c 283 /dev/urandom; } > "$dir/v1500"
      { printf '\252\005'; head -c 256 /dev/urandom; } > "$dir/v1450" ;;
  esac
}

mkdir -p "$WORK"
SOURCES="conversions door_sys call_info dorinfo sf_doors tri_bbs gt_user pcboard_sys users_sys
         session_setup drop_file_kind"
for target in $TARGETS; do
  n=$(reader_number "$target")
  files=""
  for s in $SOURCES; do files="$files $ROOT/src/dropfiles/$s.cc"; done
  echo "building fuzz_$target" >&2
  "$CXX" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DKLUNE_FUZZ_READER="$n" -I"$ROOT/src" $files "$ROOT/src/platform/errors.cc" \
    "$ROOT/src/dropfiles/readers_fuzz.cc" -o "$WORK/fuzz_$target"
  seed "$WORK/corpus_$target" "$target"
done

run_one() {
  target=$1
  mkdir -p "$WORK/out_$target"
  cd "$WORK/out_$target"
  if "$WORK/fuzz_$target" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
       -rss_limit_mb=2048 "$WORK/corpus_$target" > "$WORK/$target.log" 2>&1; then
    result=ok
  else
    result=FINDING
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$WORK/$target.log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$WORK/$target.log" | tail -1)
  corpus=$(ls "$WORK/corpus_$target" | wc -l)
  printf '%-12s %4ss  executions %-10s %-9s corpus %-5s %s\n' \
    "$target" "$SECONDS_EACH" "${execs:-?}" "${cov:-}" "$corpus" "$result"
  [ "$result" = ok ]
}

status=0
running=0
pids=""
for target in $TARGETS; do
  run_one "$target" > "$WORK/$target.summary" 2>&1 &
  pids="$pids $!"
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    for p in $pids; do wait "$p" || status=1; done
    pids=""; running=0
  fi
done
for p in $pids; do wait "$p" || status=1; done
for target in $TARGETS; do cat "$WORK/$target.summary"; done
[ $status -eq 0 ] || echo "findings: see $WORK/<target>.log and crash-* files in $WORK/out_<target>" >&2
exit $status
