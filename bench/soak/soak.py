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
"""

import argparse
import copy
import datetime
import fcntl
import json
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import files  # noqa: E402
from caller import (CLEAR, FAULTS, MAXIMUM_TURNS, PROMPT, Call, PtyLine,  # noqa: E402
                    catches)
from league import League  # noqa: E402
from screen import read_faces  # noqa: E402

FAKETIME_LIB = ""  # this machine's libfaketime, as the build found it (set in main)
TURNS_PER_DAY = 4
START_MINUTES = 45
PLAYERS = ["ALICE SMITH", "BOB JONES", "CAROL WHITE", "DAVE BROWN", "ERIN GREEN", "FRANK BLACK",
           "GRACE HALL", "HENRY KING", "IRIS LANE", "JACK STONE", "KATE MOORE", "LEO FOX",
           "MIA ROSS", "NED PARK", "OLGA VANCE", "PAUL REED"]

# The scratch name under which a file is written before it is renamed into place.
SCRATCH = re.compile(r"\.[^/]+\.[A-Za-z0-9]{6}")


class Violation(Exception):
    pass


F_OFD_SETLK = 37
F_WRLCK = 1


def ofd_lock(f, kind, length):
    """An open-file-description lock of the first `length` bytes, as another reader of the
    door's files takes it (the soak's own reads of the file do not drop it, unlike a classic
    POSIX lock)."""
    fcntl.fcntl(f, F_OFD_SETLK, struct.pack("hhxxxxqqixxxx", kind, 0, 0, length, 0))


class Soak:
    def __init__(self, args, steps=None):
        self.args = args
        self.rng = random.Random(args.seed)
        self.replay = steps
        self.steps = []
        self.violations = []
        self.stats = {"calls": 0, "calls on a pseudo-terminal": 0, "rolls": 0, "saves": 0,
                      "jackpots": 0, "month changes": 0,
                      "scratch files left by SIGKILL": 0, "calls ended by a full disk": 0,
                      "error log lines after a full disk": 0, "callers gone silent": 0,
                      "signals before the door's handlers": 0}
        self.faults = {}
        self.calls = {}
        self.root = tempfile.mkdtemp(prefix="klune-soak-", dir=args.workdir)
        self.door_dir = os.path.join(self.root, "door")
        os.makedirs(self.door_dir)
        # The door's folder on a small file system of its own, so that it can be filled.
        self.tmpfs = False
        if args.full_disk and os.geteuid() == 0:
            self.tmpfs = subprocess.run(
                ["mount", "-t", "tmpfs", "-o", "size=8m,mode=0755", "tmpfs", self.door_dir],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        self.filler = None     # (release time, path) while the disk is full
        self.rc = os.path.join(self.root, "faketime.rc")
        self.day = datetime.datetime.strptime(args.start, "%Y-%m-%d").replace(hour=10)
        self.step_offset = 0  # the clock steps in force today, seconds
        self.set_clock()
        sample = open(os.path.join(args.source, "samples", "KLUNE.CFG"), "rb").read()
        lines = sample.decode("latin-1").split("\r\n")
        for node in range(1, args.nodes + 1):
            os.makedirs(self.node_dir(node))
            cfg = list(lines)
            cfg[0] = os.path.join(self.node_dir(node), "DOOR.SYS").upper()
            cfg[5] = str(TURNS_PER_DAY)  # turns per day
            cfg[6] = "0"                 # no carry-over
            cfg[12] = "2"                # a silent caller is timed out after 2 minutes
            if getattr(args, "bbs_name", None):
                cfg[1] = args.bbs_name       # the BBS's name, its players' EntryBbs
                cfg[31] = args.node_number   # inter-BBS play on, with this node number
            with open(os.path.join(self.door_dir, "KLUNE%d.CFG" % node), "w", newline="") as f:
                f.write("\r\n".join(cfg))
        # The soak's account of what the callers saw.
        self.expected = {}     # month "MM" -> {player: banked points}
        self.pending = {}      # player -> set of values the record may hold after a fault
        self.jackpot = 100.0
        self.jackpot_may = None  # values the jackpot may hold after a fault, or None
        self.turns = {}        # (player, date) -> turns rolled
        self.nodes_on = {}     # (player, date) -> nodes the player called on that day
        self.fame = {}         # "MM/YY" -> (candidates, points)
        self.closed = set()    # months whose hall-of-fame line is due
        self.locks = []        # (release time, file object)
        self.tools = []        # (command, process) of the sysop's tool
        self.killed = False    # a SIGKILL has hit a door
        self.disk_was_full = False
        self.started = time.monotonic()

    # ---- the simulated BBS -------------------------------------------------------------

    def node_dir(self, node):
        return os.path.join(self.door_dir, "node%d" % node)

    def sim_now(self):
        return self.day + datetime.timedelta(seconds=time.monotonic() - self.day_started
                                             + self.step_offset)

    def sim_date(self):
        return self.day.strftime("%m-%d-%y")

    def set_clock(self):
        self.day_started = time.monotonic()
        self.write_offset(self.day + datetime.timedelta(seconds=self.step_offset))

    def write_offset(self, when):
        """Puts every door's clock at `when` from now on. The file is replaced in one rename:
        libfaketime reads it at every clock reading and must never see it half written."""
        target = when.replace(tzinfo=datetime.timezone.utc).timestamp()
        scratch = self.rc + ".new"
        with open(scratch, "w") as f:
            f.write("%+d\n" % int(target - time.time()))
        os.replace(scratch, self.rc)

    def door_env(self):
        env = dict(os.environ)
        preload = [FAKETIME_LIB]
        if self.args.asan_runtime:
            preload.insert(0, self.args.asan_runtime)
        env.update({"LD_PRELOAD": " ".join(preload), "FAKETIME_TIMESTAMP_FILE": self.rc,
                    "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1", "TZ": "UTC",
                    "KLUNE_CHARSET": "cp437"})
        env.pop("FAKETIME", None)
        env.setdefault("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0")
        return env

    # ---- steps -------------------------------------------------------------------------

    def run(self):
        try:
            if self.replay is not None:
                for step in self.replay:
                    self.do(step)
            else:
                for _ in range(self.args.days):
                    for _ in range(self.args.steps_per_day):
                        self.do(self.choose())
                    if self.args.tamper:
                        self.do(["tamper"])
                    self.do(["endday"])
            self.finish()
        except Violation as v:
            self.violations.append(str(v))
        finally:
            self.cleanup()
        return self.violations

    def choose(self):
        """A step that fits the BBS as it is now."""
        free = [n for n in range(1, self.args.nodes + 1) if n not in self.calls]
        playing = [n for n, c in self.calls.items() if c.state == "prompt"]
        r = self.rng.random()
        if free and (r < 0.25 or not playing):
            node = self.rng.choice(free)
            on_line = {c.player for c in self.calls.values()}
            pool = PLAYERS[:self.args.players]
            # Now and then the same player on a second node.
            if on_line and self.rng.random() < 0.2:
                player = self.rng.choice(sorted(on_line))
            else:
                player = self.rng.choice(pool)
            minutes = 1 if self.rng.random() < 0.03 else START_MINUTES
            fault = None
            if self.day.day == 1 and self.rng.random() < 0.3:
                fault = [self.rng.choice(FAULTS), "maintenance"]
            elif self.rng.random() < 0.04:
                fault = [self.rng.choice(FAULTS), self.rng.randint(0, 1500)]
            return ["call", node, player, minutes, fault,
                    "pty" if self.rng.random() < 0.3 else "socket"]
        if playing and r < 0.94:
            node = self.rng.choice(playing)
            key = self.rng.choices(["roll", "save", "quit", "top", "idle"],
                                   [60, 25, 5, 2, 1 if self.idle_today() else 0])[0]
            if key == "idle":
                return ["idle", node]
            fault = None
            if self.rng.random() < self.args.fault_rate:
                fault = [self.rng.choice(FAULTS), self.rng.randint(0, 40)]
                if key == "quit" and self.rng.random() < 0.5:
                    fault[1] = "farewell"  # during the write-back
            return ["key", node, key, fault]
        kind = self.rng.choices(["fault", "clock", "lock", "sysop", "disk"],
                                [40, 15, 15, 10, 6 if self.tmpfs else 0])[0]
        if kind == "disk":
            return ["diskfull", self.rng.randint(1, 4)]
        if kind == "fault" and self.calls:
            node = self.rng.choice(sorted(self.calls))
            return ["fault", node, self.rng.choice(FAULTS)]
        if kind == "clock":
            return ["clock", self.rng.choice([-3600, 3600])]
        if kind == "lock":
            return ["lock", self.rng.choice(["KLUNE.USR", "Jackpot"]), self.rng.randint(1, 5)]
        return ["sysop", self.rng.choice(["list", "scores", "reset-jackpot"])]

    def idle_today(self):
        """Silent callers come on one day a week only: each holds the day's end up to the
        door's 2-minute time-out."""
        return self.args.idle and self.day.day % 7 == 0

    def do(self, step):
        self.settle()
        kind = step[0]
        if kind == "call":
            _, node, player, minutes, fault = step[:5]
            if node in self.calls:
                return
            self.steps.append(step)
            self.start_call(node, player, minutes, fault, step[5] if len(step) > 5 else "socket")
        elif kind == "key":
            _, node, key, fault = step
            call = self.calls.get(node)
            if call is None or call.state != "prompt":
                return
            self.steps.append(step)
            self.send_key(call, key, fault)
        elif kind == "idle":
            # The caller stops typing; the door times the call out on its own.
            call = self.calls.get(step[1])
            if call is None or call.state != "prompt":
                return
            self.steps.append(step)
            self.stats["callers gone silent"] += 1
            call.state = "silent"
        elif kind == "fault":
            call = self.calls.get(step[1])
            if call is None or call.proc.poll() is not None:
                return
            self.steps.append(step)
            self.count_fault(step[2])
            if call.state == "prompt":
                call.state = "dying"
            call.inflict(step[2])
        elif kind == "clock":
            self.steps.append(step)
            self.count_fault("clock step")
            self.step_offset += step[1]
            self.write_offset(self.sim_now())
        elif kind == "lock":
            self.steps.append(step)
            self.hold_lock(step[1], step[2])
        elif kind == "sysop":
            self.steps.append(step)
            self.sysop(step[1])
        elif kind == "diskfull":
            if self.tmpfs and self.filler is None:
                self.steps.append(step)
                self.fill_disk(step[1])
        elif kind == "tamper":
            self.steps.append(step)
            self.tamper()
        elif kind == "endday":
            self.steps.append(step)
            self.end_day()
        self.settle()

    def count_fault(self, kind):
        self.faults[kind] = self.faults.get(kind, 0) + 1

    def schedule(self, call, fault):
        """fault: [kind, delay in ms or the name of a moment on the caller's screen]."""
        if not fault:
            return
        self.count_fault(fault[0])
        when = fault[1]
        if not isinstance(when, str):
            when = time.monotonic() + when / 1000.0
        call.fault_due = (when, fault[0])

    # ---- calls -------------------------------------------------------------------------

    def start_call(self, node, player, minutes, fault, transport):
        month = self.day.strftime("%m")
        if month not in self.expected:
            self.close_months(month)
            self.expected[month] = {}
        call = Call(self, node, player, minutes, transport)
        self.calls[node] = call
        self.nodes_on.setdefault((player, call.date), set()).add(node)
        self.stats["calls"] += 1
        if transport == "pty":
            self.stats["calls on a pseudo-terminal"] += 1
        self.schedule(call, fault)

    def close_months(self, month):
        """A new month: the months before it get their hall-of-fame line from the first
        caller who enters."""
        for old, scores in self.expected.items():
            if old == month or old in self.closed:
                continue
            self.closed.add(old)
            self.stats["month changes"] += 1
            best = max(scores.values(), default=0)
            if best > 0:
                year = self.day.year - (1 if self.day.month == 1 else 0)
                stamp = "%s/%02d" % (old, year % 100)
                self.fame[stamp] = ({p for p, s in scores.items() if s == best}, best)

    def send_key(self, call, key, fault):
        keys = {"roll": b"\r", "save": b"S", "quit": b"Q", "top": b"T"}[key]
        before = copy.deepcopy(call.screen)
        call.command = {"key": key, "before": before, "at": len(call.raw),
                        "before_max": call.count(MAXIMUM_TURNS)}
        call.prompts = call.count(PROMPT)
        call.state = "busy"
        call.send(keys)
        self.schedule(call, fault)

    def settle(self):
        """Runs every node until none has a command in flight, then checks the files."""
        deadline = time.monotonic() + self.args.step_timeout
        while True:
            self.release_locks()
            busy = False
            for node, call in list(self.calls.items()):
                call.pump()
                self.advance(call)
                if call.state in ("busy",) or (call.state == "starting" and call.prompts == 0
                                                and call.proc.poll() is None
                                                and call.fault_due is None):
                    busy = True
                if call.state == "gone":
                    del self.calls[node]
            if not self.tools_done():
                busy = True
            if not busy:
                break
            if time.monotonic() > deadline:
                stuck = [(n, c.state, c.player) for n, c in self.calls.items()
                         if c.state in ("busy", "starting")]
                stuck += [("klune-sysop", command) for command, _ in self.tools]
                raise Violation("nodes did not answer within %d s: %r\n%s" % (
                    self.args.step_timeout, stuck,
                    "\n".join(c.screen.dump() for c in self.calls.values())))
            time.sleep(0.01)
        self.check_files()

    def advance(self, call):
        exited = call.proc.poll() is not None
        if call.state == "starting":
            if call.prompt_returned():
                call.prompts = call.count(PROMPT)
                call.state = "prompt"
            elif MAXIMUM_TURNS in call.raw or exited or call.fault:
                call.state = "ending"
        elif call.state == "busy":
            cmd = call.command
            if call.prompt_returned():
                call.prompts = call.count(PROMPT)
                call.state = "prompt"
                self.resolve(call, confirmed=True)
            elif call.count(MAXIMUM_TURNS) > cmd["before_max"]:
                call.state = "ending"
                self.resolve(call, confirmed=True)
            elif cmd["key"] == "quit" or exited or call.fault:
                call.state = "ending"
                self.resolve(call, confirmed=cmd["key"] == "quit" and not call.fault)
        if call.state == "silent" and exited:
            call.state = "ending"
        if call.state in ("ending", "dying", "prompt") and exited:
            self.finish_call(call)

    def resolve(self, call, confirmed):
        """Takes a command's result into the account, from the caller's screen."""
        cmd = call.command
        call.command = None
        if cmd is None:
            return
        before = cmd["before"]
        # What the screen showed when the command's result was complete: up to the next
        # clear screen (the maximum-turns box or the end of play).
        after = copy.deepcopy(before)
        chunk = call.raw[cmd["at"]:]
        cut = chunk.find(CLEAR)
        after.feed(chunk if cut < 0 else chunk[:cut])
        player = call.player
        month = call.date[0:2]
        if self.args.verbose:
            print("node %d %s %s%s: row14 %r panel %r/%r/%r -> %r/%r/%r faces %r" % (
                call.node, player, cmd["key"], "" if confirmed else " (cut off)",
                after.text(14, 1, 80).strip(), before.number(8, 72, 7),
                before.number(10, 72, 7), before.number(12, 72, 7), after.number(8, 72, 7),
                after.number(10, 72, 7), after.number(12, 72, 7), read_faces(after)))
        scores = self.expected.setdefault(month, {})
        current = before.number(8, 72, 7) or 0
        banked_view = before.number(10, 72, 7) or 0
        if cmd["key"] == "save":
            if confirmed:
                self.stats["saves"] += 1
                self.change_score(player, scores, lambda v: v + current)
                call.turn_counted = False
            else:
                self.maybe_score(player, scores, [scores.get(player, 0) + current])
        elif cmd["key"] == "roll":
            self.stats["rolls"] += 1
            message = after.text(14, 1, 80)
            faces = read_faces(after)
            if confirmed and not (after.text(14, 1, 80).strip() and None not in faces):
                raise Violation("node %d: a roll showed no complete result:\n%s"
                                % (call.node, after.dump()))
            if not confirmed:
                self.roll_unknown(player, scores, current, banked_view)
                return
            self.count_turn(call)
            pips = sum(f for f in faces if f <= 6)
            if "3 KLUNES" in message:
                self.change_jackpot(lambda v: v + current + banked_view)
                self.change_score(player, scores, lambda v: max(0, v - banked_view))
                call.turn_counted = False
            elif "2 KLUNES" in message:
                self.change_jackpot(lambda v: v + current + pips)
                call.turn_counted = False
            elif "1 KLUNE " in message:
                self.change_jackpot(lambda v: v + pips)
                call.turn_counted = False
            elif "J A C K P O T" in message:
                self.stats["jackpots"] += 1
                paid = after.number(8, 72, 7)
                if self.jackpot_may is None and paid != self.jackpot:
                    raise Violation("node %d: a jackpot of %r paid %r" % (
                        call.node, self.jackpot, paid))
                self.jackpot = 100.0
                self.jackpot_may = None
            elif "Die Points" not in message:
                raise Violation("node %d: unknown roll result %r" % (call.node, message))
            if call.state == "prompt" and self.jackpot_may is None:
                shown = after.number(12, 72, 7)
                if shown != self.jackpot:
                    raise Violation("node %d: the panel shows a jackpot of %r, the callers' "
                                    "screens add up to %r" % (call.node, shown, self.jackpot))

    def count_turn(self, call):
        if call.turn_counted:
            return
        call.turn_counted = True
        key = (call.player, call.date)
        self.turns[key] = self.turns.get(key, 0) + 1
        if self.turns[key] > TURNS_PER_DAY:
            raise Violation("%s rolled in %d turns on %s, the allowance is %d" % (
                call.player, self.turns[key], call.date, TURNS_PER_DAY))

    def change_jackpot(self, change):
        self.jackpot = change(self.jackpot)
        if self.jackpot_may is not None:
            self.jackpot_may = {change(v) for v in self.jackpot_may}

    def change_score(self, player, scores, change):
        scores[player] = change(scores.get(player, 0))
        if player in self.pending:
            self.pending[player] = {change(v) for v in self.pending[player]}

    def maybe_score(self, player, scores, values):
        may = self.pending.setdefault(player, {scores.get(player, 0)})
        may.update(values)

    def roll_unknown(self, player, scores, current, banked_view):
        """A roll cut off by a fault: it may have changed the jackpot by what any outcome
        adds, or paid it, or taken the player's banked points (three KLUNEs)."""
        j = self.jackpot
        may = self.jackpot_may or {j}
        grown = set()
        for v in may:
            grown.update(v + x for x in range(0, 13))
            grown.update(v + current + x for x in range(0, 7))
            grown.add(v + current + banked_view)
        self.jackpot_may = may | grown | {100.0}
        self.maybe_score(player, scores, [max(0, scores.get(player, 0) - banked_view)])

    def finish_call(self, call):
        call.pump()
        call.state = "gone"
        call.hang_up()
        code = call.proc.wait()
        if call.command is not None:
            self.resolve(call, confirmed=False)
        elapsed = (call.ended or time.monotonic()) - call.started
        where = "node %d (%s)" % (call.node, call.player)
        if "kill" in call.faults:
            if code != -signal.SIGKILL and code != 0 and code not in call.early_signals:
                raise Violation("%s: exit code %r after SIGKILL" % (where, code))
            return
        if code in call.early_signals:
            self.stats["signals before the door's handlers"] += 1
            return
        if code != 0:
            raise Violation("%s: exit code %r (fault %r)" % (where, code, call.fault))
        path = os.path.join(self.node_dir(call.node), "door.sys")
        lines = open(path, "rb").read().decode("latin-1").split("\r\n")
        left = lines[18] if len(lines) > 18 else "(missing)"
        if left.startswith("0") and left != "0":
            if call.disk_full:
                # A write that fails ends the door through its error handler, which does not
                # write the drop file back.
                self.stats["calls ended by a full disk"] += 1
                return
            raise Violation("%s: the drop file was not written back (line 19 %r, fault %r)"
                            % (where, left, call.fault))
        used = call.minutes - int(left)
        if call.minutes >= 2 and abs(used - elapsed / 60.0) > 1.0:
            raise Violation("%s: %d minutes written back as used, the call took %.0f s"
                            % (where, used, elapsed))

    # ---- other steps -------------------------------------------------------------------

    def hold_lock(self, name, seconds):
        path = os.path.join(self.door_dir, name)
        if not os.path.exists(path):
            return
        size = files.PLAYER_RECORD if name == "KLUNE.USR" else files.JACKPOT_RECORD
        f = open(path, "rb+")
        try:
            ofd_lock(f, F_WRLCK, size)
        except OSError:
            f.close()
            return
        self.count_fault("lock held")
        self.locks.append((time.monotonic() + seconds, f))

    def fill_disk(self, seconds):
        """Fills the door's file system for a while: every write of a door fails meanwhile."""
        self.count_fault("disk full")
        path = os.path.join(self.door_dir, "FILLER")
        # Unbuffered: the last write fails with ENOSPC here, never a flush at close.
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            while True:
                os.write(fd, b"\0" * 65536)
        except OSError:
            pass
        finally:
            os.close(fd)
        for call in self.calls.values():
            call.disk_full = True
        self.filler = (time.monotonic() + seconds, path)
        self.disk_was_full = True

    def release_locks(self, everything=False):
        if self.filler and (everything or time.monotonic() >= self.filler[0]):
            try:
                os.unlink(self.filler[1])
            except OSError:
                pass
            self.filler = None
        keep = []
        for until, f in self.locks:
            if everything or time.monotonic() >= until:
                f.close()  # closing the only descriptor of the description drops its lock
            else:
                keep.append((until, f))
        self.locks = keep

    def sysop(self, command):
        """The sysop's tool, run while the nodes play; the next step waits for it."""
        if not self.args.sysop:
            return
        self.count_fault("sysop command")
        proc = subprocess.Popen([self.args.sysop, "--dir", self.door_dir, command],
                                env=self.door_env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, start_new_session=True)
        self.tools.append((command, proc))

    def tools_done(self):
        """True when no sysop command runs any more."""
        for command, proc in list(self.tools):
            if proc.poll() is None:
                continue
            self.tools.remove((command, proc))
            err = proc.stderr.read().decode(errors="replace")
            proc.stderr.close()
            if proc.returncode != 0:
                raise Violation("klune-sysop %s: exit code %d: %s" % (
                    command, proc.returncode, err))
            if command == "reset-jackpot":
                self.jackpot = 100.0
                self.jackpot_may = None
        return not self.tools

    def tamper(self):
        """Changes one banked score behind the doors' backs by one point (down, or up where
        it is 0): a fault the checks must see."""
        path = os.path.join(self.door_dir, "KLUNE.USR")
        if not os.path.exists(path):
            return
        data = open(path, "rb").read()
        records, _ = files.decode_players(data)
        if not records:
            return
        k, r = max(enumerate(records, 1), key=lambda e: e[1].score)
        self.count_fault("tamper")
        with open(path, "wb") as f:
            f.write(files.encode_score(data, k, r.score - 1 if r.score > 0 else 1))

    def end_day(self):
        """The BBS's nightly event: every caller leaves, then the clock moves on to the next
        day at 10:00."""
        self.leave_all()
        self.next_day()

    def next_day(self):
        sys.stderr.write("%s done: %d calls, %d faults, %.0f s\n" % (
            self.day.strftime("%Y-%m-%d"), self.stats["calls"], sum(self.faults.values()),
            time.monotonic() - self.started))
        self.day = (self.day + datetime.timedelta(days=1)).replace(hour=10, minute=0, second=0)
        self.step_offset = 0
        self.set_clock()

    def leave_all(self):
        """Every caller still on line quits; the checks of a quiet BBS follow."""
        for call in self.calls.values():
            if call.state == "prompt":
                self.send_key(call, "quit", None)
        # A silent caller is timed out by the door within its 2-minute limit.
        deadline = time.monotonic() + self.args.step_timeout + 150
        while self.calls:
            self.settle()
            for call in self.calls.values():
                call.pump()
                self.advance(call)
            self.calls = {n: c for n, c in self.calls.items() if c.state != "gone"}
            if time.monotonic() > deadline:
                raise Violation("callers still on line at the end of the day: %r" % [
                    (n, c.state) for n, c in self.calls.items()])
            time.sleep(0.02)
        self.release_locks(everything=True)
        self.check_files()
        self.check_leftovers()

    # ---- invariants --------------------------------------------------------------------

    def check_files(self):
        records, problems = files.read_players(self.door_dir)
        if problems:
            raise Violation("; ".join(problems))
        for r in records:
            scores = self.expected.get(r.month, {})
            want = scores.get(r.name, 0)
            may = self.pending.get(r.name)
            if may is not None and r.score in may and not any(
                    c.player == r.name and c.proc.poll() is None for c in self.calls.values()):
                # The session the fault cut off is over: the record now says which it was.
                scores[r.name] = r.score
                del self.pending[r.name]
                want = r.score
            if r.score != want and not (may and r.score in may):
                raise Violation("KLUNE.USR: %s holds %r banked points, the callers' screens "
                                "confirmed %r" % (r.name, r.score, want))
            # The count holds the turn in progress; each node the player was on that day may
            # end one more turn than the allowance before it sees that the day is used up.
            nodes = len(self.nodes_on.get((r.name, r.date), ()))
            if r.turns > TURNS_PER_DAY + nodes:
                raise Violation("KLUNE.USR: %s has %d turns on %s, the allowance is %d and one "
                                "more for each of the %d nodes the player was on" % (
                                    r.name, r.turns, r.date, TURNS_PER_DAY, nodes))
        month_now = records[0].month if records else None
        if month_now:
            for player, score in self.expected.get(month_now, {}).items():
                if score > 0 and not any(r.name == player for r in records):
                    raise Violation("KLUNE.USR lost %s with %r banked points" % (player, score))
        value, problems = files.read_jackpot(self.door_dir)
        if problems:
            raise Violation("; ".join(problems))
        if value is not None:
            if self.jackpot_may is not None:
                if value not in self.jackpot_may:
                    raise Violation("the jackpot holds %r, no outcome of the interrupted roll "
                                    "gives that" % value)
                if not any(c.proc.poll() is None for c in self.calls.values()):
                    self.jackpot, self.jackpot_may = value, None
            elif value != self.jackpot:
                raise Violation("the jackpot holds %r, the callers' screens add up to %r" % (
                    value, self.jackpot))
        fame = files.read_fame(self.door_dir)
        stamps = [e[0] for e in fame]
        for stamp in set(stamps):
            if stamps.count(stamp) > 1:
                raise Violation("the hall of fame names month %s %d times" % (
                    stamp, stamps.count(stamp)))
        for stamp, name, points in fame:
            want = self.fame.get(stamp)
            if want is None or name not in want[0] or points != want[1]:
                raise Violation("the hall of fame names %s with %d for %s; the month's winner "
                                "was %r" % (name, points, stamp, want))

    def check_leftovers(self):
        allowed = {"KLUNE.USR", "Jackpot", "KLUNETOP.ASC", "KLUNETOP.ANS", "VELHOF.ASC",
                   "VELHOF.ANS"}
        if getattr(self.args, "node_number", None):
            # The league's files: the standings, SCORLINK's log and its last packet, the hub's
            # member list and winner line, the nightly event's own folder.
            allowed |= {"KLUNE.ISC", "SCORLINK.LOG", "KLUNE0." + self.args.node_number,
                        "IBBSNode.HUB", "TOPIBBS.SCO", "nightly"}
        allowed |= {"KLUNE%d.CFG" % n for n in range(1, self.args.nodes + 1)}
        allowed |= {"node%d" % n for n in range(1, self.args.nodes + 1)}
        left = []
        for name in os.listdir(self.door_dir):
            if name not in allowed:
                left.append(name)
        for n in range(1, self.args.nodes + 1):
            for name in os.listdir(self.node_dir(n)):
                if name != "door.sys":
                    left.append("node%d/%s" % (n, name))
        # A file replaced through a scratch copy leaves the copy behind when SIGKILL lands
        # between writing it and renaming it; nothing removes it later. Counted, not failed.
        for name in list(left):
            if (self.killed and not self.args.strict_scratch
                    and SCRATCH.fullmatch(os.path.basename(name))):
                left.remove(name)
                self.stats["scratch files left by SIGKILL"] += 1
                os.unlink(os.path.join(self.door_dir, name))
        errors = os.path.join(self.door_dir, "HATCHW.ERR")
        if "HATCHW.ERR" in left:
            left.remove("HATCHW.ERR")
            text = open(errors, "rb").read().decode("latin-1").strip()
            if text and self.disk_was_full:
                self.stats["error log lines after a full disk"] += len(text.splitlines())
                if self.args.verbose:
                    print(text)
                os.unlink(errors)
            elif text:
                raise Violation("HATCHW.ERR: %s" % text)
        if left:
            raise Violation("files left in the door's folder: %s" % ", ".join(sorted(left)))
        doors = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                cwd = os.readlink("/proc/%s/cwd" % pid)
            except OSError:
                continue
            if cwd.startswith(self.door_dir):
                doors.append(pid)
        if doors:
            raise Violation("processes still running in the door's folder: %s" % doors)
        inodes = set()
        for name in ("KLUNE.USR", "Jackpot"):
            path = os.path.join(self.door_dir, name)
            if os.path.exists(path):
                inodes.add(os.stat(path).st_ino)
        with open("/proc/locks") as f:
            for line in f:
                parts = line.split()
                if len(parts) > 5 and parts[5].count(":") == 2:
                    if int(parts[5].split(":")[2]) in inodes:
                        raise Violation("a lock is left on the door's files: %s" % line.strip())

    def finish(self):
        self.leave_all()
        records, _ = files.read_players(self.door_dir)
        if records:
            # The file has gone on to a new month: every month before it has its line.
            stamps = {e[0] for e in files.read_fame(self.door_dir)}
            for stamp in self.fame:
                if stamp[0:2] != records[0].month and stamp not in stamps:
                    raise Violation("the hall of fame has no line for %s" % stamp)

    def cleanup(self):
        self.release_locks(everything=True)
        if self.tmpfs:
            for call in self.calls.values():
                if call.proc.poll() is None:
                    call.proc.kill()
                call.proc.wait()
            for _, proc in self.tools:
                proc.kill()
                proc.wait()
            self.tools = []
            subprocess.run(["umount", "-l", self.door_dir])
        for _, proc in self.tools:
            proc.kill()
            proc.wait()
        for call in self.calls.values():
            if call.proc.poll() is None:
                call.proc.kill()
            call.proc.wait()
            call.hang_up()
        if not self.args.keep:
            shutil.rmtree(self.root, ignore_errors=True)


def make(args, steps=None):
    if args.league:
        return League(args, Soak, Violation, steps)
    return Soak(args, steps)


def shrink(args, steps, budget):
    """The smallest step list (by removing chunks, then single steps) that still shows a
    violation, within `budget` seconds. The dice are the door's own, so a list counts as
    failing when one replay of it fails."""
    end = time.monotonic() + budget

    def fails(candidate):
        quiet = argparse.Namespace(**vars(args))
        quiet.keep = False
        quiet.verbose = False
        return bool(make(quiet, candidate).run())

    n = 2
    while len(steps) >= 2 and time.monotonic() < end:
        chunk = max(1, len(steps) // n)
        reduced = False
        for start in range(0, len(steps), chunk):
            if time.monotonic() >= end:
                break
            candidate = steps[:start] + steps[start + chunk:]
            if candidate and fails(candidate):
                steps = candidate
                n = max(n - 1, 2)
                reduced = True
                break
        if not reduced:
            if chunk == 1:
                break
            n = min(len(steps), n * 2)
    return steps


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
    global FAKETIME_LIB
    found = subprocess.run([os.path.join(source, "scripts", "faketime-lib.sh"), build],
                           capture_output=True, text=True)
    if found.returncode != 0:
        p.error(found.stderr.strip())
    FAKETIME_LIB = found.stdout.strip()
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
