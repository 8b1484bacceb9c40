#ifndef KLUNE_BLACKOUT_H_
#define KLUNE_BLACKOUT_H_

// Up to five periods of the day in which the door turns callers away. Each configuration
// line is "XXXX/YYYY" (no period) or HHMM/HHMM: 9 characters, "/" fifth, start below end;
// both ends belong to the period, which cannot run past midnight.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "hatchway/door.h"

namespace klune {

inline constexpr char kNoBlackout[] = "XXXX/YYYY";

using BlackoutLines = std::array<std::string, 5>;

// True when every line is the placeholder or a well-formed period.
bool BlackoutLinesValid(const BlackoutLines& lines);
// One line of them: XXXX/YYYY, or HHMM/HHMM with the start before the end, nine characters
// exactly, as the line stands in the configuration file.
bool BlackoutLineValid(const std::string& line);

// Whether the time HHMM (hours x 100 + minutes) lies in one of the periods (lines valid).
bool InBlackout(const BlackoutLines& lines, int now_hhmm);

// The lines the blackout screen lists, one per configured period, in order:
// "Between  02:00 and 04:30" for the first, nine blanks in place of "Between  " after it.
std::vector<std::string> BlackoutListing(const BlackoutLines& lines);

// Returns when the door is open at `now_hhmm`; otherwise shows the configuration-error screen
// or the blackout screen and ends the door.
void CheckBlackout(hatchway::Door& door, const BlackoutLines& lines, int now_hhmm);

}  // namespace klune

#endif  // KLUNE_BLACKOUT_H_
