// A call that must end on a failure the sysop has to put right (a shared file the door cannot
// open): the caller reads one line saying so before the door ends, the drop file goes back
// as at any other end, and HATCHW.ERR says whose file it is, its mode, as whom the door ran
// and where to look next. The real door, the caller's screen read through the terminal
// emulator.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "hatchway/door.h"
#include "klune/socket_door_test_util.h"

namespace {

namespace fs = std::filesystem;
using klune::SocketDoor;
using testing_support::TempDir;

std::string DropLine(const std::string& file, size_t n) {
  const std::vector<std::string> lines = dropfiles::SplitLinesUnpadded(file, 100, false);
  return n <= lines.size() ? lines[n - 1] : "(missing)";
}

TEST(SysopMustFix, TheCallerIsToldAndTheLogSaysWhoseFileItIs) {
  struct Case {
    const char* name;
    bool needs_root;  // the door runs as nobody, the player file is root's
    const char* code;
    const char* report;  // in HATCHW.ERR's second line
  } cases[] = {
      {"player file is a folder", false, "#  75  in Line", "KLUNE.USR: owner "},
      {"player file left by root, mode 0644", true, "#  70  in Line",
       "KLUNE.USR: owner root, group root, mode 0644; this program runs as nobody (groups "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && geteuid() != 0) continue;
    TempDir dir;
    klune::WriteKluneConfig(dir,
                            dropfiles::UpperCase((dir.path() / "node1" / "door.sys").string()));
    dir.Write("KLUNE.INS", klune::Sample("KLUNE.INS"));
    dir.Write("node1/door.sys", testing_support::JoinLines(klune::DoorSysLines(45)));
    SocketDoor::Extras extras;
    if (c.needs_root) {
      const passwd* nobody = getpwnam("nobody");
      ASSERT_NE(nobody, nullptr);
      fs::permissions(dir.path(), fs::perms(0777));
      fs::permissions(dir.path() / "node1", fs::perms(0777));
      fs::permissions(dir.path() / "node1" / "door.sys", fs::perms(0666));
      dir.Write("KLUNE.USR", "");
      fs::permissions(dir.path() / "KLUNE.USR", fs::perms(0644));
      extras.run_as_uid = nobody->pw_uid;
      extras.run_as_gid = nobody->pw_gid;
    } else {
      fs::create_directory(dir.path() / "KLUNE.USR");
    }
    struct stat drop_before {};
    ASSERT_EQ(stat((dir.path() / "node1" / "door.sys").c_str(), &drop_before), 0);
    SocketDoor door({dir.path(),
                     {"KLUNE.CFG", "/FD"},
                     testing_support::FakeTimeEnv("2026-03-02 12:00:05"),
                     5,
                     false,
                     true},
                    extras);
    door.Pump(8000, "Instructions");
    door.Send("n");
    EXPECT_EQ(door.AnswerPausesUntilExit(15000), 0);
    door.Pump(500);
    // One line for the caller, on a line of its own, before the line went down.
    bool shown = false;
    for (int row = 1; row <= 25; ++row) {
      shown |= door.terminal().RowText(row).rfind(hatchway::kCallerErrorLine, 0) == 0;
    }
    EXPECT_TRUE(shown) << door.terminal().Dump();
    // The drop file went back (a new file renamed over the BBS's) with the minutes left.
    struct stat drop_after {};
    ASSERT_EQ(stat((dir.path() / "node1" / "door.sys").c_str(), &drop_after), 0);
    EXPECT_NE(drop_after.st_ino, drop_before.st_ino);
    EXPECT_EQ(DropLine(dir.Read("node1/door.sys"), 19), "45");
    const std::string log = dir.Read("HATCHW.ERR");
    const std::string first = log.substr(0, log.find("\r\n"));
    EXPECT_EQ(first.rfind(std::string("Hatchway: ERROR ") + c.code, 0), 0u) << log;
    const std::string second = log.substr(first.size() + 2);
    EXPECT_EQ(second.rfind(std::string("Hatchway: ") + c.report, 0), 0u) << log;
    EXPECT_NE(second.find(". Run klune-sysop check in this folder for the fix.\r\n"),
              std::string::npos)
        << log;
  }
}

}  // namespace
