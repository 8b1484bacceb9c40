# Shared by the league's shell tests (sourced): a door configuration and a packet made by the
# real SCORLINK. Needs $bin (the build folder) and $work (a scratch folder).
# shellcheck shell=bash disable=SC2154

# KLUNE.CFG of a BBS with node number `node` and BBS name `bbs`; lines 6, 15 and 16 as every
# BBS of the test leagues has them.
config() {  # dir node bbs
  local i
  for i in $(seq 1 32); do
    case $i in
      2) echo "$3" ;; 6) echo 5 ;; 15) echo Y ;; 16) echo N ;; 32) echo "$2" ;; *) echo 0 ;;
    esac
  done >"$1/KLUNE.CFG"
}

# A packet KLUNE0.<node> of BBS <bbs> with its players (played today), made by the real SCORLINK.
make_packet() {  # out-file node bbs player points [player points ...]
  local d=$work/maker out=$1 node=$2 bbs=$3 args=()
  shift 3
  while [ $# -ge 2 ]; do
    args+=("$1" "$2" "$(date +%m-%d-%y)")
    shift 2
  done
  rm -rf "$d"
  mkdir -p "$d"
  config "$d" "$node" "$bbs"
  "$bin/league-tool" export "$d" "$bbs" "${args[@]}" >/dev/null
  (cd "$d" && "$bin/scorlink" KLUNE KLUNE.CFG >/dev/null) || return 1
  cp "$d/KLUNE0.$node" "$out"
}
