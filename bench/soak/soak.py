#!/usr/bin/env python3
"""A simulated stretch of one BBS's life with the real door: many nodes, many callers, faults
on purpose, and the game's promises checked from outside after every step.

The BBS has N nodes sharing one door folder. Each simulated day callers come and go on the
nodes (new and returning players, some on two nodes at once): they roll, save, look at the top
players and quit, or they hang up, or the BBS kills the door (SIGHUP, SIGTERM, SIGKILL, also in
the middle of a command, during the write-back and during the month change). The clock is
stepped an hour back and forward while callers play, a reader holds a record lock for a while,
the sysop's tool runs. The door's clock is libfaketime's, shared by every node through one
offset file, so days and the month change pass at once.

The soak keeps its own account of what each caller's screen confirmed (points banked, what the
KLUNE faces gave the jackpot, what a jackpot paid) and compares it with the files after every
step. A violation stops the run, prints the seed and the steps, and the step list is shrunk to
the smallest one that still shows a violation, so that it can be replayed with --replay.

The last line of the report is "N calls, N faults, N invariant violations"; the exit status is
0 without violations, 1 with.

The parts: bbs.py (the BBS's folders, clock and sysop's tool), caller.py (one caller and the
door started for them), screen.py and layout.py (the caller's screen and where the door draws
on it), faults.py (the faults and their count), ledger.py (the account and the checks),
files.py (the door's files read from outside), loop.py (the steps and the shrinker) and
league.py (two BBSes of one league).
"""

import argparse
import json
import os
import random
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402
from loop import make, shrink  # noqa: E402


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source = os.path.dirname(os.path.dirname(here))
    build = os.environ.get("KLUNE_BIN_DIR", os.path.join(source, "build"))
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--klune", default=os.environ.get("KLUNE", os.path.join(build, "klune")))
    p.add_argument("--sysop", default=None,
                   help="the sysop's tool (default $KLUNE_SYSOP or klune-sysop in the build; "
                        "without it the soak leaves out the sysop's faults)")
    p.add_argument("--source", default=source, help="the source tree (for samples/)")
    p.add_argument("--seed", type=int, default=None)
    p.add_argument("--days", type=int, default=3)
    p.add_argument("--nodes", type=int, default=3)
    p.add_argument("--players", type=int, default=6)
    p.add_argument("--steps-per-day", type=int, default=40)
    p.add_argument("--start", default="2026-03-30", help="first simulated day, YYYY-MM-DD")
    p.add_argument("--fault-rate", type=float, default=0.05,
                   help="share of commands a fault cuts off")
    p.add_argument("--step-timeout", type=int, default=60)
    p.add_argument("--hold-scale", type=float, default=1.0,
                   help="real seconds for each second a lock is held or the disk is full "
                        "(below 1 the doors meet the same faults for less time)")
    p.add_argument("--tamper", action="store_true",
                   help="change a banked score behind the doors' backs at the end of each "
                        "day (the checks must report it)")
    p.add_argument("--replay", help="a JSON step list printed by an earlier run")
    p.add_argument("--shrink-seconds", type=int, default=300)
    p.add_argument("--asan-runtime", default=os.environ.get("KLUNE_ASAN_RUNTIME", ""),
                   help="the sanitizer runtime to preload before libfaketime")
    p.add_argument("--scorlink", default=os.environ.get("KLUNE_SCORLINK",
                                                         os.path.join(build, "scorlink")))
    p.add_argument("--nightly", default=os.environ.get(
        "KLUNE_NIGHTLY", os.path.join(build, "scorlink-nightly")))
    p.add_argument("--league", action="store_true",
                   help="a league: the BBS is the hub, a second BBS with two nodes joins, the "
                        "nightly event exchanges packets, the standings must agree")
    p.add_argument("--idle", action="store_true",
                   help="on one day a week now and then a caller goes silent until the door "
                        "times the call out (2 minutes each)")
    p.add_argument("--strict-scratch", action="store_true",
                   help="count a scratch file left by SIGKILL as a violation too")
    p.add_argument("--workdir", default=None)
    p.add_argument("--full-disk", action="store_true",
                   help="put the door's folder on a small tmpfs (root only) and fill it now "
                        "and then")
    p.add_argument("--keep", action="store_true", help="keep the soak's folder")
    p.add_argument("--verbose", action="store_true", help="print every command's result")
    args = p.parse_args()
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1 << 31)
    for program in (args.klune,):
        if not os.access(program, os.X_OK):
            p.error("no program %s" % program)
    found = subprocess.run([os.path.join(source, "scripts", "faketime-lib.sh"), build],
                           capture_output=True, text=True)
    if found.returncode != 0:
        p.error(found.stderr.strip())
    bbs.FAKETIME_LIB = found.stdout.strip()
    if args.sysop is None:
        # Not named: the build's tool when it is there, else no sysop's faults.
        args.sysop = os.environ.get("KLUNE_SYSOP", os.path.join(build, "klune-sysop"))
        if not os.access(args.sysop, os.X_OK):
            args.sysop = ""
    elif args.sysop and not os.access(args.sysop, os.X_OK):
        p.error("no program %s" % args.sysop)

    started = time.monotonic()
    replay = json.load(open(args.replay)) if args.replay else None
    soak = make(args, replay)
    violations = soak.run()
    wall = time.monotonic() - started
    faults = sum(soak.faults.values())
    print("seed %d, %d days from %s, %d nodes, %d players" % (
        args.seed, args.days, args.start, args.nodes, args.players))
    print("steps: %d" % len(soak.steps))
    for k, v in soak.stats.items():
        print("%s: %d" % (k, v))
    for k in sorted(soak.faults):
        print("fault %s: %d" % (k, soak.faults[k]))
    print("wall time: %.1f s" % wall)
    for v in violations:
        print("VIOLATION: %s" % v)
    if violations:
        print("seed %d; steps up to the violation:" % args.seed)
        print(json.dumps(soak.steps))
        small = shrink(args, soak.steps, args.shrink_seconds)
        print("smallest step list that still shows a violation (%d steps; replay with "
              "--replay FILE):" % len(small))
        print(json.dumps(small))
    print("%d calls, %d faults, %d invariant violations" % (
        soak.stats["calls"], faults, len(violations)))
    return 1 if violations else 0


if __name__ == "__main__":
    sys.exit(main())
