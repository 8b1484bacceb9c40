// The real klune program started the way a Linux BBS starts it: DOOR.SYS written by the BBS,
// "klune KLUNE.CFG /FD" with the caller on a socket, and every way the call can end. Each
// time the door ends with exit code 0 and DOOR.SYS goes back with the caller's minutes left.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <sstream>

#include "dropfiles/conversions.h"
#include "klune/bbs_node_test_util.h"
#include "testing/virtual_terminal.h"

namespace {

using klune::BbsNode;
using klune::DoorSysLines;
using testing_support::JoinLines;
using testing_support::PtyProcess;

TEST(DoorFromABbs, CallerPlaysAndQuits) {
  BbsNode node(45);
  auto door = node.Start();
  door->Pump(5000, "Instructions");
  door->TypeAsCaller("n");
  door->Pump(3000, "Roll Dice");
  door->TypeAsCaller("\r");
  door->Pump(1000);
  door->TypeAsCaller("q");
  EXPECT_EQ(door->AnswerPausesUntilExit(10000), 0);
  testing_support::VirtualTerminal vt;
  vt.Feed(door->caller_output());
  EXPECT_TRUE(vt.Contains("Thank you for using KLUNE")) << vt.Dump();
  EXPECT_EQ(node.MinutesLeftLine(), "45");
  EXPECT_EQ(node.dir().Read("HATCHW.ERR"), "");
  // Every other line is as the BBS wrote it.
  std::vector<std::string> expected = DoorSysLines(45);
  EXPECT_EQ(node.dir().Read("node1/door.sys"), JoinLines(expected));
  // Written back to the file the BBS wrote, in its case; nothing else left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(node.dir().path() / "node1")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"door.sys"});
}

// The caller's terminal answers the first position request of the ANSI check and nothing
// after it (Start answers exactly one): that answer proves ANSI, and with the character set
// left to the door, it is CP437.
TEST(DoorFromABbs, OneAnswerToTheAnsiCheckIsEnough) {
  BbsNode node(45);
  auto door = node.Start("", {"KLUNE_CHARSET=auto"});
  door->Pump(10000, "Instructions");
  const std::string out = door->caller_output();
  ASSERT_NE(out.find("Instructions"), std::string::npos) << out;
  // Exactly the probe's two requests went out, no second try of the check.
  size_t requests = 0;
  for (size_t at = out.find("\x1b[6n"); at != std::string::npos; at = out.find("\x1b[6n", at + 1))
    ++requests;
  EXPECT_EQ(requests, 2u);
  EXPECT_EQ(out.find("not able to detect the use of ANSI"), std::string::npos);
  EXPECT_NE(out.find("\xC9\xCD\xCD"), std::string::npos);  // the title box in CP437 bytes
  EXPECT_EQ(out.find("\u2554"), std::string::npos);
  testing_support::VirtualTerminal vt;
  vt.Feed(out);
  EXPECT_TRUE(vt.Contains("K L U N E  Dice")) << vt.Dump();
  door->TypeAsCaller("n");
  door->Pump(3000, "Roll Dice");
  door->TypeAsCaller("q");
  EXPECT_EQ(door->AnswerPausesUntilExit(10000), 0);
  EXPECT_EQ(node.dir().Read("HATCHW.ERR"), "");
}

TEST(DoorFromABbs, EveryOtherEndingWritesTheDropFileBack) {
  struct Case {
    const char* name;
    int minutes_left;
    std::string speed;
    std::function<void(PtyProcess&)> event;
    std::string minutes_after;
  } cases[] = {
      {"hang-up mid-game", 45, "", [](PtyProcess& p) { p.HangUpCaller(); }, "45"},
      {"SIGHUP", 45, "", [](PtyProcess& p) { p.Signal(SIGHUP); }, "45"},
      {"SIGTERM", 45, "", [](PtyProcess& p) { p.Signal(SIGTERM); }, "45"},
      // Ten minutes of idling pass in seconds: the inactivity limit ends the call.
      {"idle past the limit", 45, " x100", [](PtyProcess& p) { p.Pump(15000, "Thank you"); },
       ""},
      // Three minutes left: the time limit ends the call when fewer than two are left. At five
      // times the real speed a loaded machine still has 12 s to end the call before one more
      // minute is gone.
      {"out of time", 3, " x5", [](PtyProcess& p) { p.Pump(30000, "has expired"); }, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsNode node(c.minutes_left);
    auto door = node.Start(c.speed);
    door->Pump(5000, "Instructions");
    door->TypeAsCaller("n");
    door->Pump(3000, "Roll Dice");
    c.event(*door);
    EXPECT_EQ(door->WaitExit(c.speed.empty() ? 2000 : 10000), 0);
    if (!c.minutes_after.empty()) {
      EXPECT_EQ(node.MinutesLeftLine(), c.minutes_after);
    } else {
      // Idle: the game's own time-out ends play, and the list at the end does not wait for
      // the caller again; the minutes left show that time passed, and not more than that.
      EXPECT_LT(dropfiles::ValueOf(node.MinutesLeftLine()), 45);
      EXPECT_GE(dropfiles::ValueOf(node.MinutesLeftLine()), 20);
    }
    EXPECT_EQ(node.dir().Read("HATCHW.ERR"), "");
  }
}

// A caller silent at the command prompt, with the game's time-out at its 2-minute least: the
// door ends soon after that time-out, showing the top players on the way without waiting for
// a key that will not come, and writes back the minutes really used.
TEST(DoorFromABbs, SilentCallerEndsSoonAfterTheCommandTimeOut) {
  BbsNode node(45);
  std::vector<std::string> config =
      dropfiles::SplitLinesUnpadded(node.dir().Read("KLUNE.CFG"), 1000, false);
  config[12] = "2";  // game line 9: the command time-out in minutes
  node.dir().Write("KLUNE.CFG", JoinLines(config));
  auto door = node.Start(" x10");
  door->Pump(5000, "Instructions");
  door->TypeAsCaller("n");
  door->Pump(3000, "Roll Dice");
  ASSERT_NE(door->caller_output().find("Roll Dice"), std::string::npos);
  // 120 s of the door's time are 12 s here; the inactivity limit after it would be 30 s more.
  const auto silent_from = std::chrono::steady_clock::now();
  EXPECT_EQ(door->WaitExit(40000), 0);
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::steady_clock::now() - silent_from);
  std::cout << "silent caller: the door ended after " << took.count() << " s (x10 clock)\n";
  door->Pump(500);
  testing_support::VirtualTerminal vt;
  vt.Feed(door->caller_output());
  EXPECT_NE(door->caller_output().find("TOP"), std::string::npos);  // the page was shown
  EXPECT_TRUE(vt.Contains("Thank you for using KLUNE")) << vt.Dump();
  // Two minutes and a little were used, not the five more the inactivity limit allows.
  EXPECT_GE(dropfiles::ValueOf(node.MinutesLeftLine()), 42);
  EXPECT_LT(dropfiles::ValueOf(node.MinutesLeftLine()), 45);
  EXPECT_EQ(node.dir().Read("HATCHW.ERR"), "");
}

}  // namespace
