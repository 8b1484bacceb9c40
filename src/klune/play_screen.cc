#include "klune/play_screen.h"

#include <cmath>
#include <cstdio>

namespace klune {

namespace {

constexpr char kFullBlock = '\xDB';  // 219
constexpr char kLowerHalf = '\xDC';  // 220
constexpr char kUpperHalf = '\xDF';  // 223

const std::string kPip(2, kFullBlock);
const std::string kBlank(10, ' ');

std::string Spaces(size_t n) { return std::string(n, ' '); }

// Plain decimal of a whole number; "" when the value is not a finite number.
std::string WholeNumberText(double value) {
  if (!std::isfinite(value)) return "";
  if (value == 0) return "0";  // also -0
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

std::string PadLeft(const std::string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text;
  return Spaces(static_cast<size_t>(width) - text.size()) + text;
}

void Show(hatchway::Door& door, const std::string& text, int fg, int bg, int row, int col) {
  door.ShowText(std::string_view(text), fg, bg, 0, 0, row, col, 0, 0, 0, 0);
}

void ShowCentred(hatchway::Door& door, const std::string& text, int fg, int bg, int row) {
  door.ShowText(std::string_view(text), fg, bg, 0, 0, row, 0, 0, 1, 0, 0);
}

}  // namespace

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

void DrawPlayScreen(hatchway::Door& door, const std::string& allowance_text, int allowance,
                    int turn_counter) {
  door.ClearScreen(0);
  ShowCentred(door, kBannerTop, 15, 1, 1);
  ShowCentred(door, kBannerSub, 14, 0, 3);
  Show(door, FrameTop(), 9, 0, 6, 3);
  for (int row = 7; row <= 11; ++row) Show(door, FrameSide(), 9, 0, row, 3);
  Show(door, FrameBottom(), 9, 0, 12, 3);
  Show(door, "Turns:     /", 13, 0, kTurnRow, 65);
  Show(door, "Current Points:", 13, 0, kCurrentRow, 56);
  Show(door, "Hi-Score Points:", 13, 0, kHiScoreRow, 55);
  Show(door, "J A C K P O T:", 13, 0, kJackpotRow, 57);
  Show(door, PanelAllowanceText(allowance_text, allowance), 15, 0, kTurnRow, 78);
  ShowPanelValue(door, kTurnRow, turn_counter, 3);
  door.ShowText(std::string_view(kCommandBar), 11, 0, 0, 0, kCommandRow, 1, 0, 0, 0, 1);
}

void DrawDie(hatchway::Door& door, int face, int column) {
  const std::array<std::string, 3>* picture = FacePicture(face);
  if (picture == nullptr) return;
  for (int i = 0; i < 3; ++i) {
    Show(door, (*picture)[static_cast<size_t>(i)], FaceColor(face), 0, 8 + i, column);
  }
}

void ShowPanelValue(hatchway::Door& door, int row, double value, int width) {
  Show(door, FormatPoints(value, width), 15, 0, row, kPanelColumn);
}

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

void ShowOutcome(hatchway::Door& door, OutcomeMessage kind, int column) {
  door.ClrEol(kOutcomeRow, 1, 0);
  Show(door, OutcomeText(kind), 15, 0, kOutcomeRow, column);
}

void ShowRollPoints(hatchway::Door& door, double points, int column) {
  Show(door, " " + WholeNumberText(points) + " ", 14, 0, kOutcomeRow, column);
}

void ShowRules(hatchway::Door& door) {
  Show(door, std::string(79, '-'), 13, 0, 17, 1);
  Show(door, "3 of Same Die TRIPLES Die Total", 15, 0, 18, 1);
  Show(door, "3 Jackpot Die Collects 'Jackpot Points'", 12, 0, 19, 1);
  Show(door, "1 KLUNE : Lose Turn - Add Die Points to Jackpot", 15, 0, 20, 1);
  Show(door, "2 KLUNES: Lose Turn - Lose Current Points -  Add Die Points to Jackpot", 12, 0, 21,
       1);
  Show(door, "3 KLUNES: Lose Turn - Lose Current Points+HiScore Points - Add Points to Jackpot", 15,
       0, 22, 1);
  door.PressEnter();
  for (int row = 22; row >= 17; --row) door.ClrEol(row, 1, 0);
}

void ShowInstructions(hatchway::Door& door) {
  door.ClearScreen(0);
  door.ShowFile("KLUNE.INS", 1, 1);
}

}  // namespace klune
