"""The door's files read from outside, from their byte layouts.

KLUNE.USR, one 52-byte record per player, little-endian, no header:
  offset width field
     0     2  PlayMonth     "MM"
     2    30  PlayerName    upper case, blank-padded
    32     8  HiScore       IEEE 754 double
    40     2  MonthPlays    int16
    42     8  LastPlayDate  "MM-DD-YY"
    50     2  TurnsToday    int16
Jackpot, one 58-byte record: JackpotPoints (double) and 50 reserved bytes.
VELHOF.ASC: header lines, then one line per month: "MM/YY  NAME....... points".
"""

import math
import os
import re
import struct

PLAYER_RECORD = 52
JACKPOT_RECORD = 58
_DATE = re.compile(r"(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])-\d\d")


class Record:
    def __init__(self, month, name, score, plays, date, turns):
        self.month, self.name, self.score = month, name, score
        self.plays, self.date, self.turns = plays, date, turns


def decode_players(data):
    """(records, problems): every record of KLUNE.USR and what is wrong with any of them."""
    problems = []
    if len(data) % PLAYER_RECORD:
        problems.append("KLUNE.USR is %d bytes, not a whole number of records" % len(data))
    records = []
    for k in range(len(data) // PLAYER_RECORD):
        raw = data[k * PLAYER_RECORD:(k + 1) * PLAYER_RECORD]
        month = raw[0:2].decode("latin-1")
        name = raw[2:32].decode("latin-1")
        (score,) = struct.unpack("<d", raw[32:40])
        (plays,) = struct.unpack("<h", raw[40:42])
        date = raw[42:50].decode("latin-1")
        (turns,) = struct.unpack("<h", raw[50:52])
        where = "KLUNE.USR record %d" % (k + 1)
        if not re.fullmatch(r"0[1-9]|1[0-2]", month):
            problems.append("%s: PlayMonth %r" % (where, month))
        if not re.fullmatch(r"[A-Z][A-Z ]*", name) or name != name.upper():
            problems.append("%s: PlayerName %r" % (where, name))
        if not math.isfinite(score) or score < 0 or score != int(score):
            problems.append("%s: HiScore %r" % (where, score))
        if plays < 1:
            problems.append("%s: MonthPlays %d" % (where, plays))
        if not _DATE.fullmatch(date):
            problems.append("%s: LastPlayDate %r" % (where, date))
        elif date[0:2] < month and month != "12":
            problems.append("%s: played %s in a record of month %s" % (where, date, month))
        if turns < 0:
            problems.append("%s: TurnsToday %d" % (where, turns))
        records.append(Record(month, name.rstrip(), score, plays, date, turns))
    names = [r.name for r in records]
    for n in set(names):
        if names.count(n) > 1:
            problems.append("KLUNE.USR holds %s %d times" % (n, names.count(n)))
    return records, problems


def read_players(folder):
    path = os.path.join(folder, "KLUNE.USR")
    if not os.path.exists(path):
        return [], []
    with open(path, "rb") as f:
        return decode_players(f.read())


def read_jackpot(folder):
    """(value or None, problems)."""
    path = os.path.join(folder, "Jackpot")
    if not os.path.exists(path):
        return None, []
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != JACKPOT_RECORD:
        return None, ["Jackpot is %d bytes, not %d" % (len(data), JACKPOT_RECORD)]
    (value,) = struct.unpack("<d", data[0:8])
    problems = []
    if not math.isfinite(value) or value < 100 or value != int(value):
        problems.append("Jackpot holds %r" % value)
    if data[8:] != bytes(50):
        problems.append("Jackpot's reserved bytes changed")
    return value, problems


_FAME = re.compile(r"\s*(\d\d/\d\d)  ([A-Z][A-Z .]*?)\.* +(\d+)$")


def read_fame(folder):
    """[(stamp "MM/YY", name, points)] of VELHOF.ASC."""
    path = os.path.join(folder, "VELHOF.ASC")
    if not os.path.exists(path):
        return []
    entries = []
    with open(path, "rb") as f:
        for line in f.read().decode("cp437").split("\r\n"):
            m = _FAME.match(line)
            if m:
                entries.append((m.group(1), m.group(2).rstrip(". "), int(m.group(3))))
    return entries


def encode_score(data, k, score):
    """KLUNE.USR bytes with record k's HiScore replaced (for a deliberate fault)."""
    at = (k - 1) * PLAYER_RECORD + 32
    return data[:at] + struct.pack("<d", score) + data[at + 8:]
