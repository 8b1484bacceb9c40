"""One caller on one node: the door started for them as a BBS starts it (DOOR.SYS, the
configuration file and /FD on its command line, the caller on its standard input and output,
over a socket pair or a pseudo-terminal), and the caller's side of the line: the screen it
shows, the answers a terminal gives by itself, and the faults that cut the call off."""

import fcntl
import os
import signal
import socket
import subprocess
import termios
import time

from screen import Screen

PROMPT = b"\x1b[16;79f\x1b[0;36;40m\x1b[0m"  # the cursor parked at the command prompt
INSTRUCTIONS = b"Want Instructions?"
MAXIMUM_TURNS = b"maximum number  of TURNS"
FAREWELL = b"Thank you for using"
MAINTENANCE = b"Performing Monthly"
PAUSE = b"Press ("
ANSI_QUESTION = b"\x1b[6n"
CLEAR = b"\x1b[2J"

FAULTS = ("eof", "hup", "term", "kill")
# Faults that wait for a moment on the caller's screen rather than a delay.
MARKERS = {"farewell": FAREWELL, "maintenance": MAINTENANCE}
SIGNALS = {"hup": signal.SIGHUP, "term": signal.SIGTERM, "kill": signal.SIGKILL}


def door_sys(name, minutes):
    """DOOR.SYS as the BBS writes it; line 19 (minutes left) with a leading zero that a
    written-back file never has."""
    lines = ["COM1:", "19200", "8", "3", "38400", "Y", "N", "Y", "N", name, "SPRINGFIELD, IL",
             "217-555-1234", "217-555-9876", "SECRET", "110", "57", "12-04-93", "2700",
             "0%d" % minutes, "GR", "24", "Y", "1,2,3", "7", "12-31-99", "42", "Z", "12", "34",
             "120", "2048", "07-04-70", "/bbs/main", "/bbs/gen", "SYSOP SAM", "JQP", "02:30",
             "Y", "N", "Y", "15", "30", "12-01-93", "11:55", "09:45", "99", "3", "512", "1024",
             "A COMMENT HERE", "5", "17"]
    return "".join(line + "\r\n" for line in lines)


def catches(pid, signum):
    """Whether process `pid` has a handler for `signum` now (SigCgt in /proc)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) >> (signum - 1) & 1)
    except OSError:
        pass
    return True


def _controlling_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class PtyLine:
    """The caller's side of a pseudo-terminal with the socket calls the soak uses."""

    def __init__(self, fd):
        self.fd = fd
        os.set_blocking(fd, False)

    def recv(self, size):
        try:
            return os.read(self.fd, size)
        except BlockingIOError:
            raise
        except OSError:
            return b""  # EIO: the door has closed its side

    def send(self, data):
        return os.write(self.fd, data)

    def close(self):
        os.close(self.fd)


class Call:
    """One caller on one node: the door process and the caller's end of its line."""

    def __init__(self, soak, node, player, minutes, transport="socket"):
        self.node, self.player, self.minutes = node, player, minutes
        self.screen = Screen()
        self.raw = b""
        self.state = "starting"
        self.prompts = 0
        self.answered = {ANSI_QUESTION: 0, PAUSE: 0}
        self.said_no = False
        self.fault = None          # the first fault that hit it, if any
        self.faults = set()        # every fault that hit it
        self.early_signals = set()  # exit codes of signals sent before it caught them
        self.fault_due = None      # (monotonic time, fault) still to come
        self.command = None        # the command in flight
        self.turn_counted = False  # this node's turn in progress has rolled
        self.date = soak.sim_date()
        self.soak = soak
        self.disk_full = soak.filler is not None  # the disk was full during the call
        folder = soak.node_dir(node)
        with open(os.path.join(folder, "door.sys"), "w", newline="") as f:
            f.write(door_sys(player, minutes))
        self.started = time.monotonic()
        if transport == "pty":
            # The caller on a pseudo-terminal that is the door's controlling terminal, as a
            # BBS runs a standard-input door: closing the caller's side hangs the line up.
            master, slave = os.openpty()
            self.line = PtyLine(master)
            self.proc = subprocess.Popen(
                [soak.args.klune, "KLUNE%d.CFG" % node, "/FD"], cwd=soak.door_dir,
                stdin=slave, stdout=slave, stderr=subprocess.DEVNULL, env=soak.door_env(),
                preexec_fn=_controlling_terminal)
            os.close(slave)
        else:
            line, door_end = socket.socketpair()
            self.line = line
            self.line.setblocking(False)
            self.proc = subprocess.Popen(
                [soak.args.klune, "KLUNE%d.CFG" % node, "/FD"], cwd=soak.door_dir,
                stdin=door_end, stdout=door_end, stderr=subprocess.DEVNULL,
                env=soak.door_env(), start_new_session=True)
            door_end.close()
        self.ended = None

    def count(self, marker):
        return self.raw.count(marker)

    def send(self, keys):
        if self.line is None:
            return
        try:
            self.line.send(keys)
        except OSError:
            pass

    def hang_up(self):
        if self.line is not None:
            self.line.close()
            self.line = None

    def pump(self):
        if self.line is not None:
            while True:
                try:
                    data = self.line.recv(65536)
                except BlockingIOError:
                    break
                except OSError:
                    data = b""
                if not data:
                    self.hang_up()
                    break
                self.raw += data
                self.screen.feed(data)
        # The caller's terminal answers the ANSI question; pauses on lists are answered.
        for marker, reply in ((ANSI_QUESTION, b"\x1b[1;1R"), (PAUSE, b"\r")):
            while self.answered[marker] < self.count(marker):
                self.answered[marker] += 1
                self.send(reply)
        if self.state == "starting" and not self.said_no and INSTRUCTIONS in self.raw:
            self.said_no = True
            self.send(b"n")
        if self.fault_due:
            when, fault = self.fault_due
            if (when in MARKERS and MARKERS[when] in self.raw) or (
                    isinstance(when, float) and time.monotonic() >= when):
                self.fault_due = None
                self.inflict(fault)
        if self.proc.poll() is not None and self.ended is None:
            self.ended = time.monotonic()

    def inflict(self, fault):
        self.faults.add(fault)
        if self.fault is None:
            self.fault = fault
        if fault == "kill":
            self.soak.killed = True
        if fault == "eof":
            if isinstance(self.line, PtyLine) and self.proc.poll() is None and not catches(
                    self.proc.pid, signal.SIGHUP):
                # Closing the terminal's master side sends SIGHUP to the door.
                self.early_signals.add(-signal.SIGHUP)
            self.hang_up()
        elif self.proc.poll() is None:
            if fault != "kill" and not catches(self.proc.pid, SIGNALS[fault]):
                # Sent before the program got to install its handler (it is still being
                # loaded): the signal's default action ends it, as it would any program.
                self.early_signals.add(-SIGNALS[fault])
            os.kill(self.proc.pid, SIGNALS[fault])

    def prompt_returned(self):
        return self.count(PROMPT) > self.prompts
