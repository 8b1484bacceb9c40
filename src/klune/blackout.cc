#include "klune/blackout.h"

#include "klune/game_settings.h"

namespace klune {

namespace {

bool LineValid(const std::string& line) {
  if (line.size() != 9 || line[4] != '/') return false;
  if (line == kNoBlackout) return true;
  return NumericValue(line.substr(0, 4)) < NumericValue(line.substr(5, 4));
}

}  // namespace

bool BlackoutLinesValid(const BlackoutLines& lines) {
  for (const std::string& line : lines) {
    if (!LineValid(line)) return false;
  }
  return true;
}

bool InBlackout(const BlackoutLines& lines, int now_hhmm) {
  for (const std::string& line : lines) {
    if (line == kNoBlackout || line.size() != 9) continue;
    double start = NumericValue(line.substr(0, 4));
    double end = NumericValue(line.substr(5, 4));
    if (start <= now_hhmm && now_hhmm <= end) return true;
  }
  return false;
}

std::vector<std::string> BlackoutListing(const BlackoutLines& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line == kNoBlackout || line.size() != 9) continue;
    std::string prefix = out.empty() ? "Between  " : std::string(9, ' ');
    out.push_back(prefix + line.substr(0, 2) + ":" + line.substr(2, 2) + " and " +
                  line.substr(5, 2) + ":" + line.substr(7, 2));
  }
  return out;
}

void CheckBlackout(hatchway::Door& door, const BlackoutLines& lines, int now_hhmm) {
  if (!BlackoutLinesValid(lines)) {
    door.ClearScreen(0);
    door.ShowText(std::string_view(" CONFIG FILE ERROR - BLACKOUT PERIOD Parameter "), 7, 4, 1, 0,
                  12, 0, 0, 1, 0, 0);
    door.WaitSeconds(5);
    door.ClearScreen(0);
    door.ExitDoor("Y");
  }
  if (!InBlackout(lines, now_hhmm)) return;
  door.ClearScreen(0);
  door.BoxIt(5, 24, 18, 54, 2, 7, 1, 1, 4, 176, 0, "", 7, 1);
  door.ShowText(std::string_view("This Door is Not Available"), 7, 1, 0, 0, 8, 26, 0, 0, 0, 0);
  int row = 10;
  for (const std::string& text : BlackoutListing(lines)) {
    door.ShowText(std::string_view(text), 7, 1, 0, 0, row++, 27, 0, 0, 0, 0);
  }
  door.ShowText(std::string_view("Please Try Again Later"), 7, 1, 0, 0, 16, 28, 0, 0, 0, 0);
  door.PressEnter();
  door.ClearScreen(0);
  door.ExitDoor("Y");
}

}  // namespace klune
