#include "klune/player_record.h"

#include <gtest/gtest.h>

#include <cmath>

#include "klune/turn_rules.h"

namespace klune {
namespace {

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
  r.PlayMonth = "4";
  r.PlayerName = std::string(40, 'A');
  r.LastPlayDate = "04-05-1994";
  std::string bytes = EncodePlayerRecord(r);
  ASSERT_EQ(bytes.size(), kPlayerRecordSize);
  EXPECT_EQ(bytes.substr(0, 2), "4 ");
  EXPECT_EQ(bytes.substr(2, 30), std::string(30, 'A'));
  EXPECT_EQ(bytes.substr(42, 8), "04-05-19");
}

TEST(PlayerRecordTest, AnyBytesDecodeAndReEncodeExactly) {
  std::string bytes;
  for (size_t i = 0; i < kPlayerRecordSize; ++i) bytes += static_cast<char>(0xA5 ^ (i * 37));
  EXPECT_EQ(EncodePlayerRecord(DecodePlayerRecord(bytes)), bytes);
}

TEST(PlayerRecordTest, SameNameIgnoresCaseAndTrailingBlanks) {
  EXPECT_TRUE(SamePlayerName("JOHN DOE   ", "john doe"));
  EXPECT_TRUE(SamePlayerName("John Doe", "JOHN DOE" + std::string(22, ' ')));
  EXPECT_FALSE(SamePlayerName(" JOHN DOE", "JOHN DOE"));
  EXPECT_FALSE(SamePlayerName("JOHN DOE", "JOHN DOES"));
  EXPECT_TRUE(SamePlayerName("", "   "));
}

TEST(PlayerRecordTest, MonthTexts) {
  for (const char* month : {"01", "09", "10", "12"}) EXPECT_TRUE(IsMonthText(month)) << month;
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
  EXPECT_EQ(DecideAdmission(r, "04-05-94", 5), Admission::kNextTurnToday);
  EXPECT_EQ(DecideAdmission(r, "04-05-94", 4), Admission::kNoTurnsLeft);
  EXPECT_EQ(DecideAdmission(r, "04-06-94", 4), Admission::kFirstToday);

  PlayerRecord next = r;
  ApplyAdmission(next, Admission::kNextTurnToday, "04-05-94");
  EXPECT_EQ(next.TurnsToday, 5);
  EXPECT_EQ(next.MonthPlays, 7);
  EXPECT_EQ(next.LastPlayDate, "04-05-94");

  PlayerRecord first = r;
  ApplyAdmission(first, Admission::kFirstToday, "04-06-94");
  EXPECT_EQ(first.TurnsToday, 1);
  EXPECT_EQ(first.MonthPlays, 7);
  EXPECT_EQ(first.LastPlayDate, "04-06-94");

  PlayerRecord full = r;
  full.MonthPlays = 32767;
  ApplyAdmission(full, Admission::kFirstToday, "04-06-94");
  EXPECT_EQ(full.MonthPlays, 32767);  // a counter at its end stays there
}

TEST(NewPlayerTest, FirstEntryOfTheMonth) {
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
  EXPECT_EQ(order, "BDGACEF");
  EXPECT_EQ(t.Scores[0], 30);
  EXPECT_EQ(t.Dates[0], "04-0B-94");
  EXPECT_EQ(t.size(), 7u);
}

}  // namespace
}  // namespace klune
