#ifndef DROPFILES_TEXT_DROP_FILES_H_
#define DROPFILES_TEXT_DROP_FILES_H_

#include <string>
#include <vector>

#include "dropfiles/conversions.h"
#include "dropfiles/session_info.h"
#include "platform/clock.h"

// The seven text drop files: one value per line (GTUSER.BBS: one line of blank-separated
// values). Each Parse function takes the file's lines as SplitLines gives them (numbered from
// 1, missing lines empty), keeps them in LinesRead, sets DropFileKind and fills the fields the
// format carries; `now` is the clock at start-up for the formats that take the logon time from
// it. Each Format function gives the whole file as the door writes it back at exit, every line
// ending in LineEnd (CR LF unless the file was read with other line ends), the minutes-left
// line holding MinutesLeftNow and every other numeric line as Carried gives it.
//
// A number too large for its field is limited to the field's range (Int16Of, Int32Of), never
// an error; a GTUSER.BBS line without all its blanks throws {5, 45}.
namespace dropfiles {

// A numeric line of the file `info` was read from, as it goes back (CarriedNumber): the
// format's form of `value` (its plain form unless given) when the line read said just that,
// else the line as the BBS wrote it.
inline std::string Carried(const SessionInfo& info, size_t n, long long value) {
  return CarriedNumber(info.LinesRead, n, value);
}
inline std::string Carried(const SessionInfo& info, size_t n, long long value,
                           const std::string& formatted) {
  return CarriedNumber(info.LinesRead, n, value, formatted);
}

// How many lines each reader takes, and whether it strips the blanks around them.
constexpr size_t kDoorSysLines = 52;
constexpr size_t kCallInfoLines = 36;
constexpr size_t kDorinfoLines = 13;
constexpr size_t kSfDoorsLines = 33;
constexpr size_t kUserInfoLines = 19;
constexpr size_t kGtUserLines = 1;
constexpr size_t kTriBbsLines = 18;  // read as they are, not stripped
constexpr size_t kDoor32Lines = 11;

// DOOR.SYS (kind 3). The written file stops after line 32 when MainDirectory is empty and
// after line 33 when GenDirectory is empty.
void ParseDoorSys(const std::vector<std::string>& lines, const platform::LocalTime& now,
                  SessionInfo& info);
std::string FormatDoorSys(const SessionInfo& info);

// USERINFO.DAT (kind 8): parsed after the DOOR.SYS of its folder, whose values it overwrites.
void ParseUserInfo(const std::vector<std::string>& lines, SessionInfo& info);
std::string FormatUserInfo(const SessionInfo& info);

// CALLINFO.BBS (kind 4). Always written with all 36 lines.
void ParseCallInfo(const std::vector<std::string>& lines, SessionInfo& info);
std::string FormatCallInfo(const SessionInfo& info);

// DORINFOx.DEF (kind 6). The node number comes from the x of the file name in
// `drop_file_path`; line 13 is written only when TrailingLine is not empty.
void ParseDorinfo(const std::vector<std::string>& lines, std::string_view drop_file_path,
                  const platform::LocalTime& now, SessionInfo& info);
std::string FormatDorinfo(const SessionInfo& info);

// SFDOORS.DAT (kind 7). Line 33 is written only when TrailingLine is not empty.
void ParseSfDoors(const std::vector<std::string>& lines, const platform::LocalTime& now,
                  SessionInfo& info);
std::string FormatSfDoors(const SessionInfo& info);

// TRIBBS.SYS (kind 10): lines kept as read, blanks and all (SplitLines without strip).
void ParseTriBbs(const std::vector<std::string>& lines, const platform::LocalTime& now,
                 SessionInfo& info);
std::string FormatTriBbs(const SessionInfo& info);

// GTUSER.BBS (kind 9): read only, never written back. ComPort and NodeNumber come from the
// configuration file (ReadDropFile), not from this line.
void ParseGtUser(const std::vector<std::string>& lines, const platform::LocalTime& now,
                 SessionInfo& info);

// DOOR32.SYS (kind 11): comm type and handle (CommType, CommHandle: -1 when line 2 is no plain
// number), baud, BBS software, user number, real name, alias, security, minutes left,
// emulation, node. LF-only lines, missing and extra lines are taken as they come; numbers out
// of range are limited instead of being errors. Never written back: the BBS reads nothing
// from it after the door.
void ParseDoor32(const std::vector<std::string>& lines, const platform::LocalTime& now,
                 SessionInfo& info);
// Line 9 in minutes: WWIV writes seconds, and a value above a day's 1440 minutes is taken as
// seconds from any host; the result is at most 1440.
int Door32MinutesLeft(std::string_view line, std::string_view bbs_software);

}  // namespace dropfiles

#endif  // DROPFILES_TEXT_DROP_FILES_H_
