/*
 * Tests the door-folder check end to end. Each case builds a fresh door folder in a temporary
 * directory from the sample configuration and a node-1 DOOR.SYS, breaks one thing, runs
 * CheckDoorFolder against a temporary system root, and reads back the problem count, the problem
 * line, its fix and the closing verdict. Run as root, the files are handed to nobody so that
 * ownership problems can arise. A root-only test pins the exact text for a root-owned player file.
 * The last test drives RunSysopTool to check exit codes and that the folder's listing is left
 * unchanged.
 */
#include "klune/door_check.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "dropfiles/conversions.h"
#include "klune/bbs_node_test_util.h"
#include "klune/sysop_tool.h"
#include "platform/errors.h"

namespace klune {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// The BBS's user the check is run for: nobody when the test runs as root (so that the files
// can be another user's), else the test's own user.
struct BbsUser {
  // Under root, the user is nobody, so that files chowned to it belong to someone other than the
  // process running the test; otherwise the test checks for its own effective user.
  BbsUser() {
    const passwd* pw = geteuid() == 0 ? getpwnam("nobody") : getpwuid(geteuid());
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    name = pw->pw_name;
  }
  uid_t uid;
  gid_t gid;
  std::string name;
};

// Changes the owner only under root, since only root can give a file to another user; lchown acts
// on a symbolic link itself rather than on its target. EXPECT rather than ASSERT lets a failed
// chmod be reported while the case still runs.
void Own(const fs::path& path, const BbsUser& user, mode_t mode) {
  if (geteuid() == 0) {
    EXPECT_EQ(lchown(path.c_str(), user.uid, user.gid), 0) << path;
  }
  EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// A door folder as nodes-and-permissions.md makes it, node 1's drop file beside it.
struct DoorFolder {
  // Builds the layout with the folder and node1 side by side: folders get 02770 (setgid,
  // group-writable) and files 0660, the modes the good case must pass with. The files are written
  // first, because Own needs them to exist.
  explicit DoorFolder(const BbsUser& u) : user(u) {
    std::vector<std::string> lines =
        dropfiles::SplitLinesUnpadded(klune::Sample("KLUNE.CFG"), 1000, false);
    lines[0] = (dir.path() / "node1" / "DOOR.SYS").string();
    config = lines;
    WriteConfig();
    dir.Write("node1/DOOR.SYS", testing_support::JoinLines(klune::DoorSysLines(45)));
    Own(door(), user, 02770);
    Own(door() / "KLUNE.CFG", user, 0660);
    Own(dir.path() / "node1", user, 02770);
    Own(dir.path() / "node1" / "DOOR.SYS", user, 0660);
  }
  // Under root the rewritten file is given back to the BBS's user with 0660, so a case that only
  // edits a line does not also leave a root-owned configuration for the check to report.
  void WriteConfig() {
    dir.Write("door/KLUNE.CFG", testing_support::JoinLines(config));
    if (geteuid() == 0) Own(door() / "KLUNE.CFG", user, 0660);
  }
  // n is 1-based like the check's own line numbers: SetLine(32, "002") writes config[31].
  void SetLine(int n, const std::string& text) {
    config[static_cast<size_t>(n - 1)] = text;
    WriteConfig();
  }
  // The mode is the case's point: for example, 0640 on KLUNE.USR takes read and write away from
  // the group, and 0460 on Jackpot leaves the owner read-only.
  void AddFile(const std::string& name, const std::string& bytes, mode_t mode) {
    dir.Write("door/" + name, bytes);
    Own(door() / name, user, mode);
  }
  fs::path door() const { return dir.path() / "door"; }

  // Held by reference, so the BbsUser must outlive the folder; each test declares it first.
  const BbsUser& user;
  // Holds door/, node1/ and, for the league cases, in/ and out/.
  TempDir dir;
  std::vector<std::string> config;
};

// The folder's configuration written again with a lone CR at the end of each line.
void WriteConfigEndingInCr(DoorFolder& f) {
  // Joins with "\r" in place of the usual ending, so every line ends in a lone CR.
  f.dir.Write("door/KLUNE.CFG", dropfiles::JoinLines(f.config, "\r"));
  if (geteuid() == 0) Own(f.door() / "KLUNE.CFG", f.user, 0660);
}

struct Checked {
  DoorCheckResult result;
  std::string out;
};

// The group and web_dir are left empty, so the check uses the folder's group and no SCORLINK_WEB
// folder of its own.
Checked Check(const DoorFolder& folder, const fs::path& system_root) {
  DoorCheckOptions options;
  options.folder = folder.door();
  options.user = folder.user.name;
  options.system_root = system_root;
  std::ostringstream out;
  Checked checked{CheckDoorFolder(options, out), ""};
  checked.out = out.str();
  return checked;
}

TEST(DoorCheck, AGoodFolderAndOneProblemPerBrokenFolder) {
  const BbsUser user;
  TempDir root;  // stands for "/": crontabs and /etc/klune
  const std::string crontab = "var/spool/cron/crontabs/" + user.name;
  struct Case {
    const char* name;
    std::function<void(DoorFolder&)> breaks;  // nothing: the good folder
    const char* problem;  // the problem line starts with this (after the folder)
    // ... and goes on to say this, which tells it from the other problems ({user} and {group}:
    // the BBS's user and its group).
    const char* says = "";
  } cases[] = {
      {"good", nullptr, nullptr},
      {"good league, nightly in the user's crontab",
       [&](DoorFolder& f) {
         f.SetLine(32, "002");
         f.AddFile("IBBSNode.HUB", "001 FIRST BBS\r\n003 THIRD BBS\r\n", 0660);
         fs::create_directories(f.dir.path() / "in");
         fs::create_directories(f.dir.path() / "out");
         Own(f.dir.path() / "in", f.user, 02770);
         Own(f.dir.path() / "out", f.user, 02770);
         // The nightly line goes into the user's crontab under the temporary root and names only
         // folders that exist with the good modes, so the case stays problem-free.
         root.Write(crontab, "30 2 * * * umask 007; /usr/bin/scorlink-nightly --door-dir " +
                                 f.door().string() + " --inbound " +
                                 (f.dir.path() / "in").string() + " --outbound " +
                                 (f.dir.path() / "out").string() + " --link 1:2/3\n");
       },
       nullptr},
      {"no configuration file", [](DoorFolder& f) { fs::remove(f.door() / "KLUNE.CFG"); },
       "problem: the configuration file /"},
      {"configuration cut short",
       [](DoorFolder& f) {
         f.config.resize(20);
         f.WriteConfig();
       },
       "problem: KLUNE.CFG has 20 lines, not 32: lines 21 to 32 are missing"},
      // An old DOS editor ends each line with a lone CR; the door reads such a file line by
      // line, and so does the check.
      {"configuration with lines ending in a lone CR",
       [](DoorFolder& f) { WriteConfigEndingInCr(f); }, nullptr},
      {"turns per day no number, lines ending in a lone CR",
       [](DoorFolder& f) {
         // Set directly rather than through SetLine, which would rewrite the file with ordinary
         // line endings before the CR version replaced it.
         f.config[5] = "ten";
         WriteConfigEndingInCr(f);
       },
       "problem: KLUNE.CFG line 6 (turns per day) holds \"ten\", not a number from 1 to 999"},
      {"sysop's name empty", [](DoorFolder& f) { f.SetLine(3, " "); },
       "problem: KLUNE.CFG line 3 (the sysop's first name) is empty"},
      {"turns per day no number", [](DoorFolder& f) { f.SetLine(6, "ten"); },
       "problem: KLUNE.CFG line 6 (turns per day) holds \"ten\", not a number from 1 to 999"},
      {"carry-over days too many", [](DoorFolder& f) { f.SetLine(7, "30"); },
       "problem: KLUNE.CFG line 7 (days unused turns carry over) holds \"30\", not a number from "
       "0 to 27"},
      {"monthly reset neither Y nor N", [](DoorFolder& f) { f.SetLine(15, "yes"); },
       "problem: KLUNE.CFG line 15 (monthly reset) holds \"yes\", not Y or N"},
      {"level table entry", [](DoorFolder& f) { f.SetLine(18, "20=10/30"); },
       "problem: KLUNE.CFG line 18 (security level, turns and minutes) holds \"20=10/30\", not "
       "LLL=TT/MM"},
      {"blackout period", [](DoorFolder& f) { f.SetLine(27, "2500/0100"); },
       "problem: KLUNE.CFG line 27 (blackout period) holds \"2500/0100\", not HHMM/HHMM"},
      // The game reads these lines as they stand: a blank in front, or an end before the
      // start, is a line it refuses (or, for the level table, takes for none).
      {"level table entry with a blank in front",
       [](DoorFolder& f) { f.SetLine(18, " 010=05/15"); },
       "problem: KLUNE.CFG line 18 (security level, turns and minutes) holds \" 010=05/15\", not "
       "LLL=TT/MM"},
      {"blackout period with a blank in front", [](DoorFolder& f) { f.SetLine(27, " 0100/0200"); },
       "problem: KLUNE.CFG line 27 (blackout period) holds \" 0100/0200\", not HHMM/HHMM"},
      {"blackout period ending before it starts", [](DoorFolder& f) { f.SetLine(27, "0300/0100"); },
       "problem: KLUNE.CFG line 27 (blackout period) holds \"0300/0100\", not HHMM/HHMM with the "
       "start before the end"},
      {"node number of one digit", [](DoorFolder& f) { f.SetLine(32, "1"); },
       "problem: KLUNE.CFG line 32 (inter-BBS node number) holds \"1\", not three digits"},
      {"drop file of no known kind",
       [](DoorFolder& f) { f.SetLine(1, (f.dir.path() / "node1" / "CALLER.TXT").string()); },
       "problem: KLUNE.CFG line 1 (the drop file) holds \""},
      {"drop file unreadable",
       [](DoorFolder& f) { Own(f.dir.path() / "node1" / "DOOR.SYS", f.user, 0); },
       "problem: the drop file ", ") cannot be read by {user}"},
      {"drop file's folder closed to the write-back",
       [](DoorFolder& f) { Own(f.dir.path() / "node1", f.user, 0550); },
       "problem: the drop file's folder ",
       ") is not writable by {user}: the door writes the drop file back there"},
      {"folder not setgid", [](DoorFolder& f) { Own(f.door(), f.user, 0770); },
       "problem: the door folder ", ") is not setgid"},
      {"folder closed to the group", [](DoorFolder& f) { Own(f.door(), f.user, 02750); },
       "problem: the door folder ", ") is not writable by the group {group}"},
      {"folder closed to the BBS's user", [](DoorFolder& f) { Own(f.door(), f.user, 02570); },
       "problem: the door folder ", ") is not writable by {user}, the BBS's user"},
      {"player file closed to the group", [](DoorFolder& f) { f.AddFile("KLUNE.USR", "", 0640); },
       "problem: ",
       "KLUNE.USR (owner {user}, group {group}, mode 0640) cannot be read and written by the group "
       "{group}"},
      {"jackpot closed to the BBS's user", [](DoorFolder& f) { f.AddFile("Jackpot", "", 0460); },
       "problem: ",
       "Jackpot (owner {user}, group {group}, mode 0460) cannot be read and written by {user}, the "
       "BBS's user"},
      {"error log a symbolic link",
       [](DoorFolder& f) { fs::create_symlink("/etc/passwd", f.door() / "HATCHW.ERR"); },
       "problem: ", "HATCHW.ERR is a symbolic link"},
      {"hub list names this BBS",
       [](DoorFolder& f) {
         // Own node 001 also listed in the hub file: the one problem expected.
         f.SetLine(32, "001");
         f.AddFile("IBBSNode.HUB", "001 MY BBS\r\n", 0660);
       },
       "problem: IBBSNode.HUB line 1 names 001, this BBS's own node number"},
      {"hub list name in small letters",
       [](DoorFolder& f) {
         // The node number differs from 001, so only the mixed-case name is left to report.
         f.SetLine(32, "001");
         f.AddFile("IBBSNode.HUB", "002 Other Bbs\r\n", 0660);
       },
       "problem: IBBSNode.HUB line 1 (\"Other Bbs\"): the BBS name must be in capitals"},
      {"nightly's inbound missing",
       [&](DoorFolder& f) {
         f.SetLine(32, "002");
         // The outbound folder is made good so that the missing inbound is the single problem.
         fs::create_directories(f.dir.path() / "out");
         Own(f.dir.path() / "out", f.user, 02770);
         // The program is named without a path here, so a bare command name must still be
         // recognised as the nightly event.
         root.Write(crontab, "30 2 * * * scorlink-nightly --door-dir " + f.door().string() +
                                 " --inbound /nonexistent/in --outbound " +
                                 (f.dir.path() / "out").string() + " --link 1:2/3\n");
       },
       "problem: ", " line 1: --inbound /nonexistent/in is not a folder"},
      {"web folder missing",
       [&](DoorFolder& f) {
         f.SetLine(32, "002");
         fs::create_directories(f.dir.path() / "in");
         Own(f.dir.path() / "in", f.user, 02770);
         // The unit's settings file is named after the folder as systemd-escape writes it.
         std::string instance = f.door().string().substr(1);
         for (char& c : instance) c = c == '/' ? '-' : c;
         // The outbound reuses the existing in/ folder, leaving the missing web folder as the only
         // problem.
         root.Write("etc/klune/league-" + instance + ".conf",
                    "LEAGUE_OPTIONS=\"--inbound " + (f.dir.path() / "in").string() +
                        " --outbound " + (f.dir.path() / "in").string() +
                        " --link 1:2/3\"\nSCORLINK_WEB=/nonexistent/web\n");
       },
       "problem: the web folder /nonexistent/web (SCORLINK_WEB) is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the crontab and league files left by the previous case, which would otherwise add
    // their problems to this one.
    fs::remove_all(root.path() / "var");
    fs::remove_all(root.path() / "etc");
    // Each case gets a new temporary folder, so a break never carries over into the next case.
    DoorFolder folder(user);
    if (c.breaks) c.breaks(folder);
    const Checked checked = Check(folder, root.path());
    const std::string& out = checked.out;
    // A good case must have zero problems, the "is ready for" verdict naming the user, and no
    // problem line at all.
    if (c.problem == nullptr) {
      EXPECT_EQ(checked.result.problems, 0) << out;
      EXPECT_NE(out.find("klune-sysop check: " + folder.door().string() + " is ready for " +
                         user.name + ".\n"),
                std::string::npos)
          << out;
      EXPECT_EQ(out.find("problem:"), std::string::npos) << out;
      continue;
    }
    EXPECT_EQ(checked.result.problems, 1) << out;
    // The leading "\n" makes the match count only at the start of a line.
    EXPECT_NE(out.find("\n" + std::string(c.problem)), std::string::npos) << out;
    std::string says = c.says;
    // Fills {user} with the user's name and {group} with the name of its primary group, replacing
    // every occurrence before the search.
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{user}", user.name},
                                      {"{group}", platform::GroupName(user.gid)}}) {
      for (size_t at; (at = says.find(mark)) != std::string::npos;)
        says.replace(at, mark.size(), value);
    }
    EXPECT_NE(out.find(says), std::string::npos) << out;
    // Each problem must be followed by an indented fix line.
    EXPECT_NE(out.find("\n  fix: "), std::string::npos) << out;
    // With a single problem the verdict uses the singular form "1 problem".
    EXPECT_NE(out.find("klune-sysop check: 1 problem in " + folder.door().string() + ".\n"),
              std::string::npos)
        << out;
  }
}

// The exact lines for a file left by root with the usual mask (its group the folder's, which
// is setgid): what the sysop reads and types.
TEST(DoorCheck, AFileLeftByRootIsNamedWithItsOwnerModeAndFix) {
  // Only root can leave a file owned by root in a folder that belongs to another user.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to leave a file of root's";
  const BbsUser user;
  TempDir root;
  DoorFolder folder(user);
  // Written as root, so the owner is root; the group comes from the setgid folder.
  folder.dir.Write("door/KLUNE.USR", "");
  const fs::path players = folder.door() / "KLUNE.USR";
  // 0644 matches what root's usual mask gives, so the owner can write but the group, and with it
  // the BBS's user, cannot.
  chmod(players.c_str(), 0644);
  const Checked checked = Check(folder, root.path());
  // The folder was chowned to the user's primary group and is setgid, so this is the group the new
  // file inherited.
  const std::string group = getgrgid(user.gid)->gr_name;
  EXPECT_NE(checked.out.find("\nproblem: " + players.string() + " (owner root, group " + group +
                             ", mode 0644) cannot be read and written by " + user.name +
                             ", the BBS's user: callers would be dropped with error 70\n"
                             "  fix: sudo chown " +
                             user.name + ":" + group + " " + players.string() +
                             " && sudo chmod 660 " + players.string() + "\n"),
            std::string::npos)
      << checked.out;
  EXPECT_EQ(checked.result.problems, 1) << checked.out;
}

// The command: exit 0 for a good folder, 1 for a problem, 2 for a usage error; it makes and
// changes nothing.
TEST(DoorCheck, ExitCodesOfTheCommand) {
  const BbsUser user;
  DoorFolder good(user);
  DoorFolder bad(user);
  // "maybe" is neither Y nor N, so the bad folder has exactly this problem.
  bad.SetLine(15, "maybe");
  auto run = [](const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = RunSysopTool(args, out, err);
    // Output and error text are joined so the problem line can be found in either stream.
    return std::make_pair(code, out.str() + err.str());
  };
  // The listing is sorted because directory order is unspecified; comparing lists made before and
  // after the run shows the check created no file.
  const auto names = [](const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> before = names(good.door());
  EXPECT_EQ(run({"--dir", good.door().string(), "check", "--user", user.name}).first, 0);
  EXPECT_EQ(names(good.door()), before);
  const auto [code, text] = run({"--dir", bad.door().string(), "check", "--user", user.name});
  EXPECT_EQ(code, 1) << text;
  EXPECT_NE(text.find("line 15 (monthly reset) holds \"maybe\""), std::string::npos) << text;
  // A --user with no value, an unknown option and a user that does not exist each end with exit
  // code 2.
  EXPECT_EQ(run({"check", "--user"}).first, 2);
  EXPECT_EQ(run({"check", "--colour"}).first, 2);
  EXPECT_EQ(run({"--dir", good.door().string(), "check", "--user", "no-such-user-here"}).first, 2);
}

}  // namespace
}  // namespace klune
