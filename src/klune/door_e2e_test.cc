// The real klune program on a pseudo-terminal, as a sysop starts it at the console: what the
// console shows, read back through a terminal emulator.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "klune/bbs_node_test_util.h"
#include "testing/pty_process.h"
#include "testing/virtual_terminal.h"

namespace {

using testing_support::PtyProcess;
using testing_support::Sample;
using testing_support::TempDir;
using testing_support::kKlune;

TEST(DoorOnAConsole, NoConfigurationFileShowsTheBigErrorBanner) {
  TempDir dir;
  PtyProcess door({kKlune, {}, dir.path(), {}, false});
  EXPECT_EQ(door.WaitExit(8000), 0);
  testing::VirtualTerminal vt;
  vt.FeedUtf8(door.console_output());
  // "ERROR!" in 8 x 8 letters of "#" from row 8, column 20, and the message on row 20.
  int hashes = 0;
  for (int row = 8; row <= 15; ++row) {
    for (int col = 20; col <= 67; ++col) hashes += vt.Char(row, col) == '#';
  }
  EXPECT_GT(hashes, 100) << vt.Dump();
  EXPECT_EQ(vt.RowText(20).substr(19, 41), "No Configuration file has been specified!");
  EXPECT_EQ(vt.Fg(8, 21) == 15 || vt.Fg(8, 22) == 15 || vt.Fg(8, 20) == 15, true);
  EXPECT_EQ(dir.Read("HATCHW.ERR"), "");  // a quiet end, not a run-time failure
}

TEST(DoorOnAConsole, LocalGameDrawsTheTitleBoxAndQuits) {
  TempDir dir;
  dir.Write("klune.cfg", Sample("KLUNE.CFG"));  // found whatever the case on disk
  dir.Write("KLUNE.INS", Sample("KLUNE.INS"));
  PtyProcess door({kKlune, {"KLUNE.CFG", "LOCAL"}, dir.path(),
                   testing_support::FakeTimeEnv("2026-03-02 12:00:00"), false});
  door.Pump(5000, "Instructions");
  testing::VirtualTerminal vt;
  vt.FeedUtf8(door.console_output());
  // A double-line box on the title screen: its corners are where the sides meet.
  int top = 0, left = 0;
  for (int row = 1; row <= 23 && !top; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (vt.Char(row, col) == 201) {
        top = row;
        left = col;
        break;
      }
    }
  }
  ASSERT_GT(top, 0) << vt.Dump();
  int right = left + 1;
  while (right <= 80 && vt.Char(top, right) == 205) ++right;
  EXPECT_EQ(vt.Char(top, right), 187) << vt.Dump();
  int bottom = top + 1;
  while (bottom <= 23 && vt.Char(bottom, left) == 186) ++bottom;
  EXPECT_EQ(vt.Char(bottom, left), 200);
  EXPECT_EQ(vt.Char(bottom, right), 188);
  EXPECT_TRUE(vt.Contains("HOME=Help"));  // the sysop's status rows
  door.TypeAtConsole("n");
  door.Pump(2000, "Roll Dice");
  door.TypeAtConsole("q");
  EXPECT_EQ(door.AnswerPausesUntilExit(8000), 0);
  EXPECT_EQ(dir.Read("HATCHW.ERR"), "");
}

}  // namespace
