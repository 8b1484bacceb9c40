"""One caller on one node: the door started for them as a BBS starts it (DOOR.SYS, the
configuration file and /FD on its command line, the caller on its standard input and output,
over a socket pair or a pseudo-terminal), and the caller's side of the line: the screen it
shows and the answers a terminal gives by itself. The faults that cut a call off are in
faults.py."""

import fcntl
import os
import socket
import subprocess
import termios
import time

import layout
from screen import Screen

# The cursor parked at the command prompt.
PROMPT = b"\x1b[%d;%df\x1b[0;36;40m\x1b[0m" % (layout.COMMAND_ROW, layout.PROMPT_COLUMN)
INSTRUCTIONS = b"Want Instructions?"
MAXIMUM_TURNS = b"maximum number  of TURNS"
PAUSE = b"Press ("
ANSI_QUESTION = b"\x1b[6n"
CLEAR = b"\x1b[2J"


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

    def fileno(self):
        return self.fd


class Call:
    """One caller on one node: the door process and the caller's end of its line."""

    def __init__(self, bbs, faults, node, player, minutes, transport="socket"):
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
        self.date = bbs.sim_date()
        self.faults_in_force = faults
        self.disk_full = faults.filler is not None  # the disk was full during the call
        folder = bbs.node_dir(node)
        with open(os.path.join(folder, "door.sys"), "w", newline="") as f:
            f.write(door_sys(player, minutes))
        self.started = time.monotonic()
        if transport == "pty":
            # The caller on a pseudo-terminal that is the door's controlling terminal, as a
            # BBS runs a standard-input door: closing the caller's side hangs the line up.
            master, slave = os.openpty()
            self.line = PtyLine(master)
            self.proc = subprocess.Popen(
                [bbs.args.klune, "KLUNE%d.CFG" % node, "/FD"], cwd=bbs.door_dir,
                stdin=slave, stdout=slave, stderr=subprocess.DEVNULL, env=bbs.door_env(),
                preexec_fn=_controlling_terminal)
            os.close(slave)
        else:
            line, door_end = socket.socketpair()
            self.line = line
            self.line.setblocking(False)
            self.proc = subprocess.Popen(
                [bbs.args.klune, "KLUNE%d.CFG" % node, "/FD"], cwd=bbs.door_dir,
                stdin=door_end, stdout=door_end, stderr=subprocess.DEVNULL,
                env=bbs.door_env(), start_new_session=True)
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
        self.faults_in_force.due(self)
        if self.proc.poll() is not None and self.ended is None:
            self.ended = time.monotonic()

    def inflict(self, fault):
        self.faults_in_force.inflict(self, fault)

    def on_terminal(self):
        """Whether the caller is on a pseudo-terminal (closing it hangs the door up)."""
        return isinstance(self.line, PtyLine)

    def prompt_returned(self):
        return self.count(PROMPT) > self.prompts
