"""The caller's screen: an 80 x 25 grid fed with the door's bytes (CP437, ANSI).

Only what the door sends is interpreted: cursor positioning and moves, erase display and
line, carriage return, line feed and backspace. Colours are ignored; the soak reads numbers
and texts, not colours.
"""

import re

import layout

ROWS, COLS = 25, 80
_CSI = re.compile(rb"\x1b\[([0-9;?]*)([A-Za-z])")


class Screen:
    def __init__(self):
        self.cells = [[" "] * COLS for _ in range(ROWS)]
        self.row = 0
        self.col = 0
        self.saved = (0, 0)
        self.pending = b""

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1B:
                m = _CSI.match(data, i)
                if not m:
                    # An escape sequence cut off at the end of this read waits for the rest.
                    if len(data) - i < 16:
                        self.pending = data[i:]
                        return
                    i += 1
                    continue
                self._csi(m.group(1).decode(), m.group(2).decode())
                i = m.end()
                continue
            if b == 0x0D:
                self.col = 0
            elif b == 0x0A:
                self._line_feed()
            elif b == 0x08:
                self.col = max(0, self.col - 1)
            elif b == 0x0C:
                self._clear()
            elif b >= 0x20 or b in (0x01, 0x02):
                if self.col >= COLS:
                    self.col = 0
                    self._line_feed()
                self.cells[self.row][self.col] = bytes([b]).decode("cp437")
                self.col += 1
            i += 1

    def _line_feed(self):
        if self.row < ROWS - 1:
            self.row += 1
        else:
            self.cells.pop(0)
            self.cells.append([" "] * COLS)

    def _clear(self):
        self.cells = [[" "] * COLS for _ in range(ROWS)]
        self.row = self.col = 0

    def _csi(self, params, final):
        nums = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else []
        first = nums[0] if nums else 0
        if final in "Hf":
            row = nums[0] if len(nums) > 0 and nums[0] else 1
            col = nums[1] if len(nums) > 1 and nums[1] else 1
            self.row = min(ROWS, row) - 1
            self.col = min(COLS, col) - 1
        elif final == "A":
            self.row = max(0, self.row - max(1, first))
        elif final == "B":
            self.row = min(ROWS - 1, self.row + max(1, first))
        elif final == "C":
            self.col = min(COLS - 1, self.col + max(1, first))
        elif final == "D":
            self.col = max(0, self.col - max(1, first))
        elif final == "J":
            if first == 2:
                self._clear()
        elif final == "K":
            for c in range(self.col, COLS):
                self.cells[self.row][c] = " "
        elif final == "s":
            self.saved = (self.row, self.col)
        elif final == "u":
            self.row, self.col = self.saved

    def copy(self):
        """A screen of its own with the same cells, cursor and unread bytes."""
        other = Screen.__new__(Screen)
        other.cells = [list(row) for row in self.cells]
        other.row, other.col = self.row, self.col
        other.saved = self.saved
        other.pending = self.pending
        return other

    def text(self, row, col, width):
        """The text at 1-based row and column."""
        return "".join(self.cells[row - 1][col - 1:col - 1 + width])

    def number(self, row, col, width):
        t = self.text(row, col, width).strip()
        return int(t) if re.fullmatch(r"-?\d+", t) else None

    def dump(self):
        return "\n".join("".join(r).rstrip() for r in self.cells)


# The three lines of each die face (at the door's die columns and face rows) as the caller sees
# them.
_PIP = "\u2588\u2588"
_BLANK = " " * 10
FACES = {
    1: (_BLANK, "    " + _PIP + "    ", _BLANK),
    2: (_PIP + " " * 8, _BLANK, " " * 8 + _PIP),
    3: (_PIP + " " * 8, "    " + _PIP + "    ", " " * 8 + _PIP),
    4: (_PIP + "      " + _PIP, _BLANK, _PIP + "      " + _PIP),
    5: (_PIP + "      " + _PIP, "    " + _PIP + "    ", _PIP + "      " + _PIP),
    6: (_PIP + "  " + _PIP + "  " + _PIP, _BLANK, _PIP + "  " + _PIP + "  " + _PIP),
    7: (" K L U N E", _BLANK, " K L U N E"),
    8: ("  JACKPOT ", _BLANK, "  JACKPOT "),
}


def read_faces(screen):
    """The three faces shown, or None where a die shows no face this soak knows."""
    faces = []
    for col in layout.DIE_COLUMNS:
        lines = tuple(screen.text(r, col, 10) for r in layout.FACE_ROWS)
        found = None
        for value, picture in FACES.items():
            if all(a.rstrip() == b.rstrip() for a, b in zip(lines, picture)):
                found = value
        faces.append(found)
    return faces
