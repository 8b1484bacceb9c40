"""The soak's loop: steps chosen at random to fit the BBS as it is (or replayed from a list),
each run until every node has answered, the account and the files checked after each, and the
shrinker that finds the smallest step list still showing a violation."""

import argparse
import os
import random
import select
import shutil
import time

from bbs import Bbs
from caller import MAXIMUM_TURNS, PROMPT, Call
from faults import FAULTS, Faults
from league import League
from ledger import Ledger, Violation, check_ended_call, check_quiet

START_MINUTES = 45
PLAYERS = ["ALICE SMITH", "BOB JONES", "CAROL WHITE", "DAVE BROWN", "ERIN GREEN", "FRANK BLACK",
           "GRACE HALL", "HENRY KING", "IRIS LANE", "JACK STONE", "KATE MOORE", "LEO FOX",
           "MIA ROSS", "NED PARK", "OLGA VANCE", "PAUL REED"]
KEYS = {"roll": b"\r", "save": b"S", "quit": b"Q", "top": b"T"}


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
                      "signals before the door's handlers": 0,
                      "held locks released while a node waited": 0}
        self.calls = {}
        self.bbs = Bbs(args)
        self.trouble = Faults(self.bbs.door_dir, getattr(args, "hold_scale", 1.0))
        self.bbs.write_configs()
        self.ledger = Ledger(self.stats, args.verbose)

    # What the league and the report read of one BBS.
    @property
    def faults(self):
        return self.trouble.counts

    @property
    def root(self):
        return self.bbs.root

    @property
    def door_dir(self):
        return self.bbs.door_dir

    @property
    def day(self):
        return self.bbs.day

    def sim_date(self):
        return self.bbs.sim_date()

    def door_env(self):
        return self.bbs.door_env()

    def count_fault(self, kind):
        self.trouble.count(kind)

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
                                [40, 15, 15, 10, 6 if self.bbs.tmpfs else 0])[0]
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
            self.bbs.step_clock(step[1])
        elif kind == "lock":
            self.steps.append(step)
            self.trouble.hold_lock(step[1], step[2])
        elif kind == "sysop":
            self.steps.append(step)
            self.sysop(step[1])
        elif kind == "diskfull":
            if self.bbs.tmpfs and self.trouble.filler is None:
                self.steps.append(step)
                self.trouble.fill_disk(step[1], self.calls.values())
        elif kind == "tamper":
            self.steps.append(step)
            self.trouble.tamper()
        elif kind == "endday":
            self.steps.append(step)
            self.end_day()
        self.settle()

    # ---- calls -------------------------------------------------------------------------

    def start_call(self, node, player, minutes, fault, transport):
        call = Call(self.bbs, self.trouble, node, player, minutes, transport)
        self.ledger.call_started(call, self.day)
        self.calls[node] = call
        self.stats["calls"] += 1
        if transport == "pty":
            self.stats["calls on a pseudo-terminal"] += 1
        self.trouble.schedule(call, fault)

    def send_key(self, call, key, fault):
        call.command = {"key": key, "before": call.screen.copy(), "at": len(call.raw),
                        "before_max": call.count(MAXIMUM_TURNS)}
        call.prompts = call.count(PROMPT)
        call.state = "busy"
        call.send(KEYS[key])
        self.trouble.schedule(call, fault)

    def wait_a_moment(self, seconds):
        """Sleeps up to `seconds`, less when a door sends something or ends, the sysop's tool
        ends, a held lock is due to be released or a fault is due: the loop looks again at
        once instead of sleeping out its whole time."""
        now = time.monotonic()
        release = self.trouble.next_release()
        if release is not None:
            seconds = min(seconds, release - now)
        for call in self.calls.values():
            if call.fault_due and isinstance(call.fault_due[0], float):
                seconds = min(seconds, call.fault_due[0] - now)
        if seconds <= 0:
            return
        watched = [c.line for c in self.calls.values() if c.line is not None]
        # A door whose line the caller has closed, and the sysop's tool, end without a word.
        procs = [c.proc for c in self.calls.values() if c.line is None]
        procs += [p for _, p in self.bbs.tools]
        ends = []
        try:
            for proc in procs:
                try:
                    ends.append(os.pidfd_open(proc.pid))
                except OSError:
                    return  # already reaped: the next look sees it
            select.select(watched + ends, [], [], seconds)
        finally:
            for fd in ends:
                os.close(fd)

    def settle(self):
        """Runs every node until none has a command in flight, then checks the files."""
        deadline = time.monotonic() + self.args.step_timeout
        busy = False
        while True:
            released = self.trouble.release()
            if busy:
                # A node still at its command or the sysop's tool running when a lock ends:
                # most likely it was waiting for that lock.
                self.stats["held locks released while a node waited"] += released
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
                stuck += [("klune-sysop", command) for command, _ in self.bbs.tools]
                raise Violation("nodes did not answer within %d s: %r\n%s" % (
                    self.args.step_timeout, stuck,
                    "\n".join(c.screen.dump() for c in self.calls.values())))
            self.wait_a_moment(0.01)
        self.ledger.check_files(self.door_dir, self.calls.values())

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
                self.ledger.resolve(call, confirmed=True)
            elif call.count(MAXIMUM_TURNS) > cmd["before_max"]:
                call.state = "ending"
                self.ledger.resolve(call, confirmed=True)
            elif cmd["key"] == "quit" or exited or call.fault:
                call.state = "ending"
                self.ledger.resolve(call, confirmed=cmd["key"] == "quit" and not call.fault)
        if call.state == "silent" and exited:
            call.state = "ending"
        if call.state in ("ending", "dying", "prompt") and exited:
            self.finish_call(call)

    def finish_call(self, call):
        call.pump()
        call.state = "gone"
        call.hang_up()
        code = call.proc.wait()
        if call.command is not None:
            self.ledger.resolve(call, confirmed=False)
        check_ended_call(call, code, os.path.join(self.bbs.node_dir(call.node), "door.sys"),
                         self.stats)

    # ---- the sysop and the day's end ---------------------------------------------------

    def sysop(self, command):
        """The sysop's tool, run while the nodes play; the next step waits for it."""
        if not self.args.sysop:
            return
        self.count_fault("sysop command")
        self.bbs.start_tool(command)

    def tools_done(self):
        """True when no sysop command runs any more."""
        for command, code, err in self.bbs.finished_tools():
            if code != 0:
                raise Violation("klune-sysop %s: exit code %d: %s" % (command, code, err))
            if command == "reset-jackpot":
                self.ledger.jackpot_reset()
        return not self.bbs.tools

    def end_day(self):
        """The BBS's nightly event: every caller leaves, then the clock moves on to the next
        day at 10:00."""
        self.leave_all()
        self.next_day()

    def next_day(self):
        self.bbs.next_day(self.stats["calls"], sum(self.faults.values()))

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
            self.wait_a_moment(0.02)
        self.trouble.release(everything=True)
        self.ledger.check_files(self.door_dir, self.calls.values())
        self.check_leftovers()

    def check_leftovers(self):
        check_quiet(self.bbs, self.trouble, self.stats, self.args.strict_scratch,
                    self.args.verbose)

    def finish(self):
        self.leave_all()
        self.ledger.check_fame_complete(self.door_dir)

    def cleanup(self):
        self.trouble.release(everything=True)
        if self.bbs.tmpfs:
            for call in self.calls.values():
                if call.proc.poll() is None:
                    call.proc.kill()
                call.proc.wait()
            self.bbs.stop_tools()
            self.bbs.unmount()
        self.bbs.stop_tools()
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
