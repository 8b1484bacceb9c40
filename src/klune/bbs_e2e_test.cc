// The real klune program started the way a Linux BBS starts it: DOOR.SYS written by the BBS,
// "klune KLUNE.CFG /FD" with the caller on a socket, and every way the call can end. Each
// time the door ends with exit code 0 and DOOR.SYS goes back with the caller's minutes left.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "dropfiles/conversions.h"
#include "testing/pty_process.h"
#include "testing/virtual_terminal.h"

namespace {

using testing_support::PtyProcess;
using testing_support::TempDir;

const char* const kKlune = KLUNE_BIN_DIR "/klune";

std::string Sample(const char* name) {
  std::ifstream in(std::string(KLUNE_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> DoorSysLines(int minutes_left) {
  std::vector<std::string> lines = {
      "COM1:", "19200", "8", "3", "38400", "Y", "N", "Y", "N", "JOHN Q PUBLIC",
      "SPRINGFIELD, IL", "217-555-1234", "217-555-9876", "SECRET", "110", "57", "12-04-93",
      "2700", std::to_string(minutes_left), "GR", "24", "Y", "1,2,3", "7", "12-31-99", "42",
      "Z", "12", "34", "120", "2048", "07-04-70", "/bbs/main", "/bbs/gen", "SYSOP SAM", "JQP",
      "02:30", "Y", "N", "Y", "15", "30", "12-01-93", "11:55", "09:45", "99", "3", "512",
      "1024", "A COMMENT HERE", "5", "17"};
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// A BBS node in a temporary directory: the door's directory with its configuration (line 1
// names the drop file in upper case) and the node folder where the BBS wrote door.sys in
// lower case.
class BbsNode {
 public:
  explicit BbsNode(int minutes_left) {
    std::string cfg = Sample("KLUNE.CFG");
    const std::vector<std::string> lines = dropfiles::SplitLinesUnpadded(cfg, 1000, false);
    std::string out = dropfiles::UpperCase((dir_.path() / "node1" / "door.sys").string()) + "\r\n";
    for (size_t i = 1; i < lines.size(); ++i) out += lines[i] + "\r\n";
    dir_.Write("KLUNE.CFG", out);
    dir_.Write("node1/door.sys", Join(DoorSysLines(minutes_left)));
  }
  std::unique_ptr<PtyProcess> Start(const std::string& speed = "") {
    std::vector<std::string> env =
        testing_support::FakeTimeEnv("2026-03-02 12:00:05" + speed);
    auto door = std::make_unique<PtyProcess>(
        PtyProcess::Options{kKlune, {"KLUNE.CFG", "/FD"}, dir_.path(), env, true});
    // The caller's terminal answers the door's ANSI question.
    door->Pump(5000, "\x1b[6n");
    door->TypeAsCaller("\x1b[1;1R");
    return door;
  }
  std::string MinutesLeftLine() const {
    std::vector<std::string> lines =
        dropfiles::SplitLinesUnpadded(dir_.Read("node1/door.sys"), 100, false);
    return lines.size() >= 19 ? lines[18] : "(missing)";
  }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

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
  testing::VirtualTerminal vt;
  vt.Feed(door->caller_output());
  EXPECT_TRUE(vt.Contains("Thank you for using KLUNE")) << vt.Dump();
  EXPECT_EQ(node.MinutesLeftLine(), "45");
  EXPECT_EQ(node.dir().Read("HATCHW.ERR"), "");
  // Every other line is as the BBS wrote it.
  std::vector<std::string> expected = DoorSysLines(45);
  EXPECT_EQ(node.dir().Read("node1/door.sys"), Join(expected));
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
      // Three minutes left: the time limit ends the call when fewer than two are left.
      {"out of time", 3, " x10", [](PtyProcess& p) { p.Pump(30000, "has expired"); }, "1"},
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
      // Idle: the minutes left are what the clock says, never more than at the start.
      EXPECT_LE(dropfiles::ValueOf(node.MinutesLeftLine()), 45);
      EXPECT_GE(dropfiles::ValueOf(node.MinutesLeftLine()), 30);
    }
    EXPECT_EQ(node.dir().Read("HATCHW.ERR"), "");
  }
}

}  // namespace
