// The winners' history beside the web standings: lines that survive hostile names, a month
// added once however often SCORLINK runs, and a folder others can write into.
#include "scorlink/standings_history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/file_lock.h"
#include "platform/unique_fd.h"
#include "scorlink/scorlink_test_util.h"

namespace scorlink {
namespace {

MonthWinner Month(int year, int month, const std::string& player, const std::string& bbs,
                  double points) {
  return {.Year = year,
          .Month = month,
          .HasWinner = true,
          .Player = player,
          .Bbs = bbs,
          .Points = points};
}

TEST(ShowableUtf8Test, KeepsLettersAndReplacesControlsAndBrokenBytes) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"M\xC3\x9CLLER \xE2\x95\x94", "M\xC3\x9CLLER \xE2\x95\x94"},  // Ü and a box corner
      {"A\nB\rC\x1B[0m\x7F",
       "A\xEF\xBF\xBD"
       "B\xEF\xBF\xBD"
       "C\xEF\xBF\xBD[0m\xEF\xBF\xBD"},
      {std::string("NUL\0X", 5), "NUL\xEF\xBF\xBDX"},
      {"\xFF\xC3", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // not UTF-8; cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF0\x9F\x8E\xB2", "\xF0\x9F\x8E\xB2"},                  // a die, four bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ShowableUtf8(c.in), c.out);
  }
}

TEST(HistoryLineTest, HostileNamesStayOnOneLineAndReadBack) {
  const MonthWinner winner =
      Month(2027, 2, "EVIL\n{\"year\":1999}\r<b>", "\"QUOTE\" \\ BBS\x01", 4321);
  const std::string line = FormatHistoryLine(winner);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find('\r'), std::string::npos);
  const std::vector<MonthWinner> back = ParseHistory(line + "\n");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Year, 2027);
  EXPECT_EQ(back[0].Month, 2);
  EXPECT_TRUE(back[0].HasWinner);
  EXPECT_EQ(back[0].Player, "EVIL\xEF\xBF\xBD{\"year\":1999}\xEF\xBF\xBD<b>");
  EXPECT_EQ(back[0].Bbs, "\"QUOTE\" \\ BBS\xEF\xBF\xBD");
  EXPECT_EQ(back[0].Points, 4321);
}

TEST(HistoryLineTest, AMonthWithoutScoresHasNoWinner) {
  MonthWinner none{
      .Year = 2026, .Month = 12, .HasWinner = false, .Player = "", .Bbs = "", .Points = 0};
  EXPECT_EQ(FormatHistoryLine(none),
            "{\"bbs\":null,\"month\":12,\"player\":null,\"points\":0,\"year\":2026}");
  std::vector<MonthWinner> back = ParseHistory(FormatHistoryLine(none));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_FALSE(back[0].HasWinner);
}

TEST(HistoryLineTest, NewestFirstOneLinePerMonthOtherLinesPassedOver) {
  const std::string text = FormatHistoryLine(Month(2026, 11, "OLD", "A", 1)) + "\n" +
                           "not json at all\n" +
                           "{\"year\":2026,\"month\":13,\"player\":\"BAD MONTH\"}\n" +
                           FormatHistoryLine(Month(2027, 1, "NEW", "B", 3)) + "\r\n" +
                           FormatHistoryLine(Month(2026, 12, "MID", "C", 2)) + "\n" +
                           FormatHistoryLine(Month(2027, 1, "SECOND LINE OF JANUARY", "D", 9)) +
                           "\n" + "{\"year\":2027,\"mon";  // cut short by a crash
  std::vector<MonthWinner> entries = ParseHistory(text);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Player, "NEW");
  EXPECT_EQ(entries[1].Player, "MID");
  EXPECT_EQ(entries[2].Player, "OLD");
}

TEST(RecordMonthWinnerTest, AddsAMonthOnceHoweverOftenItRuns) {
  TempDir dir;
  const fs::path path = dir.path() / "klune-winners.jsonl";
  HistoryResult none = RecordMonthWinner(path, std::nullopt);
  EXPECT_TRUE(none.Entries.empty());
  EXPECT_TRUE(none.Problem.empty());
  EXPECT_FALSE(fs::exists(path));  // nothing to add: no file made

  HistoryResult first = RecordMonthWinner(path, Month(2027, 2, "ANN", "ONE", 500));
  EXPECT_TRUE(first.Appended);
  EXPECT_TRUE(first.Problem.empty()) << first.Problem;
  const std::string after_first = ReadFile(path);
  EXPECT_EQ(after_first,
            "{\"bbs\":\"ONE\",\"month\":2,\"player\":\"ANN\",\"points\":500,\"year\":2027}\n");

  // The same month again, even with another name (a later run that read another header).
  HistoryResult again = RecordMonthWinner(path, Month(2027, 2, "SOMEONE ELSE", "TWO", 9));
  EXPECT_FALSE(again.Appended);
  EXPECT_EQ(ReadFile(path), after_first);
  ASSERT_EQ(again.Entries.size(), 1u);
  EXPECT_EQ(again.Entries[0].Player, "ANN");

  HistoryResult next = RecordMonthWinner(path, Month(2027, 3, "BOB", "TWO", 700));
  EXPECT_TRUE(next.Appended);
  EXPECT_EQ(ReadFile(path).substr(0, after_first.size()), after_first);  // appended, not rewritten
  ASSERT_EQ(next.Entries.size(), 2u);
  EXPECT_EQ(next.Entries[0].Player, "BOB");
  EXPECT_EQ(RecordMonthWinner(path, std::nullopt).Entries.size(), 2u);
}

TEST(RecordMonthWinnerTest, ALineCutShortStaysOnItsOwnLine) {
  TempDir dir;
  const fs::path path = dir.path() / "klune-winners.jsonl";
  const std::string torn = FormatHistoryLine(Month(2027, 1, "ANN", "ONE", 5)) + "\n{\"year\":20";
  WriteFile(path, torn);
  HistoryResult result = RecordMonthWinner(path, Month(2027, 2, "BOB", "TWO", 7));
  EXPECT_TRUE(result.Appended);
  EXPECT_EQ(ReadFile(path),
            torn + "\n" + FormatHistoryLine(Month(2027, 2, "BOB", "TWO", 7)) + "\n");
  EXPECT_EQ(result.Entries.size(), 2u);
}

// A wait that gives up after a number of tries, counting them, without sleeping.
class GiveUpAfter : public platform::LockWait {
 public:
  explicit GiveUpAfter(int tries) : tries_(tries) {}
  bool Pause(int64_t) override { return ++pauses_ < tries_; }
  int64_t NowMillis() override { return 0; }
  int pauses() const { return pauses_; }

 private:
  int tries_;
  int pauses_ = 0;
};

// Another open holding the history's lock for the whole wait: the run tries again until the
// wait gives up, says so, and the file is left as it was; once the lock is let go the month is
// added at the first try.
TEST(RecordMonthWinnerTest, ALockHeldElsewhereIsWaitedForThenGivenUp) {
  TempDir dir;
  const fs::path path = dir.path() / "klune-winners.jsonl";
  const std::string before = FormatHistoryLine(Month(2027, 1, "ANN", "ONE", 5)) + "\n";
  WriteFile(path, before);
  platform::UniqueFd held(open(path.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_GE(held.get(), 0);
  ASSERT_TRUE(platform::SetFileLock(held.get(), F_RDLCK, 0, 0));
  GiveUpAfter blocked_wait(3);
  HistoryResult blocked = RecordMonthWinner(path, Month(2027, 2, "BOB", "TWO", 7), &blocked_wait);
  EXPECT_EQ(blocked_wait.pauses(), 3);
  EXPECT_FALSE(blocked.Appended);
  EXPECT_EQ(blocked.Problem, "Unable to Lock " + path.string());
  EXPECT_EQ(ReadFile(path), before);
  held = platform::UniqueFd();
  GiveUpAfter free_wait(3);
  EXPECT_TRUE(RecordMonthWinner(path, Month(2027, 2, "BOB", "TWO", 7), &free_wait).Appended);
  EXPECT_EQ(free_wait.pauses(), 0);
}

// A web folder others can write into: a link at the history's name, or a second name of
// another file, is never written through.
TEST(RecordMonthWinnerTest, LinksAreNeverWrittenThrough) {
  TempDir dir;
  const fs::path target = dir.path() / "another-users-file";
  const std::string precious = "precious\n";
  for (bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    const fs::path path = dir.path() / (hard ? "hard.jsonl" : "soft.jsonl");
    WriteFile(target, precious);
    if (hard) {
      fs::create_hard_link(target, path);
    } else {
      fs::create_symlink(target, path);
    }
    HistoryResult result = RecordMonthWinner(path, Month(2027, 2, "ANN", "ONE", 5));
    EXPECT_FALSE(result.Appended);
    EXPECT_FALSE(result.Problem.empty());
    EXPECT_EQ(ReadFile(target), precious);
  }
}

}  // namespace
}  // namespace scorlink
