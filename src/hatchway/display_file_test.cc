// Display files: paging every 21 lines, cursor-movement ANSI files in one piece, missing files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testing/files.h"
#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace hatchway {
namespace {

using testing_support::TestDoor;

class ShowFileTest : public ::testing::Test {
 protected:
  // Each test runs in a fresh directory named after the process id and made current, so relative
  // file names resolve there; TearDown restores the old directory and removes the new one.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("showfile_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static void Write(const char* name, const std::string& bytes) {
    testing_support::WriteFile(name, bytes);
  }
  static std::string Lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
  }
  // Counts occurrences, overlapping ones included, since each search resumes one byte after the
  // last hit.
  static size_t Count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
      ++n;
    }
    return n;
  }
  std::filesystem::path old_, dir_;
};

TEST_F(ShowFileTest, TwentyOneLinesNeedNoMidFilePause) {
  Write("help.txt", Lines(21));
  TestDoor t;
  t.line.Type("\r");
  t.door.ShowFile("HELP.TXT", 1, 1);  // found whatever its case
  const std::string& sent = t.line.sent();
  // Each paged line is sent as the text, a NUL and CR LF; the explicit length keeps the embedded
  // NUL in the expected string.
  EXPECT_NE(sent.find(std::string("line 21\0\r\n", 10)), std::string::npos);
  EXPECT_EQ(Count(sent, "or (\x1b[0m"), 0u);                // no "Continue or Exit" pause
  EXPECT_EQ(Count(sent, "to Continue "), 1u);               // the final PressEnter
}

TEST_F(ShowFileTest, TwentyTwoLinesPauseAfterTwentyOneAndEStops) {
  Write("help.txt", Lines(40));
  TestDoor t;
  t.line.Type("E");
  t.line.Type("\r", 1000);
  t.door.ShowFile("help.txt", 1, 1);
  const std::string& sent = t.line.sent();
  EXPECT_NE(sent.find("line 21"), std::string::npos);
  EXPECT_EQ(sent.find("line 22"), std::string::npos);  // E ended the display
  EXPECT_NE(sent.find("to Continue or "), std::string::npos);
  // The typed "\r" was consumed by that final PressEnter, leaving InputText empty.
  EXPECT_EQ(t.door.InputText, "");                      // the final PressEnter still ran
}

TEST_F(ShowFileTest, ContinuingClearsForTheNextPage) {
  Write("help.txt", Lines(25));
  TestDoor t;
  t.line.Type("\r");
  t.line.Type("\r", 1000);
  t.door.ShowFile("help.txt", 0, 1);
  testing_support::VirtualTerminal vt;
  vt.Feed(t.line.sent());
  // (ESC[2J homes the cursor on ANSI.SYS-style terminals, not on this VT emulator: the rows
  // of the second page are where the emulator's cursor was.)
  EXPECT_TRUE(vt.Contains("line 22"));
  EXPECT_TRUE(vt.Contains("line 25"));
  EXPECT_FALSE(vt.Contains("line 21"));
}

TEST_F(ShowFileTest, CursorMovementFileGoesInOnePiece) {
  // "ESC[2B" moves the cursor, so the whole file is sent as one piece.
  const std::string art = "\x1b[2J\x1b[5;10Hbox\r\n\x1b[s\x1b[2Bmoved\r\nlast line\r\n";
  Write("art.ans", art);
  TestDoor t;
  t.door.ShowFile("art.ans", 0, 2);
  const std::string joined = std::string("\x1b[2J\x1b[5;10Hbox\x1b[s\x1b[2Bmovedlast line") + '\0';
  // The lines are joined without their CR LF and end in one NUL; the prefix comes from positioning
  // at row 1 column 1 in colour 15 instead of clearing, because mode is not 1.
  EXPECT_EQ(t.line.sent(), "\x1b[1;1f\x1b[1;37;40m\x1b[0m" + joined);
  // CurRow is set to the number of lines read, here 3.
  EXPECT_EQ(t.door.CurRow, 3);
  Write("lower.ans", "plain\r\nthen \x1b[s save in lower\x1b[2b\r\n");
  TestDoor lower;
  lower.door.ShowFile("lower.ans", 0, 2);
  EXPECT_EQ(lower.line.sent().find("\r\n"), std::string::npos);  // "[s" in any case counts
}

TEST_F(ShowFileTest, MissingFileAndTrailingBlanks) {
  TestDoor t;
  t.door.ShowFile("nothere.txt", 1, 1);
  EXPECT_NE(t.line.sent().find("File not found!"), std::string::npos);
  EXPECT_NE(t.line.sent().find('\a'), std::string::npos);
  // The test clock moved at least two seconds because of the pause after the message.
  EXPECT_GE(t.clock.MonotonicMillis(), 2000);
  Write("KLUNE.INS", "hello\r\n");
  TestDoor blanks;
  blanks.line.Type("\r");
  blanks.door.ShowFile("  KLUNE.INS   ", 1, 1);
  EXPECT_NE(blanks.line.sent().find(std::string("hello\0\r\n", 8)), std::string::npos);
}

TEST_F(ShowFileTest, AnsiColourFileWithoutMovesIsPagedAndPassedThrough) {
  Write("colour.ans", "\x1b[1;33mYellow\x1b[0m\r\n" + Lines(30));
  TestDoor t;
  t.line.Type("E");
  t.door.ShowFile("colour.ans", 0, 1);
  EXPECT_NE(t.line.sent().find(std::string("\x1b[1;33mYellow\x1b[0m\0\r\n", 20)),
            std::string::npos);
  // Cell (1,1) holds 0x0E, yellow on black, because ESC[1;33m was interpreted by the local console
  // as well.
  EXPECT_EQ(t.screen.At(1, 1).attr, 0x0E);  // the local console interpreted it too
}

}  // namespace
}  // namespace hatchway
