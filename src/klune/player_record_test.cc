/*
 * Checks the 52-byte record's layout and its name, month and date helpers, then the turn rules
 * built on records: turn allowance, admission, new player. Also covered are the score table and
 * ListedScoreTable, the one-pass table RefreshScoreTable builds. Its table is checked to give the
 * same bulletins and top-players screen as the whole sorted table, over fixed and random months.
 */
#include "klune/player_record.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "klune/turn_rules.h"
#include "scoreboard/bulletins.h"
#include "scoreboard/top_players.h"
#include "testing/test_door.h"

namespace klune {
namespace {

// Blank-pads or cuts `s` to exactly `n` characters, as a stored name field is.
std::string Pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

TEST(PlayerRecordTest, BytesFieldByField) {
  PlayerRecord r;
  r.PlayMonth = "04";
  r.PlayerName = Pad("JOHN DOE", 30);
  r.HiScore = 1234;
  r.MonthPlays = 3;
  r.LastPlayDate = "04-05-94";
  // Negative, so the int16 field's sign is checked too.
  r.TurnsToday = -2;
  std::string expected = "04" + Pad("JOHN DOE", 30) +
                         std::string("\x00\x00\x00\x00\x00\x48\x93\x40", 8) +  // 1234.0
                         std::string("\x03\x00", 2) + "04-05-94" + std::string("\xFE\xFF", 2);
  ASSERT_EQ(expected.size(), kPlayerRecordSize);
  EXPECT_EQ(EncodePlayerRecord(r), expected);
  EXPECT_EQ(DecodePlayerRecord(expected), r);
}

TEST(PlayerRecordTest, TextsCutAndPaddedToTheirFields) {
  PlayerRecord r;
  // Too short a month, too long a name and a four-digit year test the cutting and padding.
  r.PlayMonth = "4";
  r.PlayerName = std::string(40, 'A');
  r.LastPlayDate = "04-05-1994";
  std::string bytes = EncodePlayerRecord(r);
  ASSERT_EQ(bytes.size(), kPlayerRecordSize);
  EXPECT_EQ(bytes.substr(0, 2), "4 ");
  EXPECT_EQ(bytes.substr(2, 30), std::string(30, 'A'));
  // The date is cut to its field, not shortened to the year's last two digits as ShortDate would
  // do.
  EXPECT_EQ(bytes.substr(42, 8), "04-05-19");
}

TEST(PlayerRecordTest, AnyBytesDecodeAndReEncodeExactly) {
  std::string bytes;
  // A fixed pattern of byte values: whatever the fields hold, decode then encode returns the same
  // bytes.
  for (size_t i = 0; i < kPlayerRecordSize; ++i) bytes += static_cast<char>(0xA5 ^ (i * 37));
  EXPECT_EQ(EncodePlayerRecord(DecodePlayerRecord(bytes)), bytes);
}

TEST(PlayerRecordTest, SameNameIgnoresCaseAndTrailingBlanks) {
  EXPECT_TRUE(SamePlayerName("JOHN DOE   ", "john doe"));
  EXPECT_TRUE(SamePlayerName("John Doe", "JOHN DOE" + std::string(22, ' ')));
  // A leading blank is part of the name.
  EXPECT_FALSE(SamePlayerName(" JOHN DOE", "JOHN DOE"));
  EXPECT_FALSE(SamePlayerName("JOHN DOE", "JOHN DOES"));
  EXPECT_TRUE(SamePlayerName("", "   "));
}

TEST(PlayerRecordTest, MonthTexts) {
  for (const char* month : {"01", "09", "10", "12"}) EXPECT_TRUE(IsMonthText(month)) << month;
  // "\xFF\xFF" is what a damaged record can hold; "001" fails on its length alone.
  for (const char* text : {"00", "13", "1", "  ", "\xFF\xFF", "1a", "001"}) {
    EXPECT_FALSE(IsMonthText(text)) << text;
  }
}

TEST(PlayerRecordTest, DateForms) {
  EXPECT_EQ(MonthOf("04-05-1994"), "04");
  EXPECT_EQ(ShortDate("04-05-1994"), "04-05-94");
  EXPECT_EQ(ShortDate("12-31-2026"), "12-31-26");
}

TEST(TurnAllowanceTest, CarryOver) {
  struct Case {
    const char* name;
    int per_day, carry, day, plays;
    int turns;
    const char* text;
  } cases[] = {
      {"no carry-over keeps the text", 5, 0, 10, 4, 5, " 5"},
      {"capped", 5, 3, 10, 4, 20, "20"},
      {"below the cap", 5, 3, 2, 4, 7, "7"},
      {"new record", 5, 3, 1, 1, 5, "5"},
      {"more plays than days allow", 1, 27, 3, 9, -5, "-5"},
      {"largest", 999, 27, 31, 1, 27972, "27972"},
      {"damaged MonthPlays", 999, 27, 31, -32768, 27972, "27972"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The allowance text passed is " 5"; each row gives the turns and text expected back.
    TurnAllowance a = ComputeTurnAllowance(c.per_day, " 5", c.carry, c.day, c.plays);
    EXPECT_EQ(a.Turns, c.turns);
    EXPECT_EQ(a.Text, c.text);
  }
}

TEST(AdmissionTest, Decisions) {
  PlayerRecord r;
  r.LastPlayDate = "04-05-94";
  r.TurnsToday = 4;
  r.MonthPlays = 6;
  // Same day and 4 turns taken: with 5 allowed a next turn follows; with 4 allowed none is left. A
  // new date starts a first turn of the day.
  EXPECT_EQ(DecideAdmission(r, "04-05-94", 5), Admission::kNextTurnToday);
  EXPECT_EQ(DecideAdmission(r, "04-05-94", 4), Admission::kNoTurnsLeft);
  EXPECT_EQ(DecideAdmission(r, "04-06-94", 4), Admission::kFirstToday);

  PlayerRecord next = r;
  ApplyAdmission(next, Admission::kNextTurnToday, "04-05-94");
  // A next turn adds one to TurnsToday and to MonthPlays; a first turn of the day sets TurnsToday
  // to 1.
  EXPECT_EQ(next.TurnsToday, 5);
  EXPECT_EQ(next.MonthPlays, 7);
  EXPECT_EQ(next.LastPlayDate, "04-05-94");

  PlayerRecord first = r;
  ApplyAdmission(first, Admission::kFirstToday, "04-06-94");
  EXPECT_EQ(first.TurnsToday, 1);
  EXPECT_EQ(first.MonthPlays, 7);
  EXPECT_EQ(first.LastPlayDate, "04-06-94");

  PlayerRecord full = r;
  // At INT16_MAX the counter stays there rather than wrapping.
  full.MonthPlays = 32767;
  ApplyAdmission(full, Admission::kFirstToday, "04-06-94");
  EXPECT_EQ(full.MonthPlays, 32767);  // a counter at its end stays there
}

TEST(NewPlayerTest, FirstEntryOfTheMonth) {
  // The full date is stored as "MM-DD-YY", and its month becomes PlayMonth.
  PlayerRecord r = NewPlayerRecord("JOHN DOE", "04-05-1994");
  EXPECT_EQ(r.PlayMonth, "04");
  EXPECT_EQ(r.PlayerName, Pad("JOHN DOE", 30));
  EXPECT_EQ(r.HiScore, 0);
  EXPECT_EQ(r.MonthPlays, 1);
  EXPECT_EQ(r.LastPlayDate, "04-05-94");
  EXPECT_EQ(r.TurnsToday, 1);
}

TEST(ScoreTableTest, HighestFirstEqualScoresKeepFileOrder) {
  std::vector<PlayerRecord> records;
  for (auto [name, score] : std::vector<std::pair<std::string, double>>{
           {"A", 10}, {"B", 30}, {"C", 10}, {"D", 30}, {"E", 0}, {"F", NAN}, {"G", 20}}) {
    PlayerRecord r;
    r.PlayerName = Pad(name, 30);
    r.HiScore = score;
    r.LastPlayDate = "04-0" + name + "-94";
    records.push_back(r);
  }
  ScoreTable t = BuildScoreTable(records);
  std::string order;
  for (const std::string& n : t.Names) order += n[0];
  // Highest first; equal scores keep file order (B before D, A before C), and NaN comes last,
  // after 0.
  EXPECT_EQ(order, "BDGACEF");
  EXPECT_EQ(t.Scores[0], 30);
  // The date travels with its player: B's date heads the table.
  EXPECT_EQ(t.Dates[0], "04-0B-94");
  EXPECT_EQ(t.size(), 7u);
}

// The table as the lists get it, as the door hands it to them.
std::vector<scoreboard::RankedPlayer> Ranking(const ScoreTable& table) {
  // Turns the table's parallel Names, Scores and Dates into one entry per player.
  std::vector<scoreboard::RankedPlayer> out;
  for (size_t i = 0; i < table.size(); ++i) {
    out.push_back({table.Names[i], table.Scores[i], table.Dates[i]});
  }
  return out;
}

// What the caller is sent for the top-players list of `table`, every page answered with Enter.
std::string TopPlayersScreen(const ScoreTable& table) {
  testing_support::TestDoor t;
  // Enough Enters queued for every page of a list longer than a screen.
  t.line.Type(std::string(20, '\r'));
  EXPECT_FALSE(t.EndsDoor([&] { scoreboard::ShowTopPlayers(t.door, Ranking(table)); }));
  return t.line.sent();
}

ScoreTable Listed(const std::vector<PlayerRecord>& records) {
  ListedScoreTable listed;
  for (size_t i = 0; i < records.size(); ++i) {
    // Records are numbered from 1 and given as their encoded bytes, as a pass over the file hands
    // them on.
    listed.Add(static_cast<int>(i) + 1, EncodePlayerRecord(records[i]));
  }
  return listed.Take();
}

// The table read in one pass is the whole sorted table up to and including the first entry
// that ends the lists, and the bulletins and the top-players screen made from it are the same
// bytes as those made from the whole table: zero and negative zero, NaN, infinities, ".."
// names, ties, lists longer than a screen page, random months.
TEST(ListedScoreTableTest, SameListsAsTheWholeTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> scores = {0, -0.0, 5, 10, 10, 20, 1e9, -3, nan, inf, -inf};
  // Names starting with ".." mix with ordinary ones, so some months have an entry that ends the
  // lists.
  const std::vector<std::string> names = {"ANN", "BOB", "..END", "CY", ".DOT", "DI", "..", "EVE"};
  std::mt19937 random(7);
  std::vector<std::vector<PlayerRecord>> months;
  // Fixed months first: empty, no entry ending the lists, the end first, last, tied with
  // entries before and after it.
  auto month = [](std::vector<std::pair<std::string, double>> players) {
    std::vector<PlayerRecord> records;
    for (auto& [name, score] : players) {
      PlayerRecord r;
      r.PlayerName = Pad(name, 30);
      r.HiScore = score;
      r.LastPlayDate = "04-05-94";
      records.push_back(r);
    }
    return records;
  };
  months.push_back({});
  months.push_back(month({{"A", 3}, {"B", 9}, {"C", nan}, {"D", -1}}));
  months.push_back(month({{"..A", 50}, {"B", 9}, {"C", 0}}));
  months.push_back(month({{"A", 3}, {"B", 9}, {"C", 0}}));
  months.push_back(month({{"A", 9}, {"..B", 9}, {"C", 9}, {"..D", 9}, {"E", 10}, {"F", 0}}));
  months.push_back(month({{"A", 0}, {"B", 0}, {"C", 5}}));
  for (int m = 0; m < 300; ++m) {
    // Between 0 and 44 records a month.
    std::vector<PlayerRecord> records(random() % 45);
    for (size_t i = 0; i < records.size(); ++i) {
      records[i].PlayerName = Pad(names[random() % names.size()] + std::to_string(i), 30);
      records[i].HiScore = scores[random() % scores.size()];
      records[i].LastPlayDate = "04-" + std::to_string(10 + i % 20) + "-94";
    }
    months.push_back(records);
  }
  for (size_t m = 0; m < months.size(); ++m) {
    SCOPED_TRACE("month " + std::to_string(m));
    const ScoreTable whole = BuildScoreTable(months[m]);
    const ScoreTable listed = Listed(months[m]);
    size_t end = 0;
    while (end < whole.size() && !scoreboard::EndsList(whole.Names[end], whole.Scores[end])) ++end;
    // E.g. if the third sorted entry ends the lists, 3 entries are expected; with no such entry,
    // the whole table.
    const size_t expected = end < whole.size() ? end + 1 : whole.size();
    ASSERT_EQ(listed.size(), expected);
    for (size_t i = 0; i < expected; ++i) {
      EXPECT_EQ(listed.Names[i], whole.Names[i]);
      // Compared by bits, so 0 and -0.0 differ, and NaN matches itself, which == would not allow.
      EXPECT_EQ(std::bit_cast<uint64_t>(listed.Scores[i]),
                std::bit_cast<uint64_t>(whole.Scores[i]));
      EXPECT_EQ(listed.Dates[i], whole.Dates[i]);
    }
    EXPECT_EQ(scoreboard::FormatTopBulletin(Ranking(listed)),
              scoreboard::FormatTopBulletin(Ranking(whole)));
    EXPECT_EQ(scoreboard::FormatTopBulletinAnsi(Ranking(listed)),
              scoreboard::FormatTopBulletinAnsi(Ranking(whole)));
    // Screens are compared for the first 40 months only, the fixed months among them.
    if (m < 40) {
      EXPECT_EQ(TopPlayersScreen(listed), TopPlayersScreen(whole));
    }
  }
}

}  // namespace
}  // namespace klune
