#ifndef SCORLINK_PACKET_CHECKS_H_
#define SCORLINK_PACKET_CHECKS_H_

#include <string>
#include <vector>

#include "scoreboard/score_file.h"
#include "scorlink/door_table.h"

namespace scorlink {

// The settings check of a packet header against this BBS's own configuration lines, using the
// row of the packet's door. Every failing check sets the code, so the last failing one in
// this order is returned: 1 setting A (values), 2 setting B (text, unless a zero byte),
// 4 setting C (upper-cased texts), then the row's own checks with their codes. 0 = accepted.
int SettingsErrorCode(const scoreboard::ScoreHeader& header, const DoorRow& row,
                      const std::vector<std::string>& config_lines);

// What shows that a packet's header is not a header at all (garbage, or another kind of
// file): fields whose form is fixed hold what they cannot hold. Empty when every such field
// is of the right form; otherwise the fields, for the log ("Winner Month Not a Month,
// Door Name Not Text"). The values themselves (which door, which settings) are checked by
// the door and settings checks.
std::string HeaderDamage(const scoreboard::ScoreHeader& header);

// Fills the sender's fields of `header` for `row` from the configuration lines: settings A,
// B, C, the header name, the door-specific texts and values, and the blank reserved byte.
// Every other field keeps what it held.
void FillOwnSettings(const DoorRow& row, const std::vector<std::string>& config_lines,
                     scoreboard::ScoreHeader& header);

// What the hub does with a record of month `record_month` (R), on day `day` of month
// `this_month` (T), with TOPIBBS.SCO's ProcessedFlag as read at the start of the run.
enum class MonthVerdict { kMerged, kBypassed, kDropped };
MonthVerdict CheckMonth(int day, int processed_flag, int this_month, int record_month);

// The month before `month` (12 before 1).
int PreviousMonth(int month);

}  // namespace scorlink

#endif  // SCORLINK_PACKET_CHECKS_H_
