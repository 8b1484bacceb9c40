// SFDOORS.DAT: 33 lines; the logon time as seconds after midnight on line 15.
#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/text_drop_files.h"

namespace dropfiles {

void ParseSfDoors(const std::vector<std::string>& lines, const platform::LocalTime& now,
                  SessionInfo& info) {
  info.LinesRead = lines;
  auto line = [&](size_t n) -> const std::string& { return LineAt(lines, n); };
  info.DropFileKind = kKindSfDoors;
  info.LocalDisplay = -1;
  info.LastCallDate = DateMmDdYy(now);
  info.LogonTime = HourMinute(now);
  info.LogonMinute = MinuteOfDay(now);
  info.TimesOn = 1;

  info.UserRecordNumber = Int16Of(line(1));
  info.CallerName = line(2);
  info.Password = line(3);
  info.FirstName = line(4);
  info.ConnectBaud = ValueOf(line(5)) == 0 ? std::string("LOCAL") : line(5);
  info.ComPort = Int16Of(line(6));
  info.TimeLeftMinutes = Int16Of(line(7));
  info.SfDoorsLine8 = Int32Of(line(8));
  info.SfDoorsLine9 = line(9);
  info.SfDoorsAnsiText = line(10);
  if (UpperCase(line(10)) == "TRUE") {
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
  info.ErrorCorrecting = UpperCase(line(21)) == "TRUE" ? 1 : 0;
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
}

std::string FormatSfDoors(const SessionInfo& info) {
  std::vector<std::string> out = {
      Carried(info, 1, info.UserRecordNumber),
      info.CallerName,
      info.Password,
      info.FirstName,
      info.ConnectBaud == "LOCAL" ? std::string("0") : info.ConnectBaud,
      Carried(info, 6, info.ComPort),
      Number(info.MinutesLeftNow),
      Carried(info, 8, info.SfDoorsLine8),
      info.SfDoorsLine9,
      info.SfDoorsAnsiText,
      Carried(info, 11, info.SecurityLevel),
      Carried(info, 12, info.Uploads),
      Carried(info, 13, info.Downloads),
      Carried(info, 14, info.TimeAllowed),
      Carried(info, 15, info.SfDoorsLine15),
      Carried(info, 16, info.SfDoorsLine16),
      info.SfDoorsLine17,
      info.SfDoorsLine18,
      info.SfDoorsLine19,
      info.SfDoorsLine20,
      info.ErrorCorrecting == 1 ? "TRUE" : "FALSE",
      info.SfDoorsLine22,
      info.SfDoorsLine23,
      Carried(info, 24, info.NodeNumber),
      Carried(info, 25, info.SfDoorsLine25),
      Carried(info, 26, info.FilesToday),
      Carried(info, 27, info.DownloadKLimit),
      Carried(info, 28, info.DownloadKToday),
      Carried(info, 29, info.UploadKTotal),
      Carried(info, 30, info.DownloadKTotal),
      info.HomePhone,
      info.CallerCity,
  };
  if (!info.TrailingLine.empty()) out.push_back(info.TrailingLine);
  return JoinLines(out, info.LineEnd);
}

}  // namespace dropfiles
