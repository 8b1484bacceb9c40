#include <gtest/gtest.h>

#include "hatchway/attributes.h"
#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace hatchway {
namespace {

using testing_support::TestDoor;

std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

TEST(BoxIt, DoubleLineBoxWithoutTitleOnBothSides) {
  TestDoor t;
  t.door.BoxIt(5, 10, 10, 40, 2, 14, 1, 0, 0, 32, -1, "", 15, 1);
  testing::VirtualTerminal vt;
  vt.Feed(t.line.sent());
  const std::string top = Bytes({201}) + std::string(29, '\xCD') + Bytes({187});
  EXPECT_EQ(vt.RowText(5).substr(9, 31), top);
  EXPECT_EQ(t.screen.RowText(5).substr(9, 31), top);
  EXPECT_EQ(vt.Char(7, 10), 186);
  EXPECT_EQ(vt.Char(7, 40), 186);
  EXPECT_EQ(vt.RowText(10).substr(9, 31), Bytes({200}) + std::string(29, '\xCD') + Bytes({188}));
  EXPECT_EQ(vt.Fg(5, 10), 14);
  EXPECT_EQ(vt.Bg(5, 10), 1);
  EXPECT_EQ(vt.Char(7, 20), ' ');  // not filled
}

TEST(BoxIt, TitleCentredInItsOwnColoursOrDroppedWhenTooLong) {
  TestDoor t;
  t.door.BoxIt(2, 1, 6, 22, 1, 7, 0, 0, 0, 32, -1, "Scores", 14, 4);
  // Inside width 20, " Scores " is 8 long: 5 pieces each side, plus one on the right (odd).
  EXPECT_EQ(t.screen.RowText(2).substr(0, 22),
            Bytes({218}) + std::string(5, '\xC4') + Bytes({180}) + " Scores " + Bytes({195}) +
                std::string(5, '\xC4') + Bytes({191}));
  EXPECT_EQ(t.screen.At(2, 9).attr, PackAttribute(14, 4));
  TestDoor narrow;
  narrow.door.BoxIt(2, 1, 6, 10, 1, 7, 0, 0, 0, 32, -1, "Too long", 14, 4);
  EXPECT_EQ(narrow.screen.RowText(2).substr(0, 10),
            Bytes({218}) + std::string(8, '\xC4') + Bytes({191}));
}

TEST(BoxIt, FillAndShadowReadTheLocalScreen) {
  TestDoor t;
  t.door.ShowText(std::string(80, 'x'), 14, 0, 0, 0, 4, 1, 0, 0, 0, 0);
  t.door.BoxIt(2, 70, 3, 79, 1, 7, 0, 15, 1, 176, 2, "", 7, 0);
  // Column 80 is the only shadow column; what was there is shown dimmed on green.
  EXPECT_EQ(t.screen.At(3, 80).attr & 0x70, 2 << 4);
  EXPECT_EQ(t.screen.At(4, 73).ch, 'x');
  EXPECT_EQ(t.screen.At(4, 73).attr, PackAttribute(6, 2));  // yellow 14 - 8 = brown
  EXPECT_EQ(t.screen.At(4, 71).attr, PackAttribute(14, 0));  // before the shadow run
  EXPECT_EQ(t.screen.Attribute(), PackAttribute(15, 1));     // left at the fill colour
  TestDoor none;
  none.door.BoxIt(2, 2, 4, 6, 9, 7, 0, 0, 0, 32, 8, "", 7, 0);  // style 9: blanks; no shadow
  EXPECT_EQ(none.screen.RowText(2).substr(1, 5), "     ");
  EXPECT_EQ(none.screen.At(5, 4).attr, 0x07);
}

TEST(Attributes, PackAndUnpack) {
  EXPECT_EQ(PackAttribute(15, 4), 0x4F);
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
  t.door.ShowText("Top line in {yellow{ and %^red^", 11, 1, 0, 0, 1, 1, 0, 0, 0, 1);
  t.door.BoxIt(5, 10, 9, 30, 2, 14, 1, 7, 4, 177, 0, "Box", 15, 2);
  t.door.ShowText("bottom", 10, 0, 0, 0, 23, 70, 0, 0, 0, 1);
  t.screen.PutCell(12, 5, 0, 0x8C);  // character 0, blinking
  const SavedScreen saved = t.door.ScrSave();

  t.door.ClearScreen(0);
  t.door.ShowText("something else", 7, 0, 0, 0, 3, 3, 0, 0, 0, 1);
  t.door.RepaintScreen(saved);
  testing::VirtualTerminal vt;
  vt.Feed(t.line.sent());
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= 80; ++col) {
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
      const uint16_t cell = saved[static_cast<size_t>((row - 1) * 80 + col - 1)];
      ASSERT_EQ(t.screen.At(row, col).ch, cell & 0xFF);
      ASSERT_EQ(t.screen.At(row, col).attr, cell >> 8);
      if ((cell & 0xFF) > ' ') {
        ASSERT_EQ(vt.Char(row, col), cell & 0xFF);
        ASSERT_EQ(vt.Attribute(row, col), cell >> 8);
      }
    }
  }
}

}  // namespace
}  // namespace hatchway
