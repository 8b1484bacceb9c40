/*
 * Checks the pieces of the play screen by drawing them through a TestDoor, feeding the bytes it
 * sent into a VirtualTerminal and reading back text and colours. Fg and Bg take 1-based rows and
 * columns, while RowText returns the row as a string indexed from 0, so substr(2, 14) covers
 * columns 3-16. FormatPoints and PanelAllowanceText are checked as plain functions against case
 * tables. The fixture tests cover the whole screen, the allowance field, the outcome line, the
 * rules panel and the instructions file.
 */
#include "klune/play_screen.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/scoped_test_dir.h"
#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace klune {
namespace {

using testing_support::ScopedTestDir;

// Trace of two cases: 999999999 in 7 columns has 9 digits, and dividing by 1e3 gives "999999K",
// exactly 7 wide. 1000000000 gives "1000000K", which is 8 wide, so it falls through to "  1000M".
TEST(FormatPointsTest, RightAlignedAndNeverWiderThanTheField) {
  struct Case {
    double value;
    int width;
    const char* text;
  } cases[] = {
      {0, 7, "      0"},        {54, 7, "     54"},        {1234567, 7, "1234567"},
      {12345678, 7, " 12345K"}, {999999999, 7, "999999K"}, {1000000000, 7, "  1000M"},
      {-5, 7, "     -5"},       {-12345678, 7, "-12345K"}, {7, 3, "  7"},
      {999, 3, "999"},          {1000, 3, " 1K"},          {27972, 3, "27K"},
      {123456, 3, "***"},       {1e300, 7, "*******"},     {NAN, 7, "*******"},
      {INFINITY, 3, "***"},     {-0.0, 3, "  0"},          {99999999, 8, "99999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " in " << c.width);
    EXPECT_EQ(FormatPoints(c.value, c.width), c.text);
    // Besides matching the text, every result must be exactly the field width, so a value never
    // runs into the next column.
    EXPECT_EQ(FormatPoints(c.value, c.width).size(), static_cast<size_t>(c.width));
  }
}

// Each face line must stay within 11 columns to fit inside the 12-column interior of a frame.
// Faces 0 and 9 have no picture.
TEST(FacePictureTest, EightFacesTenColumnsOrEleven) {
  for (int face = 1; face <= 8; ++face) {
    SCOPED_TRACE(face);
    const auto* picture = FacePicture(face);
    ASSERT_NE(picture, nullptr);
    for (const std::string& line : *picture) EXPECT_LE(line.size(), 11u);
  }
  EXPECT_EQ(FacePicture(0), nullptr);
  EXPECT_EQ(FacePicture(9), nullptr);
  EXPECT_EQ((*FacePicture(5))[1], "    \xDB\xDB    ");
  EXPECT_EQ((*FacePicture(6))[0], "\xDB\xDB  \xDB\xDB  \xDB\xDB");
  EXPECT_EQ(FaceColor(7), 12);
  EXPECT_EQ(FaceColor(8), 10);
  EXPECT_EQ(FaceColor(3), 7);
  EXPECT_EQ(FrameTop().size(), 48u);
  EXPECT_EQ(FrameSide().substr(0, 17), "\xDB" + std::string(12, ' ') + "\xDB   ");
}

// The {"1500", 999} case shows that once the trimmed text is too wide, the allowance number is
// formatted, not the text.
TEST(PanelAllowanceTest, AsWrittenWhenItFitsElseThreeColumnsAtMost) {
  struct Case {
    const char* text;
    int allowance;
    const char* shown;
  } cases[] = {
      {"10", 10, "10"},        {"  5", 5, "  5"},    {"5 t", 5, "5 t"},     {"999", 999, "999"},
      {"  10", 10, "10"},      {"10  ", 10, "10"},   {" 999 ", 999, "999"}, {"5 turns", 5, "5"},
      {"27972", 27972, "27K"}, {"1500", 999, "999"}, {"", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PanelAllowanceText(c.text, c.allowance), c.shown);
  }
}

// Feed moves whatever the door has sent so far into the terminal, so a test can check the screen
// at a chosen point.
class PlayScreenTest : public ::testing::Test {
 protected:
  testing_support::TestDoor t;
  testing_support::VirtualTerminal term;
  void Feed() { term.Feed(t.line.TakeSent()); }
};

TEST_F(PlayScreenTest, WholeScreenAsTheCallerSeesIt) {
  DrawPlayScreen(t.door, "10", 10, 3);
  ShowPanelValue(t.door, kCurrentRow, 12345678, 7);
  ShowPanelValue(t.door, kHiScoreRow, 250, 7);
  ShowPanelValue(t.door, kJackpotRow, 100, 7);
  DrawDie(t.door, 5, kDieColumns[0]);
  DrawDie(t.door, 7, kDieColumns[1]);
  DrawDie(t.door, 8, kDieColumns[2]);
  Feed();
  SCOPED_TRACE(term.Dump());
  EXPECT_TRUE(term.Contains(kBannerTop));
  EXPECT_EQ(term.Bg(1, 40), 1);
  EXPECT_EQ(term.RowText(6).substr(2, 14), std::string(14, '\xDC'));
  EXPECT_EQ(term.Fg(6, 3), 9);
  EXPECT_EQ(term.RowText(12).substr(36, 14), std::string(14, '\xDF'));
  // The label starts at column 65, the counter "  3" fills columns 72-74, "/" sits at 76 and the
  // allowance "10" starts at 78, leaving column 80 blank.
  EXPECT_EQ(term.RowText(6).substr(64, 16), "Turns:   3 / 10 ");
  // 12345678 is too wide for 7 columns, so it shows as " 12345K" in columns 72-78.
  EXPECT_EQ(term.RowText(8).substr(55, 25), "Current Points:  12345K  ");
  EXPECT_EQ(term.RowText(10).substr(54, 24), "Hi-Score Points:     250");
  EXPECT_EQ(term.RowText(12).substr(56, 22), "J A C K P O T:     100");
  EXPECT_EQ(term.Fg(8, 56), 13);
  EXPECT_EQ(term.Fg(8, 78), 15);
  // A too-wide value keeps to its field: columns 79 and 80 stay empty.
  EXPECT_EQ(term.RowText(8).substr(78, 2), "  ");
  EXPECT_EQ(term.RowText(9).substr(4, 10), "    \xDB\xDB    ");
  EXPECT_EQ(term.RowText(8).substr(21, 10), " K L U N E");
  EXPECT_EQ(term.Fg(8, 23), 12);
  EXPECT_EQ(term.RowText(10).substr(38, 11), "  JACKPOT  ");
  EXPECT_EQ(term.Fg(10, 41), 10);
  // With codes on, the braces are not printed: "({ENTER{)" appears as "(ENTER)", and the colour
  // changes where the braces were.
  EXPECT_EQ(term.RowText(16).substr(0, 29), "(ENTER) Roll Dice  (S)ave  (Q");
  EXPECT_EQ(term.Fg(16, 2), 14);  // ENTER in yellow
  EXPECT_EQ(term.Fg(16, 1), 11);
}

// "  12  " is over 3 columns, so it is trimmed to "12" in columns 78-79, and column 80 stays blank
// from the cleared screen.
TEST_F(PlayScreenTest, AllowanceTextKeepsToTheLastThreeColumns) {
  struct Case {
    const char* text;
    int allowance;
    const char* row6_cols_78_80;
  } cases[] = {{"  5", 5, "  5"}, {"27972", 27972, "27K"}, {"  12  ", 12, "12 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    testing_support::TestDoor door;
    testing_support::VirtualTerminal screen;
    DrawPlayScreen(door.door, c.text, c.allowance, 1);
    screen.Feed(door.line.TakeSent());
    EXPECT_EQ(screen.RowText(6).substr(77, 3), c.row6_cols_78_80) << screen.Dump();
    // Nothing wrapped onto the next row, in front of the dice frames.
    EXPECT_EQ(screen.RowText(7).substr(0, 3), "  \xDB") << screen.Dump();
  }
}

// The 39-column tripled message starts at column 3 and ends at 41, so the points " 54 " take
// columns 42-45. The second, shorter message shows that ShowOutcome cleared the first line
// entirely.
TEST_F(PlayScreenTest, OutcomeLine) {
  ShowOutcome(t.door, OutcomeMessage::kTripled, 3);
  ShowRollPoints(t.door, 54, 42);
  Feed();
  EXPECT_EQ(term.RowText(14).substr(2, 43), " Die Point Total TRIPLED!  Die Points = 54 ");
  EXPECT_EQ(term.Fg(14, 43), 14);
  EXPECT_EQ(term.Fg(14, 10), 15);
  ShowOutcome(t.door, OutcomeMessage::kDiePoints, 19);
  ShowRollPoints(t.door, 9, 32);
  Feed();
  EXPECT_EQ(term.RowText(14), std::string(18, ' ') + " Die Points = 9 " + std::string(46, ' '));
}

TEST_F(PlayScreenTest, RulesPanelShownThenCleared) {
  // Enter is queued before ShowRules so that its pause returns. The sent bytes are split at the
  // pause prompt to see the panel before it is cleared.
  t.line.Type("\r", 1000);
  ShowRules(t.door);
  std::string sent = t.line.TakeSent();
  size_t press = sent.find(" Press (");
  ASSERT_NE(press, std::string::npos);
  term.Feed(sent.substr(0, press));
  EXPECT_EQ(term.RowText(17), std::string(79, '-') + " ");
  EXPECT_EQ(term.RowText(22),
            "3 KLUNES: Lose Turn - Lose Current Points+HiScore Points - Add Points to Jackpot");
  EXPECT_EQ(term.Fg(19, 1), 12);
  term.Feed(sent.substr(press));
  for (int row = 17; row <= 22; ++row) EXPECT_EQ(term.RowText(row), std::string(80, ' '));
}

TEST_F(PlayScreenTest, InstructionsFileMissing) {
  ScopedTestDir dir;
  t.line.Type("\r", 5000);
  ShowInstructions(t.door);
  Feed();
  EXPECT_TRUE(term.Contains("File not found!"));
}

TEST_F(PlayScreenTest, InstructionsFileShown) {
  ScopedTestDir dir;
  // The file is written in lower case while ShowInstructions asks for KLUNE.INS, so this passes
  // only if the lookup finds the file regardless of case.
  ScopedTestDir::Write("klune.ins", "How to play KLUNE\r\nRoll the dice.\r\n");
  t.line.Type("\r", 1000);
  ShowInstructions(t.door);
  Feed();
  EXPECT_EQ(term.RowText(1).substr(0, 17), "How to play KLUNE");
}

}  // namespace
}  // namespace klune
