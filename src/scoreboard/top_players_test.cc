// The top-players screen as the caller's terminal shows it: header, pages, "E", the end-of-list
// rule, the hall of fame afterwards and names that hold control characters.
#include "scoreboard/top_players.h"

#include <gtest/gtest.h>

#include "scoreboard/board_test_util.h"
#include "testing/pty_process.h"
#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace scoreboard {
namespace {

using testing_support::CallerKind;
using testing_support::TempDir;
using testing_support::TestDoor;

// Players P01, P02, ... with points falling from 1000.
std::vector<RankedPlayer> Players(int n) {
  std::vector<RankedPlayer> table;
  for (int i = 1; i <= n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%02d", i);
    table.push_back(Ranked(name, 1000 - i));
  }
  return table;
}

// The final pause as sent (the page prompt goes on with " or (E) to Exit").
const std::string kFinalPause = ") to Continue \x1b";

std::string ListLine(const std::string& name, const std::string& points) {
  return PadTo(name, 30) + "  " + points + Blanks(6) + "04-05-94";
}

class TopPlayersTest : public ::testing::Test {
 protected:
  explicit TopPlayersTest(CallerKind kind = CallerKind::kAnsiColor) : t(kind) {}

  // Runs the list; fails the test when it ends the door (it ran out of keys).
  void Show(const std::vector<RankedPlayer>& table, const std::string& keys) {
    t.line.Type(keys);
    bool ended = t.EndsDoor([&] { ShowTopPlayers(t.door, table, dir.path()); });
    EXPECT_FALSE(ended) << "the list waited for more keys than the test gave";
  }
  // The caller's screen just before the k-th clear of the screen (k from 1).
  std::unique_ptr<testing_support::VirtualTerminal> Before(int k) {
    auto vt = std::make_unique<testing_support::VirtualTerminal>();
    FeedUpToClear(*vt, t.line.sent(), k);
    return vt;
  }
  std::unique_ptr<testing_support::VirtualTerminal> Final() {
    auto vt = std::make_unique<testing_support::VirtualTerminal>();
    vt->Feed(t.line.sent());
    return vt;
  }

  TempDir dir;
  TestDoor t;
};

TEST_F(TopPlayersTest, HeaderRowsColumnsAndColours) {
  Show(Players(2), "\r");
  auto vt = Final();
  EXPECT_EQ(vt->RowText(1).substr(19, 39), "KLUNE's           TOP          PLAYERS ");
  EXPECT_EQ(vt->Fg(1, 20), 13);
  EXPECT_EQ(vt->RowText(2).substr(19, 40), std::string(39, '=') + " ");
  EXPECT_EQ(vt->Fg(2, 20), 15);
  EXPECT_EQ(vt->RowText(3).substr(12, 54), "Player's Name" + Blanks(21) + "Score     Last  Play");
  EXPECT_EQ(vt->Fg(3, 13), 11);
  EXPECT_EQ(vt->RowText(4).substr(12, 55), std::string(54, '_') + " ");
  EXPECT_EQ(vt->RowText(6), Blanks(80));
  EXPECT_EQ(vt->RowText(7).substr(0, 12), Blanks(12));
  EXPECT_EQ(vt->RowText(7).substr(12, 53), ListLine("P01", "    999"));
  EXPECT_EQ(vt->Fg(7, 13), 10);
  EXPECT_EQ(vt->Bg(7, 13), 0);
  EXPECT_EQ(vt->RowText(8).substr(12, 53), ListLine("P02", "    998"));
  EXPECT_EQ(CountOf(t.line.sent(), kFinalPause), 1);  // the final pause
}

TEST_F(TopPlayersTest, SevenDigitPointsKeepToTheScoreColumn) {
  // Seven digits fill the 7-wide column without a leading blank, so they end under the end of
  // "Score" like every other value and the date keeps its column.
  Show({Ranked("BIG", 9999999), Ranked("SMALL", 999999)}, "\r");
  auto vt = Final();
  EXPECT_EQ(vt->RowText(7).substr(12, 53), ListLine("BIG", "9999999"));
  EXPECT_EQ(vt->RowText(8).substr(12, 53), ListLine("SMALL", " 999999"));
  EXPECT_EQ(vt->RowText(7).find("9999999") + 7, vt->RowText(3).find("Score") + 5);
  EXPECT_EQ(vt->RowText(7).find("04-05-94"), vt->RowText(8).find("04-05-94"));
}

TEST_F(TopPlayersTest, FourteenEntriesBreakBeforeTheFourteenth) {
  Show(Players(15), "\r\r");
  testing_support::VirtualTerminal at_prompt;  // the first page while the prompt waits
  const std::string& sent = t.line.sent();
  at_prompt.Feed(sent.substr(0, sent.find("to Exit") + 7));
  EXPECT_TRUE(at_prompt.Contains("Press (ENTER) to Continue or (E) to Exit"));
  EXPECT_EQ(at_prompt.CursorRow(), 23);
  auto first = Before(2);
  for (int i = 1; i <= 13; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(first->RowText(6 + i).substr(12, 3), Players(15)[size_t(i - 1)].Name.substr(0, 3));
  }
  EXPECT_EQ(first->RowText(20), Blanks(80));
  EXPECT_FALSE(first->Contains("P14"));

  auto second = Final();
  EXPECT_EQ(second->RowText(1).substr(19, 7), "KLUNE's");  // header drawn again
  EXPECT_EQ(second->RowText(6).substr(12, 53), ListLine("P14", "    986"));
  EXPECT_EQ(second->RowText(7).substr(12, 53), ListLine("P15", "    985"));
  EXPECT_FALSE(second->Contains("P13"));
  EXPECT_EQ(CountOf(t.line.sent(), "to Exit"), 1);
}

TEST_F(TopPlayersTest, LaterPagesHoldFourteen) {
  Show(Players(28), "\r\r\r");
  auto second = Before(3);
  EXPECT_EQ(second->RowText(6).substr(12, 3), "P14");
  EXPECT_EQ(second->RowText(19).substr(12, 3), "P27");
  auto third = Final();
  EXPECT_EQ(third->RowText(6).substr(12, 3), "P28");
  EXPECT_EQ(CountOf(t.line.sent(), "to Exit"), 2);
}

TEST_F(TopPlayersTest, ThirteenEntriesNeedNoPagePrompt) {
  Show(Players(13), "\r");
  EXPECT_EQ(Final()->RowText(19).substr(12, 3), "P13");
  EXPECT_EQ(CountOf(t.line.sent(), "to Exit"), 0);
}

TEST_F(TopPlayersTest, ExitAtThePageSkipsTheFinalPauseButShowsTheHallOfFame) {
  WriteFile(dir.path() / "VELHOF.ANS", "\x1b[1;33mHALL OF FAME LINE\r\n");
  for (const char* key : {"E", "e"}) {
    SCOPED_TRACE(key);
    TestDoor fresh;
    fresh.line.Type(std::string(key) + "\r");
    EXPECT_FALSE(fresh.EndsDoor([&] { ShowTopPlayers(fresh.door, Players(20), dir.path()); }));
    const std::string& sent = fresh.line.sent();
    size_t fame = sent.find("HALL OF FAME LINE");
    ASSERT_NE(fame, std::string::npos);
    // Between the page prompt and the hall of fame: no other pause and no further entries.
    std::string between = sent.substr(sent.find("to Exit") + 7, fame - sent.find("to Exit") - 7);
    EXPECT_EQ(between.find("Press"), std::string::npos);
    EXPECT_EQ(between.find("P14"), std::string::npos);
    EXPECT_EQ(CountOf(sent, kFinalPause), 1);  // the hall of fame's own pause
  }
}

TEST_F(TopPlayersTest, EndOfListRuleStopsAtDotsOrZero) {
  struct Case {
    const char* name;
    std::vector<RankedPlayer> table;
    int listed;
  } cases[] = {
      {"two dots", {Ranked("A", 100), Ranked("B", 50), Ranked("..SYSOP", 40), Ranked("C", 30)}, 2},
      {"zero", {Ranked("A", 100), Ranked("Z", 0), Ranked("N", -5)}, 1},
      {"dots first", {Ranked("..X", 100), Ranked("A", 50)}, 0},
      {"one dot is a name", {Ranked(".A", 100), Ranked("B", 50)}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor fresh;
    fresh.line.Type("\r");
    EXPECT_FALSE(fresh.EndsDoor([&] { ShowTopPlayers(fresh.door, c.table, dir.path()); }));
    testing_support::VirtualTerminal vt;
    vt.Feed(fresh.line.sent());
    for (int i = 0; i < 4; ++i) {
      std::string expected = i < c.listed ? PadTo(c.table[size_t(i)].Name, 30) : Blanks(30);
      EXPECT_EQ(vt.RowText(7 + i).substr(12, 30), expected) << "row " << 7 + i;
    }
    for (size_t i = size_t(c.listed); i < c.table.size(); ++i) {
      EXPECT_EQ(fresh.line.sent().find(c.table[i].Name), std::string::npos);
    }
    EXPECT_EQ(ListedCount(c.table), size_t(c.listed));
  }
}

TEST_F(TopPlayersTest, HallOfFameFileFollowsTheCallersColourSetting) {
  WriteFile(dir.path() / "velhof.asc", "PLAIN FAME\r\n");
  WriteFile(dir.path() / "VELHOF.ANS", "\x1b[1;36mANSI FAME\r\n");
  Show(Players(1), "\r\r");
  // The file follows the list's final pause (the terminal shows it where the cursor was).
  EXPECT_GT(t.line.sent().find("ANSI FAME"), t.line.sent().find("to Continue"));
  EXPECT_EQ(t.line.sent().find("PLAIN FAME"), std::string::npos);

  TestDoor mono(CallerKind::kAnsiMono);
  mono.line.Type("\r\r");
  EXPECT_FALSE(mono.EndsDoor([&] { ShowTopPlayers(mono.door, Players(1), dir.path()); }));
  EXPECT_NE(mono.line.sent().find("PLAIN FAME"), std::string::npos);
  EXPECT_EQ(mono.line.sent().find("ANSI FAME"), std::string::npos);
}

TEST_F(TopPlayersTest, MissingHallOfFameIsSkippedSilently) {
  Show(Players(1), "\r");  // one key: the list's own pause, none for a hall of fame
  EXPECT_EQ(t.line.sent().find("File not found"), std::string::npos);
  EXPECT_EQ(CountOf(t.line.sent(), "\x1b[2J"), 1);
}

TEST_F(TopPlayersTest, ControlCharactersInNamesAreShownHarmlessly) {
  std::vector<RankedPlayer> table = {Ranked(std::string("EVIL\x1b[2J\x07\x08X"), 10)};
  const std::string stored = table[0].Name;
  Show(table, "\r");
  auto vt = Final();
  EXPECT_EQ(vt->RowText(7).substr(12, 12), "EVIL?[2J??X ");
  EXPECT_EQ(CountOf(t.line.sent(), "\x1b[2J"), 1);  // only the door's own clear
  EXPECT_EQ(t.line.sent().find('\x07'), std::string::npos);
  EXPECT_EQ(table[0].Name, stored);
}

}  // namespace
}  // namespace scoreboard
