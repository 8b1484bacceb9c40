#include "scoreboard/standings.h"

#include <algorithm>
#include <cmath>

#include "scoreboard/board_text.h"
#include "scoreboard/score_export.h"

namespace scoreboard {

namespace {

constexpr int kFirstRow = 7;
constexpr int kPromptRow = 22;  // the row that would follow a full page

void Show(hatchway::Door& door, const std::string& text, int fg, int bg, int row, int col) {
  door.ShowText(std::string_view(text), fg, bg, 0, 0, row, col, 0, 0, 0, 0);
}

void DrawHeader(hatchway::Door& door, const ScoreHeader& header) {
  door.ClearScreen(0);
  door.ShowText(std::string_view(" KLUNE DICE  Inter-BBS Standings "), 15, 4, 0, 0, 1, 0, 0, 1, 0,
                0);
  door.ShowText(std::string_view(PriorWinnerLine(header)), 15, 0, 0, 0, 3, 0, 0, 1, 0, 1);
  Show(door,
       "Player Name..............     "
       "Score   Date  BBS Name...........................",
       15, 4, 5, 1);
  door.CurRow = kFirstRow;
}

}  // namespace

std::vector<StandingsEntry> SortStandings(const std::vector<ScoreRecord>& records) {
  std::vector<StandingsEntry> entries;
  entries.reserve(records.size());
  for (const ScoreRecord& r : records) {
    entries.push_back({r.EntryBbs, r.EntryName, r.EntryScore, r.EntryDate});
  }
  auto key = [](double score) { return std::isnan(score) ? -INFINITY : score; };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const StandingsEntry& a, const StandingsEntry& b) {
                     return key(a.Score) > key(b.Score);
                   });
  return entries;
}

Standings LoadStandings(const std::filesystem::path& dir) {
  std::optional<ScoreFileContents> contents = ReadScoreFile(dir, kLocalScoreFile);
  if (!contents) return Standings{NewScoreHeader(), {}};
  return Standings{contents->Header, SortStandings(contents->Records)};
}

std::string PriorWinnerLine(const ScoreHeader& header) {
  return "}Prior Winner:} @" + ScreenSafe(TrimTrailingBlanks(header.WinnerName)) + ",@ }" +
         ScreenSafe(TrimTrailingBlanks(header.WinnerBbs)) + "} @" + PointsText(header.WinnerScore) +
         "@";
}

void ShowStandings(hatchway::Door& door, const std::filesystem::path& dir) {
  ShowStandings(door, LoadStandings(dir));
}

void ShowStandings(hatchway::Door& door, const Standings& standings) {
  DrawHeader(door, standings.Header);
  int row = kFirstRow;
  for (const StandingsEntry& entry : standings.Entries) {
    if (!(entry.Score > 0)) continue;
    Show(door, ScreenSafe(PadTo(entry.Name, 25)), 15, 0, row, 1);
    Show(door, FormatPoints(entry.Score, 8), 12, 0, row, 28);
    Show(door, ScreenSafe(entry.Date), 10, 0, row, 38);
    Show(door, ScreenSafe(PadTo(entry.Bbs, 35)), 11, 0, row, 45);
    if (row + 1 == kPromptRow) {
      door.PressEnterOrExit();
      if (door.InputText == "E" || door.InputText == "e") return;
      DrawHeader(door, standings.Header);
      row = kFirstRow;
    } else {
      ++row;
    }
  }
  door.PressEnter();
}

}  // namespace scoreboard
