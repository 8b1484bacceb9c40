#ifndef SCOREBOARD_TOP_PLAYERS_H_
#define SCOREBOARD_TOP_PLAYERS_H_

// The month's top-players list as a caller sees it, page by page, followed by the hall of fame.
//
//   row 1  col 20  "KLUNE's           TOP          PLAYERS"          colour 13
//   row 2  col 20  39 x "="                                          colour 15
//   row 3  col 13  "Player's Name" 21 blanks "Score     Last  Play"  colour 11
//   row 4  col 13  54 x "_"                                          colour 15
//   rows 7-19 (first page) or 6-19 (later pages), col 13, colour 10:
//          name (30) 2 blanks points (7) 6 blanks last-play date

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "hatchway/door.h"
#include "scoreboard/board_text.h"

namespace scoreboard {

inline constexpr char kFameFileName[] = "VELHOF.ASC";
inline constexpr char kFameAnsiFileName[] = "VELHOF.ANS";

// The end-of-list rule of every top-players list: an entry whose name begins with ".." or whose
// points are exactly 0 ends the list; neither it nor any later entry is listed.
bool EndsList(const RankedPlayer& entry);
bool EndsList(std::string_view name, double points);

// The entries a top-players list shows: those before the first one that ends the list.
size_t ListedCount(const std::vector<RankedPlayer>& table);

// One line of the screen list: name (30), 2 blanks, points (7), 6 blanks, date.
std::string TopPlayersLine(const RankedPlayer& entry);

// Shows `table` (sorted, highest first) and then the hall of fame of `dir`: VELHOF.ASC for a
// caller without ANSI colour, VELHOF.ANS otherwise, when the file exists. "E" at a page prompt
// ends the list and skips its final pause; the hall of fame is still shown. Names are shown in
// their ScreenSafe form.
void ShowTopPlayers(hatchway::Door& door, const std::vector<RankedPlayer>& table,
                    const std::filesystem::path& dir = {});

}  // namespace scoreboard

#endif  // SCOREBOARD_TOP_PLAYERS_H_
