#ifndef KLUNE_GAME_SETTINGS_H_
#define KLUNE_GAME_SETTINGS_H_

// The game's 28 lines of the configuration file (they follow the framework's lines) and the
// rules that turn them, together with the caller's record, into the limits of one entry.
//
// game line  name                   processing
//     1      (reserved)             read, not used
//     2      TurnsPerDay            1..999; the text shown as the allowance
//     3      CarryOverDays          1..27, else 0
//   4-7      bulletin file names    path or NONE
//     8      (reserved)             read, not used
//     9      IdleTimeout            minutes x 60 -> seconds; outside 120..299 becomes 299
//    10      GameMinutes            minutes per entry (0: all the caller has left)
//    11      MonthlyReset           Y or N (either case); anything else is Y
//    12      SysopUnlimited         Y (either case) gives the sysop unlimited play
//  13-22     LevelTable             LLL=TT/MM
//  23-27     BlackoutPeriods        HHMM/HHMM or XXXX/YYYY
//    28      InterBbsActive         nonzero: inter-BBS play, and this BBS's node number

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace klune {

inline constexpr int kGameLineCount = 28;

struct GameSettings {
  int TurnsPerDay = 1;
  std::string TurnsText = "1";  // what the play screen shows as the allowance
  int CarryOverDays = 0;
  std::string TopBulletinFile;
  std::string TopBulletinAnsiFile;
  std::string FameBulletinFile;
  std::string FameBulletinAnsiFile;
  int IdleTimeout = 299;  // seconds
  int GameMinutes = 0;    // line 10 as written; see ApplyGameTime
  std::string MonthlyReset = "Y";
  bool SysopUnlimited = false;
  std::array<std::string, 10> LevelTable;
  std::array<std::string, 5> BlackoutPeriods;
  int InterBbsActive = 0;
};

// The decimal number at the start of `text` (leading blanks skipped; sign, fraction and
// exponent allowed; no number gives 0; a number too large for a double gives +-infinity).
double NumericValue(std::string_view text);

// Rounds to the nearest integer, halves to the even one; NaN gives 0 and values beyond the
// range of int are held at its ends.
int RoundToInt(double value);

// Processes exactly kGameLineCount lines (fewer are read as empty lines).
GameSettings ParseGameSettings(const std::vector<std::string>& lines);

// The game lines of the sample configuration: used when the door runs without a
// configuration file (a local test started without one).
const std::vector<std::string>& DefaultGameLines();

// A level-table entry after validation: "000=00/00" when the text is not of the form LLL=TT/MM.
struct LevelEntry {
  int Level = 0;
  int Turns = 0;
  int Minutes = 0;
};
LevelEntry ParseLevelEntry(std::string_view text);

// The limits of this entry into the game, from the settings and the caller's session.
struct PlayLimits {
  int TurnsPerDay = 1;
  std::string TurnsText = "1";
  int GameMinutes = 0;
  int CarryOverDays = 0;
};
PlayLimits ApplyGameTime(const GameSettings& settings, int security_level, int minutes_left,
                         bool sysop_caller);

// The caller's key in the player file: the name in upper case, trailing blanks dropped, cut
// or padded with blanks to 30 characters.
std::string MakePlayerName(std::string_view caller_name);

}  // namespace klune

#endif  // KLUNE_GAME_SETTINGS_H_
