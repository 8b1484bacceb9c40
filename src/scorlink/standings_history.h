#ifndef SCORLINK_STANDINGS_HISTORY_H_
#define SCORLINK_STANDINGS_HISTORY_H_

// The league's past winners, kept beside the web standings as <door>-winners.jsonl: one JSON
// object a line, one line for each closed month, oldest first as the months closed:
//
//   {"bbs":"NODE ONE","month":2,"player":"ANN","points":500,"year":2027}
//   {"bbs":null,"month":3,"player":null,"points":0,"year":2027}   (closed without scores)
//
// SCORLINK only ever appends to the file, and only a month that is not in it yet, so a second
// run on the same day (or any later run of that month) leaves it as it is. Texts are UTF-8.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_lock.h"

namespace scorlink {

struct MonthWinner {
  int Year = 0;
  int Month = 0;           // 1-12
  bool HasWinner = false;  // false for a month that closed without scores
  std::string Player;
  std::string Bbs;
  double Points = 0;
};

// Valid UTF-8 with every control character (U+0000-U+001F, U+007F) as U+FFFD: a text any
// page or program can show. Bytes that are not UTF-8 become U+FFFD too.
std::string ShowableUtf8(std::string_view text);

// Points as the JSON files carry them: a whole number without a fraction; 0 for a value
// that is not finite.
nlohmann::json PointsJson(double points);

// One entry as a JSON object: year, month, player, bbs (both null when there was no winner)
// and points.
nlohmann::json MonthWinnerJson(const MonthWinner& winner);

// One line of the file, without its line end; control characters in the texts are escaped,
// so the line never breaks.
std::string FormatHistoryLine(const MonthWinner& winner);

// The entries of a history file's text, newest month first, one per month (the first line of
// a month counts). Lines that are not an entry are passed over.
std::vector<MonthWinner> ParseHistory(std::string_view text);

struct HistoryResult {
  std::vector<MonthWinner> Entries;  // newest month first, the appended one included
  bool Appended = false;
  std::string Problem;  // the log text of what went wrong; empty when all went well
};

// Reads the history at `path` and, when `closed` is given and its month is not in the file
// yet, appends it as one line. The file is opened without following a symbolic link, must be
// a regular file with no other hard link, and is changed only under a lock of the whole file
// (given up after the lock wait's limit, LockWaitLimitMillis, or at SIGTERM or SIGHUP), so two
// runs at once add the month once; `wait`, when given, is the wait used instead. Never throws.
HistoryResult RecordMonthWinner(const std::filesystem::path& path,
                                const std::optional<MonthWinner>& closed,
                                platform::LockWait* wait = nullptr);

}  // namespace scorlink

#endif  // SCORLINK_STANDINGS_HISTORY_H_
