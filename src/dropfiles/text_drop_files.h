#ifndef DROPFILES_TEXT_DROP_FILES_H_
#define DROPFILES_TEXT_DROP_FILES_H_

#include <string>
#include <vector>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/session_info.h"
#include "platform/clock.h"

// The text drop files: one value per line (GTUSER.BBS: one line of blank-separated values).
// Each Parse function (ParseTextDropFile with its kind's row) takes the file's lines as the BBS
// wrote them (numbered from 1; blanks around a line are its own and are left aside where a value is
// taken, except in TRIBBS.SYS; missing lines count as empty), keeps them in LinesRead, sets
// DropFileKind, fills the fields the format carries and notes the lines as they stand
// (MarkLinesAtStart); `now` is the clock at start-up for the formats that take the logon time from
// it.
//
// Each Format function gives the whole file as the door writes it back at exit: as many lines
// as were read, each line byte for byte as the BBS wrote it, except the minutes-left line
// (MinutesLeftNow; CALLINFO.BBS also its minutes used) and any line whose value the call
// changed (the security level the sysop changed at the console, ANSI the door found, ...),
// which are written in the format's own form; every line with the line end it was read with,
// then whatever followed the lines read.
//
// A number too large for its field is limited to the field's range (Int16Of, Int32Of), never
// an error; a GTUSER.BBS line without all its blanks throws {5, 45}.
namespace dropfiles {

// Every line of a format, in its table's order, as the door writes it when the call changed
// it: numbers in plain form, yes/no flags as the format's letters, text as kept. These are the
// format column of the kind table (drop_file_kind.h).
std::vector<std::string> DoorSysLines(const SessionInfo& info);
std::vector<std::string> UserInfoLines(const SessionInfo& info);
std::vector<std::string> CallInfoLines(const SessionInfo& info);
std::vector<std::string> DorinfoLines(const SessionInfo& info);
std::vector<std::string> SfDoorsLines(const SessionInfo& info);
std::vector<std::string> TriBbsLines(const SessionInfo& info);
// The same for the kind `info` was read from (DropFileKind); empty for the kinds not written
// back as text.
std::vector<std::string> TextDropFileLines(const SessionInfo& info);

// The parse column of the kind table: the fields a format carries, filled from its lines.
// What every text kind shares around it is ParseTextDropFile's.
void FillDoorSys(const std::vector<std::string>& lines, const ParseInput& input, SessionInfo& info);
void FillUserInfo(const std::vector<std::string>& lines, const ParseInput& input,
                  SessionInfo& info);
void FillCallInfo(const std::vector<std::string>& lines, const ParseInput& input,
                  SessionInfo& info);
void FillDorinfo(const std::vector<std::string>& lines, const ParseInput& input, SessionInfo& info);
void FillSfDoors(const std::vector<std::string>& lines, const ParseInput& input, SessionInfo& info);
void FillTriBbs(const std::vector<std::string>& lines, const ParseInput& input, SessionInfo& info);
void FillGtUser(const std::vector<std::string>& lines, const ParseInput& input, SessionInfo& info);
void FillDoor32(const std::vector<std::string>& lines, const ParseInput& input, SessionInfo& info);

// Reads `lines` as a file of `row`'s kind: sets DropFileKind and runs the row's parse; for a
// kind written back as text also keeps the lines as the BBS wrote them (LinesRead; their ends
// and the rest of the file, LineEndsRead and RestRead, are the caller's to add) and notes the
// lines as they stand (MarkLinesAtStart).
void ParseTextDropFile(const DropFileKindRow& row, const std::vector<std::string>& lines,
                       const ParseInput& input, SessionInfo& info);

// The file of `row`'s kind as it goes back (see above): the row's format, with its minutes
// left and minutes used always written anew.
std::string FormatTextDropFile(const DropFileKindRow& row, const SessionInfo& info);

// Notes the lines as they stand now (LinesAtStart) as those the call starts with: the readers
// do it once they have filled the session, so that only what the call changes afterwards is
// written anew.
void MarkLinesAtStart(SessionInfo& info);

// DOOR.SYS (kind 3). A file of 31, 32 or 33 lines goes back with as many.
void ParseDoorSys(const std::vector<std::string>& lines, const platform::LocalTime& now,
                  SessionInfo& info);
std::string FormatDoorSys(const SessionInfo& info);

// USERINFO.DAT (kind 8): parsed after the DOOR.SYS of its folder, whose values it overwrites.
void ParseUserInfo(const std::vector<std::string>& lines, SessionInfo& info);

// CALLINFO.BBS (kind 4). A file without lines 31-36 goes back without them.
void ParseCallInfo(const std::vector<std::string>& lines, SessionInfo& info);
std::string FormatCallInfo(const SessionInfo& info);

// DORINFOx.DEF (kind 6). The node number comes from the x of the file name in
// `drop_file_path`; a line 13 goes back when the file had one, empty or not.
void ParseDorinfo(const std::vector<std::string>& lines, std::string_view drop_file_path,
                  const platform::LocalTime& now, SessionInfo& info);
std::string FormatDorinfo(const SessionInfo& info);

// SFDOORS.DAT (kind 7). A line 33 goes back when the file had one, empty or not.
void ParseSfDoors(const std::vector<std::string>& lines, const platform::LocalTime& now,
                  SessionInfo& info);
std::string FormatSfDoors(const SessionInfo& info);

// TRIBBS.SYS (kind 10): the lines' blanks belong to the values, except on lines 5, 6, 16, 17
// and 18.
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
// from it after the door. Read through its kind's row (FillDoor32, its lines trimmed).
// Line 9 in minutes: WWIV writes seconds, and a value above a day's 1440 minutes is taken as
// seconds from any host; the result is at most 1440.
int Door32MinutesLeft(std::string_view line, std::string_view bbs_software);

}  // namespace dropfiles

#endif  // DROPFILES_TEXT_DROP_FILES_H_
