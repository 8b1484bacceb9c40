// The real klune program on a pseudo-terminal, as a sysop starts it at the console: what the
// console shows, read back through a terminal emulator.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "klune/bbs_node_test_util.h"
#include "testing/pty_process.h"
#include "testing/virtual_terminal.h"

namespace {

using klune::kKlune;
using klune::Sample;
using testing_support::PtyProcess;
using testing_support::TempDir;

// The sysop starting the door with no words at all on a console: the usage and what is
// missing, exit code 2, and no file made in the folder the sysop stands in.
TEST(DoorOnAConsole, NoConfigurationFileShowsTheUsageAndMakesNoFile) {
  TempDir dir;
  PtyProcess door({kKlune, {}, dir.path(), {}, false});
  EXPECT_EQ(door.WaitExit(8000), 2);
  testing_support::VirtualTerminal vt;
  vt.FeedUtf8(door.console_output());
  EXPECT_EQ(vt.RowText(1).substr(0, 34), "klune: no configuration file named") << vt.Dump();
  EXPECT_EQ(vt.RowText(2).substr(0, 19), "Usage: klune CONFIG") << vt.Dump();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DoorOnAConsole, LocalGameDrawsTheTitleBoxAndQuits) {
  TempDir dir;
  dir.Write("klune.cfg", Sample("KLUNE.CFG"));  // found whatever the case on disk
  dir.Write("KLUNE.INS", Sample("KLUNE.INS"));
  PtyProcess door({kKlune, {"KLUNE.CFG", "LOCAL"}, dir.path(),
                   testing_support::FakeTimeEnv("2026-03-02 12:00:00"), false});
  door.Pump(5000, "Instructions");
  testing_support::VirtualTerminal vt;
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

// A whole local game as a person plays it: title, instructions, rolls, save, quit.
TEST(DoorOnAConsole, LocalGamePlayedThroughToTheEnd) {
  TempDir dir;
  dir.Write("KLUNE.CFG", Sample("KLUNE.CFG"));
  dir.Write("KLUNE.INS", Sample("KLUNE.INS"));
  PtyProcess door({kKlune, {"klune.cfg", "local"}, dir.path(),
                   testing_support::FakeTimeEnv("2026-03-02 20:15:00"), false});
  auto screen = [&] {
    testing_support::VirtualTerminal vt;
    vt.FeedUtf8(door.console_output());
    return vt.Dump();
  };
  door.Pump(5000, "Want Instructions");
  EXPECT_NE(screen().find("K L U N E"), std::string::npos) << screen();
  EXPECT_NE(screen().find("Version: 1.5"), std::string::npos);

  door.TypeAtConsole("y");
  door.Pump(3000, "How to Play");
  EXPECT_NE(screen().find("three eight-sided dice"), std::string::npos) << screen();
  door.TypeAtConsole("\r");  // the page pause of a long file
  door.Pump(1000);
  door.TypeAtConsole("\r");  // the pause at its end
  door.Pump(3000, "Roll Dice");
  std::string play = screen();
  EXPECT_NE(play.find("Turns:"), std::string::npos) << play;
  EXPECT_NE(play.find("J A C K P O T:"), std::string::npos);
  EXPECT_NE(play.find("Hi-Score Points:"), std::string::npos);

  for (int roll = 0; roll < 3; ++roll) {
    door.TypeAtConsole("\r");
    door.Pump(500);
  }
  door.TypeAtConsole("s");
  door.Pump(500);
  EXPECT_NE(screen().find("Current Points:"), std::string::npos) << screen();
  door.TypeAtConsole("q");
  EXPECT_EQ(door.AnswerPausesUntilExit(10000), 0);
  // The last screen before the door left the terminal's alternate screen.
  const std::string& out = door.console_output();
  testing_support::VirtualTerminal last;
  last.FeedUtf8(out.substr(0, out.rfind("\x1b[?1049l")));
  EXPECT_TRUE(last.Contains("Returning you to DOS")) << last.Dump();
  EXPECT_EQ(dir.Read("HATCHW.ERR"), "");
  // The caller was admitted as a player and the jackpot file exists for the other nodes.
  const std::string players = dir.Read("KLUNE.USR");
  ASSERT_FALSE(players.empty());
  EXPECT_EQ(players.size() % 52, 0u);
  EXPECT_NE(players.find("SYSOP"), std::string::npos);
  EXPECT_EQ(dir.Read("Jackpot").size(), 58u);
}

}  // namespace
