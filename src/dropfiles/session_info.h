#ifndef DROPFILES_SESSION_INFO_H_
#define DROPFILES_SESSION_INFO_H_

#include <cstdint>
#include <string>
#include <vector>

namespace dropfiles {

// The caller and call record every drop-file kind is read into and written back from.
// Flags hold -1 for true and 0 for false unless a comment says 1. Times are in minutes.
struct SessionInfo {
  int UserInfoLine11{};     // USERINFO.DAT line 11, kept for write-back
  std::string AliasName{};  // caller's alias
  int32_t ByteLimit{};  // download allowance in bytes: the PCBOARD.SYS kilobyte allowance x 1024
  std::string CallInfoLine32{};     // CALLINFO.BBS line 32, kept for write-back
  std::string SfDoorsAnsiText{};    // SFDOORS.DAT line 10 ("TRUE" = ANSI)
  std::string DoorSysLine39{};      // DOOR.SYS line 39 / USERINFO.DAT line 4, kept for write-back
  int UserInfoLine13{};             // USERINFO.DAT line 13
  std::string ConnectBaud{};        // connect speed as text ("2400", "19200", ...) or "LOCAL"
  std::string PortBaud{};           // port (computer-to-modem) speed as text
  std::string DorinfoBaudLine{};    // DORINFOx.DEF line 5 exactly as read
  int DefaultColor{};               // DOOR.SYS line 41
  std::string SfDoorsLine9{};       // SFDOORS.DAT line 9
  std::string BbsName{};            // BBS name from configuration line 2; "Local" in local mode
  std::string DropBbsName{};        // BBS name as the drop file gives it
  std::string BirthDate{};          // caller's birth date, as text
  int CallerAlarm{};                // caller alarm on
  std::string NodeChatStatus{};     // node chat status character
  std::string CallerCity{};         // where the caller is calling from
  std::string UserInfoLine9{};      // USERINFO.DAT line 9
  int ComPort{};                    // serial port number 1-15; 0 = no port (local)
  std::string ConferencesJoined{};  // conferences the caller has joined
  std::string CallInfoLine28{};     // CALLINFO.BBS line 28 ("LOCAL" there means a local call)
  int32_t DownloadKLimit{};         // daily download limit in kilobytes
  int32_t DownloadBytesToday{};     // bytes downloaded today
  std::string CallInfoLine27{};     // CALLINFO.BBS line 27 / USERINFO.DAT line 3
  int DeleteFlag{};                 // user-record delete flag byte
  int LocalDisplay{};               // output is also shown on the local screen (-1)
  int32_t SfDoorsLine25{};          // SFDOORS.DAT line 25
  int32_t FilesToday{};             // files downloaded today
  int32_t UserInfoLine17{};         // USERINFO.DAT line 17
  int32_t UserInfoLine18{};         // USERINFO.DAT line 18
  std::string UserInfoLine16{};     // USERINFO.DAT line 16
  std::string CallInfoLine36{};     // CALLINFO.BBS line 36 / USERINFO.DAT line 14
  int DoorsOpened{};                // number of doors opened
  std::string TrailingLine{};  // optional last line (DORINFOx.DEF line 13, SFDOORS.DAT line 33),
                               // rewritten only when not empty
  int32_t Downloads{};         // number of downloads
  int ErrorCorrecting{};  // nonzero when the modem link is error-correcting; the value stored is 1
                          // or -1 as each format's row says
  std::string CallInfoLine10{};    // CALLINFO.BBS line 10 / USERINFO.DAT line 7
  std::string EventTime{};         // time of the next BBS event
  std::string ConferenceNumber{};  // conference the caller came from
  std::string ExpertMode{};        // "Y" or "N"
  std::string ExpirationDate{};    // subscription expiry date, in the source format's own form
  int32_t ExpiredSecurityLevel{};  // security level after expiry
  int32_t SfDoorsLine16{};         // SFDOORS.DAT line 16
  std::string FirstName{};         // caller's first name
  std::string SfDoorsLine18{};     // SFDOORS.DAT line 18
  int AnsiTerminal{};  // the caller's terminal obeys ANSI control sequences (cursor positioning,
                       // colour); also set by DetectAnsi
  std::string HomePhone{};          // caller's home (voice) phone
  std::string LanguageExtension{};  // PCBOARD.SYS language extension (4 characters)
  int LastConference{};             // last conference joined
  std::string SfDoorsLine23{};      // SFDOORS.DAT line 23
  std::string SfDoorsLine22{};      // SFDOORS.DAT line 22
  std::string CallInfoLine24{};     // CALLINFO.BBS line 24
  std::string LastCallDate{};  // date of the caller's previous call, normally in the form MM-DD-YY
  std::string CallInfoLine18{};  // CALLINFO.BBS line 18 as read (the date line)
  std::string LastScanDate{};    // date of the last new-files scan
  std::string LastTimeOn{};      // time of the last call (USERS.SYS)
  int32_t SecurityLevel{};       // caller's security level
  int LocalMode{};               // 1 when the door runs without a modem (local call), else 0
  std::string LogonTime{};       // time the caller logged on to the BBS, HH:MM
  int LogonMinute{};             // LogonTime as minutes after midnight (0-1439)
  int32_t SfDoorsLine15{};       // SFDOORS.DAT line 15 (logon time in seconds after midnight)
  std::string LogonTimeText{};   // the logon-time line as read
  std::string SfDoorsLine20{};   // SFDOORS.DAT line 20
  int MaxFilesDaily{};           // daily download file limit
  int TimeCredits{};             // time credits in minutes
  std::string
      ErrorCorrectionText{};  // CALLINFO.BBS line 33 (contains "MNP" for an error-correcting link)
  int AnsiColor{};  // the caller uses ANSI colour (graphics mode of the drop file); selects colour
                    // output and ANSI display files
  int MessagesLeft{};        // messages left
  int MessagesRead{};        // messages read
  std::string CallerName{};  // caller's full name
  int UseRecordLocking{};    // shared files are to be locked while written (value 1 when set)
  std::string RecordLockingText{};  // DOOR.SYS line 40 / DORINFOx.DEF line 6, kept for write-back
  int NodeNumber{};                 // BBS node number, at least 1
  std::string SfDoorsLine19{};      // SFDOORS.DAT line 19
  int PageBell{};                   // page bell on
  int ScreenLength{};               // caller's screen length in lines
  int DataBits{};                   // data bits (DOOR.SYS line 3)
  std::string Password{};           // caller's password, carried for write-back only
  std::string GenDirectory{};       // BBS GEN directory path
  std::string MainDirectory{};      // BBS main directory path
  std::string PcboardDatPath{};     // path of PCBOARD.DAT
  int UsersSysVersion{};            // version number in the USERS.SYS header
  int PrinterOn{};                  // printer on
  std::string DoorName{};  // this door's name, "KLUNE", used in the farewell text of ExitDoor
  std::string DefaultProtocol{};  // transfer-protocol letter
  std::string TriBbsLine15{};     // TRIBBS.SYS line 15
  std::string UserInfoLine12{};   // USERINFO.DAT line 12
  int32_t SfDoorsLine8{};         // SFDOORS.DAT line 8
  std::string DropFilePath{};  // full path of the drop file: configuration line 1 after expansion
  int SysopCaller{};           // 1 when the caller is the sysop, else 0
  std::string
      SysopFirstName{};  // sysop's first name, configuration line 3 (TRIBBS.SYS: from its line 18)
  std::string SysopFlag{};  // PCBOARD.SYS sysop flag character
  std::string
      SysopLastName{};  // sysop's last name, configuration line 4 (TRIBBS.SYS: from its line 18)
  std::string SysopName{};      // SysopFirstName + " " + SysopLastName (TRIBBS.SYS: its line 18)
  std::string SfDoorsLine17{};  // SFDOORS.DAT line 17
  int DropFileKind{};           // kind of drop file read (see DropFileKind); 0 when none
  int TimeAllowed{};            // minutes allowed for the call
  std::string LastCallTime{};   // time of the previous call
  // Minutes the caller has left now, kept current by ShowStatusLines:
  // TimeLeftMinutes - SysopTimeAdjust - MinutesInDoor, never below 0.
  int MinutesLeftNow{};
  int NowMinute{};               // current minute of the day as last computed by ShowStatusLines
  std::string CallInfoLine34{};  // CALLINFO.BBS line 34
  int TimesOn{};                 // number of calls
  int MinutesUsed{};  // minutes since the caller logged on: current minute - LogonMinute, plus 1440
                      // when negative; kept current by ShowStatusLines, which replaces
                      // any value a reader stored before it is used
  int32_t CallInfoLine16{};      // CALLINFO.BBS line 16
  int32_t DownloadKToday{};      // kilobytes downloaded today
  int32_t DownloadKTotal{};      // kilobytes downloaded in total
  int32_t UploadKTotal{};        // kilobytes uploaded in total
  int32_t DownloadBytesTotal{};  // bytes downloaded in total
  int32_t UploadBytesTotal{};    // bytes uploaded in total
  int32_t Uploads{};             // number of uploads
  std::string UserComment{};     // comment in the caller's user record
  int UserRecordNumber{};        // caller's record number in the BBS user file
  std::string UsersFilePath{};   // path of the PCBoard users file
  std::string DataPhone{};       // caller's business or data phone
  int ElapsedTimeOn{};           // minutes already used today according to the user record
  std::string ComPortName{};     // the serial port as the drop file names it (for example COM1:)
  std::string BaudRateText{};    // DOOR.SYS line 2
  int MinutesInDoor{};           // minutes since the door started; kept current by ShowStatusLines
  std::string GraphicsMode{};    // the graphics setting as the drop file gives it ("GR", "Y",
                                 // "COLOR", "1", ...)
  int TimeLeftMinutes{};   // minutes left when the door started, as the drop file gives it (999 in
                           // local mode)
  std::string LastName{};  // caller's last name
  int DoorStartMinute{};   // minute of the day at which the door started (set by StartDoor)
  std::string SecondsLeftText{};  // DOOR.SYS line 18 (seconds left), kept for write-back unchanged
  std::string BoardSysopFirstName{};  // sysop first name as DORINFOx.DEF gives it
  std::string BoardSysopLastName{};   // sysop last name as DORINFOx.DEF gives it
  std::string BoardSysopName{};       // sysop name as DOOR.SYS gives it
  int CommType{};      // DOOR32.SYS line 1: 0 local, 1 serial, 2 telnet socket; 0 for other kinds
  int CommHandle{-1};  // DOOR32.SYS line 2: serial handle or inherited socket; -1 when none

  // Raw records of the PCBoard formats, kept whole so that bytes the door does not interpret
  // go back unchanged at exit (layouts in pcboard_layout.h).
  std::string PcbSysRecord;    // PCBOARD.SYS record 1, 128 bytes
  std::string PcbUserRecord;   // the caller's record of the PCBoard users file, 400 bytes
  std::string UsersSysRecord;  // USERS.SYS record 1, 258 bytes (285 from version 1500)
  // The file actually read, as found on disk (case-blind); the write-back goes there.
  std::string ResolvedDropFilePath;
  // The text drop file written back, as the BBS wrote it: its lines (blanks included, as many
  // as the reader took), the line end after each, and whatever followed the last line taken.
  // A line the call did not change goes back as these bytes; the file goes back with as many
  // lines as it had.
  std::vector<std::string> LinesRead;
  std::vector<std::string> LineEndsRead;  // CR LF for a line read without one recorded
  std::string RestRead;
  // Every line of that file's format as the door would write it, taken when the session was
  // set up: a line whose form differs at exit was changed during the call and is written anew.
  std::vector<std::string> LinesAtStart;
};

}  // namespace dropfiles

#endif  // DROPFILES_SESSION_INFO_H_
