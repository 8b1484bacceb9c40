/*
 * Reads the local score file and orders its records from highest score to lowest. It then draws
 * them a page at a time under a header showing the prior winner. ShowStandings(door, dir) loads
 * and then draws; the Standings overload can draw contents already loaded. Records whose score is
 * not above zero are left off the screen.
 */
#include "scoreboard/standings.h"

#include <algorithm>
#include <cmath>

#include "scoreboard/board_text.h"
#include "scoreboard/score_export.h"

namespace scoreboard {

namespace {

// Rows 7 to 21 hold the entries, 15 to a page.
constexpr int kFirstRow = 7;
constexpr int kPromptRow = 22;  // the row that would follow a full page

void DrawHeader(hatchway::Door& door, const ScoreHeader& header) {
  door.ClearScreen(0);
  door.ShowText(" KLUNE DICE  Inter-BBS Standings ", {.fg = 15, .bg = 4, .row = 1, .center = true});
  door.ShowText(PriorWinnerLine(header), {.fg = 15, .row = 3, .center = true, .codes = true});
  door.ShowText(
      "Player Name..............     "
      "Score   Date  BBS Name...........................",
      {.fg = 15, .bg = 4, .row = 5, .col = 1});
  // Entries start on the first table row after each redraw.
  door.CurRow = kFirstRow;
}

}  // namespace

std::vector<StandingsEntry> SortStandings(const std::vector<ScoreRecord>& records) {
  std::vector<StandingsEntry> entries;
  entries.reserve(records.size());
  for (const ScoreRecord& r : records) {
    entries.push_back({r.EntryBbs, r.EntryName, r.EntryScore, r.EntryDate});
  }
  // A NaN score sorts as minus infinity, so the comparison stays a strict weak ordering and such
  // records go last.
  auto key = [](double score) { return std::isnan(score) ? -INFINITY : score; };
  // A stable sort keeps equal scores in their file order.
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const StandingsEntry& a, const StandingsEntry& b) {
                     return key(a.Score) > key(b.Score);
                   });
  return entries;
}

Standings LoadStandings(const std::filesystem::path& dir) {
  std::optional<ScoreFileContents> contents = ReadScoreFile(dir, kLocalScoreFile);
  // A missing file shows an empty table under a new header with no prior winner.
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
    // Zero, negative and NaN scores all fail this test and are skipped.
    if (!(entry.Score > 0)) continue;
    const std::string name = ScreenSafe(PadTo(entry.Name, 25));
    const std::string score = FormatPoints(entry.Score, 8);
    const std::string date = ScreenSafe(entry.Date);
    const std::string bbs = ScreenSafe(PadTo(entry.Bbs, 35));
    const hatchway::PlacedText columns[] = {
        {row, 1, 15, 0, name},
        {row, 28, 12, 0, score},
        {row, 38, 10, 0, date},
        {row, 45, 11, 0, bbs},
    };
    door.ShowPlacedTexts(columns);
    // Once row 21 is drawn the page is full; "E" or "e" ends the display without the closing
    // prompt, and any other answer redraws the header for the next page.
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
