/*
 * Checks AnsiScreen through its public calls only. Most tests are tables of cases, each run on a
 * fresh screen under SCOPED_TRACE so that a failure names its case. Each case writes bytes built
 * with Esc, then compares the cursor, the attribute and the cells read back with At and RowText.
 * Later tests cover scrolling inside a window, erasing, sequences split across Write calls, seeded
 * random garbage, the Generation counter, and the direct calls PutCell, Teletype, SetCursor and
 * SetWindow.
 */
#include "platform/ansi_screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testing/escape.h"

namespace platform {
namespace {

using testing_support::Esc;

// Uses EXPECT rather than ASSERT, so a wrong row and a wrong column are both reported in one run.
void ExpectCursor(const AnsiScreen& s, int row, int col) {
  EXPECT_EQ(s.Row(), row);
  EXPECT_EQ(s.Col(), col);
}

TEST(AnsiScreenTest, StartsBlankWhiteOnBlackAtHome) {
  AnsiScreen s;
  ExpectCursor(s, 1, 1);
  EXPECT_EQ(s.Attribute(), 0x07);
  for (int row = 1; row <= AnsiScreen::kRows; ++row) {
    EXPECT_EQ(s.RowText(row), std::string(80, ' '));
  }
  // RowText shows characters only, so one cell is read with At to check the attribute as well.
  EXPECT_EQ(s.At(25, 80), (AnsiScreen::Cell{' ', 0x07}));
}

// Each case sets `start`, writes the sequence followed by X, and expects X in `attr` at 1,1 with
// the cursor one column on. For example, 0xDF is blink, background 5, bright and foreground 7;
// ESC[32m replaces only the foreground with PC green 2, which gives 0xDA. ESC[1;31;40m gives 0x0C,
// and a later ESC[5;31;40m adds blink without a reset, which gives 0x8C.
TEST(AnsiScreenTest, SelectGraphicRenditionSetsThePcAttribute) {
  struct Case {
    const char* name;
    std::string seq;
    uint8_t start;
    uint8_t attr;
  };
  const Case cases[] = {
      {"reset", Esc("[0m"), 0xCE, 0x07},
      {"empty is reset", Esc("[m"), 0xCE, 0x07},
      {"bright", Esc("[1m"), 0x07, 0x0F},
      {"blink", Esc("[5m"), 0x07, 0x87},
      {"red is PC 4", Esc("[31m"), 0x07, 0x04},
      {"blue is PC 1", Esc("[34m"), 0x07, 0x01},
      {"cyan is PC 3", Esc("[36m"), 0x07, 0x03},
      {"yellow is PC 6", Esc("[33m"), 0x07, 0x06},
      {"foreground keeps bright, blink, bg", Esc("[32m"), 0xDF, 0xDA},
      {"background red", Esc("[41m"), 0x07, 0x47},
      {"background keeps fg and blink", Esc("[46m"), 0x9E, 0xBE},
      {"door's bright yellow on blue", Esc("[1;33;44m"), 0x07, 0x1E},
      {"door's dark white on black", Esc("[0;37;40m"), 0xCE, 0x07},
      {"door's blinking dark red", Esc("[5;31;40m"), 0x07, 0x84},
      {"door's bright then blinking", Esc("[1;31;40m") + Esc("[5;31;40m"), 0x07, 0x8C},
      {"reset in the middle", Esc("[1;5;0;32m"), 0x07, 0x02},
      {"reverse keeps bright and blink", Esc("[7m"), 0x9E, 0xF8},
      {"concealed keeps bright and blink", Esc("[8m"), 0x9E, 0x88},
      {"underline is blue", Esc("[4m"), 0x47, 0x41},
      {"unknown numbers ignored", Esc("[2;22;39;49;90;255m"), 0x1E, 0x1E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsiScreen s;
    s.SetAttribute(c.start);
    // Writing X after the sequence shows that the new attribute reaches glyphs and that the
    // sequence itself drew nothing.
    s.Write(c.seq + "X");
    EXPECT_EQ(s.Attribute(), c.attr);
    EXPECT_EQ(s.At(1, 1), (AnsiScreen::Cell{'X', c.attr}));
    ExpectCursor(s, 1, 2);
  }
}

TEST(AnsiScreenTest, CursorPositioningAndMoves) {
  struct Case {
    const char* name;
    std::string seq;
    int row;
    int col;
  };
  // Every case starts at row 10, column 40.
  const Case cases[] = {
      {"H", Esc("[5;7H"), 5, 7},
      {"f", Esc("[23;80f"), 23, 80},
      {"no parameters homes", Esc("[H"), 1, 1},
      {"row only", Esc("[12H"), 12, 1},
      {"column only", Esc("[;12H"), 1, 12},
      {"zeros count as ones", Esc("[0;0f"), 1, 1},
      {"clamped", Esc("[99;200H"), 25, 80},
      {"up", Esc("[3A"), 7, 40},
      {"up default", Esc("[A"), 9, 40},
      {"up zero is one", Esc("[0A"), 9, 40},
      {"up stops at row 1", Esc("[50A"), 1, 40},
      {"down", Esc("[4B"), 14, 40},
      {"down stops at row 25", Esc("[50B"), 25, 40},
      {"right", Esc("[5C"), 10, 45},
      {"right stops at 80", Esc("[99C"), 10, 80},
      {"left", Esc("[5D"), 10, 35},
      {"left stops at 1", Esc("[99D"), 10, 1},
      {"save and restore", Esc("[s") + Esc("[1;1H") + "abc" + Esc("[u"), 10, 40},
      {"device status report ignored", Esc("[6n"), 10, 40},
      {"huge numbers", Esc("[99999999999999999999;99999999999999999999H"), 25, 80},
  };
  // "save and restore" draws abc at 1,1, which moves the cursor, before ESC[u brings it back to
  // 10,40. "huge numbers" uses parameters far beyond int and must still end clamped at 25,80.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsiScreen s;
    s.SetCursor(10, 40);
    s.Write(c.seq);
    ExpectCursor(s, c.row, c.col);
  }
}

TEST(AnsiScreenTest, ControlCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    int row;
    int col;
    std::string row10;  // start of row 10 afterwards
  };
  // Every case starts at row 10, column 5.
  const Case cases[] = {
      {"CR", "\r", 10, 1, "    "},
      {"LF keeps the column", "\n", 11, 5, "    "},
      {"CR LF", "ab\r\n", 11, 1, "    ab"},
      {"BS moves left without erasing", "ab\b", 10, 6, "    ab"},
      {"BEL is silent", "\a", 10, 5, "    "},
      {"TAB to the next multiple of 8", "\tX", 10, 10, "        X"},
      {"other controls are glyphs", std::string("\x01\x00\x1a", 3), 10, 8,
       std::string("    \x01\x00\x1a", 7)},
      {"DEL is a glyph", "\x7f", 10, 6, "    \x7f"},
  };
  // TAB from column 5 writes blanks in columns 5-8, puts X in column 9 and leaves the cursor in
  // 10. The control-glyph string is built with an explicit length of 3 so its NUL byte survives;
  // the three glyphs move the cursor from 5 to 8.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsiScreen s;
    s.SetCursor(10, 5);
    s.Write(c.bytes);
    ExpectCursor(s, c.row, c.col);
    EXPECT_EQ(s.RowText(10).substr(0, c.row10.size()), c.row10);
  }
}

// BS in column 1 neither wraps to the row above nor moves off the screen.
TEST(AnsiScreenTest, BackspaceStopsAtColumnOne) {
  AnsiScreen s;
  s.SetCursor(3, 1);
  s.Write("\b\b");
  ExpectCursor(s, 3, 1);
}

// Unlike a VT100's pending wrap, the glyph in column 80 moves the cursor to 6,1 at once, so 'c'
// lands in 6,1.
TEST(AnsiScreenTest, GlyphInColumn80WrapsAtOnce) {
  AnsiScreen s;
  s.SetCursor(5, 79);
  s.Write("ab");
  ExpectCursor(s, 6, 1);
  s.Write("c");
  EXPECT_EQ(s.At(5, 79).ch, 'a');
  EXPECT_EQ(s.At(5, 80).ch, 'b');
  EXPECT_EQ(s.At(6, 1).ch, 'c');
}

// With wrap off, 'a' goes to 79, 'b' to 80, and 'c' overwrites 'b', leaving "ac" with the cursor
// on 80. After ESC[=7h, 'd' in column 80 wraps to 6,1.
TEST(AnsiScreenTest, WrapCanBeSwitchedOff) {
  AnsiScreen s;
  s.SetCursor(5, 79);
  s.Write(Esc("[?7l") + "abc");
  ExpectCursor(s, 5, 80);
  EXPECT_EQ(s.RowText(5).substr(78), "ac");
  s.Write(Esc("[=7h") + "d");
  ExpectCursor(s, 6, 1);
}

TEST(AnsiScreenTest, LineEndOnTheWindowBottomScrollsOnlyTheWindow) {
  AnsiScreen s;
  s.SetWindow(1, 23);
  // Row n's first cell holds '@' + n (row 1 'A', row 2 'B', row 23 'W', rows 24-25 'X' and 'Y'),
  // so the checks can tell which row moved where.
  for (int row = 1; row <= 25; ++row) s.PutCell(row, 1, static_cast<uint8_t>('@' + row), 0x07);
  s.SetCursor(23, 10);
  // ESC[44m puts a blue background on 07h, giving 17h, which the blank row scrolled in must carry.
  s.Write(Esc("[44m") + "\r\n");
  ExpectCursor(s, 23, 1);
  EXPECT_EQ(s.At(1, 1).ch, 'B');   // row 2 moved up
  EXPECT_EQ(s.At(22, 1).ch, 'W');  // row 23 moved up
  EXPECT_EQ(s.At(23, 1), (AnsiScreen::Cell{' ', 0x17}));  // new row in the current attribute
  EXPECT_EQ(s.At(24, 1).ch, 'X');  // status lines untouched
  EXPECT_EQ(s.At(25, 1).ch, 'Y');
}

TEST(AnsiScreenTest, WrapOnTheWindowBottomScrollsTheWindow) {
  AnsiScreen s;
  s.SetWindow(1, 23);
  s.PutCell(2, 1, 'Q', 0x07);
  s.SetCursor(23, 80);
  // 'x' fills 23,80 and wraps on the window bottom, which scrolls rows 1-23 up. So 'x' ends at
  // 22,80, 'y' is at 23,1, and 'Q' moves from row 2 to row 1.
  s.Write("xy");
  ExpectCursor(s, 23, 2);
  EXPECT_EQ(s.At(1, 1).ch, 'Q');
  EXPECT_EQ(s.At(22, 80).ch, 'x');
  EXPECT_EQ(s.At(23, 1).ch, 'y');
}

TEST(AnsiScreenTest, LineEndsBelowTheWindowNeverScroll) {
  AnsiScreen s;
  s.SetWindow(1, 23);
  s.PutCell(1, 1, 'T', 0x07);
  s.SetCursor(24, 3);
  // From row 24 the first LF reaches row 25 and the other two stay there. Row 1 keeps 'T', so
  // nothing scrolled.
  s.Write("\n\n\n");
  ExpectCursor(s, 25, 3);
  EXPECT_EQ(s.At(1, 1).ch, 'T');
}

// With the default window 1-25, an LF on row 25 moves 'Z' up to row 24, blanks row 25 and scrolls
// 'A' off row 1.
TEST(AnsiScreenTest, FullScreenWindowScrollsAllRows) {
  AnsiScreen s;
  s.PutCell(25, 1, 'Z', 0x07);
  s.PutCell(1, 1, 'A', 0x07);
  s.SetCursor(25, 1);
  s.Write("\n");
  EXPECT_EQ(s.At(24, 1).ch, 'Z');
  EXPECT_EQ(s.At(25, 1).ch, ' ');
  EXPECT_EQ(s.At(1, 1).ch, ' ');
}

TEST(AnsiScreenTest, EraseDisplayClearsEverythingInTheCurrentAttributeAndHomes) {
  AnsiScreen s;
  s.SetWindow(1, 23);
  s.Write(Esc("[10;10HHello") + Esc("[25;1Hstatus"));
  // ESC[1;37;41m is bright white on red, 4Fh. ESC[2J must fill every cell with it, row 25
  // included, even though the window is 1-23.
  s.Write(Esc("[1;37;41m") + Esc("[2J"));
  ExpectCursor(s, 1, 1);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(s.At(row, col), (AnsiScreen::Cell{' ', 0x4F})) << row << "," << col;
    }
  }
}

TEST(AnsiScreenTest, EraseLineFromTheCursorInTheCurrentAttribute) {
  for (const char* seq : {"[K", "[0K"}) {
    SCOPED_TRACE(seq);
    AnsiScreen s;
    // Row 4 starts with '#' to show that the erase stops at the end of row 3.
    s.Write(Esc("[3;1H") + std::string(80, '#') + Esc("[4;1H#"));
    s.Write(Esc("[3;76H") + Esc("[44m") + Esc(seq));
    ExpectCursor(s, 3, 76);
    // The expected row is built with append: `std::string(75, '#') + "     "` moves the
    // temporary into the result, and GCC 12, when it inlines that move (it does with
    // GoogleTest's header precompiled), reports its short-string branch as copying past the
    // 32-byte string object, a branch an 80-character string never takes (-Warray-bounds).
    EXPECT_EQ(s.RowText(3), std::string(75, '#').append(5, ' '));
    // Column 75, left of the cursor, keeps 07h; columns 76-80 take 17h from ESC[44m.
    EXPECT_EQ(s.At(3, 75).attr, 0x07);
    EXPECT_EQ(s.At(3, 76).attr, 0x17);
    EXPECT_EQ(s.At(3, 80).attr, 0x17);
    EXPECT_EQ(s.At(4, 1).ch, '#');
  }
}

TEST(AnsiScreenTest, SequencesSplitAcrossWritesActTheSame) {
  const std::string stream = Esc("[1;33;44m") + "Hi" + Esc("[12;30f") + "\xDB\xC9" +
                             Esc("[0K") + Esc("[2A") + Esc("[0m") + "!\r\n";
  AnsiScreen whole;
  whole.Write(stream);
  AnsiScreen bytewise;
  // Feeding one byte per Write makes every sequence span calls, which exercises the parser state
  // kept between them.
  for (char c : stream) bytewise.Write(std::string_view(&c, 1));
  EXPECT_EQ(bytewise.cells(), whole.cells());
  EXPECT_EQ(bytewise.Row(), whole.Row());
  EXPECT_EQ(bytewise.Col(), whole.Col());
  EXPECT_EQ(bytewise.Attribute(), whole.Attribute());
  // ESC[1;33;44m (bright, PC yellow 6, blue background 1) is still in force when 0xDB is drawn;
  // the later ESC[0m affects only "!".
  EXPECT_EQ(whole.At(12, 30), (AnsiScreen::Cell{0xDB, 0x1E}));
}

TEST(AnsiScreenTest, OddSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string row1;
    int col;
  };
  // In "double ESC" the second ESC restarts the sequence, so ESC[2C moves two columns and z lands
  // in column 3. In "ESC inside a sequence restarts", ESC[1; is abandoned and ESC[3C moves from 1
  // to 4. In "control as command acts", CR ends ESC[3 and returns to column 1.
  const Case cases[] = {
      {"ESC without [ is dropped", Esc("xy"), "xy", 3},
      {"unknown command shows its byte", Esc("[5Zq"), "Zq", 3},
      {"control as command acts", Esc("[3\r") + "ab", "ab", 3},
      {"ESC inside a sequence restarts", Esc("[1;") + Esc("[3Cz"), "   z", 5},
      {"double ESC", Esc("\x1b[2Cz"), "  z", 4},
      {"key assignment ignored", Esc("[0;59;\"dir\";13p") + "k", "k", 2},
      // A quoted string is dropped after 256 bytes; the 257th ends it, what follows shows.
      {"unterminated quote gives up", Esc("[\"") + std::string(257, 'q') + "ok", "ok", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsiScreen s;
    s.Write(c.bytes);
    EXPECT_EQ(s.RowText(1).substr(0, c.row1.size()), c.row1);
    ExpectCursor(s, 1, c.col);
  }
}

TEST(AnsiScreenTest, GarbageNeverLeavesTheScreen) {
  const std::string nasty[] = {
      Esc("[") + std::string(100000, '9') + "H",
      Esc("[") + std::string(10000, ';') + "m",
      Esc("[") + std::string(10000, ';') + "5;99;99H",
      Esc("[-5;-7H") + Esc("[-3A"),
      Esc("[?=?=?=?=2J"),
      std::string(5000, '\x1b'),
      Esc("[\"") + std::string(100000, '\xff'),
      std::string(3000, '\t') + std::string(3000, '\n') + std::string(3000, '\b'),
  };
  // The fixed seed makes the random bytes the same on every run, so a failure can be reproduced.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 64);
  AnsiScreen s;
  // A window of rows 3-20 means line ends happen inside, above and below the window.
  s.SetWindow(3, 20);
  auto check = [&s] {
    ASSERT_GE(s.Row(), 1);
    ASSERT_LE(s.Row(), AnsiScreen::kRows);
    ASSERT_GE(s.Col(), 1);
    ASSERT_LE(s.Col(), AnsiScreen::kCols);
  };
  for (const std::string& bytes : nasty) {
    s.Write(bytes);
    check();
  }
  for (int i = 0; i < 20000; ++i) {
    std::string bytes(static_cast<size_t>(length(rng)), '\0');
    for (char& c : bytes) {
      // Plenty of ESC, [ and digits so that sequences actually form.
      int b = byte(rng);
      // Values 0-39 become ESC, 40-79 become '[', 80-109 become a digit, and 110-255 stay as they
      // are, so about one byte in six is ESC.
      c = static_cast<char>(b < 40 ? 0x1B : b < 80 ? '[' : b < 110 ? '0' + b % 10 : b);
    }
    s.Write(bytes);
    check();
  }
  // Still in working order afterwards.
  s.Write(Esc("[0m") + Esc("[2J") + "ok");
  EXPECT_EQ(s.RowText(1).substr(0, 2), "ok");
}

TEST(AnsiScreenTest, GenerationRisesOnEveryChangeOnly) {
  AnsiScreen s;
  uint64_t g = s.Generation();
  // An empty write, a BEL, an incomplete sequence and a colour-only change all leave the counter
  // where it was.
  s.Write("");
  s.Write("\a");
  s.Write(Esc("[1;3"));  // incomplete: nothing happens yet
  EXPECT_EQ(s.Generation(), g);
  s.Write("2m");  // colour only
  EXPECT_EQ(s.Generation(), g);
  s.Write("x");
  EXPECT_GT(s.Generation(), g);
  g = s.Generation();
  s.Write(Esc("[5;5H"));
  EXPECT_GT(s.Generation(), g);
  g = s.Generation();
  s.PutCell(1, 1, 'q', 0x07);
  EXPECT_GT(s.Generation(), g);
  g = s.Generation();
  // Restoring the very same cells still counts as a change.
  s.Restore(s.cells());
  EXPECT_GT(s.Generation(), g);
  g = s.Generation();
  s.Clear(0x07);
  EXPECT_GT(s.Generation(), g);
}

TEST(AnsiScreenTest, DirectCellAccess) {
  AnsiScreen s;
  s.SetCursor(4, 4);
  s.PutCell(2, 3, 0xB0, 0x9C);
  // Off-screen writes are ignored, At outside the screen gives a blank in 07h, RowText(0) is 80
  // blanks, and the cursor stays at 4,4.
  s.PutCell(0, 3, 'x', 0x07);   // off the screen: ignored
  s.PutCell(3, 81, 'x', 0x07);
  EXPECT_EQ(s.At(2, 3), (AnsiScreen::Cell{0xB0, 0x9C}));
  EXPECT_EQ(s.At(26, 1), (AnsiScreen::Cell{' ', 0x07}));
  EXPECT_EQ(s.At(1, 0), (AnsiScreen::Cell{' ', 0x07}));
  ExpectCursor(s, 4, 4);
  EXPECT_EQ(s.RowText(0), std::string(80, ' '));
}

TEST(AnsiScreenTest, TeletypeWritesInTheCurrentAttributeAndWraps) {
  AnsiScreen s;
  s.SetAttribute(0x1F);
  s.SetCursor(1, 80);
  // Teletype does not interpret ESC: it draws it in 1Fh in column 80 and wraps to 2,1.
  s.Teletype(0x1B);  // ESC is a glyph here
  ExpectCursor(s, 2, 1);
  EXPECT_EQ(s.At(1, 80), (AnsiScreen::Cell{0x1B, 0x1F}));
  s.Teletype('a');
  // 'a' left the cursor in 2,2; this BS returns it to column 1, and the next BS stays there.
  s.Teletype(8);
  ExpectCursor(s, 2, 1);
  s.Teletype(8);
  ExpectCursor(s, 2, 1);
  s.Teletype('\n');
  s.Teletype('\r');
  ExpectCursor(s, 3, 1);
}

TEST(AnsiScreenTest, ClearAndSetCursorClamp) {
  AnsiScreen s;
  s.Write("abc");
  s.Clear(0x70);
  ExpectCursor(s, 1, 1);
  EXPECT_EQ(s.At(1, 1), (AnsiScreen::Cell{' ', 0x70}));
  s.SetCursor(-4, 200);
  ExpectCursor(s, 1, 80);
  // A top beyond the screen is clamped to 25, and the bottom of 2 is raised to 25 with it.
  s.SetWindow(30, 2);
  EXPECT_EQ(s.WindowTop(), 25);
  EXPECT_EQ(s.WindowBottom(), 25);
}

}  // namespace
}  // namespace platform
