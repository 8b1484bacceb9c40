// TRIBBS.SYS: 18 lines kept as the BBS wrote them, blanks included; only lines 5, 6, 16, 17
// and 18 are trimmed before use.
#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/text_drop_files.h"

namespace dropfiles {

// Maps the TRIBBS.SYS lines onto SessionInfo by position. Line numbers run from 1 to 18. Fields
// the file does not carry are given fixed values at the end.
void FillTriBbs(const std::vector<std::string>& lines, const ParseInput& input, SessionInfo& info) {
  const platform::LocalTime& now = input.now;
  auto line = [&](size_t n) -> const std::string& { return LineAt(lines, n); };
  info.UserRecordNumber = Int16Of(line(1));
  // User record number 1 is taken to be the sysop's own account, so only that record sets
  // SysopCaller.
  info.SysopCaller = info.UserRecordNumber == 1 ? 1 : 0;
  info.CallerName = line(2);
  // FirstName is set only when the name contains a blank. For example, "FIRST LAST" gives "FIRST".
  // A one-word name leaves the field as it was.
  size_t blank = line(2).find(' ');
  if (blank != std::string::npos) info.FirstName = line(2).substr(0, blank);
  info.Password = line(3);
  info.SecurityLevel = Int32Of(line(4));
  info.ExpertMode = Trim(line(5));
  info.AnsiTerminal = SaysYes(line(6), "Y") ? -1 : 0;
  info.TimeLeftMinutes = Int16Of(line(7));
  info.HomePhone = line(8);
  info.CallerCity = line(9);
  info.BirthDate = line(10);
  info.NodeNumber = Int16Of(line(11));
  info.ComPort = Int16Of(line(12));
  // A connect rate of "0" marks a local session and becomes "LOCAL". A port rate of "0" then
  // copies the connect value, so both fields read "LOCAL" for a local login.
  info.ConnectBaud = line(13) == "0" ? std::string("LOCAL") : line(13);
  info.PortBaud = line(14) == "0" ? info.ConnectBaud : line(14);
  info.TriBbsLine15 = line(15);
  info.ErrorCorrecting = SaysYes(line(16), "Y") ? -1 : 0;
  info.DropBbsName = Trim(line(17));
  info.SysopName = Trim(line(18));
  // The name is split at the first blank, so "FIRST MIDDLE LAST" gives first name "FIRST" and last
  // name "MIDDLE LAST". A name with no blank leaves both fields unchanged.
  size_t sysop_blank = info.SysopName.find(' ');
  if (sysop_blank != std::string::npos) {
    info.SysopFirstName = info.SysopName.substr(0, sysop_blank);
    info.SysopLastName = info.SysopName.substr(sysop_blank + 1);
  }

  // These values come from nowhere in the file: local display on, logon time and minute taken from
  // now, one call, and a fixed last-call date.
  info.LocalDisplay = -1;
  info.LogonTime = HourMinute(now);
  info.LogonMinute = MinuteOfDay(now);
  info.TimesOn = 1;
  info.LastCallDate = "01-01-80";
}

// Parsing goes through the shared text drop-file parser, selected by the TriBBS kind, with the
// clock time passed along.
void ParseTriBbs(const std::vector<std::string>& lines, const platform::LocalTime& now,
                 SessionInfo& info) {
  ParseTextDropFile(DropFileKindOf(kKindTriBbs), lines, ParseInput{"", now}, info);
}

std::vector<std::string> TriBbsLines(const SessionInfo& info) {
  return {
      Number(info.UserRecordNumber),
      info.CallerName,
      info.Password,
      Number(info.SecurityLevel),
      info.ExpertMode,
      info.AnsiTerminal == -1 ? "Y" : "N",
      Number(info.MinutesLeftNow),
      info.HomePhone,
      info.CallerCity,
      info.BirthDate,
      Number(info.NodeNumber),
      Number(info.ComPort),
      info.ConnectBaud == "LOCAL" ? std::string("0") : info.ConnectBaud,
      info.PortBaud == "LOCAL" ? std::string("0") : info.PortBaud,
      info.TriBbsLine15,
      info.ErrorCorrecting == -1 ? "Y" : "N",
      info.DropBbsName,
      info.SysopName,
  };
}

// Output goes through the shared text drop-file writer, selected by the TriBBS kind.
std::string FormatTriBbs(const SessionInfo& info) {
  return FormatTextDropFile(DropFileKindOf(kKindTriBbs), info);
}

}  // namespace dropfiles
