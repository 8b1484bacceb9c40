// The door's local screen (AnsiScreen, an ANSI.SYS model) and the caller's terminal
// (VirtualTerminal, libvterm) fed the same bytes must show the same characters and colours in
// every cell. The streams use what the door sends: ESC[r;cf positioning, SGR in the door's
// "ESC[1;33;44m" form, ESC[0m resets, ESC[0K, CR LF line ends, CP437 line-drawing characters,
// and ANSI art with relative cursor moves.
//
// Known differences, kept out of the compared streams and pinned down separately below:
// - ESC[2J homes the cursor on ANSI.SYS only (streams follow it with ESC[1;1H);
// - ESC[s / ESC[u work on ANSI.SYS only;
// - after a glyph in column 80 ANSI.SYS wraps at once, a VT terminal waits for the next glyph
//   (streams reposition after touching column 80 and never fill row 25 to its end);
// - bytes 01h-1Fh other than BS, TAB, LF, CR and ESC are glyphs on ANSI.SYS and controls on a
//   VT terminal (the door sends them only to the local screen);
// - SGR 4, 7 and 8 are attribute tricks on ANSI.SYS (blue, black on white, black on black).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/ansi_screen.h"
#include "testing/escape.h"
#include "testing/virtual_terminal.h"

namespace testing_support {
namespace {

using platform::AnsiScreen;

// The door's colour sequence for PC colours fg (0-15) on bg (0-7).
std::string DoorColour(int fg, int bg) {
  static constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return Esc("[") + (fg >= 8 ? "1" : "0") + ";3" + std::to_string(kPcToAnsi[fg & 7]) + ";4" +
         std::to_string(kPcToAnsi[bg & 7]) + "m";
}

std::string ReadArt(const std::string& name) {
  std::ifstream in(std::string(KLUNE_SOURCE_DIR) + "/src/testing/testdata/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Feeds `bytes` to both screens and compares every cell; returns the number of differences.
int CompareScreens(const std::string& bytes, bool compare_cursor = true) {
  AnsiScreen local;
  VirtualTerminal remote;
  local.Write(bytes);
  remote.Feed(bytes);
  int differences = 0;
  for (int row = 1; row <= AnsiScreen::kRows; ++row) {
    for (int col = 1; col <= AnsiScreen::kCols; ++col) {
      AnsiScreen::Cell cell = local.At(row, col);
      if (cell.ch != remote.Char(row, col) || cell.attr != remote.Attribute(row, col)) {
        if (++differences <= 5) {
          ADD_FAILURE() << "cell " << row << "," << col << ": local " << int{cell.ch} << "/"
                        << int{cell.attr} << ", remote " << int{remote.Char(row, col)} << "/"
                        << int{remote.Attribute(row, col)} << "\nremote screen:\n"
                        << remote.Dump();
        }
      }
    }
  }
  if (compare_cursor) {
    EXPECT_EQ(local.Row(), remote.CursorRow());
    EXPECT_EQ(local.Col(), remote.CursorCol());
  }
  return differences;
}

TEST(DifferentialTest, DoorStyleColouredText) {
  std::string s = Esc("[0m") + Esc("[2J") + Esc("[1;1H");
  s += Esc("[1;1f") + DoorColour(14, 1) + "Yellow on blue" + Esc("[0m");
  s += Esc("[2;10f") + DoorColour(4, 0) + "dark red " + DoorColour(12, 0) + "bright red" +
       Esc("[0m");
  // The blinking forms: dark colours get "5" for the intensity digit; bright ones keep the
  // bright sequence and add a blinking one.
  s += Esc("[3;1f") + Esc("[5;31;40m") + "blinking red" + Esc("[0m");
  s += Esc("[3;30f") + DoorColour(15, 4) + Esc("[5;37;41m") + "blinking bright white on red" +
       Esc("[0m");
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      s += Esc("[") + std::to_string(5 + fg) + ";" + std::to_string(1 + bg * 9) + "f" +
           DoorColour(fg, bg) + "\xB2" + std::to_string(fg) + Esc("[0m");
    }
  }
  s += Esc("[23;1f") + DoorColour(15, 0) + "Press ENTER" + Esc("[0m");
  EXPECT_EQ(CompareScreens(s), 0);
}

TEST(DifferentialTest, EraseToEndOfLineInColour) {
  std::string s = Esc("[5;1f") + DoorColour(7, 0) + std::string(79, '#') + Esc("[0m");
  s += Esc("[5;40f") + DoorColour(15, 4) + Esc("[0K") + Esc("[0m");
  s += Esc("[6;1f") + DoorColour(2, 0) + "keep" + Esc("[6;3f") + Esc("[0;37;40m") + Esc("[0K");
  s += Esc("[7;1f") + DoorColour(10, 1) + "blue line" + Esc("[0K") + Esc("[0m");
  EXPECT_EQ(CompareScreens(s), 0);
}

TEST(DifferentialTest, BoxDrawingWithCrLf) {
  std::string s = Esc("[1;1H") + DoorColour(11, 1);
  s += "\xDA" + std::string(20, '\xC4') + "\xBF\r\n";
  s += "\xB3 \xCD\xCB\xCD \xBA\xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE\xFE\xF9\xFA\xFB  \xB3\r\n";
  s += "\xC0" + std::string(20, '\xC4') + "\xD9\r\n";
  s += Esc("[0m") + "\x80\x81\x82\x9B\x9C\x9D\xA8\xAD\xAE\xAF\xE0\xE1\xE3\xEB\xEC\xFD\xFF!";
  EXPECT_EQ(CompareScreens(s), 0);
}

TEST(DifferentialTest, AnsiArtFiles) {
  for (const char* name : {"box.ans", "moves.ans", "dice.ans"}) {
    SCOPED_TRACE(name);
    std::string art = ReadArt(name);
    ASSERT_FALSE(art.empty());
    // The art clears with ESC[2J and then homes with ESC[1;1H itself.
    EXPECT_EQ(CompareScreens(art), 0);
  }
}

TEST(DifferentialTest, ScrollingWithCrLf) {
  std::string s;
  for (int i = 1; i <= 40; ++i) s += "line " + std::to_string(i) + "\r\n";
  s += DoorColour(14, 0) + "last";
  EXPECT_EQ(CompareScreens(s), 0);
}

TEST(DifferentialTest, RandomDoorOutput) {
  std::mt19937 rng(20240601);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string s;
    for (int step = 0; step < 60; ++step) {
      const int row = pick(1, 24);
      const int col = pick(1, 80);
      s += Esc("[") + std::to_string(row) + ";" + std::to_string(col) + "f";
      s += DoorColour(pick(0, 15), pick(0, 7));
      if (pick(0, 9) == 0) s += Esc("[5;3") + std::to_string(pick(0, 7)) + ";40m";
      if (pick(0, 7) == 0) {
        s += Esc("[0K");
      } else {
        // Printable CP437 only, ending at column 80 at the latest.
        const int length = pick(0, 81 - col);
        for (int i = 0; i < length; ++i) {
          int ch = pick(0x20, 0xFF);
          if (ch == 0x7F) ch = '~';
          s += static_cast<char>(ch);
        }
      }
      s += Esc("[0m");
    }
    // Every stream ends with a positioning, so no pending wrap is left over.
    s += Esc("[24;1f");
    EXPECT_EQ(CompareScreens(s), 0);
  }
}

TEST(DifferentialTest, KnownDifferences) {
  {
    SCOPED_TRACE("ESC[2J homes only on ANSI.SYS");
    AnsiScreen local;
    VirtualTerminal remote;
    const std::string s = Esc("[5;5H") + Esc("[2J");
    local.Write(s);
    remote.Feed(s);
    EXPECT_EQ(local.Row(), 1);
    EXPECT_EQ(local.Col(), 1);
    EXPECT_EQ(remote.CursorRow(), 5);
    EXPECT_EQ(remote.CursorCol(), 5);
  }
  {
    SCOPED_TRACE("ESC[s / ESC[u only on ANSI.SYS");
    AnsiScreen local;
    VirtualTerminal remote;
    const std::string s = Esc("[5;5H") + Esc("[s") + Esc("[9;9H") + Esc("[u") + "x";
    local.Write(s);
    remote.Feed(s);
    EXPECT_EQ(local.At(5, 5).ch, 'x');
    EXPECT_EQ(remote.Char(9, 9), 'x');
  }
  {
    SCOPED_TRACE("wrap at once versus pending wrap");
    AnsiScreen local;
    VirtualTerminal remote;
    const std::string s = Esc("[3;79H") + "ab" + Esc("[C") + "c";
    local.Write(s);
    remote.Feed(s);
    EXPECT_EQ(local.At(4, 2).ch, 'c');  // wrapped to row 4, moved right, wrote
    EXPECT_EQ(remote.Char(3, 80), 'c');  // the move ended the pending wrap: 'c' replaced 'b'
    EXPECT_EQ(remote.Char(4, 1), ' ');
  }
  {
    SCOPED_TRACE("control bytes");
    AnsiScreen local;
    VirtualTerminal remote;
    const std::string s = "a\x03z";
    local.Write(s);
    remote.Feed(s);
    EXPECT_EQ(local.RowText(1).substr(0, 3), "a\x03z");
    EXPECT_EQ(remote.RowText(1).substr(0, 3), "az ");
  }
  {
    SCOPED_TRACE("reverse video");
    AnsiScreen local;
    VirtualTerminal remote;
    const std::string s = Esc("[1;32;44m") + Esc("[7m") + "r";
    local.Write(s);
    remote.Feed(s);
    EXPECT_EQ(local.At(1, 1).attr, 0x78);     // ANSI.SYS: black on white, still bright
    EXPECT_EQ(remote.Attribute(1, 1), 0x29);  // VT: colours swapped, bold brightens the blue
  }
}

}  // namespace
}  // namespace testing_support
