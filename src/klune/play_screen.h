#ifndef KLUNE_PLAY_SCREEN_H_
#define KLUNE_PLAY_SCREEN_H_

// What the caller sees while playing: three framed dice (columns 3-50, rows 6-12), the panel
// (columns 55-80, rows 6-12), the outcome line (row 14), the command bar (row 16) and the rules
// panel (rows 17-22). Everything goes through the door's output operations, so the caller and
// the local screen see the same. Characters are code page 437.

#include <array>
#include <string>

#include "hatchway/door.h"

namespace klune {

inline constexpr int kDieColumns[3] = {5, 22, 39};
inline constexpr int kFaceRow = 8;  // the first of a face picture's three rows
inline constexpr int kPanelColumn = 72;
inline constexpr int kPointsWidth = 7;  // the panel's points and jackpot fields
inline constexpr int kTurnRow = 6, kCurrentRow = 8, kHiScoreRow = 10, kJackpotRow = 12;
inline constexpr int kOutcomeRow = 14;
inline constexpr int kCommandRow = 16;
inline constexpr int kPromptColumn = 79;  // where the cursor waits for the next command

// Plain decimal of a whole number; "" when the value is not a finite number.
std::string WholeNumberText(double value);

// A number right-aligned in `width` columns. Whole numbers in decimal, "-" before negative
// ones. A number too wide for the field is shown in thousands, millions, ... with the suffix
// K, M, G, T, P or E (12345678 in 7 columns reads "12345K"), so it stays readable and never
// runs into the next column; a value that fits no form (or is not a number) shows as `width`
// "*" characters.
std::string FormatPoints(double value, int width);

// The three lines of a face's picture and their colour; faces outside 1-8 have no picture.
const std::array<std::string, 3>* FacePicture(int face);
int FaceColor(int face);

// The frame lines (48 characters: three frames 14 wide, 3 blanks apart).
std::string FrameTop();
std::string FrameSide();
std::string FrameBottom();

// The banner lines of rows 1 and 3.
inline constexpr char kBannerTop[] = "   K L U N E   D I C E   ";
inline constexpr char kBannerSub[] = "Roll the bones, bank your points, and beware the KLUNE!";

inline constexpr char kCommandBar[] =
    "({ENTER{) Roll Dice  ({S{)ave  ({Q{)uit  R({u{)les  ({H{)elp  ({R{)efresh  ({T{)op Scores ";

// The allowance text as the panel shows it at row 6, column 78 (three columns to the edge): as
// written when it fits; a longer one without its blanks, and when that is still too long the
// allowance in FormatPoints form ("27K").
std::string PanelAllowanceText(const std::string& text, int allowance);

// The whole screen except the points, the jackpot and the faces.
void DrawPlayScreen(hatchway::Door& door, const std::string& allowance_text, int allowance,
                    int turn_counter);
void DrawDie(hatchway::Door& door, int face, int column);
// A panel value at column 72 of `row`, bright white, `width` columns (3 for the turn counter,
// 7 for points).
void ShowPanelValue(hatchway::Door& door, int row, double value, int width);

// Message kinds of the outcome line.
enum class OutcomeMessage {
  kOneKlune = 1,
  kTwoKlunes = 2,
  kThreeKlunes = 3,
  kJackpot = 4,
  kDiePoints = 6,
  kTripled = 7
};
const char* OutcomeText(OutcomeMessage kind);
// Clears row 14 and shows the message at `column`, bright white on black.
void ShowOutcome(hatchway::Door& door, OutcomeMessage kind, int column);
// The points of an ordinary roll after its message: " 54 " in yellow at `column` of row 14.
void ShowRollPoints(hatchway::Door& door, double points, int column);

// The rules panel on rows 17-22, a pause, then the rows cleared again.
void ShowRules(hatchway::Door& door);
// The sysop's instructions file KLUNE.INS.
void ShowInstructions(hatchway::Door& door);

}  // namespace klune

#endif  // KLUNE_PLAY_SCREEN_H_
