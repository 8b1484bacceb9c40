// Root trying the door in a door folder that belongs to the BBS's user: the real programs
// refuse before they make any file, so the next caller, started by the BBS as its own user,
// plays. Needs root (it makes a folder of another user's); skipped otherwise.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "klune/socket_door_test_util.h"
#include "testing/pty_process.h"

namespace {

namespace fs = std::filesystem;
using klune::SocketDoor;
using testing_support::PtyProcess;
using testing_support::TempDir;

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The door folder as nodes-and-permissions.md makes it: owned by the BBS's user and its group,
// setgid, mode 2770, the configuration 660; the node folder the BBS's too.
struct BbsFolders {
  explicit BbsFolders(const passwd& bbs) {
    fs::permissions(dir.path(), fs::perms(0755));  // the test's folder: passable for bbs
    klune::WriteKluneConfig(dir, dropfiles::UpperCase((dir.path() / "node1" / "door.sys").string()),
                            "door/KLUNE.CFG");
    dir.Write("door/KLUNE.INS", klune::Sample("KLUNE.INS"));
    dir.Write("node1/door.sys", testing_support::JoinLines(klune::DoorSysLines(45)));
    for (const fs::path& p : {door(), dir.path() / "node1", door() / "KLUNE.CFG",
                              door() / "KLUNE.INS", dir.path() / "node1" / "door.sys"}) {
      EXPECT_EQ(chown(p.c_str(), bbs.pw_uid, bbs.pw_gid), 0) << p;
      EXPECT_EQ(chmod(p.c_str(), fs::is_directory(p) ? 02770 : 0660), 0) << p;
    }
  }
  fs::path door() const { return dir.path() / "door"; }
  TempDir dir;
};

TEST(RootTrap, RootIsRefusedInTheBbsFolderAndTheNextCallerPlays) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user's";
  const passwd* found = getpwnam("nobody");
  ASSERT_NE(found, nullptr);
  const passwd bbs = *found;
  BbsFolders folders(bbs);
  const std::vector<std::string> before = Names(folders.door());

  // "Trying it" as root, the way the sysop tried it: refused, with why and what to type.
  PtyProcess root_try({klune::kKlune,
                       {"KLUNE.CFG", "LOCAL"},
                       folders.door(),
                       testing_support::FakeTimeEnv("2026-03-02 12:00:05"),
                       false});
  EXPECT_EQ(root_try.WaitExit(8000), 1);
  const std::string said = root_try.console_output();
  EXPECT_NE(
      said.find("not run as root in " + folders.door().string() + ", which belongs to nobody"),
      std::string::npos)
      << said;
  EXPECT_NE(said.find("sudo -u nobody sh -c 'umask 007; exec " + std::string(klune::kKlune) +
                      " KLUNE.CFG LOCAL'"),
            std::string::npos)
      << said;
  EXPECT_EQ(Names(folders.door()), before);  // nothing made, not even HATCHW.ERR

  // SCORLINK and the sysop tool's changes, run by root there, are refused the same way.
  for (const std::string& command : {std::string(KLUNE_BIN_DIR) + "/scorlink KLUNE KLUNE.CFG",
                                     std::string(KLUNE_BIN_DIR) + "/klune-sysop reset-jackpot"}) {
    SCOPED_TRACE(command);
    const std::string shell =
        "cd '" + folders.door().string() + "' && " + command + " >/dev/null 2>&1 </dev/null";
    const int status = std::system(shell.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Names(folders.door()), before);
  }

  // The next caller, started by the BBS as its own user: the game plays and its files are
  // the BBS user's, open to the folder's group.
  SocketDoor::Extras as_bbs;
  as_bbs.run_as_uid = bbs.pw_uid;
  as_bbs.run_as_gid = bbs.pw_gid;
  SocketDoor call({folders.door(),
                   {"KLUNE.CFG", "/FD"},
                   testing_support::FakeTimeEnv("2026-03-02 12:00:05"),
                   5,
                   false,
                   true},
                  as_bbs);
  EXPECT_EQ(klune::PlayOneRoll(call), 0);
  EXPECT_TRUE(call.terminal().Contains("Thank you for using KLUNE")) << call.terminal().Dump();
  EXPECT_FALSE(fs::exists(folders.door() / "HATCHW.ERR"));
  struct stat st {};
  ASSERT_EQ(stat((folders.door() / "KLUNE.USR").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, bbs.pw_uid);
  EXPECT_EQ(st.st_gid, bbs.pw_gid);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

}  // namespace
