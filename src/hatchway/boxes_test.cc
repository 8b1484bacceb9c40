/*
 * Tests box drawing, attribute packing and screen repainting on a TestDoor. They check the local
 * screen model and, where bytes go to the caller, a VirtualTerminal fed with everything the line
 * sent. Boxes are given as 1-based rectangles plus a style. RowText(row).substr(col - 1, width)
 * picks the box's columns out of a row.
 */
#include <gtest/gtest.h>

#include "hatchway/attributes.h"
#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace hatchway {
namespace {

using testing_support::TestDoor;

// Builds a string from byte values, each narrowed to char, so the expected box-drawing bytes can
// be written as numbers next to ASCII text.
std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

TEST(BoxIt, DoubleLineBoxWithoutTitleOnBothSides) {
  TestDoor t;
  // Columns 10 to 40 make a top edge of 31 cells: two corners and 29 horizontal pieces. That is
  // the span substr(9, 31) takes from row 5.
  t.door.BoxIt({.top = 5, .left = 10, .bottom = 10, .right = 40},
               {.lines = 2, .fg = 14, .bg = 1, .fill_char = 32, .title_fg = 15, .title_bg = 1});
  testing_support::VirtualTerminal vt;
  vt.Feed(t.line.sent());
  const std::string top = Bytes({201}) + std::string(29, '\xCD') + Bytes({187});
  EXPECT_EQ(vt.RowText(5).substr(9, 31), top);
  EXPECT_EQ(t.screen.RowText(5).substr(9, 31), top);
  // Row 7 lies between top 5 and bottom 10, so columns 10 and 40 hold the vertical side piece.
  EXPECT_EQ(vt.Char(7, 10), 186);
  EXPECT_EQ(vt.Char(7, 40), 186);
  EXPECT_EQ(vt.RowText(10).substr(9, 31), Bytes({200}) + std::string(29, '\xCD') + Bytes({188}));
  EXPECT_EQ(vt.Fg(5, 10), 14);
  EXPECT_EQ(vt.Bg(5, 10), 1);
  EXPECT_EQ(vt.Char(7, 20), ' ');  // not filled
}

TEST(BoxIt, TitleCentredInItsOwnColoursOrDroppedWhenTooLong) {
  TestDoor t;
  t.door.BoxIt(
      {.top = 2, .left = 1, .bottom = 6, .right = 22},
      {.lines = 1, .fg = 7, .fill_char = 32, .title = "Scores", .title_fg = 14, .title_bg = 4});
  // Inside width 20, " Scores " is 8 long: 5 pieces each side, plus one on the right (odd).
  EXPECT_EQ(t.screen.RowText(2).substr(0, 22),
            Bytes({218}) + std::string(5, '\xC4') + Bytes({180}) + " Scores " + Bytes({195}) +
                std::string(5, '\xC4') + Bytes({191}));
  // Column 9 is the 'S': corner at 1, pieces at 2 to 6, connector at 7, padding blank at 8, so the
  // title text carries the title colours.
  EXPECT_EQ(t.screen.At(2, 9).attr, PackAttribute(14, 4));
  // Columns 1 to 10 leave an inside width of 8, too narrow for the 8-cell padded title plus its
  // two connectors, so the top edge is drawn plain.
  TestDoor narrow;
  narrow.door.BoxIt(
      {.top = 2, .left = 1, .bottom = 6, .right = 10},
      {.lines = 1, .fg = 7, .fill_char = 32, .title = "Too long", .title_fg = 14, .title_bg = 4});
  EXPECT_EQ(narrow.screen.RowText(2).substr(0, 10),
            Bytes({218}) + std::string(8, '\xC4') + Bytes({191}));
}

TEST(BoxIt, FillAndShadowReadTheLocalScreen) {
  TestDoor t;
  // Row 4 is filled with yellow-on-black 'x' first so the shadow's recolouring of existing cells
  // can be checked.
  t.door.ShowText(std::string(80, 'x'), {.fg = 14, .row = 4, .col = 1});
  t.door.BoxIt(
      {.top = 2, .left = 70, .bottom = 3, .right = 79},
      {.lines = 1, .fg = 7, .fill_fg = 15, .fill_bg = 1, .fill_char = 176, .shadow_bg = 2});
  // Column 80 is the only shadow column; what was there is shown dimmed on green.
  EXPECT_EQ(t.screen.At(3, 80).attr & 0x70, 2 << 4);
  // Row 4 is just below the box's bottom row 3, so it carries the bottom shadow; the character
  // stays and only its attribute changes.
  EXPECT_EQ(t.screen.At(4, 73).ch, 'x');
  EXPECT_EQ(t.screen.At(4, 73).attr, PackAttribute(6, 2));  // yellow 14 - 8 = brown
  EXPECT_EQ(t.screen.At(4, 71).attr, PackAttribute(14, 0));  // before the shadow run
  EXPECT_EQ(t.screen.Attribute(), PackAttribute(15, 1));     // left at the fill colour
  TestDoor none;
  // Line set 9: blanks; shadow background 8: no shadow.
  none.door.BoxIt({.top = 2, .left = 2, .bottom = 4, .right = 6},
                  {.lines = 9, .fg = 7, .shadow_bg = 8});
  EXPECT_EQ(none.screen.RowText(2).substr(1, 5), "     ");
  // Row 5 is just below bottom 4; with shadow background 8 it keeps the default attribute 0x07.
  EXPECT_EQ(none.screen.At(5, 4).attr, 0x07);
}

TEST(Attributes, PackAndUnpack) {
  // The background goes in the high nibble and the foreground in the low one: 4 << 4 | 15 = 0x4F.
  EXPECT_EQ(PackAttribute(15, 4), 0x4F);
  // Foreground 31 is 15 plus 16, which adds bit 0x80 to 0x4F, giving 0xCF; unpacking 0xCF gives 31
  // and 4 back.
  EXPECT_EQ(PackAttribute(31, 4), 0xCF);  // 16-31: blinking
  int fg, bg;
  UnpackAttribute(fg, bg, 0xCF);
  EXPECT_EQ(fg, 31);
  EXPECT_EQ(bg, 4);
  UnpackAttribute(fg, bg, 0x1E);
  EXPECT_EQ(fg, 14);
  EXPECT_EQ(bg, 1);
}

TEST(RepaintScreen, SavedScreenComesBackOnBothSides) {
  TestDoor t;
  t.door.ClearScreen(0);
  t.door.ShowText("Top line in {yellow{ and %^red^",
                  {.fg = 11, .bg = 1, .row = 1, .col = 1, .codes = true});
  t.door.BoxIt({.top = 5, .left = 10, .bottom = 9, .right = 30}, {.lines = 2,
                                                                  .fg = 14,
                                                                  .bg = 1,
                                                                  .fill_fg = 7,
                                                                  .fill_bg = 4,
                                                                  .fill_char = 177,
                                                                  .shadow_bg = 0,
                                                                  .title = "Box",
                                                                  .title_fg = 15,
                                                                  .title_bg = 2});
  t.door.ShowText("bottom", {.fg = 10, .row = 23, .col = 70, .codes = true});
  // The cell is written straight into the screen model, so its round trip through ScrSave and
  // RepaintScreen is checked as well.
  t.screen.PutCell(12, 5, 0, 0x8C);  // character 0, blinking
  // As the loop below reads it, each saved cell holds the character in the low byte and the
  // attribute in the high byte, 80 cells per row.
  const SavedScreen saved = t.door.ScrSave();

  t.door.ClearScreen(0);
  t.door.ShowText("something else", {.fg = 7, .row = 3, .col = 3, .codes = true});
  // The screen is changed before repainting, so a repaint that restored nothing would fail the
  // comparisons.
  t.door.RepaintScreen(saved);
  testing_support::VirtualTerminal vt;
  vt.Feed(t.line.sent());
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= 80; ++col) {
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
      const uint16_t cell = saved[static_cast<size_t>((row - 1) * 80 + col - 1)];
      ASSERT_EQ(t.screen.At(row, col).ch, cell & 0xFF);
      ASSERT_EQ(t.screen.At(row, col).attr, cell >> 8);
      // Only characters above blank are checked on the terminal; blank and character 0 cells are
      // compared on the local screen alone.
      if ((cell & 0xFF) > ' ') {
        ASSERT_EQ(vt.Char(row, col), cell & 0xFF);
        ASSERT_EQ(vt.Attribute(row, col), cell >> 8);
      }
    }
  }
}

}  // namespace
}  // namespace hatchway
