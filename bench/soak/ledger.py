"""The soak's own account of what the callers' screens confirmed (points banked, what the KLUNE
faces gave the jackpot, what a jackpot paid, turns rolled, the months' winners), and the
checks of the door's files against it. A check that fails raises Violation."""

import os
import re
import signal
import time

import files
import layout
from bbs import TURNS_PER_DAY
from caller import CLEAR
from screen import read_faces

# The scratch name under which a file is written before it is renamed into place.
SCRATCH = re.compile(r"\.[^/]+\.[A-Za-z0-9]{6}")


class Violation(Exception):
    pass


def panel(screen, row):
    """The number a panel field of the play screen shows, or None."""
    return screen.number(row, layout.PANEL_COLUMN, layout.POINTS_WIDTH)


class Ledger:
    def __init__(self, stats, verbose=False):
        self.stats = stats
        self.verbose = verbose
        self.expected = {}     # month "MM" -> {player: banked points}
        self.pending = {}      # player -> set of values the record may hold after a fault
        self.jackpot = 100.0
        self.jackpot_may = None  # values the jackpot may hold after a fault, or None
        self.turns = {}        # (player, date) -> turns rolled
        self.nodes_on = {}     # (player, date) -> nodes the player was on that day
        self.fame = {}         # "MM/YY" -> (candidates, points)
        self.closed = set()    # months whose hall-of-fame line is due

    # ---- what the screens confirmed ----------------------------------------------------

    def call_started(self, call, day):
        month = day.strftime("%m")
        if month not in self.expected:
            self.close_months(month, day)
            self.expected[month] = {}
        self.nodes_on.setdefault((call.player, call.date), set()).add(call.node)

    def close_months(self, month, day):
        """A new month: the months before it get their hall-of-fame line from the first
        caller who enters."""
        for old, scores in self.expected.items():
            if old == month or old in self.closed:
                continue
            self.closed.add(old)
            self.stats["month changes"] += 1
            best = max(scores.values(), default=0)
            if best > 0:
                year = day.year - (1 if day.month == 1 else 0)
                stamp = "%s/%02d" % (old, year % 100)
                self.fame[stamp] = ({p for p, s in scores.items() if s == best}, best)

    def resolve(self, call, confirmed):
        """Takes a command's result into the account, from the caller's screen."""
        cmd = call.command
        call.command = None
        if cmd is None:
            return
        before = cmd["before"]
        # What the screen showed when the command's result was complete: up to the next
        # clear screen (the maximum-turns box or the end of play).
        after = before.copy()
        chunk = call.raw[cmd["at"]:]
        cut = chunk.find(CLEAR)
        after.feed(chunk if cut < 0 else chunk[:cut])
        player = call.player
        month = call.date[0:2]
        if self.verbose:
            print("node %d %s %s%s: row%d %r panel %r/%r/%r -> %r/%r/%r faces %r" % (
                call.node, player, cmd["key"], "" if confirmed else " (cut off)",
                layout.OUTCOME_ROW, after.text(layout.OUTCOME_ROW, 1, 80).strip(),
                panel(before, layout.CURRENT_ROW), panel(before, layout.HISCORE_ROW),
                panel(before, layout.JACKPOT_ROW), panel(after, layout.CURRENT_ROW),
                panel(after, layout.HISCORE_ROW), panel(after, layout.JACKPOT_ROW),
                read_faces(after)))
        scores = self.expected.setdefault(month, {})
        current = panel(before, layout.CURRENT_ROW) or 0
        banked_view = panel(before, layout.HISCORE_ROW) or 0
        if cmd["key"] == "save":
            if confirmed:
                self.stats["saves"] += 1
                self.change_score(player, scores, lambda v: v + current)
                call.turn_counted = False
            else:
                self.maybe_score(player, scores, [scores.get(player, 0) + current])
        elif cmd["key"] == "roll":
            self.stats["rolls"] += 1
            message = after.text(layout.OUTCOME_ROW, 1, 80)
            faces = read_faces(after)
            if confirmed and not (message.strip() and None not in faces):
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
                paid = panel(after, layout.CURRENT_ROW)
                if self.jackpot_may is None and paid != self.jackpot:
                    raise Violation("node %d: a jackpot of %r paid %r" % (
                        call.node, self.jackpot, paid))
                self.jackpot = 100.0
                self.jackpot_may = None
            elif "Die Points" not in message:
                raise Violation("node %d: unknown roll result %r" % (call.node, message))
            if call.state == "prompt" and self.jackpot_may is None:
                shown = panel(after, layout.JACKPOT_ROW)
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

    def jackpot_reset(self):
        """The sysop's tool put the jackpot back to its start."""
        self.jackpot = 100.0
        self.jackpot_may = None

    # ---- the files against the account -------------------------------------------------

    def check_files(self, door_dir, calls):
        """KLUNE.USR, the Jackpot file and the hall of fame against the account; `calls` are
        the calls on line (a cut-off command is settled only once its session is over)."""
        records, problems = files.read_players(door_dir)
        if problems:
            raise Violation("; ".join(problems))
        for r in records:
            scores = self.expected.get(r.month, {})
            want = scores.get(r.name, 0)
            may = self.pending.get(r.name)
            if may is not None and r.score in may and not any(
                    c.player == r.name and c.proc.poll() is None for c in calls):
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
        value, problems = files.read_jackpot(door_dir)
        if problems:
            raise Violation("; ".join(problems))
        if value is not None:
            if self.jackpot_may is not None:
                if value not in self.jackpot_may:
                    raise Violation("the jackpot holds %r, no outcome of the interrupted roll "
                                    "gives that" % value)
                if not any(c.proc.poll() is None for c in calls):
                    self.jackpot, self.jackpot_may = value, None
            elif value != self.jackpot:
                raise Violation("the jackpot holds %r, the callers' screens add up to %r" % (
                    value, self.jackpot))
        fame = files.read_fame(door_dir)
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

    def check_fame_complete(self, door_dir):
        """Once the player file has gone on to a new month, every month before it has its
        hall-of-fame line."""
        records, _ = files.read_players(door_dir)
        if records:
            stamps = {e[0] for e in files.read_fame(door_dir)}
            for stamp in self.fame:
                if stamp[0:2] != records[0].month and stamp not in stamps:
                    raise Violation("the hall of fame has no line for %s" % stamp)


def check_ended_call(call, code, door_sys, stats):
    """A call that has ended: its exit code fits the faults that hit it, and unless a fault
    or a full disk stopped it, DOOR.SYS (`door_sys`) was written back with the minutes used
    within one minute of the time the call really took."""
    elapsed = (call.ended or time.monotonic()) - call.started
    where = "node %d (%s)" % (call.node, call.player)
    if "kill" in call.faults:
        if code != -signal.SIGKILL and code != 0 and code not in call.early_signals:
            raise Violation("%s: exit code %r after SIGKILL" % (where, code))
        return
    if code in call.early_signals:
        stats["signals before the door's handlers"] += 1
        return
    if code != 0:
        raise Violation("%s: exit code %r (fault %r)" % (where, code, call.fault))
    lines = open(door_sys, "rb").read().decode("latin-1").split("\r\n")
    left = lines[18] if len(lines) > 18 else "(missing)"
    if left.startswith("0") and left != "0":
        if call.disk_full:
            # A write that fails ends the door through its error handler, which does not
            # write the drop file back.
            stats["calls ended by a full disk"] += 1
            return
        raise Violation("%s: the drop file was not written back (line 19 %r, fault %r)"
                        % (where, left, call.fault))
    used = call.minutes - int(left)
    if call.minutes >= 2 and abs(used - elapsed / 60.0) > 1.0:
        raise Violation("%s: %d minutes written back as used, the call took %.0f s"
                        % (where, used, elapsed))


def check_quiet(bbs, faults, stats, strict_scratch=False, verbose=False):
    """The checks of a BBS with no caller on line: no file but the door's own in its folder,
    no door process, no lock on the door's files."""
    args = bbs.args
    door_dir = bbs.door_dir
    allowed = {"KLUNE.USR", "Jackpot", "KLUNETOP.ASC", "KLUNETOP.ANS", "VELHOF.ASC",
               "VELHOF.ANS"}
    if getattr(args, "node_number", None):
        # The league's files: the standings, SCORLINK's log and its last packet, the hub's
        # member list and winner line, the nightly event's own folder.
        allowed |= {"KLUNE.ISC", "SCORLINK.LOG", "KLUNE0." + args.node_number,
                    "IBBSNode.HUB", "TOPIBBS.SCO", "nightly"}
    allowed |= {"KLUNE%d.CFG" % n for n in range(1, args.nodes + 1)}
    allowed |= {"node%d" % n for n in range(1, args.nodes + 1)}
    left = []
    for name in os.listdir(door_dir):
        if name not in allowed:
            left.append(name)
    for n in range(1, args.nodes + 1):
        for name in os.listdir(bbs.node_dir(n)):
            if name != "door.sys":
                left.append("node%d/%s" % (n, name))
    # A file replaced through a scratch copy leaves the copy behind when SIGKILL lands
    # between writing it and renaming it; nothing removes it later. Counted, not failed.
    for name in list(left):
        if (faults.killed and not strict_scratch
                and SCRATCH.fullmatch(os.path.basename(name))):
            left.remove(name)
            stats["scratch files left by SIGKILL"] += 1
            os.unlink(os.path.join(door_dir, name))
    errors = os.path.join(door_dir, "HATCHW.ERR")
    if "HATCHW.ERR" in left:
        left.remove("HATCHW.ERR")
        text = open(errors, "rb").read().decode("latin-1").strip()
        if text and faults.disk_was_full:
            stats["error log lines after a full disk"] += len(text.splitlines())
            if verbose:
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
        if cwd.startswith(door_dir):
            doors.append(pid)
    if doors:
        raise Violation("processes still running in the door's folder: %s" % doors)
    inodes = set()
    for name in ("KLUNE.USR", "Jackpot"):
        path = os.path.join(door_dir, name)
        if os.path.exists(path):
            inodes.add(os.stat(path).st_ino)
    with open("/proc/locks") as f:
        for line in f:
            parts = line.split()
            if len(parts) > 5 and parts[5].count(":") == 2:
                if int(parts[5].split(":")[2]) in inodes:
                    raise Violation("a lock is left on the door's files: %s" % line.strip())
