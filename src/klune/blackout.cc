/*
 * Decides from up to five HHMM/HHMM lines whether the door is closed at a time of day, and if it
 * is, shows why and ends the door. CheckBlackout validates every line first, then tests the time
 * with InBlackout and draws its notice from BlackoutListing. The placeholder line passes
 * validation, but the test and the listing skip it.
 */
#include "klune/blackout.h"

#include "klune/game_settings.h"
#include "klune/notice_box.h"

namespace klune {

bool BlackoutLineValid(const std::string& line) {
  if (line.size() != 9 || line[4] != '/') return false;
  if (line == kNoBlackout) return true;
  // Start and end compare as numbers, so "0200/0200" and a period across midnight such as
  // "2300/0100" fail, while "2500/2600" passes.
  return NumericValue(line.substr(0, 4)) < NumericValue(line.substr(5, 4));
}

bool BlackoutLinesValid(const BlackoutLines& lines) {
  for (const std::string& line : lines) {
    if (!BlackoutLineValid(line)) return false;
  }
  return true;
}

bool InBlackout(const BlackoutLines& lines, int now_hhmm) {
  for (const std::string& line : lines) {
    if (line == kNoBlackout || line.size() != 9) continue;
    double start = NumericValue(line.substr(0, 4));
    double end = NumericValue(line.substr(5, 4));
    // Both ends count: for "0200/0430", 200 and 430 are inside and 431 is not.
    if (start <= now_hhmm && now_hhmm <= end) return true;
  }
  return false;
}

std::vector<std::string> BlackoutListing(const BlackoutLines& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line == kNoBlackout || line.size() != 9) continue;
    std::string prefix = out.empty() ? "Between  " : std::string(9, ' ');
    // "0200/0430" becomes "02:00 and 04:30".
    out.push_back(prefix + line.substr(0, 2) + ":" + line.substr(2, 2) + " and " +
                  line.substr(5, 2) + ":" + line.substr(7, 2));
  }
  return out;
}

void CheckBlackout(hatchway::Door& door, const BlackoutLines& lines, int now_hhmm) {
  if (!BlackoutLinesValid(lines)) {
    door.ClearScreen(0);
    door.ShowText(" CONFIG FILE ERROR - BLACKOUT PERIOD Parameter ",
                  {.fg = 7, .bg = 4, .blink = true, .row = 12, .center = true});
    door.WaitSeconds(5);
    door.ClearScreen(0);
    door.ExitDoor("Y");
  }
  if (!InBlackout(lines, now_hhmm)) return;
  // The listing runs from row 10, one period a row.
  const std::vector<std::string> listing = BlackoutListing(lines);
  std::vector<hatchway::PlacedText> texts = {{8, 26, 7, 1, "This Door is Not Available"}};
  int row = 10;
  // Each period takes the next row from row 10, so five periods fill rows 10 to 14, above row 16.
  for (const std::string& text : listing) texts.push_back({row++, 27, 7, 1, text});
  texts.push_back({16, 28, 7, 1, "Please Try Again Later"});
  ShowNotice(door, {.area = {.top = 5, .left = 24, .bottom = 18, .right = 54}}, texts);
  door.PressEnter();
  door.ClearScreen(0);
  door.ExitDoor("Y");
}

}  // namespace klune
