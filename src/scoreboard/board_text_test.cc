// Points texts, centring, the NONE switch and the safe screen form of names.
#include "scoreboard/board_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace scoreboard {
namespace {

// Each value is checked in all three forms: the bare digits, the 7-wide list field with its
// leading blank, and an 8-wide field without one.
TEST(BoardText, PointsInTheirThreeForms) {
  struct Case {
    double points;
    const char* text;
    const char* list;
    const char* field8;
  } cases[] = {
      {0, "0", "      0", "       0"},
      {1234, "1234", "   1234", "    1234"},
      {-56, "-56", "    -56", "     -56"},
      {999999, "999999", " 999999", "  999999"},
      {9999999, "9999999", "9999999", " 9999999"},         // seven digits fill the list field
      {10000000, "10000000", "10000000", "10000000"},      // the list field overflows here
      {123456789, "123456789", "123456789", "123456789"},  // and the 8-wide field here
      {2.5, "2", "      2", "       2"},                   // halves to even
      {1e300, "1e+300", " 1e+300", "  1e+300"},            // damaged values stay short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PointsText(c.points), c.text);
    EXPECT_EQ(ListPoints(c.points), c.list);
    EXPECT_EQ(FormatPoints(c.points, 8), c.field8);
  }
  // nearbyint keeps the sign of -0.0, but -0 == 0 holds, so the text is "0", not "-0".
  EXPECT_EQ(PointsText(-0.0), "0");
  // NaN takes the "%.4g" branch, whose spelling is the C library's, so only its length is bounded.
  EXPECT_LE(PointsText(std::nan("")).size(), 4u);
}

TEST(BoardText, CentringRoundsHalvesToEven) {
  // 80 - 21 = 59 is odd; 59 / 2 = 29 is odd, so it moves up to 30.
  EXPECT_EQ(CentreBlanksHalfEven(21), 30);  // 29.5
  EXPECT_EQ(CentreBlanksHalfEven(23), 28);  // 28.5
  // 80 - 25 = 55; 55 / 2 = 27 is odd, so it becomes 28.
  EXPECT_EQ(CentreBlanksHalfEven(25), 28);  // 27.5
  EXPECT_EQ(CentreBlanksHalfEven(22), 29);
  EXPECT_EQ(CentreBlanksHalfEven(0), 40);
  // 80 - 79 = 1; 1 / 2 = 0 is already even, so 0.5 rounds down.
  EXPECT_EQ(CentreBlanksHalfEven(79), 0);  // 0.5
  EXPECT_EQ(CentreBlanksHalfEven(80), 0);
  EXPECT_EQ(CentreBlanksHalfEven(200), 0);
}

TEST(BoardText, NoneSwitchesOffInAnyCase) {
  for (const char* s : {"NONE", "none", "NoNe", "NONE  "}) {
    SCOPED_TRACE(s);
    EXPECT_TRUE(IsNoneSetting(s));
  }
  // Only trailing blanks are trimmed, so " NONE" stays five characters long and is a file name.
  for (const char* s : {"", "NONE.TXT", " NONE", "NON", "C:\\BBS\\NONE"}) {
    SCOPED_TRACE(s);
    EXPECT_FALSE(IsNoneSetting(s));
  }
}

TEST(BoardText, ScreenSafeShowsControlsAsQuestionMarks) {
  // The explicit length 9 keeps the embedded NUL. ESC, BEL, NUL and DEL each become "?", while
  // "[2J" and the bytes from 128 up are kept.
  std::string name = std::string("A\x1b[2JB\x07\x00\x7f", 9) + "\x80\xdb\xff";
  EXPECT_EQ(ScreenSafe(name), std::string("A?[2JB???") + "\x80\xdb\xff");
  EXPECT_EQ(ScreenSafe("PLAIN NAME"), "PLAIN NAME");
}

TEST(BoardText, PadToCutsOrPads) {
  EXPECT_EQ(PadTo("AB", 4), "AB  ");
  EXPECT_EQ(PadTo("ABCDEF", 4), "ABCD");
}

}  // namespace
}  // namespace scoreboard
