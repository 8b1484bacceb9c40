// The month change with the door killed at each of its steps: the month's winner reaches the
// hall of fame exactly once and KLUNE.USR ends up holding the new month only.
//
// The door of the month change runs in a child process on fake platform objects. A probe in
// its hooks (GameHooks::month_change_step) stops it at the chosen step and tells this process,
// which kills it with SIGKILL. The next door then runs here, whole, on the same folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "klune/game.h"
#include "klune/game_session.h"
#include "klune/player_file.h"
#include "scoreboard/hall_of_fame.h"
#include "testing/scoped_test_dir.h"
#include "testing/test_door.h"

namespace klune {
namespace {

using testing_support::ChosenRandom;
using testing_support::ScopedTestDir;
using testing_support::TestDoor;

PlayerRecord OldPlayer(const std::string& name, double score) {
  PlayerRecord r = NewPlayerRecord(name, "03-28-1994");
  r.HiScore = score;
  return r;
}

// March's players; the door's clock says 04-05-1994, so the first entry changes the month.
std::string MarchFile() {
  return EncodePlayerRecord(OldPlayer("BOB", 40)) + EncodePlayerRecord(OldPlayer("ANN", 150)) +
         EncodePlayerRecord(OldPlayer("JOHN DOE", 90));
}

std::vector<std::string> Lines() {
  std::vector<std::string> lines = DefaultGameLines();
  lines[5] = "FAME.ASC";  // the hall-of-fame copies
  lines[6] = "FAME.ANS";
  return lines;
}

void SetUpCaller(TestDoor& t) {
  t.info().SecurityLevel = 50;
  t.info().UseRecordLocking = 1;
}

// The first entry of the month in a child process, killed by this process when it reaches
// `step`. True when the child got there and died of SIGKILL.
bool KillDoorAt(std::string_view step) {
  int tell[2];
  if (::pipe(tell) != 0) return false;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(tell[0]);
    ::alarm(60);  // never outlive a test that went wrong
    int status = 2;
    try {
      TestDoor t;
      SetUpCaller(t);
      ChosenRandom random;
      GameHooks hooks = DefaultGameHooks([&](std::string_view at) {
        if (at != step) return;
        char c = '!';
        if (::write(tell[1], &c, 1) == 1) {
          while (true) ::pause();
        }
      });
      GameSession session(t.door, random, hooks);
      session.LoadSettings(Lines());
      (void)session.FindPlayer();
    } catch (...) {
      status = 3;
    }
    ::_exit(status);  // the step never came
  }
  ::close(tell[1]);
  char c = 0;
  ssize_t n;
  do {
    n = ::read(tell[0], &c, 1);
  } while (n < 0 && errno == EINTR);
  ::close(tell[0]);
  if (n == 1) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return n == 1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool Has(const std::string& file, const std::string& part) {
  return ScopedTestDir::Read(file).find(part) != std::string::npos;
}

TEST(MonthChangeTest, DoorKilledAtAnyStepLosesNothingAndAddsTheMonthOnce) {
  const std::string entry = scoreboard::FormatFameEntry("03/94", "ANN", 150);
  const std::string ansi_entry = scoreboard::FormatFameAnsiEntry("03/94", "ANN", 150);
  struct Row {
    std::vector<const char*> kills;  // one door killed at each, in turn
    // What the last killed door left behind.
    size_t records_left;  // in KLUNE.USR
    bool plain, ansi, plain_copy, ansi_copy;
  } rows[] = {
      {{"screen"}, 3, false, false, false, false},
      {{"locked"}, 3, false, false, false, false},
      {{"VELHOF.ASC"}, 3, true, false, false, false},
      {{"VELHOF.ANS"}, 3, true, true, false, false},
      {{"plain copy"}, 3, true, true, true, false},
      {{"ANSI copy"}, 3, true, true, true, true},
      {{"emptied"}, 0, true, true, true, true},
      {{"VELHOF.ASC", "VELHOF.ASC"}, 3, true, false, false, false},
      {{"VELHOF.ANS", "plain copy"}, 3, true, true, true, false},
      {{"VELHOF.ASC", "plain copy", "emptied"}, 0, true, true, true, true},
  };
  for (const Row& row : rows) {
    std::string name;
    for (const char* k : row.kills) name += std::string(k) + "; ";
    SCOPED_TRACE(name);
    ScopedTestDir dir;
    ScopedTestDir::Write("KLUNE.USR", MarchFile());
    for (const char* step : row.kills) ASSERT_TRUE(KillDoorAt(step)) << step;

    EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR").size(), row.records_left * kPlayerRecordSize);
    EXPECT_EQ(Has("VELHOF.ASC", entry), row.plain);
    EXPECT_EQ(Has("VELHOF.ANS", ansi_entry), row.ansi);
    EXPECT_EQ(Has("FAME.ASC", entry), row.plain_copy);
    EXPECT_EQ(Has("FAME.ANS", ansi_entry), row.ansi_copy);

    // The next caller's door, from start to end.
    TestDoor t;
    SetUpCaller(t);
    t.door.SetConfigLines(Lines(), 0);
    t.line.Type("N", 10000);
    t.line.Type("Q", 200);
    ChosenRandom random({0.5});
    EXPECT_TRUE(t.EndsDoor([&] { RunGame(t.door, random, DefaultGameHooks()); }));

    const std::string plain = scoreboard::FormatFameHeader(t.info().BbsName) + entry;
    const std::string ansi = scoreboard::FormatFameAnsiHeader(t.info().BbsName) + ansi_entry;
    EXPECT_EQ(ScopedTestDir::Read("VELHOF.ASC"), plain);
    EXPECT_EQ(ScopedTestDir::Read("VELHOF.ANS"), ansi);
    EXPECT_EQ(ScopedTestDir::Read("FAME.ASC"), plain);
    EXPECT_EQ(ScopedTestDir::Read("FAME.ANS"), ansi);
    std::vector<PlayerRecord> now = PlayerFile().ReadAll();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].PlayMonth, "04");
    EXPECT_TRUE(SamePlayerName(now[0].PlayerName, "JOHN DOE"));
    EXPECT_EQ(now[0].HiScore, 0);
  }
}

TEST(MonthChangeTest, StepsInOrderAndANodeThatCameSecondChangesNothing) {
  ScopedTestDir dir;
  ScopedTestDir::Write("KLUNE.USR", MarchFile());
  std::vector<std::string> first_steps;
  std::vector<std::string> second_steps;
  // Both nodes see March in KLUNE.USR. While the second shows its maintenance screen, the
  // first does the whole change; the second then finds it done under the lock.
  TestDoor first_door;
  SetUpCaller(first_door);
  first_door.info().CallerName = "CAROL";
  ChosenRandom first_random;
  GameSession first(first_door.door, first_random, DefaultGameHooks([&](std::string_view step) {
                      first_steps.emplace_back(step);
                    }));
  first.LoadSettings(Lines());
  TestDoor second_door;
  SetUpCaller(second_door);
  ChosenRandom second_random;
  GameSession second(second_door.door, second_random, DefaultGameHooks([&](std::string_view step) {
                       second_steps.emplace_back(step);
                       if (step == "screen") {
                         EXPECT_TRUE(first.FindPlayer());
                       }
                     }));
  second.LoadSettings(Lines());
  EXPECT_TRUE(second.FindPlayer());

  EXPECT_EQ(first_steps, (std::vector<std::string>{"screen", "locked", "VELHOF.ASC", "VELHOF.ANS",
                                                   "plain copy", "ANSI copy", "emptied"}));
  EXPECT_EQ(second_steps, std::vector<std::string>{"screen"});
  EXPECT_EQ(ScopedTestDir::Read("VELHOF.ASC"),
            scoreboard::FormatFameHeader(first_door.info().BbsName) +
                scoreboard::FormatFameEntry("03/94", "ANN", 150));
  std::vector<PlayerRecord> now = PlayerFile().ReadAll();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_TRUE(SamePlayerName(now[0].PlayerName, "CAROL"));
  EXPECT_TRUE(SamePlayerName(now[1].PlayerName, "JOHN DOE"));
  EXPECT_EQ(second.caller_record_number(), 2);
}

}  // namespace
}  // namespace klune
