// What the caller receives from ShowText, NewLines, ClearScreen and ClrEol, byte for byte, and
// what a terminal emulator and the local screen show for it.
#include <gtest/gtest.h>

#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace hatchway {
namespace {

using testing_support::CallerKind;
using testing_support::TestDoor;

// The escape byte, used to build the expected sequences.
const std::string E = "\x1b";
const std::string kReset = E + "[0m";

// The same markup goes to each kind of caller: colour callers see X in its own colour sequence,
// mono callers see the plain text with a position and reset, plain callers see no position at all,
// and local sessions send nothing.
TEST(ShowText, BytesForEachKindOfCaller) {
  struct Case {
    const char* name;
    CallerKind kind;
    std::string sent;
  } cases[] = {
      {"ansi colour", CallerKind::kAnsiColor,
       E + "[5;10f" + E + "[1;33;44mHi (" + kReset + E + "[1;37;44mX" + kReset + E +
           "[1;33;44m)" + kReset},
      {"ansi mono", CallerKind::kAnsiMono, E + "[5;10fHi (X)" + kReset},
      {"plain", CallerKind::kPlain, "Hi (X)"},
      {"local", CallerKind::kLocal, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t(c.kind);
    t.door.ShowText("Hi (}X})", {.fg = 14, .bg = 1, .row = 5, .col = 10, .codes = true});
    EXPECT_EQ(t.line.sent(), c.sent);
    EXPECT_EQ(t.door.CurRow, 5);
    // Column 10 plus the 6 visible characters gives 16 for every kind of caller.
    EXPECT_EQ(t.door.CurCol, 16);
  }
}

// Even with no text, an ANSI caller gets the position, a colour and a reset.
TEST(ShowText, EmptyTextOnlyMovesTheCursor) {
  TestDoor color(CallerKind::kAnsiColor);
  color.door.ShowText("", {.fg = 7, .row = 3, .col = 4, .codes = true});
  EXPECT_EQ(color.line.sent(), E + "[3;4f" + E + "[0;37;40m" + kReset);
  TestDoor plain(CallerKind::kPlain);
  plain.door.ShowText("", {.fg = 7, .row = 3, .col = 4, .codes = true});
  EXPECT_EQ(plain.line.sent(), "");
}

// With codes off, "{" is sent literally, and the beep is part of the single send.
TEST(ShowText, BeepCodesOffCaseAndOneWrite) {
  TestDoor t;
  std::string text = "a{b{";
  t.door.ShowText(text,
                  {.fg = 7, .beep = true, .row = 1, .col = 1, .letter_case = LetterCase::kUpper});
  EXPECT_EQ(text, "A{B{");  // the caller's string is changed by the case mode
  EXPECT_EQ(t.line.sent(), E + "[1;1f" + E + "[0;37;40mA{B{" + kReset + "\a");
  EXPECT_EQ(t.line.send_calls(), 1);
}

TEST(ShowText, LetterCaseOfBothForms) {
  struct Case {
    LetterCase letter_case;
    std::string shown;
  } cases[] = {
      {LetterCase::kAsIs, "MiXed 1"},
      {LetterCase::kUpper, "MIXED 1"},
      {LetterCase::kLower, "mixed 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TestDoor t(CallerKind::kAnsiMono);
    std::string text = "MiXed 1";
    t.door.ShowText(text, {.row = 2, .col = 3, .letter_case = c.letter_case});
    EXPECT_EQ(text, c.shown);
    EXPECT_EQ(t.line.sent(), E + "[2;3f" + c.shown + kReset);
    // The read-only form shows the same and leaves its text alone.
    TestDoor copy(CallerKind::kAnsiMono);
    const std::string fixed = "MiXed 1";
    copy.door.ShowText(fixed, {.row = 2, .col = 3, .letter_case = c.letter_case});
    EXPECT_EQ(fixed, "MiXed 1");
    // Both forms must send the same bytes.
    EXPECT_EQ(copy.line.sent(), t.line.sent());
  }
}

// No codes are expanded here, so "{b{" arrives literally; the local cell takes attribute 0x17 from
// foreground 7 on background 1, and the cursor ends at 2 plus 5 characters, column 7.
TEST(ShowPlacedTexts, EachTextAtItsPlaceInItsColoursMarkupAsItIs) {
  TestDoor t;
  const PlacedText texts[] = {
      {4, 10, 13, 0, "Turns:"},
      {6, 2, 7, 1, "a {b{"},
  };
  t.door.ShowPlacedTexts(texts);
  EXPECT_EQ(t.line.sent(), E + "[4;10f" + E + "[1;35;40mTurns:" + kReset + E + "[6;2f" + E +
                               "[0;37;44ma {b{" + kReset);
  EXPECT_EQ(t.screen.RowText(4).substr(9, 6), "Turns:");
  EXPECT_EQ(t.screen.At(6, 2).attr, 0x17);
  EXPECT_EQ(t.door.CurRow, 6);
  EXPECT_EQ(t.door.CurCol, 7);
}

// Traced cases: 10 characters centre at (80-10)/2 = 35 and end at 45; 78 give n = 2 and column 1;
// 90 are too long to centre, keep column 5 and end capped at 80; row -4 and column -2 clamp to
// 1,1.
TEST(ShowText, CentringAndClamping) {
  struct Case {
    size_t length;
    int row, col;
    bool center;
    int start_col, end_col, end_row;
  } cases[] = {
      {10, 1, 1, 1, 35, 45, 1},  {79, 1, 1, 1, 1, 80, 1},   {80, 1, 1, 1, 1, 80, 1},
      {78, 1, 1, 1, 1, 79, 1},   {90, 1, 5, 1, 5, 80, 1},   {10, 30, 90, 0, 80, 80, 23},
      {0, -4, -2, 0, 1, 1, 1},  // clamped into the screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " chars");
    TestDoor t(CallerKind::kAnsiMono);
    // The cursor starts at the bottom-right corner, so every case moves it.
    t.door.CurRow = 23;
    t.door.CurCol = 80;
    t.door.ShowText(std::string(c.length, 'x'),
                    {.fg = 7, .row = c.row, .col = c.col, .center = c.center, .codes = true});
    const std::string& sent = t.line.sent();
    // Only the position sequence up to its "f" is compared; the run of x's holds no "f".
    EXPECT_EQ(sent.substr(0, sent.find('f') + 1),
              E + "[" + std::to_string(c.end_row) + ";" + std::to_string(c.start_col) + "f");
    EXPECT_EQ(t.door.CurCol, c.end_col);
    EXPECT_EQ(t.door.CurRow, c.end_row);
  }
}

TEST(NewLines, ScrollAtTheBottomSendsASecondLineEnd) {
  TestDoor t;
  t.door.CurRow = 22;
  t.door.CurCol = 40;
  t.door.NewLines(0);
  EXPECT_EQ(t.line.sent(), "");
  // From row 22 the first line end reaches 23 and the second would reach 24, which adds a third
  // CrLf and holds the row at 23.
  t.door.NewLines(2);
  EXPECT_EQ(t.line.sent(), "\r\n\r\n\r\n");
  EXPECT_EQ(t.door.CurRow, 23);
  EXPECT_EQ(t.door.CurCol, 1);
}

TEST(ClearScreen, BackgroundReductionAndPlainFormFeed) {
  struct Case {
    int bg;
    std::string bg_seq;
  } cases[] = {{0, "40m"}, {9, "44m"}, {20, "41m"}, {31, "47m"}, {32, "40m"}, {99, "40m"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bg);
    TestDoor t;
    t.door.CurRow = 9;
    t.door.ClearScreen(c.bg);
    EXPECT_EQ(t.line.sent(), E + "[1;37;" + c.bg_seq + E + "[2J");
    EXPECT_EQ(t.door.CurRow, 1);
  }
  TestDoor plain(CallerKind::kPlain);
  plain.door.ClearScreen(0);
  EXPECT_EQ(plain.line.sent(), "\f");
}

TEST(ClrEol, SendsEraseAndRestoresTheCursor) {
  TestDoor t;
  t.door.CurRow = 7;
  t.door.CurCol = 12;
  t.door.ClrEol(23, 1, 0);
  // The caller is placed at 23;1, then gets the erase, then the cursor restore, which also lands
  // at 23;1 because ShowText already moved CurRow and CurCol there.
  EXPECT_EQ(t.line.sent(), E + "[23;1f" + E + "[1;37;40m" + kReset + E + "[1;37;40m" + E +
                               "[0K" + E + "[23;1f" + E + "[1;37;40m" + kReset);
  // Restored to where ClrEol put both cursors (row 23, column 1).
  EXPECT_EQ(t.door.CurRow, 23);
  TestDoor off;
  // An off-screen row or column produces no bytes.
  off.door.ClrEol(24, 1, 0);
  off.door.ClrEol(3, 81, 0);
  EXPECT_EQ(off.line.sent(), "");
}

// The caller's terminal and the local screen show the same cells for the same output.
TEST(MirroredOutput, CallerTerminalAndLocalScreenAgree) {
  // The caller's bytes are fed to an emulator, and every cell is compared with the local screen.
  TestDoor t;
  t.door.ClearScreen(0);
  t.door.ShowText("Welcome to {KLUNE{, the %^dice^ game",
                  {.fg = 11, .row = 2, .col = 5, .new_line = true, .codes = true});
  t.door.ShowText(
      "centred",
      {.fg = 10, .bg = 1, .blink = true, .new_line = true, .center = true, .codes = true});
  // Row 2's text fills columns 5-35 (31 visible characters), so this erase starts just past it.
  t.door.ClrEol(2, 36, 0);
  testing_support::VirtualTerminal vt;
  vt.Feed(t.line.sent());
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= 80; ++col) {
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
      ASSERT_EQ(vt.Char(row, col), t.screen.At(row, col).ch);
      // libvterm reports an untouched cell's default colours; compare where there is text.
      if (t.screen.At(row, col).ch != ' ') {
        ASSERT_EQ(vt.Attribute(row, col), t.screen.At(row, col).attr)
            << row << "," << col << "\n" << vt.Dump();
      }
    }
  }
  // The markup is gone from the visible text, with "KLUNE" at column 16 and "dice" at column 27.
  EXPECT_TRUE(vt.Contains("Welcome to KLUNE, the dice"));
  EXPECT_EQ(vt.Fg(2, 16), 14);     // "KLUNE" in yellow
  EXPECT_TRUE(vt.Blink(2, 27));    // "dice" blinking
  EXPECT_EQ(vt.Fg(2, 27), 12);
  // The earlier new line leaves the cursor on row 3, and the 7 characters are centred at (80-7)/2
  // = 36.
  EXPECT_EQ(vt.Char(3, 36), 'c');  // "centred" centred on row 3
  EXPECT_TRUE(vt.Blink(3, 36));
  EXPECT_EQ(vt.Bg(3, 36), 1);
}

}  // namespace
}  // namespace hatchway
