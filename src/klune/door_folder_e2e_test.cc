// The real klune program in a door folder others can write into, that is read-only, or that
// several Unix users share: symbolic links are never followed, and an error the log cannot take
// still reaches the sysop while the caller's drop file goes back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dropfiles/conversions.h"
#include "klune/bbs_node_test_util.h"
#include "testing/test_users.h"

namespace {

namespace fs = std::filesystem;
using klune::BbsNode;
using klune::DoorSysLines;
using klune::kKlune;
using klune::PlayAndQuit;
using testing_support::FakeTimeEnv;
using testing_support::JoinLines;
using testing_support::PtyProcess;

TEST(DoorFolder, SymbolicLinksAreNeverFollowedAndTheirTargetsStayAsTheyWere) {
  const struct Case {
    const char* name;
    std::vector<std::string> links;  // names in the door folder pointing outside it
    bool plays;                      // the door gets to play (and writes the drop file back)
    std::string logged;              // where the refusal shows: HATCHW.ERR, else standard error
  } cases[] = {
      {"KLUNE.USR", {"KLUNE.USR"}, false, "Hatchway: ERROR #  76 "},
      {"KLUNE.USR and HATCHW.ERR", {"KLUNE.USR", "HATCHW.ERR"}, false,
       "klune: cannot write HATCHW.ERR (Too many levels of symbolic links): "
       "Hatchway: ERROR #  76 "},
      {"the top-players bulletin", {"KLUNETOP.ASC"}, true, "Hatchway: ERROR #  76 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsNode node(45);
    testing_support::TempDir outside;
    const std::string precious = "another user's file\r\n";
    for (const std::string& link : c.links) {
      outside.Write(link + ".target", precious);
      fs::create_symlink(outside.path() / (link + ".target"), node.dir().path() / link);
    }
    auto door = node.Start();
    const int code = c.plays ? PlayAndQuit(*door) : door->AnswerPausesUntilExit(15000);
    EXPECT_EQ(code, 0);
    for (const std::string& link : c.links) {
      EXPECT_EQ(outside.Read(link + ".target"), precious) << link;
      EXPECT_TRUE(fs::is_symlink(node.dir().path() / link)) << link;
    }
    if (c.logged.starts_with("klune:")) {
      EXPECT_NE(door->console_output().find(c.logged), std::string::npos)
          << door->console_output();
    } else {
      EXPECT_EQ(node.dir().Read("HATCHW.ERR").substr(0, c.logged.size()), c.logged);
    }
    EXPECT_EQ(node.MinutesLeftLine(), "45");
  }
}

TEST(DoorFolder, ReadOnlyFolderErrorsReachStandardErrorAndTheDropFileGoesBack) {
  BbsNode node(45);
  {
    auto first = node.Start();  // a first call makes the player file and the others
    ASSERT_EQ(PlayAndQuit(*first), 0);
  }
  for (const char* name : {"KLUNETOP.ASC", "KLUNETOP.ANS", "HATCHW.ERR"}) {
    fs::remove(node.dir().path() / name);
  }
  // The minutes as "045": the write-back gives "45", so the file shows it went back.
  std::vector<std::string> lines = DoorSysLines(45);
  lines[18] = "045";
  node.dir().Write("node1/door.sys", JoinLines(lines));

  // The folder becomes read-only for the door: its files stay writable, nothing new can be
  // made. Root may write anywhere, so as root the door runs as a user of its own.
  std::unique_ptr<testing_support::TestGroup> group;
  std::unique_ptr<testing_support::TestUser> user;
  // The caller below answers one position request, so the character set is named.
  std::vector<std::string> env = FakeTimeEnv("2026-03-02 12:00:05");
  env.insert(env.begin(), "KLUNE_CHARSET=cp437");
  PtyProcess::Options options{kKlune, {"KLUNE.CFG", "/FD"}, node.dir().path(), env, true};
  if (testing_support::RunningAsRoot()) {
    group = std::make_unique<testing_support::TestGroup>("klunetstg");
    user = std::make_unique<testing_support::TestUser>("klunetst1", *group);
    ASSERT_TRUE(user->ok());
    for (const auto& entry : fs::recursive_directory_iterator(node.dir().path())) {
      ASSERT_EQ(chown(entry.path().c_str(), user->uid(), user->gid()), 0) << entry.path();
    }
    fs::permissions(node.dir().path(), fs::perms(0755));
    options.program = "/usr/bin/setpriv";
    // The clock library is loaded into the door only, after the change of user: loaded into
    // setpriv it would make state the door's user cannot open.
    options.args = {"--reuid=" + std::to_string(user->uid()),
                    "--regid=" + std::to_string(user->gid()), "--clear-groups", "/usr/bin/env"};
    for (const std::string& e : options.env) options.args.push_back(e);
    for (const char* a : {kKlune, "KLUNE.CFG", "/FD"}) options.args.push_back(a);
    options.env.clear();
  } else {
    fs::permissions(node.dir().path(), fs::perms(0555));
  }
  PtyProcess door(options);
  door.Pump(5000, "\x1b[6n");
  door.TypeAsCaller("\x1b[1;1R");
  EXPECT_EQ(PlayAndQuit(door), 0) << door.console_output();
  fs::permissions(node.dir().path(), fs::perms(0755));

  // The bulletin could not be made, nor the log: both reach standard error (the console pty
  // here; syslog gets the same line, which needs a syslog daemon to be seen).
  const std::string& console = door.console_output();
  EXPECT_NE(console.find("klune: cannot write HATCHW.ERR (Permission denied): Hatchway: ERROR "
                         "#  70 "),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("klune: Hatchway: ERROR #  70 "), std::string::npos) << console;
  EXPECT_FALSE(fs::exists(node.dir().path() / "HATCHW.ERR"));
  EXPECT_EQ(node.MinutesLeftLine(), "45");  // play ended normally: the drop file went back
}

}  // namespace
