// CALLINFO.BBS: 36 lines, the connect speed as a one-digit code on line 2.
#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/text_drop_files.h"

namespace dropfiles {

// Each line is trimmed before use, so the fields hold no outer blanks; the untrimmed lines are
// kept by ParseTextDropFile for write-back, not here.
void FillCallInfo(const std::vector<std::string>& lines, const ParseInput&, SessionInfo& info) {
  auto line = [&](size_t n) { return Trim(LineAt(lines, n)); };
  info.LocalDisplay = -1;  // the file has no such line: the sysop always sees the call
  info.CallerName = line(1);
  info.ConnectBaud = BaudOfCallInfoCode(line(2));
  info.CallerCity = line(3);
  info.SecurityLevel = Int32Of(line(4));
  info.TimeLeftMinutes = Int16Of(line(5));
  info.GraphicsMode = line(6);
  info.AnsiColor = SaysYes(line(6), "COLOR") ? -1 : 0;
  info.Password = line(7);
  info.UserRecordNumber = Int16Of(line(8));
  // Only user record 1 marks the caller as sysop; any other record number clears the flag.
  info.SysopCaller = info.UserRecordNumber == 1 ? 1 : 0;
  info.MinutesUsed = Int16Of(line(9));
  info.CallInfoLine10 = line(10);
  info.LogonTimeText = line(11);
  info.LogonTime = Trim(Mid(line(11), 1, 5));
  info.LogonMinute = MinutesOfTime(info.LogonTime);
  info.ConferencesJoined = line(12);
  info.FilesToday = Int32Of(line(13));
  info.DownloadKLimit = Int32Of(line(14));
  info.DownloadKToday = Int32Of(line(15));
  info.CallInfoLine16 = Int32Of(line(16));
  info.HomePhone = line(17);
  info.CallInfoLine18 = line(18);
  info.LastCallDate = Mid(line(18), 1, 8);
  for (char& c : info.LastCallDate)
    if (c == '/') c = '-';
  info.ExpertMode = line(19);
  info.DefaultProtocol = line(20);
  info.LastScanDate = line(21);
  info.TimesOn = Int16Of(line(22));
  info.ScreenLength = Int16Of(line(23));
  info.CallInfoLine24 = line(24);
  info.Uploads = Int32Of(line(25));
  info.Downloads = Int32Of(line(26));
  info.CallInfoLine27 = line(27);
  info.CallInfoLine28 = line(28);
  if (UpperCase(line(28)) == "LOCAL") info.ConnectBaud = "LOCAL";
  info.ComPortName = line(29);
  info.ComPort = PortNumberOf(line(29));
  if (PortNameSaysLocal(line(29))) info.ConnectBaud = "LOCAL";
  info.BirthDate = line(30);
  // Lines 31-36 came later than the rest; older BBSes leave them out.
  info.NodeNumber = 1;
  if (!line(31).empty()) info.PortBaud = line(31);
  if (!line(32).empty()) info.CallInfoLine32 = line(32);
  if (!line(33).empty()) {
    info.ErrorCorrectionText = line(33);
    // Any mention of MNP counts as error correction: "MNP5/V42" gives -1.
    info.ErrorCorrecting = line(33).find("MNP") != std::string::npos ? -1 : 0;
  }
  if (!line(34).empty()) info.CallInfoLine34 = line(34);
  if (!line(35).empty()) {
    info.NodeNumber = Int16Of(line(35));
    // A node number below 1 falls back to 1.
    if (info.NodeNumber < 1) info.NodeNumber = 1;
  }
  if (!line(36).empty()) info.CallInfoLine36 = line(36);
}

void ParseCallInfo(const std::vector<std::string>& lines, SessionInfo& info) {
  ParseTextDropFile(DropFileKindOf(kKindCallInfo), lines, ParseInput{}, info);
}

std::vector<std::string> CallInfoLines(const SessionInfo& info) {
  return {
      info.CallerName,
      CallInfoCodeOfBaud(info.ConnectBaud),
      info.CallerCity,
      Number(info.SecurityLevel),
      Number(info.MinutesLeftNow),
      info.GraphicsMode,
      info.Password,
      Number(info.UserRecordNumber),
      Number(info.MinutesUsed),
      info.CallInfoLine10,
      info.LogonTimeText,
      info.ConferencesJoined,
      Number(info.FilesToday),
      Number(info.DownloadKLimit),
      Number(info.DownloadKToday),
      Number(info.CallInfoLine16),
      info.HomePhone,
      info.CallInfoLine18,
      info.ExpertMode,
      info.DefaultProtocol,
      info.LastScanDate,
      Number(info.TimesOn),
      Number(info.ScreenLength),
      info.CallInfoLine24,
      Number(info.Uploads),
      Number(info.Downloads),
      info.CallInfoLine27,
      info.CallInfoLine28,
      info.ComPortName,
      info.BirthDate,
      info.PortBaud,
      info.CallInfoLine32,
      info.ErrorCorrectionText,
      info.CallInfoLine34,
      Number(info.NodeNumber),
      info.CallInfoLine36,
  };
}

// The shared writer rewrites the kind's minutes lines and any line whose formatted value changed
// since reading; other lines go back as the BBS wrote them.
std::string FormatCallInfo(const SessionInfo& info) {
  return FormatTextDropFile(DropFileKindOf(kKindCallInfo), info);
}

}  // namespace dropfiles
