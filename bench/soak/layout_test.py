#!/usr/bin/env python3
"""The soak reads the play screen's positions from the door's header: every name is found
there once, the values are on the 80 x 25 screen, and a header that lost a name or defines one
twice stops the soak instead of leaving it to read the wrong cells."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller  # noqa: E402
import layout  # noqa: E402
import screen  # noqa: E402

SAMPLE = """
// kPanelColumn = 99 in a comment is not its definition.
inline constexpr int kDieColumns[3] = {5, 22, 39};
inline constexpr int kFaceRow = 8;  // the first row
inline constexpr int kPanelColumn = 72;
inline constexpr int kPointsWidth = 7;
inline constexpr int kTurnRow = 6, kCurrentRow = 8, kHiScoreRow = 10, kJackpotRow = 12;
/* kOutcomeRow = 1 */
inline constexpr int kOutcomeRow = 14;
inline constexpr int kCommandRow = 16;
inline constexpr int kPromptColumn = 79;
"""


class HeaderTest(unittest.TestCase):
    def test_every_name_is_read_from_the_door_header(self):
        with open(layout.HEADER, encoding="utf-8") as f:
            values = layout.parse(f.read())
        self.assertEqual(set(values), set(layout.NAMES))
        for name, value in values.items():
            self.assertEqual(getattr(layout, layout.NAMES[name]), value, name)
        self.assertEqual(len(layout.DIE_COLUMNS), 3)
        for col in layout.DIE_COLUMNS + (layout.PANEL_COLUMN, layout.PROMPT_COLUMN):
            self.assertTrue(1 <= col <= screen.COLS, col)
        for row in (layout.FACE_ROW + 2, layout.TURN_ROW, layout.CURRENT_ROW,
                    layout.HISCORE_ROW, layout.JACKPOT_ROW, layout.OUTCOME_ROW,
                    layout.COMMAND_ROW):
            self.assertTrue(1 <= row <= screen.ROWS, row)
        self.assertLessEqual(layout.PANEL_COLUMN + layout.POINTS_WIDTH - 1, screen.COLS)

    def test_sample_values_and_comments(self):
        values = layout.parse(SAMPLE)
        self.assertEqual(values["kDieColumns"], (5, 22, 39))
        self.assertEqual(values["kPanelColumn"], 72)
        self.assertEqual(values["kOutcomeRow"], 14)
        self.assertEqual(values["kJackpotRow"], 12)
        self.assertEqual(values["kPromptColumn"], 79)

    def test_a_missing_or_doubled_name_is_refused(self):
        cases = [
            ("kFaceRow removed", SAMPLE.replace("kFaceRow = 8;", "kFaceLine = 8;"), "kFaceRow"),
            ("kPanelColumn twice", SAMPLE + "constexpr int kPanelColumn = 70;\n",
             "kPanelColumn"),
            ("kDieColumns only in a comment",
             SAMPLE.replace("inline constexpr int kDieColumns", "// kDieColumns"),
             "kDieColumns"),
        ]
        for label, text, name in cases:
            with self.subTest(label):
                with self.assertRaises(layout.LayoutError) as e:
                    layout.parse(text)
                self.assertIn(name, str(e.exception))

    def test_the_soak_reads_the_screen_at_those_positions(self):
        # A panel value and the prompt's cursor, drawn where the header says, are what the
        # soak's screen reads back.
        s = screen.Screen()
        s.feed(b"\x1b[%d;%df%7d" % (layout.CURRENT_ROW, layout.PANEL_COLUMN, 1234))
        self.assertEqual(s.number(layout.CURRENT_ROW, layout.PANEL_COLUMN, layout.POINTS_WIDTH),
                         1234)
        self.assertTrue(caller.PROMPT.startswith(
            b"\x1b[%d;%df" % (layout.COMMAND_ROW, layout.PROMPT_COLUMN)))
        pip = "\u2588\u2588".encode("cp437")
        for col in layout.DIE_COLUMNS:
            for k, row in enumerate(layout.FACE_ROWS):
                s.feed(b"\x1b[%d;%df" % (row, col) + (b"    " + pip if k == 1 else b""))
        self.assertEqual(screen.read_faces(s), [1, 1, 1])


if __name__ == "__main__":
    unittest.main()
