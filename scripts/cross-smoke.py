#!/usr/bin/env python3
"""A short game of a cross-built door under qemu-user, checked from this machine.

The door starts in local mode from the sample configuration on a pseudo-terminal, the sysop
rolls once (again while a KLUNE leaves nothing to bank), banks the points and quits; with
--players the game starts from a KLUNE.USR another machine wrote, and extends it. Then
KLUNE.USR is read here, by this script's own reader of the 52-byte record and, when a build
for this machine is named, by its klune-sysop: both must show the caller's name from the
sysop's status row, the points the door's screen showed, and today's date. The programs run through the target's dynamic loader with
LD_LIBRARY_PATH set to the cross libraries (qemu's -L would make qemu list that folder for
every look at /, which defeats the door's case-insensitive file lookup).

    scripts/cross-smoke.py --triplet aarch64-linux-gnu --bin build-arm64 [--host-bin build]
"""

import argparse
import codecs
import datetime
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

QEMU = {"aarch64-linux-gnu": "qemu-aarch64", "arm-linux-gnueabihf": "qemu-arm"}
PROGRAMS = ["klune", "klune-console", "klune-sysop", "scorlink", "scorlink-nightly"]
ROWS, COLS = 25, 80


class Screen:
    """What a terminal shows of the door's output: enough of ANSI for the play screen
    (cursor moves, erases, saved cursor, line wrap); colours are left out."""

    def __init__(self):
        self.cells = [[" "] * COLS for _ in range(ROWS)]
        self.row = self.col = 0
        self.saved = (0, 0)
        self.pending = ""

    def feed(self, data):
        text = self.pending + data
        self.pending = ""
        i = 0
        while i < len(text):
            c = text[i]
            if c == "\x1b":
                m = re.compile(r"\x1b\[([0-9;?]*)([@-~])").match(text, i)
                if m:
                    self.csi(m.group(1), m.group(2))
                    i = m.end()
                    continue
                if re.compile(r"\x1b(\[[0-9;?]*)?$").match(text, i):
                    self.pending = text[i:]  # the rest of the sequence comes with the next read
                    return
                if text[i + 1] == "7":
                    self.saved = (self.row, self.col)
                elif text[i + 1] == "8":
                    self.row, self.col = self.saved
                i += 2
                continue
            if c == "\r":
                self.col = 0
            elif c == "\n":
                self.row = min(self.row + 1, ROWS - 1)
            elif c == "\b":
                self.col = max(self.col - 1, 0)
            elif c >= " ":
                if self.col >= COLS:
                    self.col = 0
                    self.row = min(self.row + 1, ROWS - 1)
                self.cells[self.row][self.col] = c
                self.col += 1
            i += 1

    def csi(self, params, final):
        private = params.startswith("?")
        nums = [int(p) if p else 0 for p in params.lstrip("?").split(";")] if params else []
        first = nums[0] if nums else 0
        if private:
            if final in "hl" and first == 1049:  # the alternate screen starts empty
                self.cells = [[" "] * COLS for _ in range(ROWS)]
            return
        if final in "Hf":
            self.row = min(max((nums[0] if nums and nums[0] else 1) - 1, 0), ROWS - 1)
            self.col = min(max((nums[1] if len(nums) > 1 and nums[1] else 1) - 1, 0), COLS - 1)
        elif final == "A":
            self.row = max(self.row - max(first, 1), 0)
        elif final == "B":
            self.row = min(self.row + max(first, 1), ROWS - 1)
        elif final == "C":
            self.col = min(self.col + max(first, 1), COLS - 1)
        elif final == "D":
            self.col = max(self.col - max(first, 1), 0)
        elif final == "J" and first == 2:
            self.cells = [[" "] * COLS for _ in range(ROWS)]
        elif final == "K":
            cols = {0: range(self.col, COLS), 1: range(0, self.col + 1), 2: range(COLS)}[first]
            for col in cols:
                self.cells[self.row][col] = " "
        elif final == "s":
            self.saved = (self.row, self.col)
        elif final == "u":
            self.row, self.col = self.saved

    def text(self):
        return "\n".join("".join(r).rstrip() for r in self.cells)

    def number_after(self, label):
        m = re.search(re.escape(label) + r"\s*(-?\d+)", self.text())
        return int(m.group(1)) if m else None


class Door:
    """The door on a pseudo-terminal of 80 x 25, as the sysop's console."""

    def __init__(self, argv, cwd, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        self.output = ""
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self.screen = Screen()
        self.status = None

    def pump(self, seconds, until=None):
        """Reads the door's output for up to `seconds`, or until `until` is on the screen."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if until and until in self.screen.text():
                return True
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:
                    data = b""
                if not data:
                    break
                chunk = self.decoder.decode(data)
                self.output += chunk
                self.screen.feed(chunk)
        return bool(until) and until in self.screen.text()

    def settle(self, quiet=1.0, limit=30):
        """Reads until the door has written nothing for `quiet` seconds."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            before = len(self.output)
            self.pump(quiet)
            if len(self.output) == before:
                return

    def type(self, keys):
        os.write(self.fd, keys.encode())

    def wait_exit(self, seconds, keys="E\r"):
        """Answers the door's pauses with `keys` until it exits; its exit code, or None."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.pump(0.2)
                self.status = os.waitstatus_to_exitcode(status)
                return self.status
            self.pump(0.5)
            try:
                self.type(keys)
            except OSError:
                pass
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        return None


def fail(message, door=None):
    print("smoke: FAILED: " + message, file=sys.stderr)
    if door is not None:
        print("smoke: the door's last screen:\n" + door.screen.text(), file=sys.stderr)
    sys.exit(1)


def read_players(path):
    """KLUNE.USR as records: 52 bytes each, little-endian."""
    data = open(path, "rb").read()
    if len(data) % 52:
        fail("KLUNE.USR is %d bytes, not a whole number of 52-byte records" % len(data))
    players = []
    for at in range(0, len(data), 52):
        month, name, points, plays, last, turns = struct.unpack_from("<2s30sdh8sh", data, at)
        players.append({"month": month.decode("latin-1"), "name": name.decode("latin-1").rstrip(),
                        "points": points, "plays": plays, "last": last.decode("latin-1"),
                        "turns": turns})
    return players


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--triplet", required=True, choices=sorted(QEMU))
    p.add_argument("--bin", required=True, help="the folder of the cross-built programs")
    p.add_argument("--host-bin", help="a build for this machine: its klune-sysop reads KLUNE.USR")
    p.add_argument("--samples", default=os.path.join(os.path.dirname(here), "samples"))
    p.add_argument("--keep", action="store_true", help="keep the game's folder")
    p.add_argument("--players", help="a KLUNE.USR to start from (one another machine wrote)")
    p.add_argument("--save-players", help="where to copy the KLUNE.USR the game leaves")
    args = p.parse_args()

    qemu = shutil.which(QEMU[args.triplet])
    if not qemu:
        fail("%s is not installed (package qemu-user, scripts/setup.sh cross)" % QEMU[args.triplet])
    libs = "/usr/%s/lib" % args.triplet
    klune = os.path.abspath(os.path.join(args.bin, "klune"))
    interp = subprocess.run(["readelf", "-lW", klune], capture_output=True, text=True).stdout
    m = re.search(r"program interpreter: (\S+?)\]", interp)
    if not m:
        fail("%s names no dynamic loader" % klune)
    loader = os.path.join(libs, os.path.basename(m.group(1)))
    if not os.path.exists(loader):
        fail("no %s (package libc6-*-cross, pulled in by the cross compiler)" % loader)

    def under_qemu(program):
        return [qemu, "-E", "LD_LIBRARY_PATH=" + libs, loader,
                os.path.abspath(os.path.join(args.bin, program))]

    for program in PROGRAMS:
        run = subprocess.run(under_qemu(program) + ["--version"], capture_output=True, text=True,
                             stdin=subprocess.DEVNULL, timeout=60)
        line = run.stdout.strip().splitlines()[0] if run.stdout.strip() else ""
        if run.returncode != 0 or not line.lower().startswith(program + " "):  # "KLUNE 1.5"
            fail("%s --version: exit %d, %r %r" % (program, run.returncode, run.stdout, run.stderr))
        print("smoke: %s" % line)

    work = tempfile.mkdtemp(prefix="klune-smoke-")
    for name in ("KLUNE.CFG", "KLUNE.INS"):
        shutil.copy(os.path.join(args.samples, name), work)
    before = []
    if args.players:
        shutil.copy(args.players, os.path.join(work, "KLUNE.USR"))
        before = read_players(args.players)
        print("smoke: starting from %s: %r" % (args.players, before))
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "LANG": "C.UTF-8",
           "TZ": os.environ.get("TZ", "UTC")}
    started = time.monotonic()
    door = Door(under_qemu("klune") + ["KLUNE.CFG", "LOCAL"], work, env)
    if not door.pump(60, "Want Instructions"):
        fail("no title screen", door)
    door.type("n")
    if not door.pump(60, "Roll Dice"):
        fail("no play screen", door)
    door.settle()
    # The sysop's status row names the caller: "1 (LOCAL) SysOp   KLUNE 1.5 ...". The game
    # keeps the name in upper case.
    caller = re.search(r"^\d+ \(LOCAL\) (\S+(?: \S+)*)", door.screen.text(), re.M)
    if not caller:
        fail("no caller's name on the sysop's status row", door)
    sysop = caller.group(1).upper()
    earlier = next((r for r in before if r["name"] == sysop), None)
    earlier_points = int(earlier["points"]) if earlier else 0
    shown = door.screen.number_after("Hi-Score Points:")
    if shown != earlier_points:
        fail("the play screen shows %r hi-score points, KLUNE.USR held %d" % (shown,
                                                                          earlier_points), door)
    rolls = 0
    current = 0
    while rolls < 5 and not current:
        door.type("\r")
        rolls += 1
        door.settle()
        current = door.screen.number_after("Current Points:")
        if current is None:
            fail("no current points on the play screen", door)
    door.type("s")
    door.settle()
    banked = door.screen.number_after("Hi-Score Points:")
    if banked is None:
        fail("no hi-score points on the play screen", door)
    print("smoke: %d roll(s), %d current points, banked: the screen shows %d hi-score points"
          % (rolls, current, banked))
    if banked != earlier_points + current:
        fail("banked %d points, the screen showed %d current points before" % (banked, current),
             door)
    door.type("q")
    code = door.wait_exit(90)
    if code != 0:
        fail("the door ended with %r" % code, door)
    print("smoke: the door quit with exit code 0 after %.1f s" % (time.monotonic() - started))
    if os.path.getsize(os.path.join(work, "HATCHW.ERR")) if os.path.exists(
            os.path.join(work, "HATCHW.ERR")) else 0:
        fail("HATCHW.ERR: " + open(os.path.join(work, "HATCHW.ERR"), errors="replace").read())

    players = read_players(os.path.join(work, "KLUNE.USR"))
    today = datetime.date.today()
    print("smoke: KLUNE.USR read here: %r" % players)
    expected = {"month": today.strftime("%m"), "name": sysop, "points": float(banked),
                "plays": (earlier["plays"] if earlier else 0) + 1,
                "last": today.strftime("%m-%d-%y")}
    if len(players) != len(before) + (0 if earlier else 1):
        fail("%d players in KLUNE.USR, %d before" % (len(players), len(before)))
    for index, record in enumerate(before):  # the others stay as they were
        if record["name"] != sysop and players[index] != record:
            fail("KLUNE.USR record %d changed: %r" % (index + 1, players[index]))
    mine = next(r for r in players if r["name"] == sysop)
    for key, value in expected.items():
        if mine[key] != value:
            fail("KLUNE.USR %s is %r, expected %r" % (key, mine[key], value))
    if mine["turns"] < 1:
        fail("KLUNE.USR counts %d turns today" % mine["turns"])

    if args.host_bin:
        tool = os.path.join(args.host_bin, "klune-sysop")
        listing = subprocess.run([tool, "--dir", work, "list"], capture_output=True, text=True,
                                 timeout=60)
        print("smoke: %s list:\n%s" % (tool, listing.stdout.rstrip()))
        row = re.search(r"^\s*\d+ (%s) +(-?\d+) +(\d+) +(\d\d-\d\d-\d\d) +(\d+) +(\d\d)\s*$"
                        % re.escape(sysop), listing.stdout, re.M)
        if listing.returncode != 0 or not row:
            fail("klune-sysop list: exit %d %r" % (listing.returncode, listing.stderr))
        if (row.group(1), int(row.group(2)), int(row.group(3)), row.group(4), row.group(6)) != (
                sysop, banked, expected["plays"], expected["last"], expected["month"]):
            fail("klune-sysop shows %r" % (row.groups(),))
    print("smoke: %s: KLUNE.USR agrees with the screen (%s, %d points)" % (args.triplet, sysop,
                                                                          banked))
    if args.save_players:
        shutil.copy(os.path.join(work, "KLUNE.USR"), args.save_players)
    if args.keep:
        print("smoke: kept %s" % work)
    else:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
