#ifndef SCORLINK_WINNER_LINE_H_
#define SCORLINK_WINNER_LINE_H_

#include <string>
#include <string_view>

namespace scorlink {

// The prior month's winner as TOPIBBS.SCO and the score-file headers carry it.
struct WinnerValues {
  std::string Month = "00";
  std::string Name = "No Prior Month High Score";
  double Points = 0;
  std::string Bbs;
  int ProcessedFlag = 0;
};

// The print form of a number: a blank (or "-"), the digits, one trailing blank (" 1234 ",
// "-5 "). Whole numbers are written without a fraction, whatever their size; others with 15
// significant digits, or, when `exact`, with every digit they need to read back as the same
// double (TOPIBBS.SCO's points, which the score-file headers carry from day to day).
std::string PrintForm(double value, bool exact = false);

// The values as TOPIBBS.SCO can hold them: the month, name and BBS in their ScreenSafe form
// (each control byte, 0-31 or 127, as "?"). A CR or LF from a packet's name would otherwise
// split the file's one line, and every later score-file header would carry a wrong winner.
WinnerValues LineSafeWinner(WinnerValues values);

// One WinnerLine without its CR LF: month, name, points, BBS, flag, separated by commas. The
// texts are written as LineSafeWinner gives them, so the line never holds a control byte. A
// text holding a comma or a double quote, or starting with one or with a blank, is written in
// double quotes with inner quotes doubled, so it reads back whole; other texts are written as
// they are. Points are in the print form; points that are not whole carry all the digits
// they need to read back exactly. ParseWinnerLine of the result equals
// LineSafeWinner(values) for every finite number of points.
std::string FormatWinnerLine(const WinnerValues& values);

// Reads the five items in order, blanks before each skipped; a missing item reads as "" (or
// 0). Items in double quotes are taken whole, commas included.
WinnerValues ParseWinnerLine(std::string_view line);

// The line a missing TOPIBBS.SCO is created with.
inline constexpr char kInitialWinnerLine[] = "00,No Prior Month High Score, 0 ,, 0 ";

}  // namespace scorlink

#endif  // SCORLINK_WINNER_LINE_H_
