// The real klune program in local mode on the sysop's terminal, whatever its size: the status
// rows readable and in place, the caller's rows intact, a resize and F9 repainting everything
// at once; and klune-console giving the sysop's terminal back as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "klune/bbs_node_test_util.h"
#include "testing/pty_process.h"
#include "testing/virtual_terminal.h"

namespace {

using klune::BbsNode;
using klune::kKlune;
using klune::Sample;
using testing_support::PtyProcess;
using testing_support::TempDir;

const char* const kKluneConsole = KLUNE_BIN_DIR "/klune-console";
const std::string kF9 = "\x1b[20~";

std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A local game on a terminal of the given size, at the play screen.
struct LocalDoor {
  LocalDoor(int rows, int cols) {
    dir.Write("KLUNE.CFG", Sample("KLUNE.CFG"));
    door = std::make_unique<PtyProcess>(PtyProcess::Options{
        kKlune, {"KLUNE.CFG", "LOCAL"}, dir.path(),
        testing_support::FakeTimeEnv("2026-03-02 12:00:00"), false, rows, cols});
    door->Pump(5000, "Instructions");
    door->TypeAtConsole("n");
    door->Pump(3000, "Roll Dice");
    door->Pump(300);
  }
  // What the terminal shows now: everything drawn so far, fed into a terminal of `rows` x
  // `cols` that took on each size when the test resized it.
  std::unique_ptr<testing_support::VirtualTerminal> Screen(int rows, int cols) {
    auto vt = std::make_unique<testing_support::VirtualTerminal>(rows, cols);
    vt->FeedUtf8(door->console_output());
    return vt;
  }
  TempDir dir;
  std::unique_ptr<PtyProcess> door;
};

// Row `row` of the terminal is the status row 24 (who is on) or 25 (the key help and time);
// `row25` 0: status row 25 is shown nowhere.
void ExpectStatusRows(const testing_support::VirtualTerminal& vt, int row24, int row25) {
  EXPECT_EQ(vt.RowText(row24).substr(0, 8), "1 (LOCAL") << vt.Dump();
  EXPECT_NE(vt.RowText(row24).find("KLUNE 1.5"), std::string::npos) << vt.Dump();
  if (row25 == 0) {
    EXPECT_FALSE(vt.Contains("HOME=Help")) << vt.Dump();
    return;
  }
  EXPECT_EQ(vt.RowText(row25).substr(59, 9), "HOME=Help") << vt.Dump();
  EXPECT_EQ(vt.RowText(row25).substr(74, 5), "12:00") << vt.Dump();
  EXPECT_EQ(vt.Bg(row25, 60), 7);  // black on white
  EXPECT_EQ(vt.Fg(row25, 60), 0);
}

// The play screen's rows that must show, whatever part of it fits.
void ExpectPlayScreen(const testing_support::VirtualTerminal& vt) {
  EXPECT_TRUE(vt.Contains("Roll Dice")) << vt.Dump();
}

TEST(LocalScreen, EveryTerminalSizeKeepsTheStatusRowsInPlace) {
  struct Case {
    int rows, cols;
    int row24, row25;  // where the status rows must be (0: not shown)
  } cases[] = {{23, 80, 22, 23}, {24, 80, 24, 0}, {25, 80, 24, 25}, {40, 100, 24, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    LocalDoor local(c.rows, c.cols);
    auto vt = local.Screen(c.rows, c.cols);
    ExpectStatusRows(*vt, c.row24, c.row25);
    ExpectPlayScreen(*vt);
    // Nothing below the status rows, nothing right of column 80.
    for (int row = std::max(c.row24, c.row25) + 1; row <= c.rows; ++row) {
      EXPECT_EQ(Trimmed(vt->RowText(row)), "") << "row " << row << "\n" << vt->Dump();
    }
    for (int row = 1; row <= c.rows && c.cols > 80; ++row) {
      EXPECT_EQ(Trimmed(vt->RowText(row).substr(80)), "") << "row " << row;
    }
    local.door->TypeAtConsole("q");
    EXPECT_EQ(local.door->AnswerPausesUntilExit(8000), 0);
  }
}

TEST(LocalScreen, AResizeRepaintsEverythingAtOnce) {
  LocalDoor local(25, 80);
  testing_support::VirtualTerminal vt(25, 80);
  size_t fed = 0;
  auto feed = [&] {
    const std::string& out = local.door->console_output();
    vt.FeedUtf8(std::string_view(out).substr(fed));
    fed = out.size();
  };
  feed();
  ExpectStatusRows(vt, 24, 25);

  local.door->Resize(23, 80);
  vt.Resize(23, 80);
  local.door->Pump(2000, "HOME=Help");
  local.door->Pump(300);
  feed();
  ExpectStatusRows(vt, 22, 23);
  ExpectPlayScreen(vt);

  local.door->Resize(40, 100);
  vt.Resize(40, 100);
  const size_t before = local.door->console_output().size();
  for (int waited = 0; waited < 3000 && local.door->console_output().size() == before;
       waited += 100) {
    local.door->Pump(100);
  }
  local.door->Pump(300);
  feed();
  ExpectStatusRows(vt, 24, 25);
  ExpectPlayScreen(vt);
  // Row 23 is the caller's again: the status row drawn there before is gone.
  EXPECT_EQ(vt.RowText(23).find("HOME=Help"), std::string::npos) << vt.Dump();
  for (int row = 26; row <= 40; ++row) EXPECT_EQ(Trimmed(vt.RowText(row)), "") << row;

  // A storm of resizes, ending at 80x25: the door survives and the screen is whole.
  for (int i = 0; i < 50; ++i) local.door->Resize(10 + i % 30, 40 + i);
  local.door->Resize(25, 80);
  vt.Resize(25, 80);
  local.door->Pump(1500);
  feed();
  ExpectStatusRows(vt, 24, 25);
  ExpectPlayScreen(vt);
  local.door->TypeAtConsole("q");
  EXPECT_EQ(local.door->AnswerPausesUntilExit(8000), 0);
  EXPECT_EQ(local.dir.Read("HATCHW.ERR"), "");
}

// On 24 rows, the usual size of a terminal window, every page the caller sees is whole on the
// local screen, however far down it ends: the instructions and the top players from their
// first row, status row 24 under them.
TEST(LocalScreen, On24RowsThePagesShowFromTheirFirstRow) {
  TempDir dir;
  dir.Write("KLUNE.CFG", Sample("KLUNE.CFG"));
  dir.Write("KLUNE.INS", Sample("KLUNE.INS"));
  PtyProcess door({kKlune, {"KLUNE.CFG", "LOCAL"}, dir.path(),
                   testing_support::FakeTimeEnv("2026-03-02 20:15:00"), false, 24, 80});
  auto screen = [&] {
    auto vt = std::make_unique<testing_support::VirtualTerminal>(24, 80);
    vt->FeedUtf8(door.console_output());
    return vt;
  };
  door.Pump(5000, "Want Instructions");
  door.TypeAtConsole("y");
  door.Pump(3000, "How to Play");
  door.Pump(500);
  auto instructions = screen();
  EXPECT_EQ(Trimmed(instructions->RowText(1)),
            "                        K L U N E   D I C E   -   How to Play")
      << instructions->Dump();
  EXPECT_TRUE(instructions->Contains("three eight-sided dice"));
  ExpectStatusRows(*instructions, 24, 0);

  door.TypeAtConsole("\r");  // the page pause of a long file
  door.Pump(1000);
  door.TypeAtConsole("\r");  // the pause at its end
  door.Pump(3000, "Roll Dice");
  door.Pump(300);
  const size_t before_quit = door.console_output().size();
  door.TypeAtConsole("q");
  for (int waited = 0; waited < 5000; waited += 100) {
    door.Pump(100);
    if (door.console_output().find("PLAYERS", before_quit) != std::string::npos) break;
  }
  door.Pump(500);
  auto top = screen();
  EXPECT_NE(top->RowText(1).find("TOP"), std::string::npos) << top->Dump();
  EXPECT_NE(top->RowText(1).find("PLAYERS"), std::string::npos) << top->Dump();
  ExpectStatusRows(*top, 24, 0);
  EXPECT_EQ(door.AnswerPausesUntilExit(8000), 0);
  EXPECT_EQ(dir.Read("HATCHW.ERR"), "");
}

TEST(LocalScreen, F9OffBlanksTheScreenAndOnBringsItAllBack) {
  LocalDoor local(25, 80);
  const std::string before = local.Screen(25, 80)->Dump();
  local.door->TypeAtConsole(kF9);
  local.door->Pump(1000);
  auto off = local.Screen(25, 80);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Trimmed(off->RowText(row)), "") << off->Dump();

  local.door->TypeAtConsole(kF9);
  local.door->Pump(2000, "HOME=Help");
  local.door->Pump(300);
  auto on = local.Screen(25, 80);
  EXPECT_EQ(on->Dump(), before);  // the whole screen at once, status rows included
  local.door->TypeAtConsole("q");
  EXPECT_EQ(local.door->AnswerPausesUntilExit(8000), 0);
}

// The sysop's terminal after klune-console detaches is the one before it attached: the same
// text and the same terminal modes, with one line more saying it detached.
TEST(KluneConsole, DetachGivesTheTerminalBackAsItWas) {
  BbsNode node(45);
  const std::string socket_path = (node.dir().path() / "node1.sock").string();
  auto door = node.Start("", {"KLUNE_SYSOP_SOCKET=" + socket_path});
  door->Pump(5000, "Instructions");

  const std::string before_modes = (node.dir().path() / "before.stty").string();
  const std::string after_modes = (node.dir().path() / "after.stty").string();
  const std::string script = "stty -g > " + before_modes +
                             "; printf 'sysop$ ls\\nKLUNE.CFG  node1\\nsysop$ klune-console\\n'; " +
                             kKluneConsole + " " + socket_path + "; stty -g > " + after_modes +
                             "; sleep 5";
  PtyProcess console({"/bin/sh", {"-c", script}, node.dir().path(), {}, false});
  // The sysop's terminal: it shows what arrives and answers what it is asked (the cursor).
  testing_support::VirtualTerminal after;
  after.EnableAlternateScreen();
  size_t fed = 0;
  auto run_terminal = [&](int ms, std::string_view until) {
    for (int waited = 0; waited < ms; waited += 50) {
      console.Pump(50);
      const std::string& out = console.console_output();
      after.FeedUtf8(std::string_view(out).substr(fed));
      fed = out.size();
      const std::string replies = after.TakeReplies();
      if (!replies.empty()) console.TypeAtConsole(replies);
      if (after.Contains(until)) return;
    }
  };
  run_terminal(3000, "HOME=Help");  // attached: the door's screen with its status rows
  EXPECT_TRUE(after.Contains("Want Instructions?")) << after.Dump();
  EXPECT_FALSE(after.Contains("sysop$"));
  console.TypeAtConsole("\x1d");  // Ctrl-]
  run_terminal(3000, "detached");
  run_terminal(300, "never shown");
  EXPECT_EQ(Trimmed(after.RowText(1)), "sysop$ ls") << after.Dump();
  EXPECT_EQ(Trimmed(after.RowText(2)), "KLUNE.CFG  node1");
  EXPECT_EQ(Trimmed(after.RowText(3)), "sysop$ klune-console");
  // The cursor was at the start of row 4: "detached" on a line of its own right there.
  EXPECT_EQ(Trimmed(after.RowText(4)), "klune-console: detached") << after.Dump();
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(Trimmed(after.RowText(row)), "") << row;
  EXPECT_EQ(after.Fg(1, 1), 7);  // the door's colours are not left behind
  EXPECT_EQ(after.Bg(1, 1), 0);
  EXPECT_EQ(node.dir().Read("after.stty"), node.dir().Read("before.stty"));
  EXPECT_NE(node.dir().Read("before.stty"), "");
  EXPECT_EQ(door->WaitExit(200), -1);  // the door goes on without the sysop
}

}  // namespace
