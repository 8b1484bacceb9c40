#!/bin/sh
# Hub run taking up 100 packets of 1000 records each into a full table (1000 entries), timed
# against the floor of merely reading the same bytes (cat of the packets to /dev/null): RUNS
# pairs (default 11), the hub run and cat in turn, each run on a fresh copy of the packets.
# Prints the median of each, the median of the pairs' ratios, the run's peak memory and a
# checksum of everything the run wrote (the table, the export packet, the winner file and the
# log), so that two builds can be compared byte for byte.
#   bench/scorlink_bench.sh [BUILD_DIR [RUNS]]
set -eu
BUILD=$(cd "${1:-$(dirname "$0")/../build}" && pwd)
RUNS=${2:-11}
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
mkdir -p keep && mv KLUNE0.* keep/
FAKETIME_LIB="$FAKETIME_LIB" python3 - "$BUILD/scorlink" "$RUNS" <<'PY'
import glob, hashlib, os, resource, statistics, subprocess, sys, time
scorlink, runs = sys.argv[1], int(sys.argv[2])
env = dict(os.environ, FAKETIME='2026-03-05 04:00:00', FAKETIME_DONT_FAKE_MONOTONIC='1', TZ='UTC',
           LD_PRELOAD=os.environ['FAKETIME_LIB'])
outputs = ['KLUNE.ISC', 'KLUNE0.000', 'TOPIBBS.SCO', 'SCORLINK.LOG']
def fresh():
    for name in outputs + glob.glob('KLUNE0.*'):
        if os.path.exists(name):
            os.remove(name)
    for path in sorted(glob.glob('keep/KLUNE0.*')):
        os.link(path, os.path.basename(path))
def cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime
# Wall and CPU (user + system) seconds of one run.
def timed(args, **kw):
    start, start_cpu = time.perf_counter(), cpu()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, **kw)
    return time.perf_counter() - start, cpu() - start_cpu
hub, floor, ratio, hub_cpu, floor_cpu = [], [], [], [], []
for i in range(runs):
    fresh()
    packets = sorted(glob.glob('KLUNE0.*'))
    wall, used = timed(['cat'] + packets)
    floor.append(wall)
    floor_cpu.append(used)
    wall, used = timed([scorlink, 'KLUNE', 'KLUNE.CFG', 'HUB'], env=env)
    hub.append(wall)
    hub_cpu.append(used)
    ratio.append(hub[-1] / floor[-1])
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
digest = hashlib.sha256()
for name in outputs:
    digest.update(open(name, 'rb').read())
records = os.path.getsize('KLUNE.ISC') // 251 - 1
print('packets: 100 x 1000 records (%.1f MB), %d runs of each' % (100 * 1001 * 251 / 1e6, runs))
print('cat floor: %.1f ms (median; CPU %.1f ms)'
      % (1000 * statistics.median(floor), 1000 * statistics.median(floor_cpu)))
print('hub run:   %.1f ms (median; CPU %.1f ms), %.2f x floor (median of the pairs)'
      % (1000 * statistics.median(hub), 1000 * statistics.median(hub_cpu), statistics.median(ratio)))
print('peak memory: %.1f MB' % (peak / 1024))
print('table written: %d records' % records)
print('output checksum: %s' % digest.hexdigest()[:16])
PY
