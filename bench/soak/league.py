"""Two BBSes of one league around the soak: the hub (the soak's BBS with its N nodes) and a
second BBS with two nodes, each with its own door folder and clock offset. Every simulated night
each BBS's callers leave, then the nightly events run as a league's mailer would have them:
the second BBS's scorlink-nightly, its packet carried to the hub's inbound, the hub's run, the
hub's packet carried back, the second BBS's run again. After that round both BBSes must show the
same standings (KLUNE.ISC, records and prior winner)."""

import argparse
import os
import shutil
import struct
import subprocess

SCORE_RECORD = 251
HUB = ("KLUNE SOAK HUB", "100", "21:1/100")
MEMBER = ("SECOND SOAK BBS", "101", "21:1/101")


def read_standings(folder):
    """(prior winner, {(bbs, player): points}) of KLUNE.ISC, from its 251-byte records:
    record 1 the header (WinnerMonth at 22, WinnerName at 24, WinnerScore at 60, WinnerBbs at
    76), then EntryBbs (0, 35 bytes), EntryName (35, 25), EntryScore (60, double), EntryDate
    (76, "MM-DD")."""
    path = os.path.join(folder, "KLUNE.ISC")
    if not os.path.exists(path):
        return None, {}
    data = open(path, "rb").read()
    n = len(data) // SCORE_RECORD
    if n == 0:
        return None, {}
    head = data[:SCORE_RECORD]
    winner = (head[22:24].decode("cp437"), head[24:49].decode("cp437").rstrip(),
              struct.unpack("<d", head[60:68])[0], head[76:111].decode("cp437").rstrip())
    table = {}
    for k in range(1, n):
        rec = data[k * SCORE_RECORD:(k + 1) * SCORE_RECORD]
        key = (rec[0:35].decode("cp437").rstrip().upper(), rec[35:60].decode("cp437").rstrip())
        table[key] = (struct.unpack("<d", rec[60:68])[0], rec[76:81].decode("cp437"))
    return winner, table


class League:
    def __init__(self, args, soak_class, violation, steps=None):
        self.args = args
        self.violation = violation
        self.replay = steps
        self.steps = []
        self.nights = 0
        self.first_night_differences = 0
        hub_args = argparse.Namespace(**vars(args))
        hub_args.bbs_name, hub_args.node_number, _ = HUB
        member_args = argparse.Namespace(**vars(args))
        member_args.bbs_name, member_args.node_number, _ = MEMBER
        member_args.nodes = 2
        member_args.seed = args.seed + 1
        member_args.full_disk = False
        self.bbses = [soak_class(hub_args, []), soak_class(member_args, [])]
        self.rng = self.bbses[0].rng
        with open(os.path.join(self.bbses[0].door_dir, "IBBSNode.HUB"), "w", newline="") as f:
            f.write("%s %s\r\n%s %s\r\n" % (HUB[1], HUB[0], MEMBER[1], MEMBER[0]))
        for b in self.bbses:
            for sub in ("inbound", "outbound"):
                os.makedirs(os.path.join(b.root, sub))

    # The report's figures, over both BBSes.
    def _sum(self, attribute):
        total = {}
        for b in self.bbses:
            for k, v in getattr(b, attribute).items():
                total[k] = total.get(k, 0) + v
        return total

    @property
    def stats(self):
        total = self._sum("stats")
        total["league nights"] = self.nights
        total["member's new-month records the hub dropped on the 1st"] = \
            self.first_night_differences
        return total

    @property
    def faults(self):
        return self._sum("faults")

    @property
    def violations(self):
        return [v for b in self.bbses for v in b.violations]

    def do(self, i, step):
        b = self.bbses[i]
        before = len(b.steps)
        b.do(step)
        if len(b.steps) > before:
            self.steps.append([i] + step)

    def run(self):
        try:
            if self.replay is not None:
                for step in self.replay:
                    if step[0] == "night":
                        self.night()
                    else:
                        self.do(step[0], step[1:])
            else:
                for _ in range(self.args.days):
                    for _ in range(self.args.steps_per_day):
                        i = 0 if self.rng.random() < 0.75 else 1
                        self.do(i, self.bbses[i].choose())
                    self.night()
            for b in self.bbses:
                b.finish()
        except self.violation as v:
            self.bbses[0].violations.append(str(v))
        finally:
            for b in self.bbses:
                b.cleanup()
        return self.violations

    def night(self):
        self.steps.append(["night"])
        for b in self.bbses:
            b.leave_all()
        hub, member = self.bbses
        self.nightly(member, MEMBER, HUB, hub=False)
        self.carry(member, hub)
        self.nightly(hub, HUB, MEMBER, hub=True)
        self.carry(hub, member)
        self.nightly(member, MEMBER, HUB, hub=False)
        self.nights += 1
        hub_view = read_standings(hub.door_dir)
        member_view = read_standings(member.door_dir)
        if hub.day.day == 1 and hub_view[0] == member_view[0]:
            # The night the hub closes the month it drops every record, the new month's too;
            # a member keeps its own players' records of the new month and sends them again
            # the next night. Only those may differ tonight.
            extra = {k: v for k, v in member_view[1].items() if k not in hub_view[1]}
            if all(k[0] == MEMBER[0] and v[1][0:2] == hub.day.strftime("%m")
                   for k, v in extra.items()):
                member_view = (member_view[0], {k: v for k, v in member_view[1].items()
                                                if k not in extra})
                self.first_night_differences += len(extra)
        if hub_view != member_view:
            raise self.violation("the league's standings differ after the night of %s:\n"
                                 "  hub:    %r\n  member: %r" % (
                                     hub.sim_date(), hub_view, member_view))
        for b in self.bbses:
            b.check_leftovers()
            b.next_day()

    def nightly(self, b, me, other, hub):
        cmd = [self.args.nightly, "--door-dir", b.door_dir,
               "--inbound", os.path.join(b.root, "inbound"),
               "--outbound", os.path.join(b.root, "outbound"), "--link", other[2],
               "--scorlink", self.args.scorlink, "--config", "KLUNE1.CFG"]
        if hub:
            cmd.append("--hub")
        b.count_fault("nightly event")
        result = subprocess.run(cmd, env=b.door_env(), capture_output=True, timeout=300)
        if result.returncode != 0:
            log = os.path.join(b.door_dir, "nightly", "nightly.log")
            tail = open(log, "rb").read().decode(errors="replace")[-2000:] \
                if os.path.exists(log) else ""
            raise self.violation("scorlink-nightly at %s: exit code %d\n%s%s" % (
                me[0], result.returncode, result.stderr.decode(errors="replace"), tail))

    def carry(self, src, dst):
        """The mailer's part: every file a .flo in src's outbound attaches arrives in dst's
        inbound; the attachment is gone from src once sent."""
        outbound = os.path.join(src.root, "outbound")
        for dirpath, _, names in os.walk(outbound):
            for name in names:
                if not name.lower().endswith(".flo"):
                    continue
                flo = os.path.join(dirpath, name)
                for line in open(flo, "rb").read().decode().splitlines():
                    line = line.strip()
                    if not line:
                        continue
                    kill = line[0] in "^#~"
                    path = line[1:] if line[0] in "^#~" else line
                    if os.path.exists(path):
                        shutil.copy(path, os.path.join(dst.root, "inbound",
                                                       os.path.basename(path)))
                        if kill and line[0] == "^":
                            os.unlink(path)
                os.unlink(flo)
