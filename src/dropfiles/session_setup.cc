/*
 * Fills and normalises a SessionInfo: SetLocalSession gives a local sysop call fixed values and
 * clock times, FinishSessionInfo completes FirstName and derives LocalMode from ConnectBaud after
 * reading, and TakeCallerOnALine clears local status for a caller on its own line.
 */
#include "dropfiles/session_setup.h"

#include <cstdio>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"

namespace dropfiles {

void SetLocalSession(SessionInfo& info, const platform::LocalTime& now) {
  info.CallerName = "SysOp";
  info.FirstName = "SysOp";
  info.TimeLeftMinutes = 999;
  info.TimesOn = 1;
  info.BbsName = "Local";
  info.ComPort = 1;
  info.SysopCaller = 1;
  info.LocalMode = 1;
  info.NodeNumber = 1;
  info.LocalDisplay = -1;
  info.LogonTime = HourMinute(now);
  info.LogonMinute = MinuteOfDay(now);
  char date[16];
  // Each field is taken modulo 100. The added 100 keeps a negative year in 0–99, so -5 gives 95,
  // while 1994 gives 94.
  std::snprintf(date, sizeof date, "%02d%02d%02d", now.month % 100, now.day % 100,
                ((now.year % 100) + 100) % 100);
  info.LastCallDate = date;
  info.ConnectBaud = "LOCAL";
  info.PortBaud = "LOCAL";
  info.AnsiTerminal = -1;
  info.AnsiColor = -1;
}

void CompleteFirstName(SessionInfo& info) {
  if (!info.FirstName.empty()) return;
  size_t blank = info.CallerName.find(' ');
  if (blank != std::string::npos) info.FirstName = info.CallerName.substr(0, blank);
}

void FinishSessionInfo(SessionInfo& info) {
  CompleteFirstName(info);
  info.LocalMode = info.ConnectBaud == "LOCAL" ? 1 : 0;
}

void TakeCallerOnALine(SessionInfo& info) {
  info.LocalMode = 0;
  if (info.DropFileKind == kKindDorinfo) info.SysopCaller = 0;
}

}  // namespace dropfiles
