// The real klune program in a door folder others can write into, that is read-only, or that
// several Unix users share: symbolic links are never followed, and an error the log cannot take
// still reaches the sysop while the caller's drop file goes back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "klune/bbs_node_test_util.h"
#include "testing/test_users.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BbsNode;
using testing_support::PtyProcess;

// The caller plays one roll and quits; pauses on the way out are answered.
int PlayAndQuit(PtyProcess& door) {
  door.Pump(5000, "Instructions");
  door.TypeAsCaller("n");
  door.Pump(3000, "Roll Dice");
  door.TypeAsCaller("\r");
  door.Pump(1000);
  door.TypeAsCaller("q");
  return door.AnswerPausesUntilExit(15000);
}

TEST(DoorFolder, SymbolicLinksAreNeverFollowedAndTheirTargetsStayAsTheyWere) {
  const struct Case {
    const char* name;
    std::vector<std::string> links;  // names in the door folder pointing outside it
    bool plays;                      // the door gets to play (and writes the drop file back)
    std::string logged;              // where the refusal shows: HATCHW.ERR, else standard error
  } cases[] = {
      {"KLUNE.USR", {"KLUNE.USR"}, false, "Hatchway: ERROR #  76 "},
      {"KLUNE.USR and HATCHW.ERR", {"KLUNE.USR", "HATCHW.ERR"}, false,
       "klune: cannot write HATCHW.ERR (Too many levels of symbolic links): Hatchway: ERROR #  76 "},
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

}  // namespace
