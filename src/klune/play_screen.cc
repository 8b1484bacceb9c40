/*
 * Draws the play screen through the door's output operations. DrawPlayScreen clears the screen and
 * paints the fixed parts: the banner, the three dice frames, the panel labels, the allowance and
 * the command bar. DrawDie, ShowPanelValue, ShowOutcome and ShowRollPoints then paint over those
 * parts at fixed rows and columns as play goes on. Numbers pass through WholeNumberText and
 * FormatPoints, so a panel value fills exactly its field width. Faces and frames are built from
 * code page 437 block characters.
 */
#include "klune/play_screen.h"

#include <cmath>
#include <cstdio>

namespace klune {

namespace {

// Code page 437 block characters: the full block makes pips and frame sides, and the two half
// blocks make the top and bottom edges of the frames.
constexpr char kFullBlock = '\xDB';  // 219
constexpr char kLowerHalf = '\xDC';  // 220
constexpr char kUpperHalf = '\xDF';  // 223

// A pip is two full blocks wide and a face line is 10 columns, so kBlank is one empty face line.
const std::string kPip(2, kFullBlock);
const std::string kBlank(10, ' ');

std::string Spaces(size_t n) { return std::string(n, ' '); }

// Text that is already as wide as the field, or wider, comes back unchanged and is never cut.
std::string PadLeft(const std::string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text;
  return Spaces(static_cast<size_t>(width) - text.size()) + text;
}

// The labels of the panel right of the dice, in bright magenta. The values follow at column 72
// (the turn counter) and column 78 (the day's allowance):
//
//   column     55        65     72    78
//   row  6              Turns:   3 / 10
//   row  8     Current Points:     120
//   row 10    Hi-Score Points:    4050
//   row 12      J A C K P O T:   12345
constexpr hatchway::PlacedText kPanelLabels[] = {
    {kTurnRow, 65, 13, 0, "Turns:     /"},
    {kCurrentRow, 56, 13, 0, "Current Points:"},
    {kHiScoreRow, 55, 13, 0, "Hi-Score Points:"},
    {kJackpotRow, 57, 13, 0, "J A C K P O T:"},
};

// The rules panel under the command bar: a magenta rule, then the rules alternately in bright
// white and bright red.
const std::string kRulesRule(79, '-');
const hatchway::PlacedText kRules[] = {
    {17, 1, 13, 0, kRulesRule},
    {18, 1, 15, 0, "3 of Same Die TRIPLES Die Total"},
    {19, 1, 12, 0, "3 Jackpot Die Collects 'Jackpot Points'"},
    {20, 1, 15, 0, "1 KLUNE : Lose Turn - Add Die Points to Jackpot"},
    {21, 1, 12, 0, "2 KLUNES: Lose Turn - Lose Current Points -  Add Die Points to Jackpot"},
    {22, 1, 15, 0,
     "3 KLUNES: Lose Turn - Lose Current Points+HiScore Points - Add Points to Jackpot"},
};

}  // namespace

// %.0f rounds any fraction. 400 bytes hold the widest finite double, which has 309 integer digits.
// Zero is handled on its own so that -0 shows as "0", not "-0".
std::string WholeNumberText(double value) {
  if (!std::isfinite(value)) return "";
  if (value == 0) return "0";  // also -0
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

// Trace for 12345678 in 7 columns: the plain text has 8 digits, so the scales are tried in order.
// 12345678 / 1e3 truncates to 12345, and "12345K" fits, giving " 12345K". The scaled != 0 test
// skips any scale that shrinks the value to zero. 123456 in 3 columns fits no scale ("123K" is 4
// wide and the larger scales give 0), so it ends as "***".
std::string FormatPoints(double value, int width) {
  std::string text = WholeNumberText(value);
  if (text.empty()) return std::string(static_cast<size_t>(width), '*');
  if (static_cast<int>(text.size()) <= width) return PadLeft(text, width);
  static const struct {
    double unit;
    char suffix;
  } kScales[] = {{1e3, 'K'}, {1e6, 'M'}, {1e9, 'G'}, {1e12, 'T'}, {1e15, 'P'}, {1e18, 'E'}};
  for (const auto& scale : kScales) {
    double scaled = std::trunc(value / scale.unit);
    std::string short_text = WholeNumberText(scaled) + scale.suffix;
    if (scaled != 0 && static_cast<int>(short_text.size()) <= width) {
      return PadLeft(short_text, width);
    }
  }
  return std::string(static_cast<size_t>(width), '*');
}

// Faces 1-6 are pip patterns on three 10-column lines. Faces 7 and 8 are text, and face 8's lines
// are 11 wide. After the range check the table is indexed by face - 1.
const std::array<std::string, 3>* FacePicture(int face) {
  static const std::array<std::array<std::string, 3>, 8> kFaces = {{
      {kBlank, Spaces(4) + kPip + Spaces(4), kBlank},
      {kPip + Spaces(8), kBlank, Spaces(8) + kPip},
      {kPip + Spaces(8), Spaces(4) + kPip + Spaces(4), Spaces(8) + kPip},
      {kPip + Spaces(6) + kPip, kBlank, kPip + Spaces(6) + kPip},
      {kPip + Spaces(6) + kPip, Spaces(4) + kPip + Spaces(4), kPip + Spaces(6) + kPip},
      {kPip + Spaces(2) + kPip + Spaces(2) + kPip, kBlank,
       kPip + Spaces(2) + kPip + Spaces(2) + kPip},
      {" K L U N E", kBlank, " K L U N E"},
      {"  JACKPOT  ", kBlank, "  JACKPOT  "},
  }};
  if (face < 1 || face > 8) return nullptr;
  return &kFaces[static_cast<size_t>(face - 1)];
}

int FaceColor(int face) {
  if (face == 7) return 12;
  if (face == 8) return 10;
  return 7;
}

std::string FrameTop() {
  std::string part(14, kLowerHalf);
  return part + Spaces(3) + part + Spaces(3) + part;
}

std::string FrameSide() {
  std::string part = std::string(1, kFullBlock) + Spaces(12) + std::string(1, kFullBlock);
  return part + Spaces(3) + part + Spaces(3) + part;
}

std::string FrameBottom() {
  std::string part(14, kUpperHalf);
  return part + Spaces(3) + part + Spaces(3) + part;
}

// Trace: "5 turns" is longer than 3 columns and is still 7 wide after trimming, so the allowance 5
// is formatted as "  5" and its leading blanks are dropped, giving "5". Text of 3 columns or
// fewer, blanks included, is kept as written.
std::string PanelAllowanceText(const std::string& text, int allowance) {
  if (text.size() <= 3) return text;
  // Past column 80 the text would wrap onto the dice frames of row 7.
  size_t first = text.find_first_not_of(' ');
  size_t last = text.find_last_not_of(' ');
  std::string shown = first == std::string::npos ? "" : text.substr(first, last - first + 1);
  if (shown.size() > 3) {
    shown = FormatPoints(allowance, 3);
    shown.erase(0, shown.find_first_not_of(' '));
  }
  return shown;
}

// Order matters. The turn counter is drawn after the panel labels because the label "Turns:     /"
// puts blanks over columns 72-74, which would otherwise erase the counter.
void DrawPlayScreen(hatchway::Door& door, const std::string& allowance_text, int allowance,
                    int turn_counter) {
  door.ClearScreen(0);
  door.ShowText(kBannerTop, {.fg = 15, .bg = 1, .row = 1, .center = true});
  door.ShowText(kBannerSub, {.fg = 14, .row = 3, .center = true});
  // The three dice frames in bright blue, rows 6-12 from column 3.
  for (int row = 6; row <= 12; ++row) {
    // Row 6 takes the top edge, row 12 the bottom edge and rows 7-11 the sides. Starting at column
    // 3, the three frames cover columns 3-16, 20-33 and 37-50.
    const std::string line = row == 6 ? FrameTop() : row == 12 ? FrameBottom() : FrameSide();
    door.ShowText(line, {.fg = 9, .row = row, .col = 3});
  }
  door.ShowPlacedTexts(kPanelLabels);
  door.ShowText(PanelAllowanceText(allowance_text, allowance),
                {.fg = 15, .row = kTurnRow, .col = 78});
  ShowPanelValue(door, kTurnRow, turn_counter, 3);
  door.ShowText(kCommandBar, {.fg = 11, .row = kCommandRow, .col = 1, .codes = true});
}

// A face outside 1-8 draws nothing. The three lines go on rows kFaceRow to kFaceRow + 2, inside
// the frame whose interior begins one column left of the kDieColumns entry.
void DrawDie(hatchway::Door& door, int face, int column) {
  const std::array<std::string, 3>* picture = FacePicture(face);
  if (picture == nullptr) return;
  for (int i = 0; i < 3; ++i) {
    door.ShowText((*picture)[static_cast<size_t>(i)],
                  {.fg = FaceColor(face), .row = kFaceRow + i, .col = column});
  }
}

void ShowPanelValue(hatchway::Door& door, int row, double value, int width) {
  door.ShowText(FormatPoints(value, width), {.fg = 15, .row = row, .col = kPanelColumn});
}

// The enum has gaps (there is no 5), so a value cast from any other number falls out of the switch
// and gets "".
const char* OutcomeText(OutcomeMessage kind) {
  switch (kind) {
    case OutcomeMessage::kOneKlune:
      return " 1 KLUNE Encountered - Lose 1 Turn - No Points ";
    case OutcomeMessage::kTwoKlunes:
      return " 2 KLUNES Encountered - Lose 1 Turn - Lose Current Points ";
    case OutcomeMessage::kThreeKlunes:
      return " 3 KLUNES Encountered - Lose 1 Turn - Lose ALL Accumulated Points ";
    case OutcomeMessage::kJackpot:
      return " CONGRATULATIONS! You Have Won The J A C K P O T !";
    case OutcomeMessage::kDiePoints:
      return " Die Points =";
    case OutcomeMessage::kTripled:
      return " Die Point Total TRIPLED!  Die Points =";
  }
  return "";
}

// The row is cleared from column 1 first, so a short message never leaves the tail of a longer
// earlier one on row 14.
void ShowOutcome(hatchway::Door& door, OutcomeMessage kind, int column) {
  door.ClrEol(kOutcomeRow, 1, 0);
  door.ShowText(OutcomeText(kind), {.fg = 15, .row = kOutcomeRow, .col = column});
}

void ShowRollPoints(hatchway::Door& door, double points, int column) {
  std::string text = " ";
  text += WholeNumberText(points);
  text += ' ';
  door.ShowText(text, {.fg = 14, .row = kOutcomeRow, .col = column});
}

// PressEnter waits for the caller before the rows are cleared. Clearing rows 22 to 17 also removes
// the magenta rule.
void ShowRules(hatchway::Door& door) {
  door.ShowPlacedTexts(kRules);
  door.PressEnter();
  for (int row = 22; row >= 17; --row) door.ClrEol(row, 1, 0);
}

void ShowInstructions(hatchway::Door& door) {
  door.ClearScreen(0);
  door.ShowFile("KLUNE.INS", 1, 1);
}

}  // namespace klune
