#ifndef DROPFILES_PCBOARD_FILES_H_
#define DROPFILES_PCBOARD_FILES_H_

#include <string>
#include <string_view>

#include "dropfiles/session_info.h"
#include "platform/clock.h"

// The PCBoard files (layouts in pcboard_layout.h). The Parse functions keep the raw record in
// SessionInfo (PcbSysRecord, PcbUserRecord, UsersSysRecord); the Format functions return that
// record with the fields the door writes back stored into it, every other byte as read.
// A record shorter than its layout throws platform::RuntimeError{62 "Input Past End", label}.
namespace dropfiles {

// PCBOARD.SYS record 1 for kind 1 (PCBOARD.SYS configured) or kind 2 (USERS.SYS configured:
// password, minutes used, language and full name are skipped). Sets DropFileKind to `kind`.
// An empty ConnectBaud afterwards means the door must end at once (ReadDropFile does that).
void ParsePcboardSys(std::string_view record, int kind, SessionInfo& info);
std::string FormatPcboardSys(const SessionInfo& info);  // offset 80 only when kind 1

// The caller's record of the users file. Kind 2 takes only the three date fields.
void ParsePcbUserRecord(std::string_view record, int kind, SessionInfo& info);
std::string FormatPcbUserRecord(const SessionInfo& info);

// PCBOARD.DAT: lines 29 (users file), 78 (sysop flag "X"), 90 (record locking). Needs at
// least 119 lines, else RuntimeError{62, 51}. SysopFlag must already be read.
constexpr size_t kPcboardDatLines = 119;
void ParsePcboardDat(std::string_view bytes, SessionInfo& info);

// USERS.SYS record 1: 258 bytes, or 285 when the header's version is 1500 or more.
void ParseUsersSys(std::string_view bytes, SessionInfo& info);
// `sysop_time_adjust` is added to the minutes used today; `now` is stored as the time of the
// last call.
std::string FormatUsersSys(const SessionInfo& info, int sysop_time_adjust,
                           const platform::LocalTime& now);

}  // namespace dropfiles

#endif  // DROPFILES_PCBOARD_FILES_H_
