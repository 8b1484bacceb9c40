/*
 * Shows a ranked table page by page and then, when it exists, the hall-of-fame file. DrawHeader
 * clears the screen, places the four header rows and resets door.CurRow. ShowTopPlayers keeps its
 * own row counter and raises it before each entry. At the prompt row it waits for Enter or E, then
 * either leaves or redraws the header.
 */
#include "scoreboard/top_players.h"

#include "scoreboard/board_file.h"

namespace scoreboard {

namespace {

constexpr int kFirstRow = 6;    // the row before the first line of a page
constexpr int kPromptRow = 20;  // a line that would land here waits for the next page

void DrawHeader(hatchway::Door& door) {
  static const std::string kTitleRule(39, '=');
  static const std::string kColumns =
      "Player's Name" + std::string(21, ' ') + "Score" + "     Last  Play";
  static const std::string kColumnsRule(54, '_');
  const hatchway::PlacedText header[] = {
      {1, 20, 13, 0, "KLUNE's           TOP          PLAYERS"},
      {2, 20, 15, 0, kTitleRule},
      {3, 13, 11, 0, kColumns},
      {4, 13, 15, 0, kColumnsRule},
  };
  door.ClearScreen(0);
  door.ShowPlacedTexts(header);
  door.CurRow = kFirstRow;
}

bool IsExitKey(const std::string& key) { return key == "E" || key == "e"; }

}  // namespace

bool EndsList(const RankedPlayer& entry) { return EndsList(entry.Name, entry.Points); }

bool EndsList(std::string_view name, double points) {
  // Only exactly 0 ends the list; a negative entry that comes before any zero is still listed.
  return name.starts_with("..") || points == 0;
}

size_t ListedCount(const std::vector<RankedPlayer>& table) {
  size_t n = 0;
  while (n < table.size() && !EndsList(table[n])) ++n;
  return n;
}

std::string TopPlayersLine(const RankedPlayer& entry) {
  return PadTo(entry.Name, 30) + "  " + ListPoints(entry.Points) + std::string(6, ' ') + entry.Date;
}

void ShowTopPlayers(hatchway::Door& door, const std::vector<RankedPlayer>& table,
                    const std::filesystem::path& dir) {
  DrawHeader(door);
  int row = kFirstRow;
  bool left_with_e = false;
  for (const RankedPlayer& entry : table) {
    ++row;
    // On the first page the counter runs from 7 to 19, giving 13 entries. Because row is reset to
    // 6 and shown without a further increment, later pages use rows 6-19, giving 14 entries. The
    // prompt comes before the EndsList check, so an ending entry that falls on row 20 still costs
    // a prompt.
    if (row >= kPromptRow) {
      door.PressEnterOrExit();
      if (IsExitKey(door.InputText)) {
        left_with_e = true;
        break;
      }
      DrawHeader(door);
      row = kFirstRow;
    }
    if (EndsList(entry)) break;
    door.ShowText(ScreenSafe(TopPlayersLine(entry)), {.fg = 10, .row = row, .col = 13});
  }
  if (!left_with_e) door.PressEnter();

  // AnsiColor 0 selects the plain-text file and any other value selects the ANSI one.
  const char* fame = door.info().AnsiColor == 0 ? kFameFileName : kFameAnsiFileName;
  if (BoardFileExists(dir, fame)) door.ShowFile(BoardPath(dir, fame).string(), 1, 1);
}

}  // namespace scoreboard
