#include "scoreboard/top_players.h"

#include "scoreboard/board_file.h"

namespace scoreboard {

namespace {

constexpr int kFirstRow = 6;    // the row before the first line of a page
constexpr int kPromptRow = 20;  // a line that would land here waits for the next page

void Show(hatchway::Door& door, const std::string& text, int fg, int row, int col) {
  door.ShowText(std::string_view(text), fg, 0, 0, 0, row, col, 0, 0, 0, 0);
}

void DrawHeader(hatchway::Door& door) {
  door.ClearScreen(0);
  Show(door, "KLUNE's           TOP          PLAYERS", 13, 1, 20);
  Show(door, std::string(39, '='), 15, 2, 20);
  Show(door, "Player's Name" + std::string(21, ' ') + "Score" + "     Last  Play", 11, 3, 13);
  Show(door, std::string(54, '_'), 15, 4, 13);
  door.CurRow = kFirstRow;
}

bool IsExitKey(const std::string& key) { return key == "E" || key == "e"; }

}  // namespace

bool EndsList(const RankedPlayer& entry) {
  return entry.Name.rfind("..", 0) == 0 || entry.Points == 0;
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
    Show(door, ScreenSafe(TopPlayersLine(entry)), 10, row, 13);
  }
  if (!left_with_e) door.PressEnter();

  const char* fame = door.info().AnsiColor == 0 ? kFameFileName : kFameAnsiFileName;
  if (BoardFileExists(dir, fame)) door.ShowFile(BoardPath(dir, fame).string(), 1, 1);
}

}  // namespace scoreboard
