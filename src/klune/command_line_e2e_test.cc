// How a BBS starts the real klune program: switches as words of their own, the drop file
// named on the command line (one configuration for every node), a drop file that says "local"
// while the caller is on standard input/output.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "klune/socket_door_test_util.h"

namespace {

using klune::Door32Sys;
using klune::DoorSysLines;
using klune::PlayOneRoll;
using klune::SocketDoor;
using klune::WriteKluneConfig;
using testing_support::JoinLines;
using testing_support::TempDir;

std::vector<std::string> Env() { return testing_support::FakeTimeEnv("2026-03-02 12:00:05"); }

std::string Line(const std::string& file, size_t n) {
  const std::vector<std::string> lines = dropfiles::SplitLinesUnpadded(file, 100, false);
  return n <= lines.size() ? lines[n - 1] : "(missing)";
}

// Folder names that hold the switches' letters are parts of the path, nothing more: each
// start is a normal BBS session with the caller on standard input/output.
TEST(DoorCommandLine, SwitchLettersInFolderNamesAreNoSwitches) {
  for (const char* folder : {"usr/local/games", "LOCAL", "fd", "FD", "bbs/Local/Fd"}) {
    SCOPED_TRACE(folder);
    TempDir dir;
    const std::string sub = std::string(folder) + "/klune";
    dir.Write(sub + "/node1/door.sys", JoinLines(DoorSysLines(45)));
    WriteKluneConfig(dir, dropfiles::UpperCase((dir.path() / sub / "node1/door.sys").string()),
                     sub + "/KLUNE.CFG");
    const std::string config = (dir.path() / sub / "KLUNE.CFG").string();
    SocketDoor door({dir.path(), {config, "/FD"}, Env(), 5, false, true});
    EXPECT_EQ(PlayOneRoll(door), 0);
    EXPECT_TRUE(door.terminal().Contains("Thank you for using KLUNE")) << door.terminal().Dump();
    // Written back as a BBS session is: the minutes-left line holds what is left.
    EXPECT_EQ(Line(dir.Read(sub + "/node1/door.sys"), 19), "45");
    EXPECT_EQ(dir.Read("HATCHW.ERR"), "");
    EXPECT_EQ(dir.Read(sub + "/HATCHW.ERR"), "");
  }
}

TEST(DoorCommandLine, LocalAsAWordStillStartsTheSysopsTest) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"local"}, std::vector<std::string>{"KLUNE.CFG", "LoCaL"}}) {
    SCOPED_TRACE(args.back());
    TempDir dir;
    WriteKluneConfig(dir, "/nonexistent/DOOR.SYS");
    testing_support::PtyProcess door({klune::kKlune, args, dir.path(), Env(), false});
    door.Pump(8000, "Instructions");
    EXPECT_NE(door.console_output().find("Instructions"), std::string::npos);
    door.TypeAtConsole("n");
    door.Pump(3000, "Roll Dice");
    door.TypeAtConsole("q");
    EXPECT_EQ(door.AnswerPausesUntilExit(15000), 0);
    testing_support::VirtualTerminal vt;
    vt.Feed(door.console_output());
    EXPECT_TRUE(vt.Contains("Returning you to DOS")) << vt.Dump();
    EXPECT_EQ(dir.Read("HATCHW.ERR"), "");
  }
}

// A drop file that says "local" (COM0, comm type 0) while the BBS hands the caller over on
// standard input/output: the caller plays; the file goes back as it came.
TEST(DoorCommandLine, LocalMarkerWithTheCallerOnStdioServesTheCaller) {
  std::vector<std::string> door_sys = DoorSysLines(45);
  door_sys[0] = "COM0:";
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;
  } cases[] = {
      {"DOOR.SYS COM0", "door.sys", JoinLines(door_sys)},
      {"DOOR32.SYS comm type 0, no handle", "door32.sys", Door32Sys(0, "-1", "STDIO CALLER")},
      {"DOOR32.SYS telnet, no handle", "door32.sys", Door32Sys(2, "-1", "STDIO CALLER")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("node1/" + c.file, c.bytes);
    WriteKluneConfig(dir, dropfiles::UpperCase((dir.path() / "node1" / c.file).string()));
    SocketDoor door({dir.path(), {"KLUNE.CFG", "/fd"}, Env(), 5, false, true});
    EXPECT_EQ(PlayOneRoll(door), 0);
    EXPECT_TRUE(door.terminal().Contains("Thank you for using KLUNE")) << door.terminal().Dump();
    if (c.file == "door.sys") {
      EXPECT_EQ(Line(dir.Read("node1/door.sys"), 1), "COM0:");
      EXPECT_EQ(Line(dir.Read("node1/door.sys"), 19), "45");
    } else {
      EXPECT_EQ(dir.Read("node1/door32.sys"), c.bytes);
    }
    EXPECT_EQ(dir.Read("HATCHW.ERR"), "");
  }
}

// One configuration, two nodes started at once, each with its own drop file named on the
// command line (line 1 of the configuration names a file that does not exist).
TEST(DoorCommandLine, TwoNodesOneConfigurationTheirOwnDropFiles) {
  TempDir dir;
  WriteKluneConfig(dir, "/NOWHERE/DOOR32.SYS");
  dir.Write("node1/door32.sys", Door32Sys(2, "5", "ALICE ONE", 1));
  dir.Write("node2/door32.sys", Door32Sys(2, "6", "BOB TWO", 2));
  SocketDoor one({dir.path(),
                  {"KLUNE.CFG", "--dropfile=" + (dir.path() / "node1/door32.sys").string()},
                  Env(),
                  5,
                  false,
                  false});
  SocketDoor two({dir.path(),
                  {"--dropfile", (dir.path() / "node2/door32.sys").string(), "KLUNE.CFG"},
                  Env(),
                  6,
                  false,
                  false});
  one.Pump(8000, "Instructions");
  two.Pump(8000, "Instructions");
  one.Send("n");
  two.Send("n");
  one.Pump(3000, "Roll Dice");
  two.Pump(3000, "Roll Dice");
  ASSERT_NE(one.data().find("Roll Dice"), std::string::npos) << one.terminal().Dump();
  ASSERT_NE(two.data().find("Roll Dice"), std::string::npos) << two.terminal().Dump();
  one.Send("\r");
  two.Send("\r");
  one.Pump(700);
  two.Pump(700);
  one.Send("q");
  two.Send("q");
  for (int i = 0; i < 60 && (one.WaitExit(0) == -1 || two.WaitExit(0) == -1); ++i) {
    one.Send("E\r");
    two.Send("E\r");
    one.Pump(150);
    two.Pump(150);
  }
  EXPECT_EQ(one.WaitExit(1000), 0);
  EXPECT_EQ(two.WaitExit(1000), 0);
  const std::string players = dir.Read("KLUNE.USR");
  EXPECT_NE(players.find("ALICE ONE"), std::string::npos);
  EXPECT_NE(players.find("BOB TWO"), std::string::npos);
  EXPECT_EQ(dir.Read("HATCHW.ERR"), "");
}

// Line 1 of the configuration names node 1's DOOR.SYS; the switch names node 2's. Whatever
// the case of the switch and whichever form, node 2's caller plays; a switch the door does
// not know stops it before any file is read or written.
TEST(DoorCommandLine, DropFileSwitchInAnyCaseAndUnknownSwitchesRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> switches;  // "@" stands for node 2's drop file
    bool plays;
  } cases[] = {
      {"upper case, =", {"--DROPFILE=@"}, true},
      {"mixed case, separate word", {"--DropFile", "@"}, true},
      {"lower case, separate word", {"--dropfile", "@"}, true},
      {"mixed case, =", {"--dropFile=@"}, true},
      {"misspelt with =", {"--drop-file=@"}, false},
      {"misspelt, separate word", {"--dropfiles", "@"}, false},
      {"unknown word", {"--nodes=2"}, false},
      {"switch without its path", {"--DROPFILE"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> one = DoorSysLines(45), two = DoorSysLines(45);
    one[9] = "NODE ONE CALLER";
    two[9] = "NODE TWO CALLER";
    dir.Write("node1/door.sys", JoinLines(one));
    dir.Write("node2/door.sys", JoinLines(two));
    WriteKluneConfig(dir, dropfiles::UpperCase((dir.path() / "node1/door.sys").string()));
    std::vector<std::string> args = {"KLUNE.CFG", "/FD"};
    for (std::string s : c.switches) {
      const size_t at = s.find('@');
      if (at != std::string::npos) s.replace(at, 1, (dir.path() / "node2/door.sys").string());
      args.push_back(s);
    }
    if (c.plays) {
      SocketDoor door({dir.path(), args, Env(), 5, false, true});
      EXPECT_EQ(PlayOneRoll(door), 0);
      const std::string players = dir.Read("KLUNE.USR");
      EXPECT_NE(players.find("NODE TWO CALLER"), std::string::npos);
      EXPECT_EQ(players.find("NODE ONE CALLER"), std::string::npos);
      EXPECT_EQ(Line(dir.Read("node1/door.sys"), 19), "45");
      EXPECT_EQ(dir.Read("HATCHW.ERR"), "");
      continue;
    }
    // Standard error on the console terminal, the caller on a socket.
    testing_support::PtyProcess door({klune::kKlune, args, dir.path(), Env(), true});
    EXPECT_EQ(door.WaitExit(15000), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "HATCHW.ERR"));  // no file touched
    EXPECT_NE(door.console_output().find("klune: unknown switch on the command line: " +
                                         args[2]),
              std::string::npos)
        << door.console_output();
    EXPECT_NE(door.console_output().find("Usage: klune CONFIG"), std::string::npos)
        << door.console_output();
    EXPECT_EQ(door.caller_output(), "");
    // No player made, no time charged: both drop files as the BBS wrote them.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "KLUNE.USR"));
    EXPECT_EQ(dir.Read("node1/door.sys"), JoinLines(one));
    EXPECT_EQ(dir.Read("node2/door.sys"), JoinLines(two));
  }
}

TEST(DoorCommandLine, HelpAndVersionPrintAndEnd) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    const std::string out_file = (dir.path() / "out.txt").string();
    const std::string command =
        std::string(klune::kKlune) + " " + option + " > " + out_file + " 2>&1 < /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string out = dir.Read("out.txt");
    if (std::string(option) == "--help") {
      EXPECT_NE(out.find("Usage: klune"), std::string::npos) << out;
      EXPECT_NE(out.find("--dropfile=PATH"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "klune 1.5.0\n");  // the package's version, as every program prints it
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "HATCHW.ERR"));
  }
}

}  // namespace
