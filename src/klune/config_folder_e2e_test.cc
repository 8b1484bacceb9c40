// The real klune program started as a BBS without a working-folder setting starts it: the
// configuration named by its full path while the door stands in the BBS's own folder. The
// game's shared files are those beside the configuration, whatever folder the door was started
// in; drop files named relatively count from the folder the BBS started the door in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dropfiles/conversions.h"
#include "klune/bbs_node_test_util.h"
#include "klune/player_record.h"

namespace {

namespace fs = std::filesystem;
using klune::DoorSysLines;
using klune::kKlune;
using testing_support::FakeTimeEnv;
using testing_support::JoinLines;
using testing_support::PtyProcess;
using testing_support::TempDir;

// The door asks the caller's terminal for ANSI first; answered, the caller plays one roll
// and quits.
int AnswerAnsiPlayAndQuit(PtyProcess& door) {
  door.Pump(5000, "\x1b[6n");
  door.TypeAsCaller("\x1b[1;1R");
  return klune::PlayAndQuit(door);
}

// Names of the entries of `dir`, sorted.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// KLUNE.CFG from the sample with line 1 replaced.
std::string Config(const std::string& line1) { return klune::SampleKluneConfig(line1); }

TEST(ConfigurationFolder, TheGameFilesAreTheOnesBesideTheConfigurationWhereverTheDoorStarts) {
  struct Case {
    const char* name;
    // Line 1 of KLUNE.CFG; {bbs} and {door} stand for the two folders' full paths.
    std::string line1;
    std::vector<std::string> extra_args;  // after the configuration's name and /FD
    const char* drop_file;                // where DOOR.SYS lies, under the test's folder
  } cases[] = {
      {"drop file by its full path", "{bbs}/NODE1/DOOR.SYS", {}, "bbs/node1/door.sys"},
      {"drop file relative, in the BBS's folder", "NODE1\\DOOR.SYS", {}, "bbs/node1/door.sys"},
      {"drop file relative, on the command line",
       "NOWHERE.SYS",
       {"--dropfile=node1/door.sys"},
       "bbs/node1/door.sys"},
      // A relative name found only beside the configuration, as for a door always started in
      // its own folder, still names that file.
      {"drop file relative, beside the configuration",
       "NODE7\\DOOR.SYS",
       {},
       "door/node7/door.sys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    fs::create_directories(root.path() / "bbs");
    fs::create_directories(root.path() / "door");
    std::string line1 = c.line1;
    if (size_t at = line1.find("{bbs}"); at != std::string::npos) {
      line1.replace(at, 5, dropfiles::UpperCase((root.path() / "bbs").string()));
    }
    root.Write("door/KLUNE.CFG", Config(line1));
    root.Write(c.drop_file, JoinLines(DoorSysLines(45)));
    const std::vector<std::string> bbs_before = Names(root.path() / "bbs");

    // First call: started in the BBS's folder with the configuration's full path.
    std::vector<std::string> args = {(root.path() / "door" / "KLUNE.CFG").string(), "/FD"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    std::vector<std::string> env = FakeTimeEnv("2026-03-02 12:00:05");
    env.insert(env.begin(), "KLUNE_CHARSET=cp437");
    {
      PtyProcess door(PtyProcess::Options{kKlune, args, root.path() / "bbs", env, true});
      EXPECT_EQ(AnswerAnsiPlayAndQuit(door), 0) << door.console_output();
    }
    // Nothing of the game's in the BBS's folder; its files beside the configuration.
    EXPECT_EQ(Names(root.path() / "bbs"), bbs_before);
    for (const char* name : {"KLUNE.USR", "Jackpot", "KLUNETOP.ASC", "KLUNETOP.ANS"}) {
      EXPECT_TRUE(fs::is_regular_file(root.path() / "door" / name)) << name;
    }
    EXPECT_FALSE(fs::exists(root.path() / "door" / "HATCHW.ERR")) << root.Read("door/HATCHW.ERR");
    // The drop file that was read went back with the minutes left.
    const std::vector<std::string> back =
        dropfiles::SplitLinesUnpadded(root.Read(c.drop_file), 100, false);
    ASSERT_GE(back.size(), 19u);
    EXPECT_EQ(back[18], "45");

    // Second call, started in the door's own folder: the same player file, the caller's
    // second entry of the month.
    root.Write(c.drop_file, JoinLines(DoorSysLines(40)));
    args = {"KLUNE.CFG", "/FD", "--dropfile=" + (root.path() / c.drop_file).string()};
    {
      PtyProcess door(PtyProcess::Options{kKlune, args, root.path() / "door", env, true});
      EXPECT_EQ(AnswerAnsiPlayAndQuit(door), 0) << door.console_output();
    }
    const std::string usr = root.Read("door/KLUNE.USR");
    ASSERT_EQ(usr.size(), klune::kPlayerRecordSize);
    EXPECT_EQ(klune::DecodePlayerRecord(usr).MonthPlays, 2);
    EXPECT_EQ(Names(root.path() / "bbs"), bbs_before);
  }
}

}  // namespace
