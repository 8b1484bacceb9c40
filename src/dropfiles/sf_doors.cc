// SFDOORS.DAT: 33 lines; the logon time as seconds after midnight on line 15.
#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/session_setup.h"
#include "dropfiles/text_drop_files.h"

namespace dropfiles {

void FillSfDoors(const std::vector<std::string>& lines, const ParseInput& input,
                 SessionInfo& info) {
  const platform::LocalTime& now = input.now;
  // Each access trims the line, and n counts from 1 as the format does, so line(15) is the
  // logon-seconds line.
  auto line = [&](size_t n) { return Trim(LineAt(lines, n)); };
  info.LocalDisplay = -1;
  info.LastCallDate = DateMmDdYy(now);
  info.LogonTime = HourMinute(now);
  info.LogonMinute = MinuteOfDay(now);
  info.TimesOn = 1;

  info.UserRecordNumber = Int16Of(line(1));
  info.CallerName = line(2);
  info.Password = line(3);
  info.FirstName = line(4);
  // A speed that reads as 0 marks a local call, so "0" becomes LOCAL while "2400" is kept as
  // written. SfDoorsLines turns LOCAL back into "0".
  info.ConnectBaud = ValueOf(line(5)) == 0 ? std::string("LOCAL") : line(5);
  info.ComPort = Int16Of(line(6));
  info.TimeLeftMinutes = Int16Of(line(7));
  info.SfDoorsLine8 = Int32Of(line(8));
  info.SfDoorsLine9 = line(9);
  info.SfDoorsAnsiText = line(10);
  if (SaysYes(line(10), "TRUE")) {
    info.AnsiTerminal = -1;
    info.AnsiColor = -1;
  }
  info.SecurityLevel = Int32Of(line(11));
  info.Uploads = Int32Of(line(12));
  info.Downloads = Int32Of(line(13));
  info.TimeAllowed = Int16Of(line(14));
  info.SfDoorsLine15 = Int32Of(line(15));
  // "9:30" for 34200 seconds: no leading zeros. LogonMinute stays at the current minute.
  info.LogonTime = Number(info.SfDoorsLine15 / 3600) + ":" + Number(info.SfDoorsLine15 % 3600 / 60);
  info.SfDoorsLine16 = Int32Of(line(16));
  info.SfDoorsLine17 = line(17);
  info.SfDoorsLine18 = line(18);
  info.SfDoorsLine19 = line(19);
  info.SfDoorsLine20 = line(20);
  // TRUE or FALSE is written only when the call changes this value, so an unchanged "false" goes
  // back in the BBS's own case.
  info.ErrorCorrecting = SaysYes(line(21), "TRUE") ? 1 : 0;
  info.SfDoorsLine22 = line(22);
  info.SfDoorsLine23 = line(23);
  info.NodeNumber = Int16Of(line(24));
  info.SfDoorsLine25 = Int32Of(line(25));
  info.FilesToday = Int32Of(line(26));
  info.DownloadKLimit = Int32Of(line(27));
  info.DownloadKToday = Int32Of(line(28));
  info.UploadKTotal = Int32Of(line(29));
  info.DownloadKTotal = Int32Of(line(30));
  info.HomePhone = line(31);
  info.CallerCity = line(32);
  info.TrailingLine = line(33);
  // An empty first-name line takes the first word of the caller's name, as every session does
  // once it is read (FinishSessionInfo): the line was read so, not changed by the call.
  CompleteFirstName(info);
}

void ParseSfDoors(const std::vector<std::string>& lines, const platform::LocalTime& now,
                  SessionInfo& info) {
  ParseTextDropFile(DropFileKindOf(kKindSfDoors), lines, ParseInput{"", now}, info);
}

std::vector<std::string> SfDoorsLines(const SessionInfo& info) {
  return {
      Number(info.UserRecordNumber),
      info.CallerName,
      info.Password,
      info.FirstName,
      info.ConnectBaud == "LOCAL" ? std::string("0") : info.ConnectBaud,
      Number(info.ComPort),
      Number(info.MinutesLeftNow),
      Number(info.SfDoorsLine8),
      info.SfDoorsLine9,
      info.SfDoorsAnsiText,
      Number(info.SecurityLevel),
      Number(info.Uploads),
      Number(info.Downloads),
      Number(info.TimeAllowed),
      Number(info.SfDoorsLine15),
      Number(info.SfDoorsLine16),
      info.SfDoorsLine17,
      info.SfDoorsLine18,
      info.SfDoorsLine19,
      info.SfDoorsLine20,
      info.ErrorCorrecting == 1 ? "TRUE" : "FALSE",
      info.SfDoorsLine22,
      info.SfDoorsLine23,
      Number(info.NodeNumber),
      Number(info.SfDoorsLine25),
      Number(info.FilesToday),
      Number(info.DownloadKLimit),
      Number(info.DownloadKToday),
      Number(info.UploadKTotal),
      Number(info.DownloadKTotal),
      info.HomePhone,
      info.CallerCity,
      info.TrailingLine,
  };
}

// Only as many lines as were read go back, so a file of 32 lines stays at 32.
std::string FormatSfDoors(const SessionInfo& info) {
  return FormatTextDropFile(DropFileKindOf(kKindSfDoors), info);
}

}  // namespace dropfiles
