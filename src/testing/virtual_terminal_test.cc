/*
 * Checks VirtualTerminal against hand-worked screens: CP437 round trips, control bytes, SGR-to-PC
 * colour mapping, erase fill, the VT behaviours that differ from ANSI.SYS, search and dump,
 * replies to ESC[6n and the .BIN layout. Each test builds its own terminal and feeds it through
 * Feed or SaveBin, so the expectations are written as CP437 codes and PC colour numbers.
 */
#include "testing/virtual_terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/escape.h"
#include "testing/files.h"

namespace testing_support {
namespace {

TEST(VirtualTerminalTest, EmptyScreen) {
  VirtualTerminal vt;
  EXPECT_EQ(vt.Char(1, 1), ' ');
  EXPECT_EQ(vt.RowText(25), std::string(80, ' '));
  // 0x07 is light grey on black, the default pen.
  EXPECT_EQ(vt.Attribute(1, 1), 0x07);
  EXPECT_EQ(vt.CursorRow(), 1);
  EXPECT_EQ(vt.CursorCol(), 1);
  EXPECT_EQ(vt.Dump(), std::string(24, '\n'));
  EXPECT_THROW(vt.Char(26, 1), std::out_of_range);
  EXPECT_THROW(vt.Fg(1, 81), std::out_of_range);
}

TEST(VirtualTerminalTest, Cp437BytesReadBackAsTheirCodes) {
  VirtualTerminal vt;
  // 9Bh would be a C1 CSI if it were fed raw; FFh would vanish.
  vt.Feed("\xC9\xCD\xBB\xDB\xB0\x9B\x81\xE1\xFF!");
  EXPECT_EQ(vt.RowText(1).substr(0, 10), "\xC9\xCD\xBB\xDB\xB0\x9B\x81\xE1\xFF!");
  // Ten cells were written, so the cursor stands in column 11.
  EXPECT_EQ(vt.CursorCol(), 11);
  // Dump gives each of the first four cells as three bytes of UTF-8, hence 12 bytes.
  EXPECT_EQ(vt.Dump().substr(0, 12), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x96\x88");
}

TEST(VirtualTerminalTest, ControlBytesStayControls) {
  VirtualTerminal vt;
  // The literal is split because "\x0ec" would read the c as a further hex digit; the three
  // controls print nothing and take no cell.
  vt.Feed("ab\x01\x07\x0e" "c\r\nd");
  EXPECT_EQ(vt.RowText(1).substr(0, 4), "abc ");
  EXPECT_EQ(vt.Char(2, 1), 'd');
}

TEST(VirtualTerminalTest, ColoursInPcTerms) {
  struct Case {
    const char* name;
    std::string sgr;
    int fg;
    int bg;
    bool blink;
    uint8_t attr;
  };
  // Each attr is fg | bg << 4 | blink << 7. The second SGR of the blinking case has no 0, so the
  // bold stays: 15 | 4 << 4 | 0x80 = 0xCF. ESC[94m is index 12, giving kAnsiToPc[4] + 8 = 9.
  // Reverse turns green on blue into fg 1, bg 2, which is 0x21.
  const Case cases[] = {
      {"default", "", 7, 0, false, 0x07},
      {"bright yellow on blue", Esc("[1;33;44m"), 14, 1, false, 0x1E},
      {"dark red", Esc("[0;31;40m"), 4, 0, false, 0x04},
      {"cyan on brown", Esc("[0;36;43m"), 3, 6, false, 0x63},
      {"blinking bright white on red", Esc("[1;37;41m") + Esc("[5;37;41m"), 15, 4, true,
       0xCF},
      {"dark grey", Esc("[1;30;40m"), 8, 0, false, 0x08},
      {"reset", Esc("[1;5;32;45m") + Esc("[0m"), 7, 0, false, 0x07},
      {"aixterm bright", Esc("[94m"), 9, 0, false, 0x09},
      {"reverse swaps", Esc("[0;32;44;7m"), 1, 2, false, 0x21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh terminal for each case, so no pen carries over from the one before.
    VirtualTerminal vt;
    vt.Feed(c.sgr + "X");
    EXPECT_EQ(vt.Char(1, 1), 'X');
    EXPECT_EQ(vt.Fg(1, 1), c.fg);
    EXPECT_EQ(vt.Bg(1, 1), c.bg);
    EXPECT_EQ(vt.Blink(1, 1), c.blink);
    EXPECT_EQ(vt.Attribute(1, 1), c.attr);
  }
}

TEST(VirtualTerminalTest, EraseLineFillsWithTheCurrentBackground) {
  VirtualTerminal vt;
  // ESC[0K erases from the cursor in column 4 to the row's end with the new pen's blue background;
  // the cells before it keep black.
  vt.Feed(Esc("[3;1H") + "abcdef" + Esc("[3;4H") + Esc("[0;37;44m") + Esc("[0K"));
  EXPECT_EQ(vt.RowText(3).substr(0, 6), "abc   ");
  EXPECT_EQ(vt.Bg(3, 4), 1);
  EXPECT_EQ(vt.Bg(3, 80), 1);
  EXPECT_EQ(vt.Bg(3, 3), 0);
}

// Where a VT-style terminal and ANSI.SYS part ways: tests that compare the two screens
// stay clear of these.
TEST(VirtualTerminalTest, KnownDifferencesFromAnsiSys) {
  VirtualTerminal vt;
  vt.Feed(Esc("[5;10H") + Esc("[2J"));
  EXPECT_EQ(vt.CursorRow(), 5);  // ESC[2J does not home
  EXPECT_EQ(vt.CursorCol(), 10);

  vt.Feed(Esc("[s") + Esc("[1;1H") + Esc("[u"));
  EXPECT_EQ(vt.CursorRow(), 1);  // ESC[s / ESC[u do nothing

  vt.Feed(Esc("[7;20H") + "\n");
  EXPECT_EQ(vt.CursorRow(), 8);  // bare LF keeps the column, as on ANSI.SYS
  EXPECT_EQ(vt.CursorCol(), 20);

  vt.Feed(Esc("[9;79H") + "ab");
  EXPECT_EQ(vt.CursorRow(), 9);  // wrap pending after column 80
  EXPECT_EQ(vt.CursorCol(), 80);
  vt.Feed("c");
  // The pending wrap happens only now, so c lands at the start of row 10.
  EXPECT_EQ(vt.Char(10, 1), 'c');
}

TEST(VirtualTerminalTest, ContainsAndDump) {
  VirtualTerminal vt;
  vt.Feed(Esc("[3;5H") + "Top Players" + Esc("[25;1H") + "\xB3 status \xB3");
  EXPECT_TRUE(vt.Contains("Top Players"));
  EXPECT_TRUE(vt.Contains("\xB3 status"));
  // The text never holds two spaces, so a near match fails.
  EXPECT_FALSE(vt.Contains("Top  Players"));
  std::string dump = vt.Dump();
  // Rows 1 and 2 are empty and column 5 adds four spaces; rows 3 to 24 end in 22 newlines; B3h
  // comes back as its 3-byte UTF-8 form.
  EXPECT_EQ(dump, "\n\n    Top Players" + std::string(22, '\n') +
                      "\xE2\x94\x82 status \xE2\x94\x82");
}

TEST(VirtualTerminalTest, AnswersCursorPositionRequests) {
  VirtualTerminal vt;
  vt.Feed(Esc("[5;10H") + Esc("[6n"));
  EXPECT_EQ(vt.TakeReplies(), Esc("[5;10R"));
  // Replies are handed out once.
  EXPECT_EQ(vt.TakeReplies(), "");
}

TEST(VirtualTerminalTest, SaveBinWritesCharacterAndAttributePerCell) {
  VirtualTerminal vt;
  vt.Feed(Esc("[1;33;44m") + "A" + Esc("[25;80H") + Esc("[0;31;40m") + "\xDB");
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("vt_savebin_" + std::to_string(getpid()) + ".bin");
  vt.SaveBin(path);
  std::string bin = ReadFile(path);
  std::filesystem::remove(path);
  ASSERT_EQ(bin.size(), 4000u);
  // Cell 1,1 is A with 0x1E; cell 1,2 is a blank with the default 0x07.
  EXPECT_EQ(bin.substr(0, 4), "A\x1E \x07");
  // Writing into column 80 of the last row leaves the wrap pending, so there is no scroll and the
  // last cell holds DBh with dark red 0x04.
  EXPECT_EQ(bin.substr(3998), "\xDB\x04");
}

}  // namespace
}  // namespace testing_support
