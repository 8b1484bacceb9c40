// The PCBoard set-ups end to end: PCBOARD.SYS, PCBOARD.DAT, the users file and USERS.SYS as a
// BBS leaves them (names in lower case on disk), read, a call, written back byte for byte.
#include "dropfiles/pcboard_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "dropfiles/drop_file_io.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/drop_file_test_util.h"
#include "dropfiles/pcboard_layout.h"
#include "dropfiles/session_setup.h"
#include "platform/errors.h"

namespace dropfiles {
namespace {

// Bytes the door does not interpret: a pattern that differs from byte to byte.
std::string Pattern(size_t size, int seed) {
  // Byte i is (i*7 + seed*31 + 3) & 0xFF: seed 1 gives 34, 41, 48, …. Because 7 and 256 are
  // coprime, the bytes repeat only every 256 positions, and each seed shifts the sequence.
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed * 31 + 3) & 0xFF);
  return bytes;
}

std::string SamplePcboardSys() {
  using namespace pcbsys;
  // The fields the door interprets are written over a pattern, so the byte-for-byte comparisons
  // after write-back also catch any stray write to uninterpreted bytes.
  std::string rec = Pattern(kRecordSize, 1);
  EncodeText(rec, kDisplay, 2, "-1");
  EncodeText(rec, kPrinter, 2, " 0");
  EncodeText(rec, kPageBell, 2, "-1");
  EncodeText(rec, kAlarm, 2, " 0");
  EncodeText(rec, kSysopFlag, 1, " ");
  EncodeText(rec, kErrorCorrected, 2, "-1");
  EncodeText(rec, kGraphics, 1, "Y");
  EncodeText(rec, kNodeChat, 1, "A");
  EncodeText(rec, kPortBaud, 5, "38400");
  // The connect speed (14400) differs from the port speed (38400), so the test shows which field
  // feeds which of ConnectBaud and PortBaud.
  EncodeText(rec, kConnectBaud, 5, "14400");
  EncodeInt16(rec, kUserRecord, 2);
  EncodeText(rec, kFirstName, 15, "JOHN");
  EncodeText(rec, kPassword, 12, "SECRET");
  // 615 is 10 × 60 + 15, the same moment as the "10:15" logon time below.
  EncodeInt16(rec, kLogonMinute, 615);
  EncodeInt16(rec, kMinutesUsed, 5);
  EncodeText(rec, kLogonTime, 5, "10:15");
  EncodeInt16(rec, kTimeAllowed, 90);
  // The record holds kilobytes; it is read as ByteLimit 1048576 (1024 × 1024) and written back as
  // 1024.
  EncodeInt16(rec, kKilobytesAllowed, 1024);
  EncodeByte(rec, kConference, 5);
  EncodeText(rec, kLanguage, 4, ".FRE");
  EncodeText(rec, kFullName, 25, "JOHN Q PUBLIC");
  EncodeInt16(rec, kMinutesLeft, 45);
  EncodeByte(rec, kNode, 2);
  EncodeText(rec, kComPort, 1, "1");
  return rec;
}

std::string SampleUserRecord() {
  using namespace pcbuser;
  std::string rec = Pattern(kRecordSize, 2);
  EncodeText(rec, 0, 25, "JOHN Q PUBLIC");
  EncodeText(rec, kCity, 24, "SPRINGFIELD, IL");
  EncodeText(rec, kDataPhone, 13, "217-555-9876");
  EncodeText(rec, kHomePhone, 13, "217-555-1234");
  // Stored as YYMMDD; it is read as LastCallDate "12-04-93", while the last scan date "931130"
  // keeps its stored form.
  EncodeText(rec, kLastCall, 6, "931204");
  EncodeText(rec, kExpert, 1, "Y");
  EncodeText(rec, kProtocol, 1, "Z");
  EncodeText(rec, kLastScan, 6, "931130");
  EncodeByte(rec, kSecurity, 110);
  EncodeInt16(rec, kTimesOn, 57);
  EncodeByte(rec, kPageLength, 24);
  EncodeInt16(rec, kUploads, 12);
  EncodeInt16(rec, kDownloads, 34);
  // 14 characters blank-padded to 30; the expectation for UserComment keeps all 30, trailing
  // blanks included.
  EncodeText(rec, kComment, 30, "A COMMENT HERE");
  EncodeInt16(rec, kElapsed, 20);
  EncodeText(rec, kExpiry, 6, "991231");
  return rec;
}

std::string SampleUsersSys(int version) {
  using namespace userssys;
  // Versions at or above kLongVersion get the longer record, which alone holds the alias fields
  // written below.
  const size_t size = version >= kLongVersion ? kLongSize : kShortSize;
  std::string rec = Pattern(size, 3);
  auto at = [](size_t off) { return kHeaderSize + off; };
  EncodeInt16(rec, kVersion, version);
  EncodeByte(rec, kUpdated, 0);
  // Text fields here are NUL-padded, unlike the blank-padded PCBOARD.SYS and users-file fields.
  EncodeText(rec, at(kName), 26, "JOHN Q PUBLIC", '\0');
  EncodeText(rec, at(kCity), 25, "SPRINGFIELD, IL", '\0');
  EncodeText(rec, at(kPassword), 13, "SECRET", '\0');
  EncodeText(rec, at(kDataPhone), 14, "217-555-9876", '\0');
  EncodeText(rec, at(kHomePhone), 14, "217-555-1234", '\0');
  EncodeText(rec, at(kLastTimeOn), 6, "09:45 ");
  EncodeByte(rec, at(kExpert), 1);
  EncodeText(rec, at(kProtocol), 1, "Z");
  EncodeInt16(rec, at(kSecurity), 110);
  EncodeInt16(rec, at(kTimesOn), 57);
  EncodeByte(rec, at(kPageLength), 24);
  EncodeInt16(rec, at(kUploads), 12);
  EncodeInt16(rec, at(kDownloads), 34);
  EncodeInt32(rec, at(kBytesToday), 123456);
  EncodeText(rec, at(kComment), 31, "A COMMENT HERE", '\0');
  EncodeInt16(rec, at(kElapsed), 30);
  EncodeInt16(rec, at(kExpiry), 36524);  // 31 December 1999
  EncodeInt16(rec, at(kExpiredSecurity), 10);
  EncodeInt16(rec, at(kLastConference), 3);
  EncodeInt32(rec, at(kBytesDownTotal), 5000000);
  EncodeInt32(rec, at(kBytesUpTotal), 6000000);
  EncodeByte(rec, at(kDeleteFlag), 0);
  EncodeInt32(rec, at(kMessagesRead), 777);
  EncodeInt32(rec, at(kMessagesLeft), 88);
  if (size == kLongSize) {
    // Only the long layout has room for these fields, so a short record is left without any alias.
    EncodeText(rec, at(kAliasFlag), 1, "1");
    EncodeText(rec, at(kAlias), 26, "JQP", '\0');
  }
  return rec;
}

// Public so that the lambdas of the failure table can reach dir_ and call WritePcboardDat.
class PcboardTest : public ::testing::Test {
 public:  // the failure table below spoils the files through a reference
  void SetUp() override {
    // The leading 400 pattern bytes stand as record 1, so the sample sits as record 2, matching
    // kUserRecord 2. The trailing bytes show that the write-back leaves what follows the record
    // alone.
    users_ = Pattern(400, 4) + SampleUserRecord() + Pattern(400, 5);
    WriteFile(dir_ / "users", users_);
    WriteFile(dir_ / "pcboard.sys", SamplePcboardSys());
    WritePcboardDat(119);
  }
  void WritePcboardDat(int count) {
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n) lines.push_back("DAT LINE " + std::to_string(n));
    if (count >= 29) lines[28] = dir_.Upper("USERS");
    if (count >= 78) lines[77] = "-1";
    if (count >= 90) lines[89] = "-1";
    WriteFile(dir_ / "pcboard.dat", JoinLines(lines));
  }
  SessionInfo Read(const std::string& name) {
    SessionInfo info;
    // The name is passed through dir_.Upper while the files on disk were written in lower case, so
    // each read depends on the name being matched to the file on disk.
    info.DropFilePath = dir_.Upper(name);
    ReadDropFile(info, DropFileContext{ui_, start_, "", nullptr});
    FinishSessionInfo(info);
    return info;
  }
  void EndCall(SessionInfo& info) {
    // 12 minutes used, 5 minutes given and security 120. These give ExpectedPcboardSys 17 minutes
    // used and 38 minutes left. The WriteBackContext's −5 turns a USERS.SYS elapsed of 30 into 25.
    // EXPECT_FALSE checks that no error is returned.
    SimulateSession(info, 12, 5, 120, end_);
    info.PrinterOn = -1;  // the sysop switched the printer on
    EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui_, end_, -5}));
  }
  // Expected PCBOARD.SYS after the call: only the written offsets differ.
  std::string ExpectedPcboardSys() {
    std::string rec = SamplePcboardSys();
    EncodeText(rec, pcbsys::kPrinter, 2, "-1");
    EncodeText(rec, pcbsys::kSysopFlag, 1, "X");
    EncodeInt16(rec, pcbsys::kMinutesUsed, 17);  // 10:15 to 10:32
    EncodeInt16(rec, pcbsys::kMinutesLeft, 38);  // 45 + 5 given - 12
    return rec;
  }
  std::string ExpectedUsers() {
    std::string users = users_;
    EncodeByte(users, 400 + pcbuser::kSecurity, 120);
    return users;
  }

  TempDir dir_;
  RecordingUi ui_;
  std::string users_;
  // The session starts at 10:20 and ends at 10:32; the end time is the one written back as the
  // time of the last call.
  platform::LocalTime start_ = At(10, 20);
  platform::LocalTime end_ = At(10, 32);
};

TEST_F(PcboardTest, PcboardSysReadAndWrittenBack) {
  SessionInfo info = Read("PCBOARD.SYS");
  ExpectFields(info, {
                         {"DropFileKind", "1"},
                         {"ConnectBaud", "14400"},
                         {"PortBaud", "38400"},
                         {"LocalDisplay", "-1"},
                         {"PrinterOn", "0"},
                         {"PageBell", "-1"},
                         {"CallerAlarm", "0"},
                         {"SysopFlag", "X"},
                         {"ErrorCorrecting", "1"},
                         {"GraphicsMode", "Y"},
                         {"AnsiColor", "-1"},
                         {"NodeChatStatus", "A"},
                         {"UserRecordNumber", "2"},
                         {"SysopCaller", "0"},
                         {"FirstName", "JOHN"},
                         {"Password", "SECRET"},
                         {"LogonMinute", "615"},
                         {"MinutesUsed", "5"},
                         {"LogonTime", "10:15"},
                         {"TimeAllowed", "90"},
                         {"ByteLimit", "1048576"},
                         {"ConferenceNumber", "\x05"},
                         {"LanguageExtension", ".FRE"},
                         {"CallerName", "JOHN Q PUBLIC"},
                         {"TimeLeftMinutes", "45"},
                         {"NodeNumber", "2"},
                         {"ComPort", "1"},
                         {"UsersFilePath", dir_.Upper("USERS")},
                         {"UseRecordLocking", "1"},
                         {"PcboardDatPath", dir_.Upper("PCBOARD.DAT")},
                         {"CallerCity", "SPRINGFIELD, IL"},
                         {"DataPhone", "217-555-9876"},
                         {"HomePhone", "217-555-1234"},
                         {"LastCallDate", "12-04-93"},
                         {"ExpertMode", "Y"},
                         {"DefaultProtocol", "Z"},
                         {"LastScanDate", "931130"},
                         {"SecurityLevel", "110"},
                         {"TimesOn", "57"},
                         {"ScreenLength", "24"},
                         {"Uploads", "12"},
                         {"Downloads", "34"},
                         {"UserComment", "A COMMENT HERE                "},
                         {"ElapsedTimeOn", "20"},
                         {"ExpirationDate", "991231"},
                         {"LocalMode", "0"},
                     });
  EndCall(info);
  // The whole files are compared, so any byte outside the offsets set in ExpectedPcboardSys and
  // ExpectedUsers that changed would fail here.
  EXPECT_EQ(ReadFile(dir_ / "pcboard.sys"), ExpectedPcboardSys());
  EXPECT_EQ(ReadFile(dir_ / "users"), ExpectedUsers());
}

TEST_F(PcboardTest, PcboardSysEdgeCases) {
  std::string rec = SamplePcboardSys();
  // A mixed-case "Local" comes back as "LOCAL" and sets LocalMode to 1.
  EncodeText(rec, pcbsys::kConnectBaud, 5, "Local");
  // A graphics value other than "Y" is read as "N" with AnsiColor 0, and "N" is what is written
  // back.
  EncodeText(rec, pcbsys::kGraphics, 1, "7");
  EncodeText(rec, pcbsys::kComPort, 1, "0");
  EncodeText(rec, pcbsys::kSysopFlag, 1, " ");
  SessionInfo info;
  ParsePcboardSys(rec, 1, info);
  FinishSessionInfo(info);
  ExpectFields(info, {{"ConnectBaud", "LOCAL"},
                      {"LocalMode", "1"},
                      {"GraphicsMode", "N"},
                      {"AnsiColor", "0"},
                      {"ComPort", "0"},
                      {"SysopFlag", ""}});
  // PCBOARD.DAT line 78 reading 0 leaves the blank flag blank.
  std::vector<std::string> dat(119, "0");
  ParsePcboardDat(JoinLines(dat), info);
  EXPECT_EQ(info.SysopFlag, "");
  EXPECT_EQ(info.UseRecordLocking, 0);
  // These are set by hand because the parse alone never went through FinishSessionInfo's later
  // fields. ByteLimit 1048576 must come back as 1024 kilobytes.
  info.ByteLimit = 1048576;
  info.MinutesLeftNow = 25;
  std::string out = FormatPcboardSys(info);
  EXPECT_EQ(out[pcbsys::kGraphics], 'N');
  EXPECT_EQ(out[pcbsys::kSysopFlag], ' ');
  EXPECT_EQ(DecodeInt16(out, pcbsys::kMinutesLeft), 25);
  EXPECT_EQ(DecodeInt16(out, pcbsys::kKilobytesAllowed), 1024);
}

TEST_F(PcboardTest, UsersSys1500ReadsTheAliasAndIsWrittenBack) {
  WriteFile(dir_ / "users.sys", SampleUsersSys(1500));
  // The users file and PCBOARD.SYS are still read for kind 2, but PCBOARD.SYS's password, minutes
  // used, language and name are skipped. That is why MinutesUsed is 0 and LanguageExtension is
  // empty.
  SessionInfo info = Read("USERS.SYS");
  ExpectFields(
      info,
      {
          {"DropFileKind", "2"},
          {"UsersSysVersion", "1500"},
          {"CallerName", "JOHN Q PUBLIC"},
          {"CallerCity", "SPRINGFIELD, IL"},
          {"Password", "SECRET"},
          {"DataPhone", "217-555-9876"},
          {"HomePhone", "217-555-1234"},
          {"LastTimeOn", "09:45 "},
          {"ExpertMode", "Y"},
          {"DefaultProtocol", "Z"},
          {"SecurityLevel", "110"},
          {"TimesOn", "57"},
          {"ScreenLength", "24"},
          {"Uploads", "12"},
          {"Downloads", "34"},
          {"DownloadBytesToday", "123456"},
          {"UserComment", "A COMMENT HERE"},
          {"ElapsedTimeOn", "30"},
          {"ExpiredSecurityLevel", "10"},
          {"LastConference", "3"},
          {"DownloadBytesTotal", "5000000"},
          {"UploadBytesTotal", "6000000"},
          {"DeleteFlag", "0"},
          {"MessagesRead", "777"},
          {"MessagesLeft", "88"},
          {"AliasName", "JQP"},
          // From PCBOARD.SYS (not its password, minutes used, language or name) and the users file:
          {"ConnectBaud", "14400"},
          {"FirstName", "JOHN"},
          {"TimeLeftMinutes", "45"},
          {"MinutesUsed", "0"},
          {"LanguageExtension", ""},
          {"LastCallDate", "12-04-93"},
          {"LastScanDate", "931130"},
          {"ExpirationDate", "991231"},
          {"SysopFlag", "X"},
      });
  EXPECT_EQ(info.ResolvedDropFilePath, dir_ / "users.sys");
  EndCall(info);

  std::string expected = SampleUsersSys(1500);
  auto at = [](size_t off) { return userssys::kHeaderSize + off; };
  // After the call the updated byte is 1 and the last time on is the end time "10:32 ". The alias,
  // read from NUL padding, is written back blank-padded.
  EncodeByte(expected, userssys::kUpdated, 1);
  EncodeText(expected, at(userssys::kLastTimeOn), 6, "10:32 ");
  EncodeInt16(expected, at(userssys::kSecurity), 120);
  EncodeText(expected, at(userssys::kAlias), 26, "JQP");  // blank-padded now
  EncodeInt16(expected, at(userssys::kElapsed), 25);      // 30 used, 5 given
  EXPECT_EQ(ReadFile(dir_ / "users.sys"), expected);
  EXPECT_EQ(ReadFile(dir_ / "users"), ExpectedUsers());
  // The same PCBOARD.SYS result as the kind-1 test, so the USERS.SYS path writes the same bytes
  // there.
  std::string pcboard_sys = ExpectedPcboardSys();  // offset 80 is not written for USERS.SYS
  EXPECT_EQ(ReadFile(dir_ / "pcboard.sys"), pcboard_sys);
}

TEST_F(PcboardTest, UsersSys1450HasNoAlias) {
  WriteFile(dir_ / "users.sys", SampleUsersSys(1450));
  SessionInfo info = Read("USERS.SYS");
  EXPECT_EQ(info.UsersSysVersion, 1450);
  // Version 1450 is below the long version, so only 258 bytes are read and the file stays 258
  // bytes when written back.
  EXPECT_EQ(info.UsersSysRecord.size(), 258u);
  EXPECT_EQ(info.AliasName, "");
  EndCall(info);
  std::string out = ReadFile(dir_ / "users.sys");
  ASSERT_EQ(out.size(), 258u);
  EXPECT_EQ(DecodeInt16(out, userssys::kHeaderSize + userssys::kSecurity), 120);
}

TEST_F(PcboardTest, UsersSysExpiryDayNumberAndTimeAdjust) {
  SessionInfo info;
  ParseUsersSys(SampleUsersSys(1450), info);
  // "000000" is written as day number 0, and the −5 adjust takes the elapsed minutes from 30 to
  // 25.
  info.ExpirationDate = "000000";
  info.ElapsedTimeOn = 30;
  std::string out = FormatUsersSys(info, -5, end_);
  EXPECT_EQ(DecodeInt16(out, userssys::kHeaderSize + userssys::kExpiry), 0);
  EXPECT_EQ(DecodeInt16(out, userssys::kHeaderSize + userssys::kElapsed), 25);
  // 930301 lands past 32767 days, so the 16-bit field holds 34028 read as unsigned.
  info.ExpirationDate = "930301";
  out = FormatUsersSys(info, 0, end_);
  // Day numbers past 32767 fill the 16 bits as an unsigned count.
  EXPECT_EQ(static_cast<uint16_t>(DecodeInt16(out, userssys::kHeaderSize + userssys::kExpiry)),
            34028);
  // A negative count must come back as −2 from the 32-bit field, not as a large unsigned value.
  info.MessagesLeft = -2;  // sign-extended
  out = FormatUsersSys(info, 0, end_);
  EXPECT_EQ(DecodeInt32(out, userssys::kHeaderSize + userssys::kMessagesLeft), -2);
}

TEST_F(PcboardTest, MinutesWrittenBackAreHeldWithinSixteenBits) {
  // Every 16-bit minutes field of the write-back: PCBOARD.SYS minutes left (109) and minutes
  // used (54), for both kinds, and USERS.SYS minutes used today (180). A value past the field's
  // range is written as the nearest value it can hold, never as its low 16 bits.
  struct Case {
    int value;
    int16_t stored;
  } cases[] = {{25, 25},         {32767, 32767},   {32768, 32767}, {40000, 32767},
               {65536, 32767},   {100000, 32767},  {-5, -5},       {-32768, -32768},
               {-32769, -32768}, {-100000, -32768}};
  // USERS.SYS is written once; each Read below parses the files again, since the write-back of the
  // previous pass changed them.
  WriteFile(dir_ / "users.sys", SampleUsersSys(1500));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    for (const char* kind : {"PCBOARD.SYS", "USERS.SYS"}) {
      SCOPED_TRACE(kind);
      SessionInfo info = Read(kind);
      info.MinutesLeftNow = c.value;
      info.MinutesUsed = c.value;
      info.ElapsedTimeOn = 10;
      // The adjust is c.value − 10 with ElapsedTimeOn 10, so USERS.SYS minutes used today come to
      // c.value: 40000 gives 10 + 39990 = 40000, stored as 32767.
      EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui_, end_, c.value - 10}));
      std::string pcboard_sys = ReadFile(dir_ / "pcboard.sys");
      EXPECT_EQ(DecodeInt16(pcboard_sys, pcbsys::kMinutesLeft), c.stored);
      EXPECT_EQ(DecodeInt16(pcboard_sys, pcbsys::kMinutesUsed), c.stored);
      if (std::string(kind) == "USERS.SYS") {
        EXPECT_EQ(
            DecodeInt16(ReadFile(dir_ / "users.sys"), userssys::kHeaderSize + userssys::kElapsed),
            c.stored);
      }
    }
  }
}

TEST_F(PcboardTest, UsersSysWithoutPcboardSysShowsItsMessageAndEnds) {
  WriteFile(dir_ / "users.sys", SampleUsersSys(1500));
  // An absent PCBOARD.SYS and a 127-byte file of 'x' must both show the single message
  // "pcboard.sys" and end the program.
  for (const std::string& pcboard_sys : {std::string("none"), std::string(127, 'x')}) {
    SCOPED_TRACE(pcboard_sys.size());
    std::filesystem::remove(dir_ / "pcboard.sys");
    if (pcboard_sys != "none") WriteFile(dir_ / "pcboard.sys", pcboard_sys);
    // ui_ keeps what was shown across passes, so it is emptied first; otherwise the second pass
    // would see two messages.
    ui_.shown.clear();
    SessionInfo info;
    info.DropFilePath = dir_.Upper("USERS.SYS");
    EXPECT_THROW(ReadDropFile(info, DropFileContext{ui_, start_, "", nullptr}), EndProgram);
    EXPECT_EQ(ui_.shown, std::vector<std::string>{"pcboard.sys"});
  }
}

TEST_F(PcboardTest, EmptyConnectSpeedEndsSilently) {
  std::string rec = SamplePcboardSys();
  // An empty connect speed ends the program with nothing shown, unlike the missing PCBOARD.SYS
  // case above.
  EncodeText(rec, pcbsys::kConnectBaud, 5, "");
  WriteFile(dir_ / "pcboard.sys", rec);
  SessionInfo info;
  info.DropFilePath = dir_.Upper("PCBOARD.SYS");
  EXPECT_THROW(ReadDropFile(info, DropFileContext{ui_, start_, "", nullptr}), EndProgram);
  EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(PcboardTest, PcbdatVariableNamesPcboardDat) {
  std::filesystem::rename(dir_ / "pcboard.dat", dir_ / "main.dat");
  SessionInfo info;
  info.DropFilePath = dir_.Upper("PCBOARD.SYS");
  ReadDropFile(info, DropFileContext{ui_, start_, dir_.Upper("MAIN.DAT"), nullptr});
  EXPECT_EQ(info.PcboardDatPath, dir_.Upper("MAIN.DAT"));
  EXPECT_EQ(info.SecurityLevel, 110);
}

// Failures: each a RuntimeError with the number the error log shows.
TEST_F(PcboardTest, BadPcboardFilesAreRunTimeErrors) {
  struct Case {
    const char* name;
    std::function<void(PcboardTest&)> spoil;
    int code;
    int line;
  } cases[] = {
      {"PCBOARD.DAT under 119 lines", [](PcboardTest& t) { t.WritePcboardDat(118); }, 62, 51},
      {"PCBOARD.DAT missing",
       [](PcboardTest& t) { std::filesystem::remove(t.dir_ / "pcboard.dat"); }, 53, 51},
      {"users file missing", [](PcboardTest& t) { std::filesystem::remove(t.dir_ / "users"); }, 53,
       52},
      {"record past the end", [](PcboardTest& t) { WriteFile(t.dir_ / "users", Pattern(799, 4)); },
       63, 52},
      {"record number 0",
       [](PcboardTest& t) {
         std::string rec = SamplePcboardSys();
         // Record number 0 is rejected before any read, with the same code 63 as a record past the
         // end.
         EncodeInt16(rec, pcbsys::kUserRecord, 0);
         WriteFile(t.dir_ / "pcboard.sys", rec);
       },
       63, 52},
      {"PCBOARD.SYS truncated",
       [](PcboardTest& t) { WriteFile(t.dir_ / "pcboard.sys", SamplePcboardSys().substr(0, 100)); },
       62, 50},
      {"PCBOARD.SYS empty", [](PcboardTest& t) { WriteFile(t.dir_ / "pcboard.sys", ""); }, 62, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp is called again for each case so that the previous case's damage is undone before the
    // next one spoils the files.
    SetUp();
    c.spoil(*this);
    SessionInfo info;
    info.DropFilePath = dir_.Upper("PCBOARD.SYS");
    try {
      ReadDropFile(info, DropFileContext{ui_, start_, "", nullptr});
      ADD_FAILURE() << "no error";
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.code(), c.code) << e.what();
      EXPECT_EQ(e.line(), c.line);
    }
  }
}

TEST_F(PcboardTest, TruncatedUsersSysIsARunTimeError) {
  // 257 and 284 are one byte short of the short and long layouts. With the header's version 1500,
  // 284 bytes must be rejected even though 258 would do for an older version.
  for (size_t size : {size_t{0}, size_t{40}, size_t{257}, size_t{284}}) {
    SCOPED_TRACE(size);
    WriteFile(dir_ / "users.sys", SampleUsersSys(1500).substr(0, size));
    SessionInfo info;
    info.DropFilePath = dir_.Upper("USERS.SYS");
    try {
      ReadDropFile(info, DropFileContext{ui_, start_, "", nullptr});
      ADD_FAILURE() << "no error";
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.code(), 62);
      EXPECT_EQ(e.line(), 55);
    }
  }
}

TEST_F(PcboardTest, WriteProtectedUsersFileStopsTheWriteBack) {
  SessionInfo info = Read("PCBOARD.SYS");
  // With no write bit at all, CheckWritable refuses the file even when the tests run as root.
  std::filesystem::permissions(
      dir_ / "users", std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  SimulateSession(info, 12, 5, 120, end_);
  try {
    // The write-protected users file throws rather than being returned as an error. Both files
    // stay unchanged, so the users file is checked before PCBOARD.SYS is written.
    EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui_, end_, -5}));
    ADD_FAILURE() << "no error";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.code(), 70);
    EXPECT_EQ(e.line(), 211);
  }
  EXPECT_EQ(ReadFile(dir_ / "users"), users_);
  EXPECT_EQ(ReadFile(dir_ / "pcboard.sys"), SamplePcboardSys());  // not reached
}

TEST_F(PcboardTest, UsersFileGoneDuringTheCallIsNotMadeAgain) {
  // Deleted while the caller played: no new users file (a sparse one, its records all NUL,
  // would be read by the BBS as its users), the error comes back for the log, and the rest of
  // the write-back is done.
  WriteFile(dir_ / "users.sys", SampleUsersSys(1500));
  for (const char* kind : {"PCBOARD.SYS", "USERS.SYS"}) {
    SCOPED_TRACE(kind);
    // The users file is written again on each pass because the previous pass removed it.
    WriteFile(dir_ / "users", users_);
    SessionInfo info = Read(kind);
    std::string users_sys_before = ReadFile(dir_ / "users.sys");
    std::filesystem::remove(dir_ / "users");
    info.MinutesLeftNow = 33;
    std::optional<platform::RuntimeError> error =
        WriteBackDropFile(info, WriteBackContext{ui_, end_, 0});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), 53);
    EXPECT_EQ(error->line(), kLabelWriteUsersFile);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "users"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "USERS"));
    EXPECT_EQ(DecodeInt16(ReadFile(dir_ / "pcboard.sys"), pcbsys::kMinutesLeft), 33);
    if (std::string(kind) == "USERS.SYS") {
      EXPECT_NE(ReadFile(dir_ / "users.sys"), users_sys_before);  // written back as well
    }
  }
}

TEST(PcbUserRecordTest, LevelsBeyondAByteAreKeptInRange) {
  SessionInfo info;
  ParsePcbUserRecord(SampleUserRecord(), 1, info);
  // 300 does not fit the byte and is stored as 255; −4 is stored as 0.
  info.SecurityLevel = 300;
  info.ScreenLength = -4;
  std::string out = FormatPcbUserRecord(info);
  EXPECT_EQ(DecodeByte(out, pcbuser::kSecurity), 255);
  EXPECT_EQ(DecodeByte(out, pcbuser::kPageLength), 0);
  // The MM-DD-YY session date goes back to the record as YYMMDD: "01-02-94" becomes "940102".
  info.LastCallDate = "01-02-94";
  out = FormatPcbUserRecord(info);
  EXPECT_EQ(DecodeText(out, pcbuser::kLastCall, 6), "940102");
}

}  // namespace
}  // namespace dropfiles
