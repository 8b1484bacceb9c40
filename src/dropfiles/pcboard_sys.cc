// PCBOARD.SYS, the caller's users-file record and PCBOARD.DAT.
#include <algorithm>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/pcboard_files.h"
#include "dropfiles/pcboard_layout.h"
#include "platform/dos_errors.h"
#include "platform/errors.h"

namespace dropfiles {

namespace {

// Only the exact two bytes "-1" count as true; " 0", "0 ", blanks or any other pair read as 0.
int FlagOfPcb(std::string_view rec, size_t off) { return DecodeText(rec, off, 2) == "-1" ? -1 : 0; }
// Any nonzero flag, 1 as well as -1, goes back as "-1"; the result is always two characters,
// filling its two-byte field exactly.
std::string PcbOfFlag(int flag) { return flag != 0 ? "-1" : " 0"; }
// The first character of a text, a blank for an empty one.
char FirstOr(const std::string& text) { return text.empty() ? ' ' : text[0]; }
// A one-byte field cannot hold more than 255; the value is kept in range rather than wrapped.
int ByteOf(long long value) { return static_cast<int>(std::clamp<long long>(value, 0, 255)); }

// Only a minimum length is checked; a longer record is accepted and cut to the layout size by the
// caller.
void RequireSize(std::string_view rec, size_t size, int label) {
  if (rec.size() < size)
    throw platform::RuntimeError(platform::DosError::kInputPastEnd, label,
                                 "record shorter than its layout");
}

}  // namespace

// Password, minutes used, language extension and full name are read only for kind kKindPcboardSys;
// for other kinds those members keep whatever they held.
void ParsePcboardSys(std::string_view record, int kind, SessionInfo& info) {
  using namespace pcbsys;
  RequireSize(record, kRecordSize, kLabelPcboardSys);
  const std::string_view rec = record.substr(0, kRecordSize);
  const bool kind1 = kind == kKindPcboardSys;
  info.DropFileKind = kind;
  // The whole record is kept so FormatPcboardSys can start from it and send every byte it does not
  // set back unchanged.
  info.PcbSysRecord = std::string(rec);
  // The speeds first: an empty connect speed ends the door before anything else counts.
  info.PortBaud = Trim(DecodeText(rec, kPortBaud, 5));
  // Uppercasing makes a "Local" connect speed read as "LOCAL".
  info.ConnectBaud = UpperCase(Trim(DecodeText(rec, kConnectBaud, 5)));
  info.LocalDisplay = FlagOfPcb(rec, kDisplay);
  info.PrinterOn = FlagOfPcb(rec, kPrinter);
  info.PageBell = FlagOfPcb(rec, kPageBell);
  info.CallerAlarm = FlagOfPcb(rec, kAlarm);
  // A blank flag becomes an empty string, which is what lets ParsePcboardDat set "X" afterwards;
  // PCBOARD.DAT must therefore be parsed after this record.
  info.SysopFlag = rec[kSysopFlag] == ' ' ? "" : std::string(1, rec[kSysopFlag]);
  // Stored as 1, not -1, when the field reads "-1".
  info.ErrorCorrecting = FlagOfPcb(rec, kErrorCorrected) == -1 ? 1 : 0;
  // Only an uppercase 'Y' counts as graphics; any other byte gives "N" and no ANSI colour.
  const bool graphics = rec[kGraphics] == 'Y';
  info.GraphicsMode = graphics ? "Y" : "N";
  info.AnsiColor = graphics ? -1 : 0;
  info.NodeChatStatus = std::string(1, rec[kNodeChat]);
  info.UserRecordNumber = DecodeInt16(rec, kUserRecord);
  info.SysopCaller = info.UserRecordNumber == 1 ? 1 : 0;
  info.FirstName = Trim(DecodeText(rec, kFirstName, 15));
  if (kind1) info.Password = Trim(DecodeText(rec, kPassword, 12));
  info.LogonMinute = DecodeInt16(rec, kLogonMinute);
  if (kind1) info.MinutesUsed = DecodeInt16(rec, kMinutesUsed);
  info.LogonTime = DecodeText(rec, kLogonTime, 5);
  info.TimeAllowed = DecodeInt16(rec, kTimeAllowed);
  // The int16 is widened before multiplying, so 2048 gives 2097152; the largest value, 32767,
  // gives 33553408 and still fits in int32.
  info.ByteLimit = DecodeInt16(rec, kKilobytesAllowed) * 1024;
  // The raw byte becomes a one-character string, not its decimal value.
  info.ConferenceNumber = std::string(1, rec[kConference]);
  if (kind1) info.LanguageExtension = DecodeText(rec, kLanguage, 4);
  if (kind1) info.CallerName = Trim(DecodeText(rec, kFullName, 25));
  info.TimeLeftMinutes = DecodeInt16(rec, kMinutesLeft);
  info.NodeNumber = DecodeByte(rec, kNode);
  info.ComPort = static_cast<int>(ValueOf(std::string_view(&rec[kComPort], 1)));
}

// If no record was read, resize yields 128 blanks and only the written fields carry data; minutes
// left comes from MinutesLeftNow, not TimeLeftMinutes.
std::string FormatPcboardSys(const SessionInfo& info) {
  using namespace pcbsys;
  std::string rec = info.PcbSysRecord;
  rec.resize(kRecordSize, ' ');
  EncodeText(rec, kDisplay, 2, PcbOfFlag(info.LocalDisplay));
  EncodeText(rec, kPrinter, 2, PcbOfFlag(info.PrinterOn));
  EncodeText(rec, kPageBell, 2, PcbOfFlag(info.PageBell));
  EncodeText(rec, kAlarm, 2, PcbOfFlag(info.CallerAlarm));
  EncodeInt16Clamped(rec, kMinutesLeft, info.MinutesLeftNow);
  // The division drops any remainder, and the result is stored as its low 16 bits without
  // clamping.
  EncodeInt16(rec, kKilobytesAllowed, info.ByteLimit / 1024);
  EncodeInt16Clamped(rec, kMinutesUsed, info.MinutesUsed);
  // An empty value goes back as a blank; a flag set to "X" from PCBOARD.DAT is written out as 'X'.
  rec[kGraphics] = FirstOr(info.GraphicsMode);
  rec[kSysopFlag] = FirstOr(info.SysopFlag);
  rec[kNodeChat] = FirstOr(info.NodeChatStatus);
  // The extension is trimmed, then padded with blanks to four bytes.
  if (info.DropFileKind == kKindPcboardSys)
    EncodeText(rec, kLanguage, 4, Trim(info.LanguageExtension));
  return rec;
}

void ParsePcbUserRecord(std::string_view record, int kind, SessionInfo& info) {
  using namespace pcbuser;
  RequireSize(record, kRecordSize, kLabelUsersFile);
  const std::string_view rec = record.substr(0, kRecordSize);
  info.PcbUserRecord = std::string(rec);
  const std::string last_call = Trim(DecodeText(rec, kLastCall, 6));  // YYMMDD
  // Taking positions from 1, "930415" becomes "04-15-93".
  info.LastCallDate =
      Mid(last_call, 3, 2) + "-" + Mid(last_call, 5, 2) + "-" + Mid(last_call, 1, 2);
  info.LastScanDate = DecodeText(rec, kLastScan, 6);
  info.ExpirationDate = DecodeText(rec, kExpiry, 6);
  // For other kinds only the three dates are read; all fields below are left untouched.
  if (kind != kKindPcboardSys) return;
  info.CallerCity = Trim(DecodeText(rec, kCity, 24));
  info.DataPhone = Trim(DecodeText(rec, kDataPhone, 13));
  info.HomePhone = Trim(DecodeText(rec, kHomePhone, 13));
  info.ExpertMode = DecodeText(rec, kExpert, 1);
  info.DefaultProtocol = DecodeText(rec, kProtocol, 1);
  info.SecurityLevel = DecodeByte(rec, kSecurity);
  info.TimesOn = DecodeInt16(rec, kTimesOn);
  info.ScreenLength = DecodeByte(rec, kPageLength);
  info.Uploads = DecodeInt16(rec, kUploads);
  info.Downloads = DecodeInt16(rec, kDownloads);
  // The comment keeps its padding, so it goes back as the same 30 bytes.
  info.UserComment = DecodeText(rec, kComment, 30);
  info.ElapsedTimeOn = DecodeInt16(rec, kElapsed);
}

// Every field is written whatever the kind, starting from the saved record or 400 blanks.
std::string FormatPcbUserRecord(const SessionInfo& info) {
  using namespace pcbuser;
  std::string rec = info.PcbUserRecord;
  rec.resize(kRecordSize, ' ');
  EncodeText(rec, kCity, 24, info.CallerCity);
  EncodeText(rec, kDataPhone, 13, info.DataPhone);
  EncodeText(rec, kHomePhone, 13, info.HomePhone);
  const std::string& date = info.LastCallDate;  // MM-DD-YY back to YYMMDD
  // "04-15-93" becomes "93" + "04" + "15" = "930415"; a shorter date yields shorter text, which is
  // padded with blanks.
  EncodeText(rec, kLastCall, 6, Right(date, 2) + Mid(date, 1, 2) + Mid(date, 4, 2));
  EncodeText(rec, kExpert, 1, info.ExpertMode);
  EncodeText(rec, kProtocol, 1, info.DefaultProtocol);
  EncodeText(rec, kLastScan, 6, info.LastScanDate);
  // Out-of-range levels are held to the byte: 300 is written as 255, and -5 as 0.
  EncodeByte(rec, kSecurity, ByteOf(info.SecurityLevel));
  // Unlike the byte fields, these int16 counts keep only their low 16 bits, so 70000 is written as
  // 4464.
  EncodeInt16(rec, kTimesOn, info.TimesOn);
  EncodeByte(rec, kPageLength, ByteOf(info.ScreenLength));
  EncodeInt16(rec, kUploads, info.Uploads);
  EncodeInt16(rec, kDownloads, info.Downloads);
  EncodeText(rec, kComment, 30, info.UserComment);
  EncodeText(rec, kExpiry, 6, info.ExpirationDate);
  return rec;
}

void ParsePcboardDat(std::string_view bytes, SessionInfo& info) {
  const std::vector<std::string> lines = SplitLinesUnpadded(bytes, kPcboardDatLines, false);
  if (lines.size() < kPcboardDatLines)
    throw platform::RuntimeError(platform::DosError::kInputPastEnd, kLabelPcboardDat,
                                 "PCBOARD.DAT has fewer than 119 lines");
  info.UsersFilePath = Trim(LineAt(lines, 29));
  // The "X" set here goes back to PCBOARD.SYS at byte 8 at exit.
  if (ValueOf(LineAt(lines, 78)) == -1 && info.SysopFlag.empty()) info.SysopFlag = "X";
  // Only the exact text "-1" sets record locking, which is then stored as 1.
  info.UseRecordLocking = LineAt(lines, 90) == "-1" ? 1 : 0;
}

}  // namespace dropfiles
