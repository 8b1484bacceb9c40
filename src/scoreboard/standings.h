#ifndef SCOREBOARD_STANDINGS_H_
#define SCOREBOARD_STANDINGS_H_

// The inter-BBS standings as the game shows them, from the local score file KLUNE.ISC.
//
//   row 1  centred, 15 on 4: " KLUNE DICE  Inter-BBS Standings "
//   row 3  centred, 15, colour markup: Prior Winner: NAME, BBS POINTS
//   row 5  col 1, 15 on 4: "Player Name..............     Score   Date  BBS Name....."
//   rows 7-21, one entry each: name (25) col 1 colour 15, points (8) col 28 colour 12,
//          date col 38 colour 10, BBS (35) col 45 colour 11

#include <filesystem>
#include <string>
#include <vector>

#include "hatchway/door.h"
#include "scoreboard/score_file.h"

namespace scoreboard {

struct StandingsEntry {
  std::string Bbs;   // 35 characters, blanks kept
  std::string Name;  // 25 characters, blanks kept
  double Score = 0;
  std::string Date;  // "MM-DD"
};

struct Standings {
  ScoreHeader Header;  // the prior winner, as read
  std::vector<StandingsEntry> Entries;
};

// The entries of `records` sorted by points, highest first; equal points keep the file order.
// A damaged record whose points are not a number sorts after all others.
std::vector<StandingsEntry> SortStandings(const std::vector<ScoreRecord>& records);

// KLUNE.ISC of `dir` (empty: the current directory), read and sorted. A missing file, or one
// too short for a header, gives a header of no prior winner and no entries.
Standings LoadStandings(const std::filesystem::path& dir = {});

// The prior-winner line with its colour markup.
std::string PriorWinnerLine(const ScoreHeader& header);

// Shows the standings, 15 entries a page; entries with 0 points or less are passed over. "E"
// at a page prompt leaves at once, without the final pause. Names, BBS names and dates are
// shown in their ScreenSafe form.
void ShowStandings(hatchway::Door& door, const std::filesystem::path& dir = {});
void ShowStandings(hatchway::Door& door, const Standings& standings);

}  // namespace scoreboard

#endif  // SCOREBOARD_STANDINGS_H_
