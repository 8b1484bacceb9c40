// The real klune program with drop files as some BBSes really write them: Magicka's DOOR.SYS
// with lines 33 and 34 empty, a DORINFO1.DEF on a port the door cannot use, and Synchronet's
// XTRN.DAT named where the drop file should be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dropfiles/conversions.h"
#include "klune/socket_door_test_util.h"

namespace {

using klune::DoorSysLines;
using klune::PlayOneRoll;
using klune::SocketDoor;
using klune::WriteKluneConfig;
using testing_support::JoinLines;
using testing_support::TempDir;

SocketDoor::Options OnStdio(const TempDir& dir, std::vector<std::string> args) {
  return {dir.path(), std::move(args), testing_support::FakeTimeEnv("2026-03-02 12:00:05"),
          5,          false,           true};
}

// A full DOOR.SYS whose main and GEN directories (lines 33 and 34) are empty, as Magicka writes
// it, with 32768 files a day on line 46: all 52 lines come back, at a normal quit, each as the
// BBS wrote it but for the minutes left. The door used to stop the file after line 32.
TEST(DropFileCarried, MagickaDoorSysWithLines33And34EmptyComesBackWhole) {
  const struct {
    const char* name;
    std::vector<size_t> empty;
  } cases[] = {
      {"lines 33 and 34 empty", {33, 34}}, {"line 33 empty", {33}}, {"line 34 empty", {34}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> lines = DoorSysLines(45);
    for (size_t n : c.empty) lines[n - 1] = "";
    lines[45] = "32768";
    dir.Write("node1/door.sys", JoinLines(lines));
    WriteKluneConfig(dir, dropfiles::UpperCase((dir.path() / "node1/door.sys").string()));
    SocketDoor door(OnStdio(dir, {"KLUNE.CFG", "/FD", "--cp437"}));
    EXPECT_EQ(PlayOneRoll(door), 0);
    EXPECT_TRUE(door.terminal().Contains("Thank you for using KLUNE"));
    EXPECT_EQ(dir.Read("HATCHW.ERR"), "");
    const std::vector<std::string> back =
        dropfiles::SplitLinesUnpadded(dir.Read("node1/door.sys"), 1000, false);
    ASSERT_EQ(back.size(), 52u) << dir.Read("node1/door.sys");
    EXPECT_EQ(back[45], "32768");
    EXPECT_TRUE(back[18] == "45" || back[18] == "44") << back[18];
    lines[18] = back[18];
    EXPECT_EQ(dir.Read("node1/door.sys"), JoinLines(lines));
  }
}

// A level-10 caller whose DORINFO1.DEF names COM16 plays the level's 10 turns, not the sysop's
// 999: a port the door cannot use is no local call, and only a local DORINFO caller is the
// sysop. Nor is a caller the BBS hands over on standard input/output (/FD) while its
// DORINFO1.DEF says COM0, as some BBSes write for every network caller. Line 4 goes back as
// the BBS wrote it.
TEST(DropFileCarried, DorinfoOnAPortTheDoorCannotUseIsNotTheSysop) {
  for (const char* port : {"COM16", "COM0"}) {
    SCOPED_TRACE(port);
    TempDir dir;
    const std::vector<std::string> lines = {"THE CASTLE BBS",   "SAM", "SYSOP", port,
                                            "19200 BAUD,N,8,1", "0",   "JANE",  "SMITH",
                                            "AUSTIN, TX",       "1",   " 10",   " 45"};
    dir.Write("node1/dorinfo1.def", JoinLines(lines));
    WriteKluneConfig(dir, dropfiles::UpperCase((dir.path() / "node1/dorinfo1.def").string()));
    SocketDoor door(OnStdio(dir, {"KLUNE.CFG", "/FD", "--cp437"}));
    door.Pump(8000, "Instructions");
    door.Send("n");
    door.Pump(3000, "Roll Dice");
    std::string turns_row;
    for (int row = 1; row <= 24; ++row) {
      if (door.terminal().RowText(row).find("Turns:") != std::string::npos)
        turns_row = door.terminal().RowText(row);
    }
    EXPECT_NE(turns_row.find("/ 10"), std::string::npos) << turns_row << "\n"
                                                         << door.terminal().Dump();
    door.Send("\r");
    door.Pump(700);
    door.Send("q");
    EXPECT_EQ(door.AnswerPausesUntilExit(15000, "E\r"), 0);
    EXPECT_EQ(dir.Read("HATCHW.ERR"), "");
    const std::vector<std::string> back =
        dropfiles::SplitLinesUnpadded(dir.Read("node1/dorinfo1.def"), 100, false);
    ASSERT_EQ(back.size(), 12u);
    EXPECT_EQ(back[3], port);
  }
}

// Synchronet's 31-line DOOR.SYS type makes %f name XTRN.DAT, not the DOOR.SYS it writes beside
// it. The door still ends with error 64 on line 11 before the caller sees anything, and says
// on standard error and in the log's detail that XTRN.DAT is no drop file, with the --dropfile
// that works.
TEST(DropFileCarried, XtrnDatNamedAsTheDropFileSaysWhatToName) {
  TempDir dir;
  dir.Write("node1/XTRN.DAT", "KLUNE\n/sbbs/xtrn/klune/\n");
  dir.Write("node1/DOOR.SYS", JoinLines(DoorSysLines(45)));
  WriteKluneConfig(dir, "/UNUSED/DOOR.SYS");
  const std::string xtrn = (dir.path() / "node1/XTRN.DAT").string();
  SocketDoor door(OnStdio(dir, {"KLUNE.CFG", "/FD", "--dropfile", xtrn}),
                  {-1, dir.path() / "stderr.txt"});
  EXPECT_EQ(door.WaitExit(15000), 0);
  const std::string log = dir.Read("HATCHW.ERR");
  EXPECT_NE(log.find("ERROR #  64  in Line 11 "), std::string::npos) << log;
  const std::string err = dir.Read("stderr.txt");
  EXPECT_NE(err.find(dropfiles::UpperCase(xtrn) + " is not a drop file of any kind the door reads"),
            std::string::npos)
      << err;
  EXPECT_NE(
      err.find("--dropfile " + (dir.path() / "node1/DOOR.SYS").string() + ", found beside it"),
      std::string::npos)
      << err;
  EXPECT_EQ(door.data(), "");  // the caller saw nothing
  EXPECT_EQ(dir.Read("node1/DOOR.SYS"), JoinLines(DoorSysLines(45)));
}

}  // namespace
