/*
 * Builds a name-to-text map of a SessionInfo so a test can compare a whole session against an
 * expected table and have every mismatch reported under its member's name. Each key is spelled
 * exactly as the member it reads. Numeric members become their signed decimal text, and text
 * members go in as they are. Because std::map keeps its keys sorted, a printed or compared map
 * lists fields alphabetically, not in declaration order. Tests that expect a member to be empty
 * must list it with an empty value.
 */
#ifndef DROPFILES_SESSION_FIELDS_TEST_UTIL_H_
#define DROPFILES_SESSION_FIELDS_TEST_UTIL_H_

#include <map>
#include <string>

#include "dropfiles/session_info.h"

// Tests only: every SessionInfo field by name, numbers in decimal, so a test can state the
// fields it expects as a table and see every difference by name.
namespace dropfiles {

// The map is built in one pass over the members, with nothing derived or trimmed. CommType,
// CommHandle, the three raw PCBoard records and the LinesRead, LineEndsRead, RestRead and
// LinesAtStart buffers have no entry, so a comparison of these maps cannot detect differences in
// them.
inline std::map<std::string, std::string> SessionFields(const SessionInfo& info) {
  // Keys are unique: assigning the same key a second time would silently replace the first value
  // rather than add a row.
  std::map<std::string, std::string> m;
  // std::to_string writes no padding or leading zeros, so an expected value of "7" matches while
  // "07" does not.
  m["UserInfoLine11"] = std::to_string(info.UserInfoLine11);
  m["AliasName"] = info.AliasName;
  // ByteLimit is kilobytes times 1024 when it comes from PCBOARD.SYS, so an allowance of 2048 KB
  // appears here as "2097152".
  m["ByteLimit"] = std::to_string(info.ByteLimit);
  m["CallInfoLine32"] = info.CallInfoLine32;
  m["SfDoorsAnsiText"] = info.SfDoorsAnsiText;
  m["DoorSysLine39"] = info.DoorSysLine39;
  m["UserInfoLine13"] = std::to_string(info.UserInfoLine13);
  m["ConnectBaud"] = info.ConnectBaud;
  m["PortBaud"] = info.PortBaud;
  m["DorinfoBaudLine"] = info.DorinfoBaudLine;
  m["DefaultColor"] = std::to_string(info.DefaultColor);
  m["SfDoorsLine9"] = info.SfDoorsLine9;
  m["BbsName"] = info.BbsName;
  m["DropBbsName"] = info.DropBbsName;
  m["BirthDate"] = info.BirthDate;
  m["CallerAlarm"] = std::to_string(info.CallerAlarm);
  m["NodeChatStatus"] = info.NodeChatStatus;
  m["CallerCity"] = info.CallerCity;
  m["UserInfoLine9"] = info.UserInfoLine9;
  m["ComPort"] = std::to_string(info.ComPort);
  m["ConferencesJoined"] = info.ConferencesJoined;
  m["CallInfoLine28"] = info.CallInfoLine28;
  m["DownloadKLimit"] = std::to_string(info.DownloadKLimit);
  m["DownloadBytesToday"] = std::to_string(info.DownloadBytesToday);
  m["CallInfoLine27"] = info.CallInfoLine27;
  m["DeleteFlag"] = std::to_string(info.DeleteFlag);
  // Flags show as "-1" or "0", while the 1-valued ones such as ErrorCorrecting, LocalMode and
  // UseRecordLocking show "1", so an expected table must use each field's own true value.
  m["LocalDisplay"] = std::to_string(info.LocalDisplay);
  m["SfDoorsLine25"] = std::to_string(info.SfDoorsLine25);
  m["FilesToday"] = std::to_string(info.FilesToday);
  m["UserInfoLine17"] = std::to_string(info.UserInfoLine17);
  m["UserInfoLine18"] = std::to_string(info.UserInfoLine18);
  m["UserInfoLine16"] = info.UserInfoLine16;
  m["CallInfoLine36"] = info.CallInfoLine36;
  m["DoorsOpened"] = std::to_string(info.DoorsOpened);
  m["TrailingLine"] = info.TrailingLine;
  m["Downloads"] = std::to_string(info.Downloads);
  m["ErrorCorrecting"] = std::to_string(info.ErrorCorrecting);
  m["CallInfoLine10"] = info.CallInfoLine10;
  m["EventTime"] = info.EventTime;
  m["ConferenceNumber"] = info.ConferenceNumber;
  m["ExpertMode"] = info.ExpertMode;
  m["ExpirationDate"] = info.ExpirationDate;
  m["ExpiredSecurityLevel"] = std::to_string(info.ExpiredSecurityLevel);
  m["SfDoorsLine16"] = std::to_string(info.SfDoorsLine16);
  m["FirstName"] = info.FirstName;
  m["SfDoorsLine18"] = info.SfDoorsLine18;
  m["AnsiTerminal"] = std::to_string(info.AnsiTerminal);
  m["HomePhone"] = info.HomePhone;
  m["LanguageExtension"] = info.LanguageExtension;
  m["LastConference"] = std::to_string(info.LastConference);
  m["SfDoorsLine23"] = info.SfDoorsLine23;
  m["SfDoorsLine22"] = info.SfDoorsLine22;
  m["CallInfoLine24"] = info.CallInfoLine24;
  m["LastCallDate"] = info.LastCallDate;
  m["CallInfoLine18"] = info.CallInfoLine18;
  m["LastScanDate"] = info.LastScanDate;
  m["LastTimeOn"] = info.LastTimeOn;
  m["SecurityLevel"] = std::to_string(info.SecurityLevel);
  // LocalMode is 1 for a local call; it is distinct from ConnectBaud, whose text "LOCAL" is
  // compared as a string.
  m["LocalMode"] = std::to_string(info.LocalMode);
  m["LogonTime"] = info.LogonTime;
  m["LogonMinute"] = std::to_string(info.LogonMinute);
  m["SfDoorsLine15"] = std::to_string(info.SfDoorsLine15);
  m["LogonTimeText"] = info.LogonTimeText;
  m["SfDoorsLine20"] = info.SfDoorsLine20;
  m["MaxFilesDaily"] = std::to_string(info.MaxFilesDaily);
  m["TimeCredits"] = std::to_string(info.TimeCredits);
  m["ErrorCorrectionText"] = info.ErrorCorrectionText;
  m["AnsiColor"] = std::to_string(info.AnsiColor);
  m["MessagesLeft"] = std::to_string(info.MessagesLeft);
  m["MessagesRead"] = std::to_string(info.MessagesRead);
  m["CallerName"] = info.CallerName;
  m["UseRecordLocking"] = std::to_string(info.UseRecordLocking);
  m["RecordLockingText"] = info.RecordLockingText;
  m["NodeNumber"] = std::to_string(info.NodeNumber);
  m["SfDoorsLine19"] = info.SfDoorsLine19;
  m["PageBell"] = std::to_string(info.PageBell);
  m["ScreenLength"] = std::to_string(info.ScreenLength);
  m["DataBits"] = std::to_string(info.DataBits);
  m["Password"] = info.Password;
  m["GenDirectory"] = info.GenDirectory;
  m["MainDirectory"] = info.MainDirectory;
  m["PcboardDatPath"] = info.PcboardDatPath;
  m["UsersSysVersion"] = std::to_string(info.UsersSysVersion);
  m["PrinterOn"] = std::to_string(info.PrinterOn);
  m["DoorName"] = info.DoorName;
  m["DefaultProtocol"] = info.DefaultProtocol;
  m["TriBbsLine15"] = info.TriBbsLine15;
  m["UserInfoLine12"] = info.UserInfoLine12;
  m["SfDoorsLine8"] = std::to_string(info.SfDoorsLine8);
  // DropFilePath is the configured path, while ResolvedDropFilePath further down is the case-blind
  // match found on disk; both appear so a test can check each.
  m["DropFilePath"] = info.DropFilePath;
  m["SysopCaller"] = std::to_string(info.SysopCaller);
  m["SysopFirstName"] = info.SysopFirstName;
  m["SysopFlag"] = info.SysopFlag;
  m["SysopLastName"] = info.SysopLastName;
  m["SysopName"] = info.SysopName;
  m["SfDoorsLine17"] = info.SfDoorsLine17;
  // A session in which no drop file was read shows "0" here.
  m["DropFileKind"] = std::to_string(info.DropFileKind);
  m["TimeAllowed"] = std::to_string(info.TimeAllowed);
  m["LastCallTime"] = info.LastCallTime;
  // MinutesLeftNow and MinutesUsed are the values written back at exit, so a test that sets them
  // before the write-back sees them here as set.
  m["MinutesLeftNow"] = std::to_string(info.MinutesLeftNow);
  m["NowMinute"] = std::to_string(info.NowMinute);
  m["CallInfoLine34"] = info.CallInfoLine34;
  m["TimesOn"] = std::to_string(info.TimesOn);
  m["MinutesUsed"] = std::to_string(info.MinutesUsed);
  m["CallInfoLine16"] = std::to_string(info.CallInfoLine16);
  m["DownloadKToday"] = std::to_string(info.DownloadKToday);
  m["DownloadKTotal"] = std::to_string(info.DownloadKTotal);
  m["UploadKTotal"] = std::to_string(info.UploadKTotal);
  m["DownloadBytesTotal"] = std::to_string(info.DownloadBytesTotal);
  m["UploadBytesTotal"] = std::to_string(info.UploadBytesTotal);
  m["Uploads"] = std::to_string(info.Uploads);
  m["UserComment"] = info.UserComment;
  m["UserRecordNumber"] = std::to_string(info.UserRecordNumber);
  m["UsersFilePath"] = info.UsersFilePath;
  m["DataPhone"] = info.DataPhone;
  m["ElapsedTimeOn"] = std::to_string(info.ElapsedTimeOn);
  m["ComPortName"] = info.ComPortName;
  m["BaudRateText"] = info.BaudRateText;
  m["MinutesInDoor"] = std::to_string(info.MinutesInDoor);
  m["GraphicsMode"] = info.GraphicsMode;
  m["TimeLeftMinutes"] = std::to_string(info.TimeLeftMinutes);
  m["LastName"] = info.LastName;
  m["DoorStartMinute"] = std::to_string(info.DoorStartMinute);
  m["SecondsLeftText"] = info.SecondsLeftText;
  m["BoardSysopFirstName"] = info.BoardSysopFirstName;
  m["BoardSysopLastName"] = info.BoardSysopLastName;
  m["BoardSysopName"] = info.BoardSysopName;
  m["ResolvedDropFilePath"] = info.ResolvedDropFilePath;
  // The map is returned by value; each call takes a fresh snapshot, and later changes to info do
  // not reach it.
  return m;
}

}  // namespace dropfiles

#endif  // DROPFILES_SESSION_FIELDS_TEST_UTIL_H_
