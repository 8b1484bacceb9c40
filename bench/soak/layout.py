"""Where the door draws what the soak reads on the caller's screen.

The positions are the door's own: read from src/klune/play_screen.h when this module is first
imported, so that the soak and the door cannot come to disagree. A name the header no longer
holds (or holds twice) stops the soak at once rather than leaving it to read the wrong cells.

Run as a program it prints what it read.
"""

import os
import re
import sys

HEADER = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(
    __file__)))), "src", "klune", "play_screen.h")

# The header's names the soak reads, with the Python name each is known by here.
NAMES = {
    "kDieColumns": "DIE_COLUMNS",
    "kFaceRow": "FACE_ROW",
    "kPanelColumn": "PANEL_COLUMN",
    "kPointsWidth": "POINTS_WIDTH",
    "kTurnRow": "TURN_ROW",
    "kCurrentRow": "CURRENT_ROW",
    "kHiScoreRow": "HISCORE_ROW",
    "kJackpotRow": "JACKPOT_ROW",
    "kOutcomeRow": "OUTCOME_ROW",
    "kCommandRow": "COMMAND_ROW",
    "kPromptColumn": "PROMPT_COLUMN",
}


class LayoutError(Exception):
    pass


def parse(text):
    """{C++ name: int or tuple of ints} for every name of NAMES defined in `text`, which is the
    header's source; LayoutError when one is missing or defined more than once."""
    # Comments out first, so that a name mentioned in one is not taken for its definition.
    code = re.sub(r"//[^\n]*|/\*.*?\*/", "", text, flags=re.S)
    found = {}
    for name in NAMES:
        array = re.findall(r"\b%s\s*\[\s*\d*\s*\]\s*=\s*\{([^}]*)\}" % name, code)
        scalar = re.findall(r"\b%s\s*=\s*(-?\d+)\s*[,;]" % name, code)
        if len(array) + len(scalar) != 1:
            raise LayoutError("%s: %s is defined %d times, not once" % (
                HEADER, name, len(array) + len(scalar)))
        if array:
            found[name] = tuple(int(v) for v in re.split(r"\s*,\s*", array[0].strip()) if v)
        else:
            found[name] = int(scalar[0])
    return found


def load(path=HEADER):
    with open(path, encoding="utf-8") as f:
        return parse(f.read())


_VALUES = load()
DIE_COLUMNS = _VALUES["kDieColumns"]  # the first column of each die's picture
FACE_ROW = _VALUES["kFaceRow"]        # the first of a face picture's three rows
PANEL_COLUMN = _VALUES["kPanelColumn"]
POINTS_WIDTH = _VALUES["kPointsWidth"]  # a panel's points field
TURN_ROW = _VALUES["kTurnRow"]
CURRENT_ROW = _VALUES["kCurrentRow"]
HISCORE_ROW = _VALUES["kHiScoreRow"]
JACKPOT_ROW = _VALUES["kJackpotRow"]
OUTCOME_ROW = _VALUES["kOutcomeRow"]
COMMAND_ROW = _VALUES["kCommandRow"]
PROMPT_COLUMN = _VALUES["kPromptColumn"]  # where the cursor waits for the next command
FACE_ROWS = tuple(range(FACE_ROW, FACE_ROW + 3))


def main():
    for name, value in _VALUES.items():
        print("%s %s = %r" % (name, NAMES[name], value))
    return 0


if __name__ == "__main__":
    sys.exit(main())
