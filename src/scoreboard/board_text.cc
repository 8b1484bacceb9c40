#include "scoreboard/board_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace scoreboard {

namespace {

// Whole numbers below this magnitude are written digit by digit.
constexpr double kLongestDigits = 1e15;

std::string PadLeft(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

std::string PointsText(double points) {
  char buffer[64];
  if (std::isfinite(points) && std::fabs(points) < kLongestDigits) {
    double whole = std::nearbyint(points);  // halves to even under the default rounding mode
    if (whole == 0) return "0";             // also -0
    std::snprintf(buffer, sizeof buffer, "%.0f", whole);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.4g", points);
  }
  return buffer;
}

std::string ListPoints(double points) {
  std::string text = PointsText(points);
  // The leading blank gives way to a seventh digit, so the column holds up to 9,999,999.
  if (text[0] != '-' && text.size() < 7) text.insert(0, 1, ' ');
  return PadLeft(text, 7);
}

std::string FormatPoints(double points, int width) {
  return PadLeft(PointsText(points), width < 0 ? 0 : static_cast<size_t>(width));
}

std::string PadTo(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

int CentreBlanksHalfEven(size_t length) {
  if (length >= 80) return 0;
  int twice = 80 - static_cast<int>(length);  // twice the exact number of blanks
  int blanks = twice / 2;
  if (twice % 2 == 1 && blanks % 2 == 1) ++blanks;  // x.5 goes to the even neighbour
  return blanks;
}

bool IsNoneSetting(std::string_view setting) {
  size_t end = setting.find_last_not_of(' ');
  std::string_view trimmed = end == std::string_view::npos ? "" : setting.substr(0, end + 1);
  if (trimmed.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (std::toupper(static_cast<unsigned char>(trimmed[i])) != "NONE"[i]) return false;
  }
  return true;
}

std::string ScreenSafe(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  return out;
}

}  // namespace scoreboard
