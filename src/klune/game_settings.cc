/*
 * Turns the game's configuration lines into settings, and those settings into the limits of one
 * entry. NumericValue reads a leading decimal number leniently, RoundToInt brings it to an int,
 * and ParseGameSettings uses both to clamp each numbered line into a GameSettings. ApplyGameTime
 * then combines the settings with the caller's security level and minutes left, reading the level
 * table through ParseLevelEntry. MakePlayerName builds the fixed-width player-file key, and
 * DefaultGameLines supplies the lines when there is no configuration file.
 */
#include "klune/game_settings.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace klune {

namespace {

// Only blanks are trimmed, not tabs: "  Y " gives "Y".
std::string Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double NumericValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // The sign is taken apart and applied at the end because std::from_chars does not accept a
  // leading '+'.
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  size_t int_end = i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  // A number needs an integer digit or a fraction digit, so "." or "-" alone gives 0.
  bool has_digits = int_end > start || i > int_end + 1;
  if (!has_digits) return 0.0;
  std::string number(text.substr(start, i - start));
  // An exponent counts only when digits follow it ("5E" is just 5). D is the old form of E.
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    size_t digits_start = j;
    while (j < text.size() && IsDigit(text[j])) exponent += text[j++];
    if (j > digits_start) number += exponent;
  }
  if (number.front() == '.') number.insert(number.begin(), '0');
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)ptr;
  // An exponent beyond a double's range is decided by its sign: "1E999" gives infinity and
  // "1E-999" gives 0.
  if (ec == std::errc::result_out_of_range) {
    // Too large (or too small) for a double: an exponent far beyond the range means huge
    // unless it is negative.
    bool tiny = number.find("e-") != std::string::npos;
    value = tiny ? 0.0 : HUGE_VAL;
  } else if (ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

int RoundToInt(double value) {
  if (std::isnan(value)) return 0;
  // Clamped before the cast, since casting a double outside int's range is undefined. In range,
  // 2.5 gives 2 and 3.5 gives 4.
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(std::nearbyint(value));  // the default mode rounds halves to even
}

GameSettings ParseGameSettings(const std::vector<std::string>& lines) {
  // Game lines are numbered from 1. A line past the end of the vector reads as empty, which
  // NumericValue turns into 0.
  auto line = [&](int game_line) -> std::string {
    size_t index = static_cast<size_t>(game_line - 1);
    return index < lines.size() ? lines[index] : std::string();
  };
  GameSettings s;

  int carry = RoundToInt(NumericValue(line(3)));
  s.CarryOverDays = carry >= 1 && carry <= 27 ? carry : 0;

  // For example, 2.5 minutes gives 150 seconds and is kept. Both 1 minute (60) and 5 minutes (300)
  // fall outside 120..299 and become 299.
  int seconds = RoundToInt(NumericValue(line(9)) * 60.0);
  s.IdleTimeout = seconds < 120 || seconds > 299 ? 299 : seconds;

  // The allowance text keeps the line as written only when it is in range: "10.4" counts 10 turns
  // but shows "10.4", while "0" becomes 1 and "1".
  int turns = RoundToInt(NumericValue(line(2)));
  if (turns < 1) {
    s.TurnsPerDay = 1;
    s.TurnsText = "1";
  } else if (turns > 999) {
    s.TurnsPerDay = 999;
    s.TurnsText = "999";
  } else {
    s.TurnsPerDay = turns;
    s.TurnsText = line(2);
  }

  s.TopBulletinFile = line(4);
  s.TopBulletinAnsiFile = line(5);
  s.FameBulletinFile = line(6);
  s.FameBulletinAnsiFile = line(7);
  s.GameMinutes = RoundToInt(NumericValue(line(10)));

  // Blanks around Y or N are forgiven: a padded line still says what the sysop meant.
  s.MonthlyReset = Upper(Trimmed(line(11))) == "N" ? "N" : "Y";
  // Without the monthly reset, carry-over days are switched off.
  if (s.MonthlyReset == "N") s.CarryOverDays = 0;
  s.SysopUnlimited = Upper(Trimmed(line(12))) == "Y";

  for (int i = 0; i < 10; ++i) s.LevelTable[static_cast<size_t>(i)] = line(13 + i);
  for (int i = 0; i < 5; ++i) s.BlackoutPeriods[static_cast<size_t>(i)] = line(23 + i);
  s.InterBbsActive = RoundToInt(NumericValue(line(28)));
  return s;
}

const std::vector<std::string>& DefaultGameLines() {
  static const std::vector<std::string> kLines = {
      "RESERVED",      // 1 reserved
      "10",            // 2 turns per day
      "3",             // 3 carry-over days
      "KLUNETOP.ASC",  // 4 top-players bulletin, plain
      "KLUNETOP.ANS",  // 5 top-players bulletin, ANSI
      "NONE",          // 6 hall-of-fame copy, plain
      "NONE",          // 7 hall-of-fame copy, ANSI
      "RESERVED",      // 8 reserved
      "3",             // 9 idle time-out in minutes
      "30",            // 10 game minutes per entry
      "Y",             // 11 monthly reset
      "Y",             // 12 sysop unlimited
      "010=05/15",     // 13-22 level table
      "020=10/30",
      "000=00/00",
      "000=00/00",
      "000=00/00",
      "000=00/00",
      "000=00/00",
      "000=00/00",
      "000=00/00",
      "000=00/00",
      "XXXX/YYYY",  // 23-27 blackout periods
      "XXXX/YYYY",
      "XXXX/YYYY",
      "XXXX/YYYY",
      "XXXX/YYYY",
      "000",  // 28 inter-BBS node number (0: inter-BBS play off)
  };
  return kLines;
}

LevelEntry ParseLevelEntry(std::string_view text) {
  // "020=10/30" gives level 20, 10 turns and 30 minutes. A malformed entry gives zeros, which
  // ApplyGameTime skips.
  if (text.size() != 9 || text[3] != '=' || text[6] != '/') return LevelEntry{};
  LevelEntry entry;
  entry.Level = RoundToInt(NumericValue(text.substr(0, 3)));
  entry.Turns = RoundToInt(NumericValue(text.substr(4, 2)));
  entry.Minutes = RoundToInt(NumericValue(text.substr(7, 2)));
  return entry;
}

PlayLimits ApplyGameTime(const GameSettings& settings, int security_level, int minutes_left,
                         bool sysop_caller) {
  PlayLimits limits;
  limits.TurnsPerDay = settings.TurnsPerDay;
  limits.TurnsText = settings.TurnsText;
  limits.CarryOverDays = settings.CarryOverDays;
  limits.GameMinutes = settings.GameMinutes;
  // Security level 0 gets all the minutes it has left, and the level table is not consulted.
  if (security_level == 0) {
    limits.GameMinutes = minutes_left;
  } else {
    if (limits.GameMinutes == 0) limits.GameMinutes = minutes_left;
    // The first valid entry for the caller's level wins, and later duplicates are ignored.
    for (const std::string& text : settings.LevelTable) {
      LevelEntry entry = ParseLevelEntry(text);
      if (entry.Level == 0 || entry.Turns == 0) continue;
      if (entry.Level != security_level) continue;
      limits.TurnsPerDay = entry.Turns;
      limits.TurnsText = std::to_string(entry.Turns);
      limits.GameMinutes = entry.Minutes > 0 ? entry.Minutes : minutes_left;
      break;
    }
  }
  // The result never exceeds what the caller has left. With 30 game minutes and 12 left, the limit
  // is 12.
  if (minutes_left < limits.GameMinutes) limits.GameMinutes = minutes_left;
  // Applied last, so an unlimited sysop overrides both the level table and the cap above.
  if (settings.SysopUnlimited && sysop_caller) {
    limits.TurnsPerDay = 999;
    limits.TurnsText = "999";
    limits.GameMinutes = minutes_left;
    limits.CarryOverDays = 0;
  }
  return limits;
}

std::string MakePlayerName(std::string_view caller_name) {
  // "Joe" becomes "JOE" followed by 27 blanks, and a longer name is cut to its first 30
  // characters.
  std::string name = Upper(std::string(caller_name.substr(0, 30)));
  name.resize(30, ' ');
  return name;
}

}  // namespace klune
