"""The faults the soak brings on the BBS: a caller hanging up, the BBS's signals to a door
(SIGHUP, SIGTERM, SIGKILL, now, after a delay or at a moment on the caller's screen), the clock
stepped, a reader holding a record lock, a full disk, a score changed behind the doors' backs,
and the count of each."""

import fcntl
import os
import signal
import struct
import time

import files

FAULTS = ("eof", "hup", "term", "kill")
# Faults that wait for a moment on the caller's screen rather than a delay.
FAREWELL = b"Thank you for using"
MAINTENANCE = b"Performing Monthly"
MARKERS = {"farewell": FAREWELL, "maintenance": MAINTENANCE}
SIGNALS = {"hup": signal.SIGHUP, "term": signal.SIGTERM, "kill": signal.SIGKILL}

F_OFD_SETLK = 37
F_WRLCK = 1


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


def ofd_lock(f, kind, length):
    """An open-file-description lock of the first `length` bytes, as another reader of the
    door's files takes it (the soak's own reads of the file do not drop it, unlike a classic
    POSIX lock)."""
    fcntl.fcntl(f, F_OFD_SETLK, struct.pack("hhxxxxqqixxxx", kind, 0, 0, length, 0))


class Faults:
    """The faults in force on one BBS (locks held, a full disk) and the count of each kind."""

    def __init__(self, door_dir, hold_scale=1.0):
        self.door_dir = door_dir
        self.hold_scale = hold_scale  # real seconds per second a lock or a full disk lasts
        self.counts = {}
        self.locks = []        # (release time, file object)
        self.filler = None     # (release time, path) while the disk is full
        self.killed = False    # a SIGKILL has hit a door
        self.disk_was_full = False

    def count(self, kind):
        self.counts[kind] = self.counts.get(kind, 0) + 1

    def schedule(self, call, fault):
        """fault: [kind, delay in ms or the name of a moment on the caller's screen]."""
        if not fault:
            return
        self.count(fault[0])
        when = fault[1]
        if not isinstance(when, str):
            when = time.monotonic() + when / 1000.0
        call.fault_due = (when, fault[0])

    def due(self, call):
        """Inflicts the fault scheduled for `call` once its moment has come."""
        if call.fault_due:
            when, fault = call.fault_due
            if (when in MARKERS and MARKERS[when] in call.raw) or (
                    isinstance(when, float) and time.monotonic() >= when):
                call.fault_due = None
                self.inflict(call, fault)

    def inflict(self, call, fault):
        call.faults.add(fault)
        if call.fault is None:
            call.fault = fault
        if fault == "kill":
            self.killed = True
        if fault == "eof":
            if call.on_terminal() and call.proc.poll() is None and not catches(
                    call.proc.pid, signal.SIGHUP):
                # Closing the terminal's master side sends SIGHUP to the door.
                call.early_signals.add(-signal.SIGHUP)
            call.hang_up()
        elif call.proc.poll() is None:
            if fault != "kill" and not catches(call.proc.pid, SIGNALS[fault]):
                # Sent before the program got to install its handler (it is still being
                # loaded): the signal's default action ends it, as it would any program.
                call.early_signals.add(-SIGNALS[fault])
            os.kill(call.proc.pid, SIGNALS[fault])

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
        self.count("lock held")
        self.locks.append((time.monotonic() + seconds * self.hold_scale, f))

    def fill_disk(self, seconds, calls):
        """Fills the door's file system for a while: every write of a door fails meanwhile."""
        self.count("disk full")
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
        for call in calls:
            call.disk_full = True
        self.filler = (time.monotonic() + seconds * self.hold_scale, path)
        self.disk_was_full = True

    def release(self, everything=False):
        """Ends the locks and the full disk whose time is up (all of them with
        `everything`); returns how many locks it released."""
        released = 0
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
                released += 1
            else:
                keep.append((until, f))
        self.locks = keep
        return released

    def next_release(self):
        """The monotonic time of the next lock or full disk to end, or None."""
        times = [until for until, _ in self.locks]
        if self.filler:
            times.append(self.filler[0])
        return min(times, default=None)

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
        self.count("tamper")
        with open(path, "wb") as f:
            f.write(files.encode_score(data, k, r.score - 1 if r.score > 0 else 1))
