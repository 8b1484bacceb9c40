// The text drop files end to end: a BBS writes a sample file (lower-case name on disk, the
// path upper-cased as start-up hands it over), the door reads it, a call goes by (12 minutes,
// the sysop gives 5 and raises the level), the door writes it back.
#include "dropfiles/text_drop_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "dropfiles/drop_file_io.h"
#include "dropfiles/drop_file_test_util.h"
#include "dropfiles/session_setup.h"
#include "platform/errors.h"

namespace dropfiles {
namespace {

// Fixture for end-to-end runs: a temporary folder, a UI that records what it shows, and a start
// and end clock 12 minutes apart, so every EndCall shifts minutes left by -12 + 5.
class TextDropFileTest : public ::testing::Test {
 protected:
  // Reads `upper_path` as start-up does: ReadDropFile, then FinishSessionInfo.
  SessionInfo Read(const std::string& upper_path, std::vector<std::string> config_lines = {}) {
    SessionInfo info;
    // The path is the upper-cased one that start-up passes, while the tests write lower-case
    // names, so reading must find the file whatever its case; ResolvedDropFilePath records the
    // name found.
    info.DropFilePath = upper_path;
    size_t next = 0;
    // Configuration lines come one per call, in order, and then nullopt. config_lines and next are
    // captured by reference, so the context is only good until Read returns.
    DropFileContext context{ui_, start_, "", [&]() -> std::optional<std::string> {
                              if (next < config_lines.size()) return config_lines[next++];
                              return std::nullopt;
                            }};
    ReadDropFile(info, context);
    FinishSessionInfo(info);
    return info;
  }
  // 12 minutes in the door, 5 minutes given by the sysop, level raised.
  void EndCall(SessionInfo& info, int new_level) {
    // As the expectations below bear out, 45 minutes left at logon go back as 45 - 12 + 5 = 38.
    SimulateSession(info, 12, 5, new_level, end_);
    // Every test that ends a call requires WriteBackDropFile to return false.
    EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui_, end_, -5}));
  }

  TempDir dir_;
  RecordingUi ui_;
  // 10:20 gives LogonMinute 620 wherever a format takes the logon time from the clock. 10:32 is
  // the clock at write-back, 12 minutes later.
  platform::LocalTime start_ = At(10, 20);
  platform::LocalTime end_ = At(10, 32);
};

const std::vector<std::string> kDoorSys = {"COM2:",
                                           "19200",
                                           "8",
                                           "3",
                                           "38400",
                                           "Y",
                                           "N",
                                           "Y",
                                           "N",
                                           "JOHN Q PUBLIC",
                                           "SPRINGFIELD, IL",
                                           "217-555-1234",
                                           "217-555-9876",
                                           "SECRET",
                                           "110",
                                           "57",
                                           "12-04-93",
                                           "2700",
                                           "45",
                                           "gr",
                                           "24",
                                           "Y",
                                           "1,2,3",
                                           "7",
                                           "12-31-99",
                                           "42",
                                           "Z",
                                           "12",
                                           "34",
                                           "120",
                                           "2048",
                                           "07-04-70",
                                           "C:\\PCB\\MAIN",
                                           "C:\\PCB\\GEN",
                                           "SYSOP SAM",
                                           "JQP",
                                           "02:30",
                                           "Y",
                                           "N",
                                           "Y",
                                           "15",
                                           "30",
                                           "12-01-93",
                                           "10:15",
                                           "09:45",
                                           "99",
                                           "3",
                                           "512",
                                           "1024",
                                           "A COMMENT HERE",
                                           "5",
                                           "17"};

TEST_F(TextDropFileTest, DoorSysReadAndWrittenBack) {
  WriteFile(dir_ / "door.sys", JoinLines(kDoorSys));
  // Read both parses the file and runs FinishSessionInfo, so the fields checked next are those
  // after normalisation.
  SessionInfo info = Read(dir_.Upper("DOOR.SYS"));
  ExpectFields(info, {
                         {"DropFileKind", "3"},
                         {"ComPortName", "COM2:"},
                         {"ComPort", "2"},
                         {"BaudRateText", "19200"},
                         {"ConnectBaud", "19200"},
                         {"DataBits", "8"},
                         {"NodeNumber", "3"},
                         {"PortBaud", "38400"},
                         {"LocalDisplay", "-1"},
                         {"PrinterOn", "0"},
                         {"PageBell", "-1"},
                         {"CallerAlarm", "0"},
                         {"CallerName", "JOHN Q PUBLIC"},
                         {"CallerCity", "SPRINGFIELD, IL"},
                         {"HomePhone", "217-555-1234"},
                         {"DataPhone", "217-555-9876"},
                         {"Password", "SECRET"},
                         {"SecurityLevel", "110"},
                         {"TimesOn", "57"},
                         {"LastCallDate", "12-04-93"},
                         {"SecondsLeftText", "2700"},
                         {"TimeLeftMinutes", "45"},
                         {"GraphicsMode", "GR"},
                         {"AnsiColor", "-1"},
                         {"ScreenLength", "24"},
                         {"ExpertMode", "Y"},
                         {"ConferencesJoined", "1,2,3"},
                         {"ConferenceNumber", "7"},
                         {"ExpirationDate", "12-31-99"},
                         {"UserRecordNumber", "42"},
                         {"SysopCaller", "0"},
                         {"DefaultProtocol", "Z"},
                         {"Uploads", "12"},
                         {"Downloads", "34"},
                         {"DownloadKToday", "120"},
                         {"DownloadKLimit", "2048"},
                         {"BirthDate", "07-04-70"},
                         {"MainDirectory", "C:\\PCB\\MAIN"},
                         {"GenDirectory", "C:\\PCB\\GEN"},
                         {"BoardSysopName", "SYSOP SAM"},
                         {"AliasName", "JQP"},
                         {"EventTime", "02:30"},
                         {"ErrorCorrecting", "1"},
                         {"DoorSysLine39", "N"},
                         {"RecordLockingText", "Y"},
                         {"UseRecordLocking", "1"},
                         {"DefaultColor", "15"},
                         {"TimeCredits", "30"},
                         {"LastScanDate", "12-01-93"},
                         {"LogonTime", "10:15"},
                         {"LogonMinute", "615"},
                         {"LastCallTime", "09:45"},
                         {"MaxFilesDaily", "99"},
                         {"FilesToday", "3"},
                         {"UploadKTotal", "512"},
                         {"DownloadKTotal", "1024"},
                         {"UserComment", "A COMMENT HERE"},
                         {"DoorsOpened", "5"},
                         {"MessagesLeft", "17"},
                         {"FirstName", "JOHN"},
                         {"LocalMode", "0"},
                     });
  // The file on disk is door.sys although Read was given DOOR.SYS, so the resolved path keeps the
  // lower-case name.
  EXPECT_EQ(info.ResolvedDropFilePath, dir_ / "door.sys");
  EndCall(info, 120);
  // The level the sysop changed and the minutes left; line 20 ("gr") as the BBS wrote it.
  EXPECT_EQ(ReadFile(dir_ / "door.sys"), WithLines(kDoorSys, {{15, "120"}, {19, "38"}}));
  // Neither reading nor writing back showed anything to the user.
  EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(TextDropFileTest, DoorSysEdgeCases) {
  // COM0: makes the call local whatever line 2 says; "NG" is no ANSI colour.
  std::vector<std::string> lines = kDoorSys;
  lines[0] = "COM0:";
  lines[19] = "ng";
  SessionInfo info;
  ParseDoorSys(lines, start_, info);
  // FinishSessionInfo is what turns the LOCAL speed into LocalMode 1.
  FinishSessionInfo(info);
  ExpectFields(info, {{"ComPort", "0"},
                      {"ConnectBaud", "LOCAL"},
                      {"BaudRateText", "19200"},
                      {"LocalMode", "1"},
                      {"GraphicsMode", "NG"},
                      {"AnsiColor", "0"}});
  // Line 44 empty: logged on now.
  lines[43] = "";
  ParseDoorSys(lines, start_, info);
  ExpectFields(info, {{"LogonTime", "10:20"}, {"LogonMinute", "620"}});
}

TEST_F(TextDropFileTest, DoorSysOfOnly31LinesIsWrittenBackWith31) {
  std::vector<std::string> lines(kDoorSys.begin(), kDoorSys.begin() + 31);
  WriteFile(dir_ / "DOOR.SYS", JoinLines(lines));
  SessionInfo info = Read(dir_.Upper("DOOR.SYS"));
  ExpectFields(
      info,
      {{"BirthDate", ""}, {"MainDirectory", ""}, {"MessagesLeft", "0"}, {"LogonTime", "10:20"}});
  EndCall(info, 110);
  lines[18] = "38";
  EXPECT_EQ(ReadFile(dir_ / "DOOR.SYS"), JoinLines(lines));
}

TEST_F(TextDropFileTest, DoorSysOf33LinesIsWrittenBackWith33) {
  std::vector<std::string> lines(kDoorSys.begin(), kDoorSys.begin() + 33);
  SessionInfo info;
  ParseDoorSys(lines, start_, info);
  info.MinutesLeftNow = 45;
  EXPECT_EQ(FormatDoorSys(info), JoinLines(lines));
}

// Line ends as the BBS wrote them (Synchronet and WWIV write LF alone): read like CR LF,
// written back with the same line ends, every other byte as with CR LF.
TEST_F(TextDropFileTest, LinesEndingInLfOrCrAloneReadLikeCrLfAndGoBackTheSame) {
  // end is a copy per pass, and each pass rewrites the same file, so every ending is read and
  // written back on its own.
  for (const std::string end : {"\n", "\r", "\r\n"}) {
    SCOPED_TRACE(end == "\n" ? "LF" : end == "\r" ? "CR" : "CR LF");
    std::string bytes;
    for (const std::string& line : kDoorSys) bytes += line + end;
    WriteFile(dir_ / "door.sys", bytes);
    SessionInfo info = Read(dir_.Upper("DOOR.SYS"));
    EXPECT_EQ(info.CallerName, "JOHN Q PUBLIC");
    EXPECT_EQ(info.MessagesLeft, 17);
    EndCall(info, 110);
    std::string expected = WithLines(kDoorSys, {{19, "38"}});
    // Each CR LF of the expected text becomes end. The search resumes after the ending just put
    // in, so a lone CR or LF is not found again.
    for (size_t at = expected.find("\r\n"); at != std::string::npos;
         at = expected.find("\r\n", at + end.size())) {
      expected.replace(at, 2, end);
    }
    EXPECT_EQ(ReadFile(dir_ / "door.sys"), expected);
  }
}

// CALLINFO.BBS of 36 lines. Index 1 is the speed code, index 7 the user record, index 27 the
// local/remote word and index 28 the port.
const std::vector<std::string> kCallInfo = {
    "JANE DOE", "3",        "PORTLAND, OR", "80",       "60",       "COLOR",  "PASSW0RD",
    "1",        "14",       "CALLINFO10",   "09:50",    "1,5,9",    "2",      "5000",
    "300",      "1616",     "503-555-0000", "12/04/93", "N",        "X",      "11-30-93",
    "222",      "23",       "LINE24",       "25",       "26",       "LINE27", "REMOTE",
    "COM1",     "01-02-60", "38400",        "LINE32",   "MNP5/V42", "LINE34", "4",
    "LINE36"};

TEST_F(TextDropFileTest, CallInfoReadAndWrittenBack) {
  WriteFile(dir_ / "callinfo.bbs", JoinLines(kCallInfo));
  SessionInfo info = Read(dir_.Upper("CALLINFO.BBS"));
  ExpectFields(info, {
                         {"DropFileKind", "4"},
                         {"CallerName", "JANE DOE"},
                         {"ConnectBaud", "9600"},
                         {"CallerCity", "PORTLAND, OR"},
                         {"SecurityLevel", "80"},
                         {"TimeLeftMinutes", "60"},
                         {"GraphicsMode", "COLOR"},
                         {"AnsiColor", "-1"},
                         {"Password", "PASSW0RD"},
                         {"UserRecordNumber", "1"},
                         {"SysopCaller", "1"},
                         {"MinutesUsed", "14"},
                         {"CallInfoLine10", "CALLINFO10"},
                         {"LogonTimeText", "09:50"},
                         {"LogonTime", "09:50"},
                         {"LogonMinute", "590"},
                         {"ConferencesJoined", "1,5,9"},
                         {"FilesToday", "2"},
                         {"DownloadKLimit", "5000"},
                         {"DownloadKToday", "300"},
                         {"CallInfoLine16", "1616"},
                         {"HomePhone", "503-555-0000"},
                         {"CallInfoLine18", "12/04/93"},
                         {"LastCallDate", "12-04-93"},
                         {"ExpertMode", "N"},
                         {"DefaultProtocol", "X"},
                         {"LastScanDate", "11-30-93"},
                         {"TimesOn", "222"},
                         {"ScreenLength", "23"},
                         {"CallInfoLine24", "LINE24"},
                         {"Uploads", "25"},
                         {"Downloads", "26"},
                         {"CallInfoLine27", "LINE27"},
                         {"CallInfoLine28", "REMOTE"},
                         {"ComPortName", "COM1"},
                         {"ComPort", "1"},
                         {"BirthDate", "01-02-60"},
                         {"PortBaud", "38400"},
                         {"CallInfoLine32", "LINE32"},
                         {"ErrorCorrectionText", "MNP5/V42"},
                         {"ErrorCorrecting", "-1"},
                         {"CallInfoLine34", "LINE34"},
                         {"NodeNumber", "4"},
                         {"CallInfoLine36", "LINE36"},
                         {"LocalMode", "0"},
                         {"FirstName", "JANE"},
                         {"LocalDisplay", "-1"},
                     });
  EndCall(info, 90);
  // Line 9: minutes since logon at 09:50, now 10:32.
  EXPECT_EQ(ReadFile(dir_ / "callinfo.bbs"),
            WithLines(kCallInfo, {{4, "90"}, {5, "53"}, {9, "42"}}));
}

TEST_F(TextDropFileTest, CallInfoCodesAndShortFiles) {
  std::vector<std::string> lines = kCallInfo;
  lines[1] = "7";  // not in the table: kept both ways
  lines[27] = "local";
  SessionInfo info;
  ParseCallInfo(lines, info);
  EXPECT_EQ(info.ConnectBaud, "LOCAL");  // line 28 says local
  lines[27] = "REMOTE";
  ParseCallInfo(lines, info);
  EXPECT_EQ(info.ConnectBaud, "7");
  info.MinutesLeftNow = 60;
  info.MinutesUsed = 14;
  EXPECT_EQ(FormatCallInfo(info), JoinLines(lines));

  // 30 lines: node 1, the optional lines empty; the 30 lines go back, no more.
  const std::vector<std::string> thirty(kCallInfo.begin(), kCallInfo.begin() + 30);
  SessionInfo short_info;
  ParseCallInfo(thirty, short_info);
  EXPECT_EQ(short_info.NodeNumber, 1);
  EXPECT_EQ(short_info.PortBaud, "");
  short_info.MinutesLeftNow = 60;
  short_info.MinutesUsed = 15;
  EXPECT_EQ(FormatCallInfo(short_info), WithLines(thirty, {{9, "15"}}));
}

const std::vector<std::string> kDorinfo = {"THE CASTLE BBS",
                                           "SAM",
                                           "SYSOP",
                                           "COM2",
                                           "19200 BAUD,N,8,1",
                                           "-1",
                                           "JANE",
                                           "SMITH",
                                           "AUSTIN, TX",
                                           "1",
                                           " 95",
                                           " 50",
                                           "LINE13"};

TEST_F(TextDropFileTest, DorinfoReadAndWrittenBack) {
  WriteFile(dir_ / "dorinfo2.def", JoinLines(kDorinfo));
  // The node comes from the 2 in DORINFO2.DEF. CallerName joins the first-name and last-name
  // lines, and graphics 1 gives AnsiColor -1.
  SessionInfo info = Read(dir_.Upper("DORINFO2.DEF"));
  ExpectFields(info, {
                         {"DropFileKind", "6"},
                         {"DropBbsName", "THE CASTLE BBS"},
                         {"BoardSysopFirstName", "SAM"},
                         {"BoardSysopLastName", "SYSOP"},
                         {"ComPortName", "COM2"},
                         {"ComPort", "2"},
                         {"DorinfoBaudLine", "19200 BAUD,N,8,1"},
                         {"ConnectBaud", "19200"},
                         {"PortBaud", "19200"},
                         {"RecordLockingText", "-1"},
                         {"FirstName", "JANE"},
                         {"LastName", "SMITH"},
                         {"CallerName", "JANE SMITH"},
                         {"CallerCity", "AUSTIN, TX"},
                         {"GraphicsMode", "1"},
                         {"AnsiColor", "-1"},
                         {"SecurityLevel", "95"},
                         {"TimeLeftMinutes", "50"},
                         {"TrailingLine", "LINE13"},
                         {"NodeNumber", "2"},
                         {"LocalDisplay", "-1"},
                         {"LogonTime", "10:20"},
                         {"LogonMinute", "620"},
                         {"TimesOn", "1"},
                         {"LastCallDate", "01-01-80"},
                         {"SysopCaller", "0"},
                         {"LocalMode", "0"},
                     });
  // Level 100 and 50 - 12 + 5 = 43 minutes go back, each with its leading blank.
  EndCall(info, 100);
  EXPECT_EQ(ReadFile(dir_ / "dorinfo2.def"), WithLines(kDorinfo, {{11, " 100"}, {12, " 43"}}));
}

TEST_F(TextDropFileTest, DorinfoEdgeCases) {
  // Twelve lines with port COM0 and graphics 0: the call is local, so this DORINFO caller counts
  // as the sysop, and there is no ANSI colour.
  std::vector<std::string> lines(kDorinfo.begin(), kDorinfo.begin() + 12);
  lines[3] = "COM0";
  lines[9] = "0";
  SessionInfo info;
  // DORINFOA.DEF is expected to give node 1, as is DORINFO.DEF with nothing after the name, below.
  ParseDorinfo(lines, "C:\\BBS\\DORINFOA.DEF", start_, info);
  FinishSessionInfo(info);
  ExpectFields(info, {{"NodeNumber", "1"},
                      {"ComPort", "0"},
                      {"ConnectBaud", "LOCAL"},
                      {"SysopCaller", "1"},
                      {"LocalMode", "1"},
                      {"AnsiColor", "0"},
                      {"TrailingLine", ""}});
  // Both are set after parsing, so both lines differ from what was read and are written in the
  // format's own form.
  info.SecurityLevel = -5;
  info.MinutesLeftNow = 0;
  // 12 lines back (no trailing line), "COM0" for a local call, "-5" without a blank.
  EXPECT_EQ(FormatDorinfo(info), WithLines(lines, {{4, "COM0"}, {11, "-5"}, {12, " 0"}}));
  SessionInfo root;
  ParseDorinfo(lines, "C:\\DORINFO.DEF", start_, root);
  EXPECT_EQ(root.NodeNumber, 1);
}

// SFDOORS.DAT of 33 lines. Index 4 is the speed, index 5 the port, index 14 the logon seconds and
// index 20 the error-correction flag.
const std::vector<std::string> kSfDoors = {
    "17",   "JOHN DOE", "PWD",  "JOHN",     "2400",       "1",     "75",   "888", "LINE9",
    "TRUE", "50",       "6",    "7",        "90",         "34200", "1600", "L17", "L18",
    "L19",  "L20",      "TRUE", "L22",      "L23",        "5",     "2525", "26",  "2700",
    "280",  "2900",     "3000", "555-1212", "DALLAS, TX", "L33"};

TEST_F(TextDropFileTest, SfDoorsReadAndWrittenBack) {
  WriteFile(dir_ / "sfdoors.dat", JoinLines(kSfDoors));
  SessionInfo info = Read(dir_.Upper("SFDOORS.DAT"));
  ExpectFields(
      info, {
                {"DropFileKind", "7"},     {"UserRecordNumber", "17"},   {"CallerName", "JOHN DOE"},
                {"Password", "PWD"},       {"FirstName", "JOHN"},        {"ConnectBaud", "2400"},
                {"ComPort", "1"},          {"TimeLeftMinutes", "75"},    {"SfDoorsLine8", "888"},
                {"SfDoorsLine9", "LINE9"}, {"SfDoorsAnsiText", "TRUE"},  {"AnsiTerminal", "-1"},
                {"AnsiColor", "-1"},       {"SecurityLevel", "50"},      {"Uploads", "6"},
                {"Downloads", "7"},        {"TimeAllowed", "90"},        {"SfDoorsLine15", "34200"},
                {"LogonTime", "9:30"},     {"LogonMinute", "620"},       {"SfDoorsLine16", "1600"},
                {"SfDoorsLine17", "L17"},  {"SfDoorsLine20", "L20"},     {"ErrorCorrecting", "1"},
                {"SfDoorsLine22", "L22"},  {"SfDoorsLine23", "L23"},     {"NodeNumber", "5"},
                {"SfDoorsLine25", "2525"}, {"FilesToday", "26"},         {"DownloadKLimit", "2700"},
                {"DownloadKToday", "280"}, {"UploadKTotal", "2900"},     {"DownloadKTotal", "3000"},
                {"HomePhone", "555-1212"}, {"CallerCity", "DALLAS, TX"}, {"TrailingLine", "L33"},
                {"LocalDisplay", "-1"},    {"LastCallDate", "03-07-94"}, {"TimesOn", "1"},
                {"LocalMode", "0"},
            });
  EndCall(info, 60);
  EXPECT_EQ(ReadFile(dir_ / "sfdoors.dat"), WithLines(kSfDoors, {{7, "68"}, {11, "60"}}));
}

TEST_F(TextDropFileTest, SfDoorsLocalSpeedAndNoTrailingLine) {
  std::vector<std::string> lines(kSfDoors.begin(), kSfDoors.begin() + 32);
  lines[4] = "0";
  lines[20] = "false";
  SessionInfo info;
  ParseSfDoors(lines, start_, info);
  FinishSessionInfo(info);
  ExpectFields(info, {{"ConnectBaud", "LOCAL"}, {"LocalMode", "1"}, {"ErrorCorrecting", "0"}});
  info.MinutesLeftNow = 75;
  EXPECT_EQ(FormatSfDoors(info), JoinLines(lines));  // "false" as the BBS wrote it
}

const std::vector<std::string> kUserInfo = {
    "JOHN Q PUBLIC", "14400", "UI3",  "UI4", "Y",    "10:05", "UI7",  "55",      "UI9", "10", "11",
    "UI12",          "13",    "UI14", "JQ",  "UI16", "1700",  "1800", "12-15-93"};

TEST_F(TextDropFileTest, UserInfoReadsDoorSysFirstAndWritesOnlyItself) {
  WriteFile(dir_ / "door.sys", JoinLines(kDoorSys));
  WriteFile(dir_ / "userinfo.dat", JoinLines(kUserInfo));
  // Reading USERINFO.DAT first reads the DOOR.SYS in its folder. The values USERINFO.DAT gives
  // replace those from DOOR.SYS.
  SessionInfo info = Read(dir_.Upper("USERINFO.DAT"));
  ExpectFields(info, {
                         {"DropFileKind", "8"},
                         {"CallerName", "JOHN Q PUBLIC"},
                         {"ConnectBaud", "14400"},
                         {"CallInfoLine27", "UI3"},
                         {"DoorSysLine39", "UI4"},
                         {"ErrorCorrecting", "1"},
                         {"LogonTimeText", "10:05"},
                         {"LogonTime", "10:05"},
                         {"LogonMinute", "605"},
                         {"CallInfoLine10", "UI7"},
                         {"TimeLeftMinutes", "55"},
                         {"UserInfoLine9", "UI9"},
                         {"LastConference", "10"},
                         {"UserInfoLine11", "11"},
                         {"UserInfoLine12", "UI12"},
                         {"UserInfoLine13", "13"},
                         {"CallInfoLine36", "UI14"},
                         {"AliasName", "JQ"},
                         {"UserInfoLine16", "UI16"},
                         {"UserInfoLine17", "1700"},
                         {"UserInfoLine18", "1800"},
                         {"LastScanDate", "12-15-93"},
                         // From DOOR.SYS, which USERINFO.DAT does not give:
                         {"SecurityLevel", "110"},
                         {"ComPort", "2"},
                         {"NodeNumber", "3"},
                         {"PortBaud", "38400"},
                     });
  EXPECT_EQ(info.ResolvedDropFilePath, dir_ / "userinfo.dat");
  EndCall(info, 120);
  EXPECT_EQ(ReadFile(dir_ / "userinfo.dat"), WithLines(kUserInfo, {{8, "48"}}));
  EXPECT_EQ(ReadFile(dir_ / "door.sys"), JoinLines(kDoorSys));
}

const std::vector<std::string> kTriBbs = {
    "5",     "ALICE WONDER  ", "RABBIT",     "60",       " Y ",       "Y",
    "40",    "555-0001",       "WONDERLAND", "05/04/62", "2",         "1",
    "14400", "38400",          "L15 ",       "Y",        " TRI BBS ", "HATTER MAD"};

TEST_F(TextDropFileTest, TriBbsReadUnstrippedAndWrittenBack) {
  WriteFile(dir_ / "tribbs.sys", JoinLines(kTriBbs));
  SessionInfo info = Read(dir_.Upper("TRIBBS.SYS"));
  ExpectFields(info, {
                         {"DropFileKind", "10"},
                         {"UserRecordNumber", "5"},
                         {"SysopCaller", "0"},
                         {"CallerName", "ALICE WONDER  "},
                         {"FirstName", "ALICE"},
                         {"Password", "RABBIT"},
                         {"SecurityLevel", "60"},
                         {"ExpertMode", "Y"},
                         {"AnsiTerminal", "-1"},
                         {"TimeLeftMinutes", "40"},
                         {"HomePhone", "555-0001"},
                         {"CallerCity", "WONDERLAND"},
                         {"BirthDate", "05/04/62"},
                         {"NodeNumber", "2"},
                         {"ComPort", "1"},
                         {"ConnectBaud", "14400"},
                         {"PortBaud", "38400"},
                         {"TriBbsLine15", "L15 "},
                         {"ErrorCorrecting", "-1"},
                         {"DropBbsName", "TRI BBS"},
                         {"SysopName", "HATTER MAD"},
                         {"SysopFirstName", "HATTER"},
                         {"SysopLastName", "MAD"},
                         {"LocalDisplay", "-1"},
                         {"LogonTime", "10:20"},
                         {"TimesOn", "1"},
                         {"LastCallDate", "01-01-80"},
                         {"AnsiColor", "0"},
                         {"LocalMode", "0"},
                     });
  EndCall(info, 70);
  EXPECT_EQ(ReadFile(dir_ / "tribbs.sys"), WithLines(kTriBbs, {{4, "70"}, {7, "33"}}));
}

TEST_F(TextDropFileTest, TriBbsZeroSpeedsMeanLocalBothWays) {
  std::vector<std::string> lines = kTriBbs;
  // Indices 12 and 13 are the connect and port speeds. 0 in each becomes LOCAL, which formats back
  // as 0.
  lines[12] = "0";
  lines[13] = "0";
  SessionInfo info;
  ParseTriBbs(lines, start_, info);
  FinishSessionInfo(info);
  ExpectFields(info, {{"ConnectBaud", "LOCAL"}, {"PortBaud", "LOCAL"}, {"LocalMode", "1"}});
  info.MinutesLeftNow = 40;
  EXPECT_EQ(FormatTriBbs(info), JoinLines(lines));
}

TEST_F(TextDropFileTest, GtUserReadWithConfigLinesAndNeverWritten) {
  // A single GTUSER.BBS line of blank-separated fields. The semicolon in the name is expected to
  // read as a blank (last name SMITH JR), and 2400,9600 as the port and connect speeds.
  const std::string line = "a JOHN SMITH;JR SY 2400,9600 ANSI 12-04-93 60 45 10:15\r\n";
  WriteFile(dir_ / "gtuser.bbs", line);
  // The config lines give ComPortName and ComPort 2 and NodeNumber 3. The third line is not
  // checked.
  SessionInfo info = Read(dir_.Upper("GTUSER.BBS"), {"2", "3", "GAME LINE 1"});
  ExpectFields(info, {
                         {"DropFileKind", "9"},
                         {"SecurityLevel", "26"},
                         {"FirstName", "JOHN"},
                         {"LastName", "SMITH JR"},
                         {"CallerName", "JOHN SMITH JR"},
                         {"SysopCaller", "1"},
                         {"PortBaud", "2400"},
                         {"ConnectBaud", "9600"},
                         {"AnsiColor", "-1"},
                         {"LastCallDate", "12-04-93"},
                         {"LogonTime", "10:15"},
                         {"LogonMinute", "615"},
                         {"TimeLeftMinutes", "40"},
                         {"LocalDisplay", "-1"},
                         {"ComPortName", "2"},
                         {"ComPort", "2"},
                         {"NodeNumber", "3"},
                     });
  // GTUSER.BBS is read only, so after the call its bytes are exactly those written.
  EndCall(info, 30);
  EXPECT_EQ(ReadFile(dir_ / "gtuser.bbs"), line);
  EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(TextDropFileTest, GtUserEdgeCases) {
  // Minutes A 60, B 45, logged on 10 minutes ago: 35 left. Upper-case B is level 51.
  SessionInfo info;
  ParseGtUser({"B JOHN SMITH X 2400 NONE 12-04-93 60 45 10:10"}, At(10, 20), info);
  ExpectFields(info, {{"TimeLeftMinutes", "35"},
                      {"SecurityLevel", "51"},
                      {"AnsiColor", "0"},
                      {"ConnectBaud", "2400"},
                      {"SysopCaller", "0"}});
  // Logged on before midnight, door started after it.
  ParseGtUser({"5 JOHN SMITH X LOCAL ANSI 12-04-93 60 45 23:55"}, At(0, 5), info);
  ExpectFields(info,
               {{"TimeLeftMinutes", "35"}, {"SecurityLevel", "57"}, {"ConnectBaud", "LOCAL"}});
  // A configuration file of four lines: port 1, node 1.
  WriteFile(dir_ / "gtuser.bbs", "! JOHN SMITH X 2400 ANSI 12-04-93 60 45 10:15\r\n");
  // Read is given no config lines here, so the context's reader returns nullopt from its first
  // call.
  SessionInfo four = Read(dir_.Upper("GTUSER.BBS"));
  ExpectFields(four, {{"ComPort", "1"}, {"NodeNumber", "1"}, {"SecurityLevel", "63"}});
}

TEST_F(TextDropFileTest, GtUserWithTooFewBlanksIsARunTimeError) {
  // Each text lacks fields: one minutes field missing, a single token, an empty line, no logon
  // time, and a short record. All must throw the same code and line.
  for (const char* text : {"a JOHN SMITH X 2400 ANSI 12-04-93 60 10:15", "a", "",
                           "a JOHN SMITH X 2400 ANSI 1 60 45", "a J S X 2400 ANSI 12-04-93"}) {
    SCOPED_TRACE(text);
    SessionInfo info;
    // A different exception type is not caught here and fails the test. No throw at all is
    // reported by ADD_FAILURE.
    try {
      ParseGtUser({text}, start_, info);
      ADD_FAILURE() << "no error";
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.code(), 5);
      EXPECT_EQ(e.line(), 45);
    }
  }
}

// A port the door cannot use (COM16 and up, a negative or missing number, text) makes neither a
// local call nor a sysop, in any kind that names a port, and its line goes back as the BBS
// wrote it; only port 0 or the word LOCAL says the call is local. A DORINFOx.DEF caller on
// COM16 used to count as the sysop (unlimited turns).
TEST_F(TextDropFileTest, OnlyAPortThatSaysSoMakesACallLocal) {
  // One row per kind that names its port as text. port_line counts from 1, parse and format wrap
  // the kind's functions, and local_is_sysop says whether a local call makes the sysop.
  struct Kind {
    const char* name;
    std::vector<std::string> lines;
    size_t port_line;
    std::function<void(const std::vector<std::string>&, SessionInfo&)> parse;
    std::function<std::string(const SessionInfo&)> format;
    bool local_is_sysop;  // a local call is the sysop's own
  };
  std::vector<std::string> call_info = kCallInfo;
  call_info[7] = "12";  // not the sysop's user record
  const Kind kinds[] = {
      {"DOOR.SYS", kDoorSys, 1,
       [&](const auto& lines, SessionInfo& info) { ParseDoorSys(lines, start_, info); },
       FormatDoorSys, false},
      {"CALLINFO.BBS", call_info, 29,
       [](const auto& lines, SessionInfo& info) { ParseCallInfo(lines, info); }, FormatCallInfo,
       false},
      {"DORINFO1.DEF", kDorinfo, 4,
       [&](const auto& lines, SessionInfo& info) {
         ParseDorinfo(lines, "/BBS/DORINFO1.DEF", start_, info);
       },
       FormatDorinfo, true},
  };
  // Only COM0, COM0:, LOCAL and local are local. COM2 is the one usable port, so it alone gives a
  // ComPort other than 0.
  const struct {
    const char* port;
    bool local;
  } ports[] = {{"COM16", false}, {"COM99:", false}, {"COM-1", false}, {"COM", false},
               {"", false},      {"NONE", false},   {"COM0", true},   {"COM0:", true},
               {"LOCAL", true},  {"local", true},   {"COM2", false}};
  for (const Kind& kind : kinds) {
    for (const auto& port : ports) {
      SCOPED_TRACE(std::string(kind.name) + " port \"" + port.port + "\"");
      std::vector<std::string> lines = kind.lines;
      // The port line is replaced in a fresh copy on each pass, so kinds and ports do not affect
      // each other.
      lines[kind.port_line - 1] = port.port;
      SessionInfo info;
      kind.parse(lines, info);
      FinishSessionInfo(info);
      EXPECT_EQ(info.LocalMode, port.local ? 1 : 0);
      EXPECT_EQ(info.ConnectBaud == "LOCAL", port.local);
      EXPECT_EQ(info.SysopCaller, port.local && kind.local_is_sysop ? 1 : 0);
      EXPECT_EQ(info.ComPort, std::string(port.port) == "COM2" ? 2 : 0);
      // Minutes left stay as read, so no line is written anew and the port line must come back
      // exactly.
      info.MinutesLeftNow = info.TimeLeftMinutes;
      const std::vector<std::string> back = SplitLinesUnpadded(kind.format(info), 100, false);
      // Guards the index below, so a short output fails here instead of reading past the end.
      ASSERT_GE(back.size(), kind.port_line);
      EXPECT_EQ(back[kind.port_line - 1], port.port);
    }
  }
  // A DORINFOx.DEF on COM0 whose caller the BBS hands over on a line of its own: served on
  // that line, and not the sysop; a DOOR.SYS sysop (user record 1) stays the sysop.
  std::vector<std::string> dorinfo = kDorinfo;
  dorinfo[3] = "COM0";
  SessionInfo on_line;
  ParseDorinfo(dorinfo, "/BBS/DORINFO1.DEF", start_, on_line);
  FinishSessionInfo(on_line);
  EXPECT_EQ(on_line.SysopCaller, 1);
  // TakeCallerOnALine clears LocalMode and, for DORINFO only, SysopCaller. ConnectBaud stays
  // LOCAL, so with 50 minutes as read the file formats back unchanged.
  TakeCallerOnALine(on_line);
  ExpectFields(on_line, {{"LocalMode", "0"}, {"SysopCaller", "0"}, {"ConnectBaud", "LOCAL"}});
  on_line.MinutesLeftNow = 50;
  EXPECT_EQ(FormatDorinfo(on_line), JoinLines(dorinfo));
  std::vector<std::string> door_sys = kDoorSys;
  door_sys[0] = "COM0:";
  door_sys[25] = "1";
  SessionInfo sysop;
  ParseDoorSys(door_sys, start_, sysop);
  FinishSessionInfo(sysop);
  TakeCallerOnALine(sysop);
  ExpectFields(sysop, {{"LocalMode", "0"}, {"SysopCaller", "1"}});

  // The kinds that give the port as a number never took a local call or the sysop from it.
  std::vector<std::string> sf = kSfDoors;
  // SFDOORS.DAT and TRIBBS.SYS give the port as a number, so 16 is kept as ComPort 16 and makes
  // neither a local call nor a sysop.
  sf[5] = "16";
  SessionInfo sf_info;
  ParseSfDoors(sf, start_, sf_info);
  FinishSessionInfo(sf_info);
  ExpectFields(sf_info, {{"ComPort", "16"}, {"LocalMode", "0"}, {"SysopCaller", "0"}});
  std::vector<std::string> tri = kTriBbs;
  tri[11] = "16";
  SessionInfo tri_info;
  ParseTriBbs(tri, start_, tri_info);
  FinishSessionInfo(tri_info);
  ExpectFields(tri_info, {{"ComPort", "16"}, {"LocalMode", "0"}, {"SysopCaller", "0"}});
}

// Yes/no lines read in any case: a BBS writing "y" means yes, and the line goes back as it was.
TEST_F(TextDropFileTest, YesNoLinesReadInAnyCase) {
  std::vector<std::string> door_sys = kDoorSys;
  for (size_t n : {6, 7, 8, 9, 38, 40}) door_sys[n - 1] = "y";
  SessionInfo info;
  ParseDoorSys(door_sys, start_, info);
  ExpectFields(info, {{"LocalDisplay", "-1"},
                      {"PrinterOn", "-1"},
                      {"PageBell", "-1"},
                      {"CallerAlarm", "-1"},
                      {"ErrorCorrecting", "1"},
                      {"UseRecordLocking", "1"}});
  // 45 as read, so every y line goes back in lower case as the BBS wrote it.
  info.MinutesLeftNow = 45;
  EXPECT_EQ(FormatDoorSys(info), JoinLines(door_sys));
  std::vector<std::string> tri = kTriBbs;
  tri[5] = "y";
  tri[15] = " y";
  SessionInfo tri_info;
  ParseTriBbs(tri, start_, tri_info);
  ExpectFields(tri_info, {{"AnsiTerminal", "-1"}, {"ErrorCorrecting", "-1"}});
  std::vector<std::string> user_info = kUserInfo;
  user_info[4] = "y";
  SessionInfo ui_info;
  ParseUserInfo(user_info, ui_info);
  EXPECT_EQ(ui_info.ErrorCorrecting, 1);
  std::vector<std::string> call_info = kCallInfo;
  call_info[5] = "Color";
  SessionInfo ci_info;
  ParseCallInfo(call_info, ci_info);
  EXPECT_EQ(ci_info.AnsiColor, -1);
}

}  // namespace
}  // namespace dropfiles
