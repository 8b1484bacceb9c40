#!/bin/sh
# Hub run taking up 100 packets of 1000 records each into a full table (1000 entries), timed
# against the floor of merely reading the same bytes (cat of the packets to /dev/null): RUNS
# pairs (default 11), the hub run and cat in turn, each run on a fresh copy of the packets.
# Prints the median of each, the median of the pairs' ratios, the run's peak memory, the
# flushes to the disk (fsync and fdatasync) of one hub run when strace is there, and a checksum
# of everything the run wrote (the table, the export packet, the winner file and the log), so
# that two builds can be compared byte for byte. OLD_SCORLINK, another scorlink program (an
# older build), is then timed in the same rounds (the two take turns going first) and reported
# the same way: a before and after under the same load.
#   bench/scorlink_bench.sh [BUILD_DIR [RUNS [OLD_SCORLINK]]]
set -eu
BUILD=$(cd "${1:-$(dirname "$0")/../build}" && pwd)
RUNS=${2:-11}
OLD=""
if [ -n "${3:-}" ]; then OLD=$(cd "$(dirname "$3")" && pwd)/$(basename "$3"); fi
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
FAKETIME_LIB="$FAKETIME_LIB" python3 - "$BUILD/scorlink" "$RUNS" "$OLD" <<'PY'
import glob, hashlib, os, resource, shutil, statistics, subprocess, sys, time
scorlink, runs, old = sys.argv[1], int(sys.argv[2]), sys.argv[3]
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
def checksum():
    digest = hashlib.sha256()
    for name in outputs:
        digest.update(open(name, 'rb').read())
    return digest.hexdigest()[:16]
# The flushes one hub run asks for, counted by strace (None without it).
def flushes(program):
    if shutil.which('strace') is None:
        return None
    fresh()
    subprocess.run(['strace', '-f', '-e', 'trace=fsync,fdatasync', '-o', 'flushes.txt',
                    program, 'KLUNE', 'KLUNE.CFG', 'HUB'],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    count = sum(1 for line in open('flushes.txt') if 'sync(' in line)
    os.remove('flushes.txt')
    return count
programs = [scorlink] + ([old] if old else [])
floor, floor_cpu = [], []
wall = {p: [] for p in programs}
used = {p: [] for p in programs}
ratio = {p: [] for p in programs}
sums = {}
for i in range(runs):
    fresh()
    packets = sorted(glob.glob('KLUNE0.*'))
    w, u = timed(['cat'] + packets)
    floor.append(w)
    floor_cpu.append(u)
    for program in programs[i % 2:] + programs[:i % 2]:  # each first in turn
        fresh()
        w, u = timed([program, 'KLUNE', 'KLUNE.CFG', 'HUB'], env=env)
        wall[program].append(w)
        used[program].append(u)
        ratio[program].append(w / floor[-1])
        sums[program] = checksum()
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
records = os.path.getsize('KLUNE.ISC') // 251 - 1  # of the last run timed
print('packets: 100 x 1000 records (%.1f MB), %d runs of each' % (100 * 1001 * 251 / 1e6, runs))
print('cat floor: %.1f ms (median; CPU %.1f ms)'
      % (1000 * statistics.median(floor), 1000 * statistics.median(floor_cpu)))
for program, label in zip(programs, ['hub run:  ', 'old hub run:']):
    synced = flushes(program)
    print('%s %.1f ms (median; CPU %.1f ms), %.2f x floor (median of the pairs), %s flushes, '
          'output checksum %s'
          % (label, 1000 * statistics.median(wall[program]),
             1000 * statistics.median(used[program]), statistics.median(ratio[program]),
             '?' if synced is None else synced, sums[program]))
print('peak memory: %.1f MB' % (peak / 1024))
print('table written: %d records' % records)
PY
