"""The simulated BBS around the doors: N nodes sharing one door folder (each with its
configuration file and its DOOR.SYS folder), the door's clock (libfaketime, one offset file
shared by every node, so days and the month change pass at once) and the sysop's tool."""

import datetime
import os
import subprocess
import sys
import tempfile
import time

FAKETIME_LIB = ""  # this machine's libfaketime, as the build found it (set by the soak's main)
TURNS_PER_DAY = 4


class Bbs:
    def __init__(self, args):
        self.args = args
        self.root = tempfile.mkdtemp(prefix="klune-soak-", dir=args.workdir)
        self.door_dir = os.path.join(self.root, "door")
        os.makedirs(self.door_dir)
        # The door's folder on a small file system of its own, so that it can be filled.
        self.tmpfs = False
        if args.full_disk and os.geteuid() == 0:
            self.tmpfs = subprocess.run(
                ["mount", "-t", "tmpfs", "-o", "size=8m,mode=0755", "tmpfs", self.door_dir],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        self.rc = os.path.join(self.root, "faketime.rc")
        self.day = datetime.datetime.strptime(args.start, "%Y-%m-%d").replace(hour=10)
        self.step_offset = 0  # the clock steps in force today, seconds
        self.set_clock()
        self.tools = []        # (command, process) of the sysop's tool
        self.started = time.monotonic()

    def write_configs(self):
        """KLUNEn.CFG for every node, from the sample: a few turns a day, no carry-over, a
        short time-out for a silent caller, and with a BBS name inter-BBS play."""
        sample = open(os.path.join(self.args.source, "samples", "KLUNE.CFG"), "rb").read()
        lines = sample.decode("latin-1").split("\r\n")
        for node in range(1, self.args.nodes + 1):
            os.makedirs(self.node_dir(node))
            cfg = list(lines)
            cfg[0] = os.path.join(self.node_dir(node), "DOOR.SYS").upper()
            cfg[5] = str(TURNS_PER_DAY)  # turns per day
            cfg[6] = "0"                 # no carry-over
            cfg[12] = "2"                # a silent caller is timed out after 2 minutes
            if getattr(self.args, "bbs_name", None):
                cfg[1] = self.args.bbs_name       # the BBS's name, its players' EntryBbs
                cfg[31] = self.args.node_number   # inter-BBS play on, with this node number
            with open(os.path.join(self.door_dir, "KLUNE%d.CFG" % node), "w", newline="") as f:
                f.write("\r\n".join(cfg))

    def node_dir(self, node):
        return os.path.join(self.door_dir, "node%d" % node)

    # ---- the clock ---------------------------------------------------------------------

    def sim_now(self):
        return self.day + datetime.timedelta(seconds=time.monotonic() - self.day_started
                                             + self.step_offset)

    def sim_date(self):
        return self.day.strftime("%m-%d-%y")

    def set_clock(self):
        self.day_started = time.monotonic()
        self.write_offset(self.day + datetime.timedelta(seconds=self.step_offset))

    def step_clock(self, seconds):
        """Puts the clock `seconds` forward (or back) while callers play."""
        self.step_offset += seconds
        self.write_offset(self.sim_now())

    def write_offset(self, when):
        """Puts every door's clock at `when` from now on. The file is replaced in one rename:
        libfaketime reads it at every clock reading and must never see it half written."""
        target = when.replace(tzinfo=datetime.timezone.utc).timestamp()
        scratch = self.rc + ".new"
        with open(scratch, "w") as f:
            f.write("%+d\n" % int(target - time.time()))
        os.replace(scratch, self.rc)

    def next_day(self, calls, faults):
        sys.stderr.write("%s done: %d calls, %d faults, %.0f s\n" % (
            self.day.strftime("%Y-%m-%d"), calls, faults, time.monotonic() - self.started))
        self.day = (self.day + datetime.timedelta(days=1)).replace(hour=10, minute=0, second=0)
        self.step_offset = 0
        self.set_clock()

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

    # ---- the sysop's tool --------------------------------------------------------------

    def start_tool(self, command):
        """The sysop's tool, run while the nodes play; the next step waits for it."""
        proc = subprocess.Popen([self.args.sysop, "--dir", self.door_dir, command],
                                env=self.door_env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, start_new_session=True)
        self.tools.append((command, proc))

    def finished_tools(self):
        """[(command, exit code, standard error)] of the sysop's commands that have ended
        since the last look."""
        ended = []
        for command, proc in list(self.tools):
            if proc.poll() is None:
                continue
            self.tools.remove((command, proc))
            err = proc.stderr.read().decode(errors="replace")
            proc.stderr.close()
            ended.append((command, proc.returncode, err))
        return ended

    def stop_tools(self):
        for _, proc in self.tools:
            proc.kill()
            proc.wait()
        self.tools = []

    def unmount(self):
        if self.tmpfs:
            subprocess.run(["umount", "-l", self.door_dir])
