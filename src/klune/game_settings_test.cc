/*
 * Tests turning the game's configuration lines into settings, and the rules built on them.
 * DefaultGameLines is the base text. WithLine and Settings swap one-based game lines in it before
 * ParseGameSettings reads them. NumericValue and RoundToInt are the number rules under every
 * numeric field. ParseLevelEntry reads one level-table entry, and ApplyGameTime merges settings
 * with the caller's security, minutes left and sysop flag into PlayLimits. The last test ties the
 * sample configuration file to the built-in defaults.
 */
#include "klune/game_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace klune {
namespace {

// game_line is one-based, so WithLine(2, "0") replaces index 1, the turns-per-day line; it must
// lie within the default lines.
std::vector<std::string> WithLine(int game_line, std::string text) {
  std::vector<std::string> lines = DefaultGameLines();
  lines[static_cast<size_t>(game_line - 1)] = std::move(text);
  return lines;
}

// The value is the longest leading number: blanks skipped, an optional sign, digits and a point,
// then an exponent marked E or D. Reading stops at the first other character, so "3/4" gives 3,
// and "5E" gives 5 because the exponent has no digits. Text with no digits gives 0.
TEST(NumericValueTest, LeadingNumberOfText) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"10", 10}, {"  42 turns", 42}, {"abc", 0},   {"", 0},       {"-7", -7},
      {"+3", 3},  {"2.5", 2.5},       {".5", 0.5},  {"1E3", 1000}, {"1D2", 100},
      {"5E", 5},  {"3/4", 3},         {"0012", 12}, {"-", 0},      {".", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value);
  }
  // 400 nines overflow a double to infinity instead of failing; the tiny exponent underflows to 0.
  EXPECT_TRUE(std::isinf(NumericValue(std::string(400, '9'))));
  EXPECT_EQ(NumericValue("1e-999"), 0.0);
}

// Halves go to the even neighbour, NaN becomes 0, and out-of-range values stick at the int limits.
TEST(RoundToIntTest, HalvesToEvenAndHeldInRange) {
  EXPECT_EQ(RoundToInt(2.5), 2);
  EXPECT_EQ(RoundToInt(3.5), 4);
  EXPECT_EQ(RoundToInt(-2.5), -2);
  EXPECT_EQ(RoundToInt(2.6), 3);
  EXPECT_EQ(RoundToInt(NAN), 0);
  EXPECT_EQ(RoundToInt(1e300), INT_MAX);
  EXPECT_EQ(RoundToInt(-1e300), INT_MIN);
}

TEST(GameSettingsTest, SampleLines) {
  GameSettings s = ParseGameSettings(DefaultGameLines());
  EXPECT_EQ(s.TurnsPerDay, 10);
  EXPECT_EQ(s.TurnsText, "10");
  EXPECT_EQ(s.CarryOverDays, 3);
  EXPECT_EQ(s.TopBulletinFile, "KLUNETOP.ASC");
  EXPECT_EQ(s.TopBulletinAnsiFile, "KLUNETOP.ANS");
  EXPECT_EQ(s.FameBulletinFile, "NONE");
  EXPECT_EQ(s.FameBulletinAnsiFile, "NONE");
  EXPECT_EQ(s.IdleTimeout, 180);
  EXPECT_EQ(s.GameMinutes, 30);
  EXPECT_EQ(s.MonthlyReset, "Y");
  EXPECT_TRUE(s.SysopUnlimited);
  EXPECT_EQ(s.LevelTable[0], "010=05/15");
  EXPECT_EQ(s.BlackoutPeriods[4], "XXXX/YYYY");
  EXPECT_EQ(s.InterBbsActive, 0);
}

TEST(GameSettingsTest, TurnsPerDayClampsAndText) {
  struct Case {
    const char* line;
    int turns;
    const char* text;
  } cases[] = {{"0", 1, "1"},       {"1500", 999, "999"}, {"-4", 1, "1"},
               {"abc", 1, "1"},     {"5", 5, "5"},        {" 7", 7, " 7"},
               {"999", 999, "999"}, {"2.5", 2, "2.5"},    {"1e9", 999, "999"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    GameSettings s = ParseGameSettings(WithLine(2, c.line));
    EXPECT_EQ(s.TurnsPerDay, c.turns);
    EXPECT_EQ(s.TurnsText, c.text);
  }
}

TEST(GameSettingsTest, IdleTimeoutSeconds) {
  struct Case {
    const char* line;
    int seconds;
  } cases[] = {{"3", 180}, {"5", 299},   {"1", 299},    {"", 299},  {"2", 120},
               {"4", 240}, {"2.5", 150}, {"4.99", 299}, {"x", 299}, {"-3", 299}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseGameSettings(WithLine(9, c.line)).IdleTimeout, c.seconds);
  }
}

// Carry-over days stay only within 0..27, so "28" and "-1" become 0. A reset of N, with blanks but
// not tabs around it, is kept as N and forces carry-over to 0; any other text reads as Y.
TEST(GameSettingsTest, CarryOverAndMonthlyReset) {
  struct Case {
    const char* carry;
    const char* reset;
    int carry_days;
    const char* reset_value;
  } cases[] = {{"3", "Y", 3, "Y"},  {"27", "y", 27, "Y"}, {"28", "Y", 0, "Y"}, {"0", "Y", 0, "Y"},
               {"-1", "Y", 0, "Y"}, {"3", "n", 0, "N"},   {"3", "N", 0, "N"},  {"3", "x", 3, "Y"},
               {"3", "", 3, "Y"},   {"3", " N ", 0, "N"}, {"3", "N ", 0, "N"}, {"3", "\tn", 3, "Y"},
               {"3", "NO", 3, "Y"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.carry) + "/" + c.reset);
    std::vector<std::string> lines = WithLine(3, c.carry);
    lines[10] = c.reset;
    GameSettings s = ParseGameSettings(lines);
    EXPECT_EQ(s.CarryOverDays, c.carry_days);
    EXPECT_EQ(s.MonthlyReset, c.reset_value);
  }
}

TEST(GameSettingsTest, SysopUnlimitedForgivesBlanksAroundY) {
  // Blanks a text editor leaves around the letter are not part of the setting; anything else
  // than Y is no.
  struct Case {
    const char* line;
    bool unlimited;
  } cases[] = {{"Y", true},  {"y", true},    {"Y ", true}, {" y", true}, {" Y  ", true},
               {"N", false}, {"YES", false}, {"", false},  {"X", false}, {"Y Y", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("[") + c.line + "]");
    std::vector<std::string> lines = DefaultGameLines();
    lines[11] = c.line;
    EXPECT_EQ(ParseGameSettings(lines).SysopUnlimited, c.unlimited);
  }
}

// Missing lines read as empty text, so every field takes its empty-text value. Overlong digit
// lines clamp, or saturate to INT_MAX through infinity, and text fields keep all 5000 characters.
TEST(GameSettingsTest, MissingAndOverlongLinesNeverFail) {
  GameSettings s = ParseGameSettings({});
  EXPECT_EQ(s.TurnsPerDay, 1);
  EXPECT_EQ(s.IdleTimeout, 299);
  EXPECT_EQ(s.MonthlyReset, "Y");
  EXPECT_FALSE(s.SysopUnlimited);
  EXPECT_EQ(s.BlackoutPeriods[0], "");

  std::vector<std::string> lines(28, std::string(5000, '9'));
  s = ParseGameSettings(lines);
  EXPECT_EQ(s.TurnsPerDay, 999);
  EXPECT_EQ(s.CarryOverDays, 0);
  EXPECT_EQ(s.IdleTimeout, 299);
  EXPECT_EQ(s.InterBbsActive, INT_MAX);
  EXPECT_EQ(s.TopBulletinFile.size(), 5000u);
}

// Only the exact shape LLL=TT/MM, nine characters, is read; any other shape gives all zeros. Each
// field then goes through NumericValue alone, so "ABC" is level 0 with turns 12, and " 20" is
// level 20.
TEST(LevelEntryTest, ShapeIsChecked) {
  struct Case {
    const char* text;
    int level, turns, minutes;
  } cases[] = {{"100=12/30", 100, 12, 30},
               {"100=00/30", 100, 0, 30},
               {"100=12/30 ", 0, 0, 0},
               {"100-12/30", 0, 0, 0},
               {"100=12-30", 0, 0, 0},
               {"10=12/30", 0, 0, 0},
               {"", 0, 0, 0},
               {"ABC=12/30", 0, 12, 30},
               {" 20=05/ 0", 20, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LevelEntry e = ParseLevelEntry(c.text);
    EXPECT_EQ(e.Level, c.level);
    EXPECT_EQ(e.Turns, c.turns);
    EXPECT_EQ(e.Minutes, c.minutes);
  }
}

// Like WithLine, but applies several one-based changes at once.
GameSettings Settings(std::vector<std::pair<int, std::string>> changes) {
  std::vector<std::string> lines = DefaultGameLines();
  for (auto& [line, text] : changes) lines[static_cast<size_t>(line - 1)] = text;
  return ParseGameSettings(lines);
}

TEST(ApplyGameTimeTest, Rules) {
  struct Case {
    const char* name;
    GameSettings settings;
    int security, minutes_left;
    bool sysop;
    int turns;
    const char* text;
    int minutes;
    int carry;
  } cases[] = {
      {"plain caller", Settings({}), 50, 60, false, 10, "10", 30, 3},
      {"few minutes left", Settings({}), 50, 12, false, 10, "10", 12, 3},
      {"security 0 gets all minutes", Settings({{10, "5"}}), 0, 47, false, 10, "10", 47, 3},
      {"line 10 of 0", Settings({{10, "0"}}), 50, 47, false, 10, "10", 47, 3},
      {"level entry", Settings({{13, "100=12/30"}}), 100, 60, false, 12, "12", 30, 3},
      {"level entry, fewer minutes left", Settings({{13, "100=12/30"}}), 100, 20, false, 12, "12",
       20, 3},
      {"level entry minutes 00", Settings({{13, "100=12/00"}}), 100, 44, false, 12, "12", 44, 3},
      {"level entry turns 00 skipped", Settings({{13, "100=00/30"}, {14, "100=07/20"}}), 100, 60,
       false, 7, "7", 20, 3},
      {"malformed entry skipped", Settings({{13, "100=12/30x"}}), 100, 60, false, 10, "10", 30, 3},
      {"first matching entry wins", Settings({{13, "100=03/10"}, {14, "100=07/20"}}), 100, 60,
       false, 3, "3", 10, 3},
      {"security 0 ignores level table", Settings({{13, "000=03/10"}}), 0, 60, false, 10, "10", 60,
       3},
      {"sysop unlimited", Settings({}), 50, 75, true, 999, "999", 75, 0},
      {"sysop without the setting", Settings({{12, "N"}}), 50, 75, true, 10, "10", 30, 3},
      {"not the sysop", Settings({{12, "y"}}), 50, 75, false, 10, "10", 30, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayLimits l = ApplyGameTime(c.settings, c.security, c.minutes_left, c.sysop);
    EXPECT_EQ(l.TurnsPerDay, c.turns);
    EXPECT_EQ(l.TurnsText, c.text);
    EXPECT_EQ(l.GameMinutes, c.minutes);
    EXPECT_EQ(l.CarryOverDays, c.carry);
  }
}

// Names are upper-cased and padded or cut to 30 characters: "JOHN DOE" is 8 letters plus 22
// blanks.
TEST(PlayerNameTest, UpperCasePaddedOrCut) {
  EXPECT_EQ(MakePlayerName("John Doe"), "JOHN DOE" + std::string(22, ' '));
  std::string long_name = "Maximilian Alexander von Hohenzollern-Sigmaringen";
  EXPECT_EQ(MakePlayerName(long_name), "MAXIMILIAN ALEXANDER VON HOHEN");
  EXPECT_EQ(MakePlayerName("").size(), 30u);
}

}  // namespace
}  // namespace klune

namespace klune {
namespace {

TEST(SampleConfigurationTest, GameLinesAreTheBuiltInDefaults) {
  std::ifstream in(std::string(KLUNE_SOURCE_DIR) + "/samples/KLUNE.CFG", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');  // CR LF line ends
    line.pop_back();
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 32u);
  // The first four lines of the sample file come before the game lines; the remaining 28 must
  // match the defaults exactly.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()), DefaultGameLines());
}

}  // namespace
}  // namespace klune
