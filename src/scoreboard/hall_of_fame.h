#ifndef SCOREBOARD_HALL_OF_FAME_H_
#define SCOREBOARD_HALL_OF_FAME_H_

// The BBS's hall of fame: one line per month naming the month's winner, in VELHOF.ASC (plain)
// and VELHOF.ANS (ANSI) in the door's directory, each copied to a configured destination.
// Every line ends with CR LF.
//
// A new VELHOF.ASC starts with        a new VELHOF.ANS starts with
//   centred BBS name                    ESC[2J
//   centred title (kFameTitle)          ESC[1;34m centred BBS name
//   " "                                 ESC[1;31m centred title
//                                       " "
// then each month appends, indented by (80 - 46) / 2 = 17 blanks:
//   "12/93  JOHN DOE...................... 12345"        (plain: stamp, 2 blanks, dotted name,
//   ESC[1;33m stamp 2 blanks ESC[1;36m dotted name        1 blank, points right-aligned in 8)
//   1 blank ESC[1;37m points                             (ANSI)
//
// The headers are centred with (80 - length) / 2 blanks rounded halves to even; the entries
// with the same quantity rounded down. The BBS shows these files to its callers as they are, so
// the BBS name and the winner's name go in in their ScreenSafe form (a control byte, 0-31 or
// 127, as "?"): no name can send a terminal command or break a line.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_lock.h"
#include "scoreboard/board_text.h"

namespace scoreboard {

// The title under the BBS name in a newly created hall of fame.
inline constexpr char kFameTitle[] = "KLUNE Dice Hall of Fame - Monthly High Scores";

// "MM/YY": the winner's PlayMonth and the two-digit year of the month that has just ended,
// which is last year when `now` is in January (January 2000 gives "12/99"). The month is
// taken in its ScreenSafe form: a damaged record's control bytes show as "?".
std::string MonthStamp(std::string_view play_month, const platform::LocalTime& now);

// The name without trailing blanks, in its ScreenSafe form, filled with "." to 30 characters.
std::string DottedName(std::string_view name);

// `text` in its ScreenSafe form, preceded by the blanks that centre it, halves to even.
std::string CentredLine(std::string_view text);

// The header lines of a new file, CR LF included.
std::string FormatFameHeader(std::string_view bbs_name);
std::string FormatFameAnsiHeader(std::string_view bbs_name);

// One month's line of each file, CR LF included.
std::string FormatFameEntry(std::string_view stamp, std::string_view name, double points);
std::string FormatFameAnsiEntry(std::string_view stamp, std::string_view name, double points);

struct HallOfFameUpdate {
  std::vector<RankedPlayer> Table;   // the ended month's ranking, highest first
  std::vector<PlayerEntry> Players;  // the ended month's player records, in file order
  std::string BbsName;
  platform::LocalTime Now;
  std::string FameBulletinFile;      // a path, or NONE
  std::string FameBulletinAnsiFile;  // a path, or NONE
  bool UseRecordLocking = false;
  platform::LockWait* LockWait = nullptr;  // how a wait for a lock is done (null: plainly)
  // Told "VELHOF.ASC", "VELHOF.ANS", "plain copy" and "ANSI copy" as each is written; may be
  // empty.
  std::function<void(std::string_view step)> AfterStep;
};

// Adds the month's winner to both files under `dir` (empty: the current directory) and copies
// them to their destinations. Returns false, touching no file, when the month has no player
// with more than 0 points. The winner is the table's first entry; its record is the first in
// file order whose name matches exactly (trailing blanks aside), which gives the stamp's month
// and the points. A destination that cannot be written throws platform::RuntimeError after
// the line has been added.
//
// A file whose last line is already this month's (same stamp) gets no second line: a month
// change cut short after the line was added is done again by the next caller, and the month
// must appear once. The copies are made in any case. Each line added is on the disk before
// the call goes on, so the player file the month came from can be emptied after it.
bool UpdateHallOfFame(const HallOfFameUpdate& update, const std::filesystem::path& dir = {});

// Copies `source` to `destination` line by line, each line ended with CR LF, replacing the
// destination; both locked whole with `lock` (waiting through `wait`). A destination that is the
// source itself is left alone.
void CopyFameFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                  bool lock, platform::LockWait* wait = nullptr);

}  // namespace scoreboard

#endif  // SCOREBOARD_HALL_OF_FAME_H_
