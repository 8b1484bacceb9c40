/*
 * Tests klune-sysop mostly in-process through Tool, which calls RunSysopTool with string streams,
 * and calls ListPlayers and RemovePlayer directly where nodes race. Each test works in a
 * ScopedTestDir and writes its KLUNE.USR, Jackpot or KLUNE.ISC by relative name before running the
 * tool. The non-door-folder test also runs the built klune-sysop binary through the shell. The
 * last test forks writer nodes through RunNodes against a sysop node and checks the file
 * afterwards.
 */
#include "klune/sysop_tool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "klune/jackpot.h"
#include "klune/player_file.h"
#include "klune/player_record_test_util.h"
#include "klune/turn_rules.h"
#include "scoreboard/score_file.h"
#include "testing/held_file_lock.h"
#include "testing/run_nodes.h"
#include "testing/scoped_test_dir.h"

namespace klune {
namespace {

using testing_support::HeldFileLock;
using testing_support::RunNodes;
using testing_support::ScopedTestDir;

// TurnsToday is set equal to plays, so a record made with the defaults already meets the
// consistency rule of the concurrent test (points = 10 x plays = 10 x turns, all zero).
PlayerRecord SysopPlayer(const std::string& name, double score = 0, int16_t plays = 0) {
  PlayerRecord r = NewPlayerRecord(name, "04-05-2026");
  r.HiScore = score;
  r.MonthPlays = plays;
  r.TurnsToday = plays;
  return r;
}

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// Captures the exit code and both streams of one in-process run; any chdir made by --dir stays in
// effect after it returns.
ToolRun Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = RunSysopTool(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(SysopToolTest, RemoveMovesTheLaterRecordsUpAndCutsTheFile) {
  ScopedTestDir dir;
  PlayerRecord ann = SysopPlayer("ANN", 10, 1), bob = SysopPlayer("BOB", 20, 2),
               cat = SysopPlayer("CAT", 30, 3);
  // A trailing piece of a record goes too: only whole records are players.
  ScopedTestDir::Write("klune.usr", UsrBytes({ann, bob, cat}) + "PIECE");
  // The name is given in lower case yet matches BOB, so the comparison is the game's name
  // comparison rather than byte equality.
  ToolRun run = Tool({"remove", "bob"});
  EXPECT_EQ(run.code, kSysopToolOk) << run.err;
  // The trailing "PIECE" is gone as well: the file is cut to the two whole records left.
  EXPECT_EQ(ScopedTestDir::Read("klune.usr"), UsrBytes({ann, cat}));

  // Removing the last record: nothing is moved, the file is only cut.
  run = Tool({"remove", "CAT"});
  EXPECT_EQ(run.code, kSysopToolOk);
  EXPECT_EQ(ScopedTestDir::Read("klune.usr"), UsrBytes({ann}));
}

TEST(SysopToolTest, AFileAnotherProcessKeepsLockedIsLeftAsItWas) {
  struct Case {
    const char* command;
    const char* file;
  } cases[] = {{"remove", "KLUNE.USR"}, {"list", "KLUNE.USR"}, {"reset-jackpot", "Jackpot"}};
  // A one-second lock wait for this test only, undone however the test ends.
  struct ShortLockWait {
    ShortLockWait() { ::setenv("KLUNE_LOCK_WAIT", "1", 1); }
    ~ShortLockWait() { ::unsetenv("KLUNE_LOCK_WAIT"); }
  } short_wait;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ScopedTestDir dir;
    ScopedTestDir::Write("KLUNE.USR", UsrBytes({SysopPlayer("ANN"), SysopPlayer("BOB")}));
    ScopedTestDir::Write("Jackpot", EncodeJackpotRecord(JackpotRecord{5000, {}}));
    const std::string before = ScopedTestDir::Read(c.file);
    // Even list fails with this read lock held, so the lock the tool takes conflicts with another
    // holder's read lock.
    HeldFileLock reader(c.file, F_RDLCK);
    ASSERT_TRUE(reader.held());
    std::vector<std::string> args = {c.command};
    if (std::string(c.command) == "remove") args.push_back("BOB");
    ToolRun run = Tool(args);
    // The timeout ends with 3, its one message, nothing on standard output, and the file byte for
    // byte unchanged.
    EXPECT_EQ(run.code, kSysopToolFailed);
    EXPECT_EQ(run.err, "klune-sysop: " + std::string(c.file) +
                           " is locked by another process; nothing was changed\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ScopedTestDir::Read(c.file), before);
  }
}

TEST(SysopToolTest, RemovingAnUnknownPlayerChangesNothing) {
  ScopedTestDir dir;
  std::string bytes = UsrBytes({SysopPlayer("ANN"), SysopPlayer("BOB")});
  ScopedTestDir::Write("KLUNE.USR", bytes);
  // ANNE must not match ANN: the name is compared whole, not as a prefix.
  ToolRun run = Tool({"remove", "ANNE"});
  EXPECT_EQ(run.code, kSysopToolNotFound);
  EXPECT_NE(run.err.find("ANNE"), std::string::npos);
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), bytes);
}

TEST(SysopToolTest, NameOfSeveralWords) {
  ScopedTestDir dir;
  ScopedTestDir::Write("KLUNE.USR", UsrBytes({SysopPlayer("JOHN SMITH"), SysopPlayer("JOHN")}));
  // The two words join to "john smith", which matches only JOHN SMITH; the one-word JOHN that
  // follows it survives.
  EXPECT_EQ(Tool({"remove", "john", "smith"}).code, kSysopToolOk);
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), UsrBytes({SysopPlayer("JOHN")}));
}

TEST(SysopToolTest, ListShowsEveryFieldInFileOrder) {
  ScopedTestDir dir;
  PlayerRecord ann = SysopPlayer("ANN", 1234, 7);
  ann.TurnsToday = 4;
  ann.LastPlayDate = "04-09-26";
  ScopedTestDir::Write("KLUNE.USR", UsrBytes({SysopPlayer("ZED", 5, 1), ann}));
  ToolRun run = Tool({"list"});
  ASSERT_EQ(run.code, kSysopToolOk);
  std::istringstream lines(run.out);
  std::string header, first, second;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_NE(first.find("ZED"), std::string::npos);
  std::istringstream fields(second);
  std::string number, name, points, plays, date, turns, month;
  // Splitting on blanks works only because every field here is one word; the expected month "04"
  // is the month of the date SysopPlayer gives.
  fields >> number >> name >> points >> plays >> date >> turns >> month;
  EXPECT_EQ(number, "2");
  EXPECT_EQ(name, "ANN");
  EXPECT_EQ(points, "1234");
  EXPECT_EQ(plays, "7");
  EXPECT_EQ(date, "04-09-26");
  EXPECT_EQ(turns, "4");
  EXPECT_EQ(month, "04");
}

TEST(SysopToolTest, ListOfAMissingFileCreatesNothing) {
  ScopedTestDir dir;
  // A lower-case configuration file is enough to make the door folder.
  ScopedTestDir::Write("klune.cfg", "/BBS/NODE1/DOOR.SYS\r\n");  // a door not played yet
  ToolRun run = Tool({"list"});
  EXPECT_EQ(run.code, kSysopToolOk);
  EXPECT_NE(run.out.find("No players"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("KLUNE.USR"));
}

TEST(SysopToolTest, ResetJackpotKeepsTheReservedBytes) {
  ScopedTestDir dir;
  // The 50 reserved bytes must survive the reset unchanged; only the value becomes kJackpotFloor.
  std::string reserved(50, 'r');
  ScopedTestDir::Write("Jackpot", EncodeJackpotRecord(JackpotRecord{4321.5, reserved}));
  ScopedTestDir::Write("KLUNE.CFG", "/BBS/NODE1/DOOR.SYS\r\n");
  ToolRun run = Tool({"reset-jackpot"});
  EXPECT_EQ(run.code, kSysopToolOk);
  // The old value 4321.5 shows as "4322" because Points prints whole points.
  EXPECT_NE(run.out.find("4322"), std::string::npos) << run.out;  // the value it had
  EXPECT_EQ(ScopedTestDir::Read("Jackpot"),
            EncodeJackpotRecord(JackpotRecord{kJackpotFloor, reserved}));
}

TEST(SysopToolTest, ScoresShowsTheStandingsAndThePriorWinner) {
  ScopedTestDir dir;
  scoreboard::ScoreFileContents contents;
  contents.Header = scoreboard::NewScoreHeader();
  contents.Header.WinnerMonth = "03";
  contents.Header.WinnerName = scoreboard::FitText("OLD CHAMP", 25);
  contents.Header.WinnerBbs = scoreboard::FitText("FAR BBS", 35);
  contents.Header.WinnerScore = 900;
  // LOW is written before HIGH, yet HIGH must be listed first: the scores come out in standings
  // order, not file order.
  for (auto [name, score] : {std::pair{"LOW", 5.0}, std::pair{"HIGH", 50.0}}) {
    scoreboard::ScoreRecord r;
    r.EntryBbs = scoreboard::FitText("THE DICE PIT", 35);
    r.EntryName = scoreboard::FitText(name, 25);
    r.EntryScore = score;
    r.EntryStem = scoreboard::FitText("KLUNE0", 8);
    r.EntryDate = "04-05";
    contents.Records.push_back(r);
  }
  scoreboard::RewriteScoreFile({}, "KLUNE.ISC", contents);
  ScopedTestDir::Write("KLUNE.CFG", "/BBS/NODE1/DOOR.SYS\r\n");
  ToolRun run = Tool({"scores"});
  ASSERT_EQ(run.code, kSysopToolOk) << run.err;
  EXPECT_NE(run.out.find("OLD CHAMP, FAR BBS, 900 points"), std::string::npos) << run.out;
  size_t high = run.out.find("HIGH"), low = run.out.find("LOW");
  ASSERT_NE(high, std::string::npos);
  ASSERT_NE(low, std::string::npos);
  EXPECT_LT(high, low);
  EXPECT_NE(run.out.find("THE DICE PIT"), std::string::npos);
}

TEST(SysopToolTest, CommandLineErrors) {
  ScopedTestDir dir;
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{}, kSysopToolUsage},
      {{"lst"}, kSysopToolUsage},
      {{"remove"}, kSysopToolUsage},
      {{"list", "extra"}, kSysopToolUsage},
      {{"--dir"}, kSysopToolUsage},
      {{"--dir", "/nonexistent/klune", "list"}, kSysopToolFailed},
      {{"--help"}, kSysopToolOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(Tool(c.args).code, c.code);
  }
  // No case, the help included, created a player file.
  EXPECT_FALSE(std::filesystem::exists("KLUNE.USR"));
}

// Outside a door folder every command stops before touching anything, says why and fails;
// the real program too, with the folder named by --dir.
TEST(SysopToolTest, OutsideADoorFolderEveryCommandChangesNothing) {
  const std::vector<std::vector<std::string>> commands = {
      {"list"}, {"remove", "JOHN", "SMITH"}, {"reset-jackpot"}, {"scores"}};
  // None of these makes a door folder: a jackpot, a score file, or a name that contains .cfg
  // without ending in it.
  for (const char* present : {"", "Jackpot", "KLUNE.ISC", "notes.cfg.txt"}) {
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(::testing::PrintToString(command) + " with " + present);
      ScopedTestDir dir;
      std::filesystem::create_directory("empty");
      if (*present) ScopedTestDir::Write(std::string("empty/") + present, "x");
      auto names = [] {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator("empty"))
          found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
      };
      const std::vector<std::string> before = names();
      std::vector<std::string> args = {"--dir", "empty"};
      args.insert(args.end(), command.begin(), command.end());
      // Tool moves the process into "empty" through --dir, so the folder is restored before the
      // next step.
      const std::filesystem::path here = std::filesystem::current_path();
      ToolRun run = Tool(args);
      std::filesystem::current_path(here);
      EXPECT_EQ(run.code, kSysopToolNotADoorFolder);
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find("is not a door folder"), std::string::npos) << run.err;
      EXPECT_EQ(names(), before);
      if (*present) {
        EXPECT_EQ(ScopedTestDir::Read(std::string("empty/") + present), "x");
      }

      // The real binary sees the same words, each in single quotes (no word here holds one), with
      // both streams kept in files.
      std::string shell = std::string(KLUNE_BIN_DIR) + "/klune-sysop";
      for (const std::string& a : args) shell += " '" + a + "'";
      shell += " > out.txt 2> err.txt";
      const int status = std::system(shell.c_str());
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), kSysopToolNotADoorFolder);
      EXPECT_NE(ScopedTestDir::Read("err.txt").find("nothing was changed"), std::string::npos);
      EXPECT_EQ(names(), before);
    }
  }
}

TEST(SysopToolTest, DirSwitchWorksInTheNamedFolder) {
  ScopedTestDir dir;
  std::filesystem::create_directory("door");
  ScopedTestDir::Write("door/KLUNE.USR", UsrBytes({SysopPlayer("ANN"), SysopPlayer("BOB")}));
  std::filesystem::path here = std::filesystem::current_path();
  // The "--dir=door" form of the switch; the current folder is restored before reading
  // door/KLUNE.USR.
  EXPECT_EQ(Tool({"--dir=door", "remove", "ANN"}).code, kSysopToolOk);
  std::filesystem::current_path(here);
  EXPECT_EQ(ScopedTestDir::Read("door/KLUNE.USR"), UsrBytes({SysopPlayer("BOB")}));
}

// Nodes playing while the sysop lists and removes players. Each writer node plays as the
// game does (record writes under the record's lock, checked to still be its own; a record
// that moved is found again by name under the whole-file lock) and keeps its record self-consistent in every write:
// points = 10 x plays = 10 x turns. The sysop node removes the seeded players one by one,
// listing between removals. Nothing a writer wrote may be lost, no listed record may be a
// mix of two writes, and the removed players must be gone.
TEST(SysopToolTest, ListAndRemoveWhileNodesWrite) {
  ScopedTestDir dir;
  constexpr int kWriters = 3;
  constexpr int kVictims = 12;
  constexpr int kWrites = 1500;
  std::vector<PlayerRecord> seed;
  for (int v = 0; v < kVictims; ++v)
    seed.push_back(SysopPlayer("VICTIM " + std::to_string(v), 7, 7));
  ScopedTestDir::Write("KLUNE.USR", UsrBytes(seed));

  auto consistent = [](const PlayerRecord& r) {
    std::string name = r.PlayerName.substr(0, r.PlayerName.find_last_not_of(' ') + 1);
    if (name.rfind("VICTIM ", 0) == 0) return r.HiScore == 7 && r.MonthPlays == 7;
    if (name.rfind("WRITER ", 0) != 0) return false;
    return r.HiScore == 10.0 * r.MonthPlays && r.TurnsToday == r.MonthPlays;
  };

  // Nodes 0 to kWriters - 1 write; node kWriters is the sysop, listing before each removal and
  // pausing 2 ms after it.
  bool ok = RunNodes(kWriters + 1, [&](int node) {
    if (node == kWriters) {
      for (int v = 0; v < kVictims; ++v) {
        for (const PlayerRecord& r : ListPlayers())
          if (!consistent(r)) return false;
        // Every victim must still be found when its turn comes, so no writer's search by name may
        // have taken over a victim's record.
        if (!RemovePlayer("VICTIM " + std::to_string(v))) return false;
        ::usleep(2000);
      }
      return true;
    }
    PlayerFile file;
    std::string name = "WRITER " + std::to_string(node);
    // The writer's record number is where Add placed it, or where it already was.
    int k = file.Add(SysopPlayer(name)).number;
    auto apply = [](PlayerRecord& r) {
      ++r.MonthPlays;
      r.TurnsToday = r.MonthPlays;
      r.HiScore = 10.0 * r.MonthPlays;
    };
    for (int w = 0; w < kWrites; ++w) {
      // UpdateIfOwner fails when the record at k no longer has this name, as happens after a
      // removal shifts the records up.
      while (!file.UpdateIfOwner(k, name, apply)) {
        // The record moved: found again as the game finds it. Add under the whole-file lock
        // searches the file for the name first; adding it anew would mean it was lost.
        PlayerFile::AddResult again = file.Add(SysopPlayer(name));
        // Add searches for the name first; a new record here means the writer's earlier writes
        // were lost.
        if (again.added) return false;
        k = again.number;
      }
    }
    return true;
  });
  ASSERT_TRUE(ok);

  std::string bytes = ScopedTestDir::Read("KLUNE.USR");
  // Only the three writers' records remain: every victim was removed and nothing else was added.
  ASSERT_EQ(bytes.size(), kWriters * kPlayerRecordSize);
  std::map<std::string, int> plays;
  for (const PlayerRecord& r : ListPlayers()) {
    EXPECT_TRUE(consistent(r)) << r.PlayerName;
    plays[r.PlayerName.substr(0, r.PlayerName.find_last_not_of(' ') + 1)] = r.MonthPlays;
  }
  // Each writer's 1500 updates were all kept, none overwritten by a removal's move.
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(plays["WRITER " + std::to_string(w)], kWrites);
}

}  // namespace
}  // namespace klune
