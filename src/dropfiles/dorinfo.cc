// DORINFOx.DEF: 13 lines; the x of the name is the node number.
#include <cmath>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/text_drop_files.h"

namespace dropfiles {

namespace {
// Lines 11 and 12 keep the blank that a BASIC-written number carries before non-negative values.
std::string BlankNumber(long long value) { return value < 0 ? Number(value) : " " + Number(value); }
}  // namespace

void FillDorinfo(const std::vector<std::string>& lines, const ParseInput& input,
                 SessionInfo& info) {
  const platform::LocalTime& now = input.now;
  auto line = [&](size_t n) { return Trim(LineAt(lines, n)); };
  info.DropBbsName = line(1);
  info.BoardSysopFirstName = line(2);
  info.BoardSysopLastName = line(3);
  // Line 5 before line 4: a port that is no port turns the speed into "LOCAL".
  info.DorinfoBaudLine = line(5);
  size_t blank = line(5).find(' ');
  if (blank != std::string::npos) info.ConnectBaud = line(5).substr(0, blank);
  info.ComPortName = line(4);
  // A local call (COM0) is the sysop's own. A port the door cannot use (COM16) makes neither a
  // local call nor a sysop: it gives no port, and the line goes back as read.
  info.ComPort = PortNumberOf(line(4));
  if (PortNameSaysLocal(line(4))) {
    info.ConnectBaud = "LOCAL";
    info.SysopCaller = 1;
  }
  info.RecordLockingText = line(6);
  info.FirstName = line(7);
  info.LastName = line(8);
  info.CallerName = info.FirstName + " " + info.LastName;
  info.CallerCity = line(9);
  info.GraphicsMode = line(10);
  info.AnsiColor = line(10) == "0" ? 0 : -1;
  info.SecurityLevel = Int32Of(line(11));
  info.TimeLeftMinutes = Int16Of(line(12));
  info.TrailingLine = line(13);

  double node = std::nearbyint(ValueOf(Mid(Right(input.path, 12), 8, 1)));
  info.NodeNumber = node >= 1 ? static_cast<int>(node) : 1;  // one character: at most 9
  info.LocalDisplay = -1;
  info.PortBaud = info.ConnectBaud;
  info.LogonTime = HourMinute(now);
  info.LogonMinute = MinuteOfDay(now);
  info.TimesOn = 1;
  info.LastCallDate = "01-01-80";
}

void ParseDorinfo(const std::vector<std::string>& lines, std::string_view drop_file_path,
                  const platform::LocalTime& now, SessionInfo& info) {
  ParseTextDropFile(DropFileKindOf(kKindDorinfo), lines, ParseInput{drop_file_path, now}, info);
}

std::vector<std::string> DorinfoLines(const SessionInfo& info) {
  return {
      Trim(info.DropBbsName),
      info.BoardSysopFirstName,
      info.BoardSysopLastName,
      info.ComPortName,
      info.DorinfoBaudLine,
      info.RecordLockingText,
      info.FirstName,
      info.LastName,
      info.CallerCity,
      info.GraphicsMode,
      BlankNumber(info.SecurityLevel),
      BlankNumber(info.MinutesLeftNow),
      info.TrailingLine,
  };
}

std::string FormatDorinfo(const SessionInfo& info) {
  return FormatTextDropFile(DropFileKindOf(kKindDorinfo), info);
}

}  // namespace dropfiles
