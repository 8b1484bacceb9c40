#ifndef SCOREBOARD_SCORE_EXPORT_H_
#define SCOREBOARD_SCORE_EXPORT_H_

// The game's side of the inter-BBS exchange: every player of the month goes into the local
// score file KLUNE.ISC, where SCORLINK picks the records up. A player keeps one record per BBS,
// found by the pair (name cut to 25, BBS name cut to 35), both compared without trailing blanks
// and with their letter case.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "hatchway/door.h"
#include "scoreboard/board_text.h"
#include "scoreboard/score_file.h"

namespace scoreboard {

inline constexpr char kLocalScoreFile[] = "KLUNE.ISC";
inline constexpr char kPacketStem[] = "KLUNE0";

// The header of a score file the game creates: WinnerMonth "00", WinnerName "No Prior Month
// High Score", WinnerBbs all blanks, every other byte zero.
RecordBytes NewGameScoreHeader();

// A record for a player this BBS has not exported yet.
ScoreRecord NewExportRecord(const PlayerEntry& player, std::string_view bbs_name);

// True when `record` is the record of `player` on BBS `bbs_name`.
bool IsRecordOf(const ScoreRecord& record, const PlayerEntry& player, std::string_view bbs_name);

// What ExportToScoreFile did.
struct ExportCounts {
  int updated = 0;
  int added = 0;
};

// Updates or adds one record of `dir`/KLUNE.ISC for each of `players` (in their order), in
// place: other records, and the bytes after the last whole record, are left as they are. The
// file is created with a header of no prior winner when missing; a file too short to hold a
// header gets that header first.
//
// Nodes of one BBS exporting at the same moment take turns: the whole file is locked (an
// open-file-description lock) from the reading of its records to the last write, so no node
// writes a new record at a number another node has just used. SCORLINK takes no lock and
// replaces the whole file: an export made while it runs may be lost until the next export.
// A wait for the lock goes through `wait` (a PlainLockWait when null); a wait given up throws
// platform::LockTimeout with the file untouched.
ExportCounts ExportToScoreFile(const std::vector<PlayerEntry>& players, std::string_view bbs_name,
                               const std::filesystem::path& dir = {},
                               platform::LockWait* wait = nullptr);

// A score file as lines for scripts that compare leagues (league-tool dump): the header's
// winner first, "WINNER|MM|name|points|bbs", then one line per record, sorted,
// "bbs|name|points|MM-DD"; names without their trailing blanks.
std::string ScoreFileListing(const ScoreFileContents& contents);

// The game's export: " One Moment Please.... " centred on row 12 in bright white on blue, then
// ExportToScoreFile with the BBS name of the door's session, waiting for the lock as the door
// waits.
void ExportScores(hatchway::Door& door, const std::vector<PlayerEntry>& players,
                  const std::filesystem::path& dir = {});

}  // namespace scoreboard

#endif  // SCOREBOARD_SCORE_EXPORT_H_
