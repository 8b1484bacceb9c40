#ifndef SCORLINK_DOOR_TABLE_H_
#define SCORLINK_DOOR_TABLE_H_

#include <optional>
#include <span>
#include <string_view>

namespace scorlink {

// What an accepted record does to an entry that already holds the same player and BBS.
enum class MergeRule { kReplace, kKeepHigher };

// One door of the family. Line numbers count configuration lines from 1; 0 means "none".
struct DoorRow {
  std::string_view ShortName;   // command-line name; names the files (KLUNE.ISC, KLUNE0.nnn)
  std::string_view HeaderName;  // what the door writes into HeaderDoorName
  int NodeLine;
  int LineA;
  int LineB;
  int LineC;
  // Door-specific header fields and their checks against the receiver's own lines:
  int DoorText1Line;   // DoorText1 := line; check: value of line vs value of DoorText1, code 3
  int DoorText2Line;   // DoorText2 := line; check: DoorText2 text vs the line text, code 3
  int DoorText3Line;   // DoorText3 := line; check: value of line vs value of DoorText3, code 3
  int ExtraFirstLine;  // ExtraValues 1..ExtraCount := values of ExtraFirstLine.. onward
  int ExtraCount;
  int ExtraFirstCode;  // code of the check of value 1; value k has ExtraFirstCode + k - 1
  MergeRule Rule;
};

inline constexpr int kDoorTableRoom = 30;  // rows the table has room for; the rest are empty

// The sixteen doors, in table order.
std::span<const DoorRow> DoorTable();

// The row whose short name is exactly `name`.
const DoorRow* FindDoorByShortName(std::string_view name);

// The row whose header name equals `header_name` without its trailing blanks.
const DoorRow* FindDoorByHeaderName(std::string_view header_name);

}  // namespace scorlink

#endif  // SCORLINK_DOOR_TABLE_H_
