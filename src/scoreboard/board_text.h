#ifndef SCOREBOARD_BOARD_TEXT_H_
#define SCOREBOARD_BOARD_TEXT_H_

// Texts shared by the score boards: how points are written, centring, the switch-off word of
// the bulletin settings, and the safe form in which names reach a caller's screen.

#include <string>
#include <string_view>

namespace scoreboard {

// One entry of the month's ranking (the game's score table), highest points first.
struct RankedPlayer {
  std::string Name;  // as stored, normally 30 characters
  double Points = 0;
  std::string Date;  // last play "MM-DD-YY"
};

// What the score boards read of one player-file record.
struct PlayerEntry {
  std::string PlayMonth;   // "MM"
  std::string PlayerName;  // 30 characters, blank-padded
  double HiScore = 0;
  std::string LastPlayDate;  // "MM-DD-YY"
};

// The digits of a whole number of points, with a minus sign when negative and no blanks:
// 1234 -> "1234". Values that are not whole are rounded. Values that would need more than 15
// digits (only a damaged file holds them) are written short in exponent form ("1e+300"), so
// no line of a list runs over the screen.
std::string PointsText(double points);

// Points in the top-players lists: a blank (a minus sign when negative) before the digits, the
// whole padded on the left to 7 characters: 1234 -> "   1234". Seven digits fill the field
// without the blank (9999999); wider values (from 10,000,000) are not cut.
std::string ListPoints(double points);

// Points right-aligned in a field of `width` characters, without a leading blank: (1234, 8)
// -> "    1234". Wider values are not cut.
std::string FormatPoints(double points, int width);

// `text` padded with blanks, or cut, to exactly `width` characters.
std::string PadTo(std::string_view text, size_t width);

// Blanks that centre a text of `length` on an 80-column line: (80 - length) / 2 rounded to the
// nearest whole number, halves to the even one (21 -> 30, 23 -> 28); none when longer than 80.
int CentreBlanksHalfEven(size_t length);

// True when a bulletin setting switches its file off: "NONE" in any case, trailing blanks
// ignored.
bool IsNoneSetting(std::string_view setting);

// The form in which a name from a score file is shown to a caller. Names come from other BBSes
// and may hold any byte; codes below 32 (ESC among them) and DEL would act on the caller's
// terminal and on the local screen, so each is shown as "?". Every other byte, the PC
// characters 128-255 included, stays as it is. The stored bytes are never changed.
std::string ScreenSafe(std::string_view text);

}  // namespace scoreboard

#endif  // SCOREBOARD_BOARD_TEXT_H_
