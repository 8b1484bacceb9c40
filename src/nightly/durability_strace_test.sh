#!/usr/bin/env bash
# Every file SCORLINK and scorlink-nightly replace or make new is on the disk before it takes
# its name, and the name is on the disk after: the real programs run under strace, and for
# every rename of a scratch file (and every second name given to a file) the trace must show
# an fsync of the scratch file before the rename and an fsync of the folder after it; every
# other rename (a file or folder moved inside the spool) an fsync of the folder after it. The
# folder's flush must come before the process names a file in another folder, so a flush
# missing after one rename is not covered by a later one made for another file. The
# files of a night are all seen: the score file, the packet, TOPIBBS.SCO, the web pages, the
# nightly's counter, queue, spool copy, attach list and screen capture.
#
#   durability_strace_test.sh BIN-DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
if ! strace -o /dev/null true 2>/dev/null; then
  echo "skip: strace is missing or cannot trace here"
  exit 77
fi
command -v python3 >/dev/null || { echo "skip: no python3"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source-path=SCRIPTDIR source=league_test_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/league_test_lib.sh"

# A node's packet for the hub.
mkdir -p "$work/maker"
config "$work/maker" 101 "NODE BBS"
"$bin/league-tool" export "$work/maker" "NODE BBS" "NODE PLAYER" 300 "$(date +%m-%d-%y)" >/dev/null
(cd "$work/maker" && "$bin/scorlink" KLUNE KLUNE.CFG >/dev/null) || { echo "FAIL cannot make a packet"; exit 1; }

# The hub: door folder with its own player, the node's packet in the member's own inbound,
# a web folder for the standings pages.
h=$work/hub
mkdir -p "$h/door" "$h/in" "$h/in-101" "$h/out" "$h/web"
config "$h/door" 100 "HUB BBS"
printf '%s\r\n' "100 HUB BBS" "101 NODE BBS" >"$h/door/IBBSNode.HUB"
"$bin/league-tool" export "$h/door" "HUB BBS" "HUB PLAYER" 200 "$(date +%m-%d-%y)" >/dev/null
cp "$work/maker/KLUNE0.101" "$h/in-101/KLUNE0.101"
mkdir -p "$work/trace"
# A sanitized build's leak check cannot work under ptrace; the rest of its checks still do.
SCORLINK_WEB=$h/web ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -ff -y -qq -o "$work/trace/t" \
  -e trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat \
  "$bin/scorlink-nightly" --door-dir "$h/door" --inbound "$h/in" --outbound "$h/out" --hub \
  --member "101,21:1/101@fidonet,$h/in-101" --scorlink "$bin/scorlink" >"$work/out.txt" 2>&1
rc=$?
[ "$rc" -eq 0 ] || { echo "FAIL the traced night ended with $rc"; cat "$work/out.txt"; exit 1; }

python3 - "$work/trace" "$h/door" <<'PYEOF'
import os, re, sys
trace_dir, door = sys.argv[1], sys.argv[2]
call = re.compile(r'^(\w+)\((.*)\) += (-?\d+)')
fd_path = re.compile(r'^\d+<(.*)>$')
quoted = re.compile(r'"((?:[^"\\]|\\.)*)"')
failures, seen = [], set()

def absolute(p):
    return os.path.normpath(p if p.startswith('/') else os.path.join(door, p))

for name in sorted(os.listdir(trace_dir)):
    synced = []  # (index, path) of every fsync in this process, in order
    events = []  # (index, kind, from, to)
    with open(os.path.join(trace_dir, name)) as f:
        for i, line in enumerate(f):
            m = call.match(line.strip())
            if not m or int(m.group(3)) != 0:
                continue
            what, args = m.group(1), m.group(2)
            if what in ('fsync', 'fdatasync'):
                p = fd_path.match(args.split(',')[0].strip())
                if p:
                    synced.append((i, os.path.normpath(p.group(1))))
                continue
            paths = [absolute(q) for q in quoted.findall(args)]
            if len(paths) == 2:
                events.append((i, what, paths[0], paths[1]))
    for k, (i, what, src, dst) in enumerate(events):
        # A file set aside or moved inside the spool is already on the disk under its old
        # name; its new name still has to be.
        scratch = os.path.basename(src).startswith('~')
        if what.startswith('rename') and scratch and not any(j < i and p == src for j, p in synced):
            failures.append('no flush of %s before its rename to %s' % (src, dst))
        # Its own folder's flush, before the process names a file in any other folder: a later
        # flush of that folder made for some other file does not count. (Several files moved
        # into one folder may share the one flush after the last of them.)
        folder = os.path.dirname(dst)
        until = next((e[0] for e in events[k + 1:] if os.path.dirname(e[3]) != folder), None)
        if not any(j > i and (until is None or j < until) and p == folder for j, p in synced):
            failures.append('no flush of the folder of %s after %s, before the next name in '
                            'another folder' % (dst, what))
        seen.add(os.path.basename(dst))

expected = {'KLUNE.ISC': 'the score file', 'KLUNE0.100': "the hub's packet",
            'TOPIBBS.SCO': 'TOPIBBS.SCO', 'klune-standings.json': 'the web page (json)',
            'klune-standings.html': 'the web page (html)', 'seq': "the nightly's counter",
            '00000001-KLUNE0.101': 'the queued packet (and its copy in received/)',
            'KLUNE0.101': 'the packet placed in the door folder',
            '00010065.flo': 'the attach list', 'scorlink.screen': 'the screen capture',
            'members.seen': "the hub's memory of its members"}
for base, what in expected.items():
    if base not in seen:
        failures.append('%s (%s) was never seen taking its name' % (what, base))
    else:
        print('ok   %s: flushed before its rename, folder flushed after' % what)
for f in failures:
    print('FAIL ' + f)
print('%d failure(s)' % len(failures))
sys.exit(1 if failures else 0)
PYEOF
