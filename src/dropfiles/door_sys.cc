// DOOR.SYS and USERINFO.DAT, the second always read after the first.
#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/text_drop_files.h"

namespace dropfiles {

namespace {
// Gives -1 when SaysYes accepts the line with "Y", otherwise 0; -1 is the true value of the flag
// fields, and YesOfFlag writes "Y" only for -1, so any other nonzero flag goes back as "N".
int FlagOfYes(const std::string& line) { return SaysYes(line, "Y") ? -1 : 0; }
std::string YesOfFlag(int flag) { return flag == -1 ? "Y" : "N"; }
}  // namespace

// Fields are taken by their line number, and DoorSysLines writes them back in the same order, so a
// field moved here must move there too.
void FillDoorSys(const std::vector<std::string>& lines, const ParseInput& input,
                 SessionInfo& info) {
  const platform::LocalTime& now = input.now;
  // Lines are numbered from 1 as in the file: line(1) is the port, the first line read; every
  // value is trimmed before use.
  auto line = [&](size_t n) { return Trim(LineAt(lines, n)); };
  info.ComPortName = line(1);
  info.BaudRateText = line(2);
  // ConnectBaud starts as the speed line and is replaced only for a local port, while BaudRateText
  // keeps the line as read for the write-back.
  info.ConnectBaud = line(2);
  // Only a port that says so makes the call local; a port the door cannot use (COM16) gives
  // no port, and the line goes back as read.
  info.ComPort = PortNumberOf(line(1));
  if (PortNameSaysLocal(line(1))) info.ConnectBaud = "LOCAL";
  info.DataBits = Int16Of(line(3));
  info.NodeNumber = Int16Of(line(4));
  info.PortBaud = line(5);
  info.LocalDisplay = FlagOfYes(line(6));
  info.PrinterOn = FlagOfYes(line(7));
  info.PageBell = FlagOfYes(line(8));
  info.CallerAlarm = FlagOfYes(line(9));
  info.CallerName = line(10);
  info.CallerCity = line(11);
  info.HomePhone = line(12);
  info.DataPhone = line(13);
  info.Password = line(14);
  info.SecurityLevel = Int32Of(line(15));
  info.TimesOn = Int16Of(line(16));
  info.LastCallDate = Mid(line(17), 1, 2) + "-" + Mid(line(17), 4, 2) + "-" + Right(line(17), 2);
  info.SecondsLeftText = line(18);
  info.TimeLeftMinutes = Int16Of(line(19));
  info.GraphicsMode = UpperCase(line(20));
  // Upper-casing first makes "gr" count too; any mode but GR or RIP gives 0.
  info.AnsiColor = info.GraphicsMode == "GR" || info.GraphicsMode == "RIP" ? -1 : 0;
  info.ScreenLength = Int16Of(line(21));
  info.ExpertMode = line(22);
  info.ConferencesJoined = line(23);
  info.ConferenceNumber = line(24);
  info.ExpirationDate = line(25);
  info.UserRecordNumber = Int16Of(line(26));
  // Only user record 1 marks the caller as the sysop.
  info.SysopCaller = info.UserRecordNumber == 1 ? 1 : 0;
  info.DefaultProtocol = line(27);
  info.Uploads = Int32Of(line(28));
  info.Downloads = Int32Of(line(29));
  info.DownloadKToday = Int32Of(line(30));
  info.DownloadKLimit = Int32Of(line(31));
  info.BirthDate = line(32);
  info.MainDirectory = line(33);
  info.GenDirectory = line(34);
  info.BoardSysopName = line(35);
  info.AliasName = line(36);
  info.EventTime = line(37);
  // This flag and UseRecordLocking use 1 for yes, not -1; the write-back tests == 1.
  info.ErrorCorrecting = SaysYes(line(38), "Y") ? 1 : 0;
  info.DoorSysLine39 = line(39);
  info.RecordLockingText = line(40);
  info.UseRecordLocking = SaysYes(line(40), "Y") ? 1 : 0;
  info.DefaultColor = Int16Of(line(41));
  info.TimeCredits = Int16Of(line(42));
  info.LastScanDate = line(43);
  // An empty logon-time line takes the start-up clock, and LogonTime then goes back filled in
  // rather than empty.
  if (line(44).empty()) {
    info.LogonTime = HourMinute(now);
    info.LogonMinute = MinuteOfDay(now);
  } else {
    info.LogonTime = line(44);
    info.LogonMinute = MinutesOfTime(line(44));
  }
  info.LastCallTime = line(45);
  info.MaxFilesDaily = Int16Of(line(46));
  info.FilesToday = Int32Of(line(47));
  info.UploadKTotal = Int32Of(line(48));
  info.DownloadKTotal = Int32Of(line(49));
  info.UserComment = line(50);
  info.DoorsOpened = Int16Of(line(51));
  info.MessagesLeft = Int16Of(line(52));
}

void ParseDoorSys(const std::vector<std::string>& lines, const platform::LocalTime& now,
                  SessionInfo& info) {
  // The path is left empty because FillDoorSys reads only the clock from its ParseInput.
  ParseTextDropFile(DropFileKindOf(kKindDoorSys), lines, ParseInput{"", now}, info);
}

std::vector<std::string> DoorSysLines(const SessionInfo& info) {
  return {
      info.ComPortName,
      info.BaudRateText,
      Number(info.DataBits),
      Number(info.NodeNumber),
      info.PortBaud,
      YesOfFlag(info.LocalDisplay),
      YesOfFlag(info.PrinterOn),
      YesOfFlag(info.PageBell),
      YesOfFlag(info.CallerAlarm),
      info.CallerName,
      info.CallerCity,
      info.HomePhone,
      info.DataPhone,
      info.Password,
      Number(info.SecurityLevel),
      Number(info.TimesOn),
      info.LastCallDate,
      info.SecondsLeftText,
      Number(info.MinutesLeftNow),
      info.GraphicsMode,
      Number(info.ScreenLength),
      info.ExpertMode,
      info.ConferencesJoined,
      TrimLeft(info.ConferenceNumber),
      info.ExpirationDate,
      Number(info.UserRecordNumber),
      info.DefaultProtocol,
      Number(info.Uploads),
      Number(info.Downloads),
      Number(info.DownloadKToday),
      Number(info.DownloadKLimit),
      info.BirthDate,  // line 32
      info.MainDirectory,
      info.GenDirectory,
      info.BoardSysopName,
      info.AliasName,
      info.EventTime,
      info.ErrorCorrecting == 1 ? "Y" : "N",
      info.DoorSysLine39,
      info.RecordLockingText,
      Number(info.DefaultColor),
      Number(info.TimeCredits),
      info.LastScanDate,
      info.LogonTime,
      info.LastCallTime,
      Number(info.MaxFilesDaily),
      Number(info.FilesToday),
      Number(info.UploadKTotal),
      Number(info.DownloadKTotal),
      info.UserComment,
      Number(info.DoorsOpened),
      Number(info.MessagesLeft),  // line 52
  };
}

std::string FormatDoorSys(const SessionInfo& info) {
  // The layout comes from the DOOR.SYS row of the kind table, as ParseDoorSys uses it.
  return FormatTextDropFile(DropFileKindOf(kKindDoorSys), info);
}

void FillUserInfo(const std::vector<std::string>& lines, const ParseInput&, SessionInfo& info) {
  auto line = [&](size_t n) { return Trim(LineAt(lines, n)); };
  info.CallerName = line(1);
  info.ConnectBaud = line(2);
  info.CallInfoLine27 = line(3);
  info.DoorSysLine39 = line(4);
  info.ErrorCorrecting = SaysYes(line(5), "Y") ? 1 : 0;
  info.LogonTimeText = line(6);
  // Only the first five characters make the time: "09:15 am" gives "09:15" and minute 555; the
  // whole line stays in LogonTimeText for the write-back.
  info.LogonTime = Trim(Mid(line(6), 1, 5));
  info.LogonMinute = MinutesOfTime(info.LogonTime);
  info.CallInfoLine10 = line(7);
  info.TimeLeftMinutes = Int16Of(line(8));
  info.UserInfoLine9 = line(9);
  info.LastConference = Int16Of(line(10));
  info.UserInfoLine11 = Int16Of(line(11));
  info.UserInfoLine12 = line(12);
  info.UserInfoLine13 = Int16Of(line(13));
  info.CallInfoLine36 = line(14);
  info.AliasName = line(15);
  info.UserInfoLine16 = line(16);
  info.UserInfoLine17 = Int32Of(line(17));
  info.UserInfoLine18 = Int32Of(line(18));
  info.LastScanDate = line(19);
}

void ParseUserInfo(const std::vector<std::string>& lines, SessionInfo& info) {
  // A default ParseInput is enough, since FillUserInfo uses neither path nor clock.
  ParseTextDropFile(DropFileKindOf(kKindUserInfo), lines, ParseInput{}, info);
}

std::vector<std::string> UserInfoLines(const SessionInfo& info) {
  return {
      info.CallerName,
      info.ConnectBaud,
      info.CallInfoLine27,
      info.DoorSysLine39,
      info.ErrorCorrecting == 1 ? "Y" : "N",
      info.LogonTimeText,
      info.CallInfoLine10,
      Number(info.MinutesLeftNow),
      info.UserInfoLine9,
      Number(info.LastConference),
      Number(info.UserInfoLine11),
      info.UserInfoLine12,
      Number(info.UserInfoLine13),
      info.CallInfoLine36,
      info.AliasName,
      info.UserInfoLine16,
      Number(info.UserInfoLine17),
      Number(info.UserInfoLine18),
      Trim(info.LastScanDate),
  };
}

}  // namespace dropfiles
