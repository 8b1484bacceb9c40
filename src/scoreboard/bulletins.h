#ifndef SCOREBOARD_BULLETINS_H_
#define SCOREBOARD_BULLETINS_H_

// The two top-players bulletins the BBS offers its callers, rewritten at every end of play.
// Every line ends with CR LF; B is 16 blanks, ESC the escape character.
//
//   plain                                  ANSI
//                                          ESC[2J
//   B KLUNE  DICE        TOP          PLAYERS   B ESC[1;32;40m KLUNE  DICE ...
//   B 39 x "="                             B ESC[1;37;40m 39 x "="
//   B Player's Name                     Score   B ESC[1;31;40m Player's Name ...
//   B 39 x "_"                             B ESC[1;37;40m 39 x "_"
//   " "                                    " "
//   B name (30) 2 blanks points (7)        B ESC[1;36;40m name (30) 2 blanks points (7)
//
// The entries are those the end-of-list rule lets through (see top_players.h). Names are
// written in their ScreenSafe form: a control byte (0-31, 127) becomes "?", every other byte
// is written as stored.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "scoreboard/board_text.h"

namespace scoreboard {

std::string FormatTopBulletin(const std::vector<RankedPlayer>& table);
std::string FormatTopBulletinAnsi(const std::vector<RankedPlayer>& table);

struct BulletinSettings {
  std::string TopBulletinFile;      // a path, or NONE in any case
  std::string TopBulletinAnsiFile;  // a path, or NONE in any case
  bool UseRecordLocking = false;
  platform::LockWait* LockWait = nullptr;  // how a wait for a lock is done (null: plainly)
};

// Rewrites both bulletins (relative paths under `dir`, empty: the current directory). With
// record locking each file is locked whole while it is emptied and written, so two nodes ending
// play at once write one after the other. A path that cannot be opened (missing folder,
// read-only file) throws platform::RuntimeError; nothing else is touched.
void WriteTopBulletins(const std::vector<RankedPlayer>& table, const BulletinSettings& settings,
                       const std::filesystem::path& dir = {});

}  // namespace scoreboard

#endif  // SCOREBOARD_BULLETINS_H_
