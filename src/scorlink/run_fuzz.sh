#!/bin/sh
# Builds the two libFuzzer targets with clang and runs each for SECONDS (default 300).
#   src/scorlink/run_fuzz.sh [SECONDS] [OUTDIR] [TARGETS]   (TARGETS: "packet_reader winner_line")
set -eu
SECONDS_EACH=${1:-300}
OUT=${2:-/tmp/scorlink_fuzz}
SRC=$(cd "$(dirname "$0")/../.." && pwd)/src
mkdir -p "$OUT"
FLAGS="-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I$SRC"
LIBS="$SRC/scoreboard/score_file.cc $SRC/scoreboard/board_text.cc"
LIBS="$LIBS $SRC/platform/path_resolver.cc $SRC/platform/errors.cc"
LIBS="$LIBS $SRC/scorlink/door_table.cc $SRC/scorlink/packet_checks.cc"
LIBS="$LIBS $SRC/scorlink/standings_table.cc $SRC/scorlink/text_lines.cc $SRC/scorlink/winner_line.cc"
# Seeds: a KLUNE packet with one record, and a winner line with a quoted name.
mkdir -p "$OUT/packet_reader_corpus" "$OUT/winner_line_corpus"
python3 -c "
import struct,sys
h=bytearray(251); h[0:5]=b'10   '; h[20:24]=b' N02'; h[24:49]=b'ANN'.ljust(25); h[59:60]=b'Y'
h[60:68]=struct.pack('<d',7); h[68:76]=b'KLUNE   '; h[76:111]=b'BBS'.ljust(35); h[111:112]=b' '
r=bytearray(b' '*131+bytes(120)); r[0:35]=b'BBS'.ljust(35); r[35:60]=b'ANN'.ljust(25)
r[60:68]=struct.pack('<d',7); r[68:76]=b'KLUNE0  '; r[76:81]=b'03-02'
open(sys.argv[1],'wb').write(bytes(h)+bytes(r))" "$OUT/packet_reader_corpus/seed"
printf '02,"SMITH, JOHN", 400 ,THE BBS, 1 ' > "$OUT/winner_line_corpus/seed"
for target in ${3:-packet_reader winner_line}; do
  clang++-14 $FLAGS -o "$OUT/${target}_fuzz" "$SRC/scorlink/${target}_fuzz.cc" $LIBS
  mkdir -p "$OUT/${target}_corpus"
  "$OUT/${target}_fuzz" -max_total_time="$SECONDS_EACH" -max_len=4096 \
    -artifact_prefix="$OUT/${target}_" "$OUT/${target}_corpus" 2>&1 | tail -n 12
done
