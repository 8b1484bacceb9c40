#!/bin/sh
# Hub run taking up 100 packets of 1000 records each into a full table (1000 entries), timed
# against the floor of merely reading the same bytes (cat to /dev/null). Prints both times,
# their ratio and the run's peak memory.
#   bench/scorlink_bench.sh [BUILD_DIR]
set -eu
BUILD=${1:-$(cd "$(dirname "$0")/.." && pwd)/build}
FAKETIME_LIB=$("$(dirname "$0")/../scripts/faketime-lib.sh" "$BUILD")
WORK=$(mktemp -d /tmp/scorlink_bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
python3 - <<'PY'
import random, struct
random.seed(1)
def text(s, w): return s.encode()[:w].ljust(w, b' ')
def header():
    h = bytearray(251)
    h[0:5] = text('10', 5); h[21:22] = b'N'; h[22:24] = b'00'; h[24:49] = text('No Prior Month High Score', 25)
    h[59:60] = b'Y'; h[68:76] = text('KLUNE', 8); h[76:111] = text('', 35); h[111:112] = b' '
    return bytes(h)
def record(bbs, name, pts):
    return (text(bbs, 35) + text(name, 25) + struct.pack('<d', pts) + text('KLUNE0', 8) +
            text('03-05', 5) + b' ' + b' ' * 49 + bytes(120))
lines = ['DOOR.SYS', 'HUB BBS'] + [''] * 30
lines[5], lines[14], lines[15], lines[31] = '10', 'Y', 'N', '000'
open('KLUNE.CFG', 'w', newline='').write(''.join(l + '\r\n' for l in lines))
hub = []
for n in range(1, 101):
    bbs = 'NODE %03d' % n
    hub.append('%03d %s' % (n, bbs))
    with open('KLUNE0.%03d' % n, 'wb') as f:
        f.write(header())
        for i in range(1000):
            f.write(record(bbs, 'PLAYER %d' % i, random.randint(0, 100000)))
open('IBBSNode.HUB', 'w', newline='').write(''.join(l + '\r\n' for l in hub))
PY
mkdir -p keep && cp KLUNE0.* keep/
now() { date +%s.%N; }
t0=$(now); cat KLUNE0.* > /dev/null; t1=$(now)
/usr/bin/time -f '%M' -o mem.txt env FAKETIME='2026-03-05 04:00:00' FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC \
  LD_PRELOAD="$FAKETIME_LIB" \
  "$BUILD/scorlink" KLUNE KLUNE.CFG HUB > /dev/null
t2=$(now)
records=$(( ($(stat -c %s KLUNE.ISC) / 251) - 1 ))
python3 - "$t0" "$t1" "$t2" "$(cat mem.txt)" "$records" <<'PY'
import sys
t0, t1, t2, mem, recs = map(float, sys.argv[1:])
floor, run = t1 - t0, t2 - t1
print('packets: 100 x 1000 records (%.1f MB)' % (100 * 1001 * 251 / 1e6))
print('cat floor: %.3f s' % floor)
print('hub run:   %.3f s  (%.1f x floor)' % (run, run / floor))
print('peak memory: %.1f MB' % (mem / 1024))
print('table written: %d records' % recs)
PY
