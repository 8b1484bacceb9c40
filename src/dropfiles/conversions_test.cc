/*
 * Checks the conversion helpers against fixed inputs and outputs. Through them it also checks the
 * drop-file kind chooser and the session setup. Table tests run each row under SCOPED_TRACE so
 * that a failure names its input.
 */
#include "dropfiles/conversions.h"

#include <gtest/gtest.h>

#include "dropfiles/drop_file_kind.h"
#include "dropfiles/drop_file_test_util.h"
#include "dropfiles/session_setup.h"
#include "platform/errors.h"

namespace dropfiles {
namespace {

// Each row pins one ValueOf rule: a blank or tab skipped, "+" accepted, "D" as exponent and
// trailing text ignored. A lone sign or point gives 0, an exponent without digits is dropped, and
// an underflow gives 0.
TEST(ValueOfTest, TakesTheNumberAtTheStart) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"45", 45},   {"  45", 45},  {"-12", -12},   {"+7", 7}, {"3.5", 3.5}, {"1e3", 1000},
      {"2D2", 200}, {"12:30", 12}, {"45 MIN", 45}, {"", 0},   {"ABC", 0},   {"-", 0},
      {".", 0},     {".5", 0.5},   {"1e", 1},      {"07", 7}, {"\t9", 9},   {"1e-400", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(ValueOf(c.text), c.value);
  }
}

// Rounding happens in the limiting step, not in ValueOf. Halves go to the even neighbour for both
// signs (2.5 to 2, -2.5 to -2), while 2.51 goes to 3.
TEST(ValueOfTest, StoredRoundedHalvesToEven) {
  EXPECT_EQ(LimitToInt16(ValueOf("2.5")), 2);
  EXPECT_EQ(LimitToInt16(ValueOf("3.5")), 4);
  EXPECT_EQ(LimitToInt16(ValueOf("-2.5")), -2);
  EXPECT_EQ(LimitToInt16(ValueOf("2.51")), 3);
  EXPECT_EQ(LimitToInt32(ValueOf("100000.5")), 100000);
}

// Each text is read into both widths. Values within 32 bits pass the 32-bit field but clamp in the
// 16-bit one, "1e999" clamps to each field's bound, and text without a number gives 0.
TEST(ValueOfTest, TooLargeForTheFieldIsLimitedToIt) {
  const struct {
    const char* text;
    int16_t in16;
    int32_t in32;
  } cases[] = {
      {"32767", 32767, 32767},
      {"-32768", -32768, -32768},
      {"32768", 32767, 32768},
      {"-32769", -32768, -32769},
      {"65535", 32767, 65535},
      {"1e9", 32767, 1000000000},
      {"2147483647", 32767, 2147483647},
      {"2147483648", 32767, 2147483647},
      {"-2147483649", -32768, -2147483647 - 1},
      {"1e999", 32767, 2147483647},
      {"-1e999", -32768, -2147483647 - 1},
      {"", 0, 0},
      {"text", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Int16Of(c.text), c.in16);
    EXPECT_EQ(Int32Of(c.text), c.in32);
  }
}

// The lines hit each CarriedNumber branch. A plain number takes the format's form, and a clamped
// value ("32768" stored as 32767) keeps its line. Blank and text lines read as 0, and padded or
// zero-led forms of 7 return as written. An n past the lines, or no lines, falls back to the
// format's form.
TEST(ConversionsTest, CarriedNumberIsThePlainFormOnlyWhenTheLineWasJustThat) {
  const std::vector<std::string> read = {"45", "32768", "", "text", " 7", "007", "-1"};
  EXPECT_EQ(CarriedNumber(read, 1, 45), "45");
  EXPECT_EQ(CarriedNumber(read, 1, 45, " 45"), " 45");  // the format's own form
  EXPECT_EQ(CarriedNumber(read, 2, 32767), "32768");     // limited on reading
  EXPECT_EQ(CarriedNumber(read, 3, 0), "");
  EXPECT_EQ(CarriedNumber(read, 4, 0), "text");
  EXPECT_EQ(CarriedNumber(read, 5, 7), " 7");
  EXPECT_EQ(CarriedNumber(read, 6, 7), "007");
  EXPECT_EQ(CarriedNumber(read, 7, -1), "-1");
  EXPECT_EQ(CarriedNumber(read, 8, 12), "12");  // past the lines read
  EXPECT_EQ(CarriedNumber({}, 1, 12), "12");    // a session not read from a file
}

// The JoinLines case shows the last line also gets its end, so a file read with LF can go back
// with LF.
TEST(ConversionsTest, LineEndOfAFileIsThatOfItsFirstLine) {
  EXPECT_EQ(LineEndOf("COM1:\r\n19200\r\n"), "\r\n");
  EXPECT_EQ(LineEndOf("COM1:\n19200\n"), "\n");
  EXPECT_EQ(LineEndOf("COM1:\r19200\r"), "\r");
  EXPECT_EQ(LineEndOf("COM1:\n19200\r\n"), "\n");
  EXPECT_EQ(LineEndOf("COM1:"), "\r\n");
  EXPECT_EQ(LineEndOf(""), "\r\n");
  EXPECT_EQ(JoinLines({"a", "b"}, "\n"), "a\nb\n");
}

// "9:30" has four characters: Mid(1,2) reads "9:" as 9 and Right(2) reads "30", so a one-digit
// hour still gives 570.
TEST(ConversionsTest, MinutesOfTime) {
  EXPECT_EQ(MinutesOfTime("10:15"), 615);
  EXPECT_EQ(MinutesOfTime("00:00"), 0);
  EXPECT_EQ(MinutesOfTime("23:59"), 1439);
  EXPECT_EQ(MinutesOfTime(""), 0);
  EXPECT_EQ(MinutesOfTime("9:30"), 9 * 60 + 30);
}

// Port 0, LOCAL, an empty name, a bare "COM" and numbers outside 1-15 all give 0.
TEST(ConversionsTest, PortNumberOfAName) {
  struct Case {
    const char* name;
    int port;
  } cases[] = {{"COM1:", 1}, {"COM2", 2}, {"COM15", 15}, {"COM16", 0}, {"COM0:", 0},
               {"LOCAL", 0}, {"", 0},     {"COM", 0},    {"COM-1", 0}, {"COM99999", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PortNumberOf(c.name), c.port);
  }
}

// The second call shows that a blank line between two CR LF ends stays an empty line, and that the
// final CR LF opens no extra line.
TEST(SplitLinesTest, CrLfLfAloneAndCrAloneAllEndALine) {
  EXPECT_EQ(SplitLines("A\r\nB\nC\rD", 5, false),
            (std::vector<std::string>{"A", "B", "C", "D", ""}));
  EXPECT_EQ(SplitLines("A\r\n\r\nB\r\n", 3, false), (std::vector<std::string>{"A", "", "B"}));
}

// The Ctrl-Z case gives two lines padded to four; the lines after the Ctrl-Z are not read. The
// 119-line maximum shows the unpadded form returns only the lines the file holds.
TEST(SplitLinesTest, StopsAtTheMaximumAtCtrlZAndStripsBlanksWhenAsked) {
  EXPECT_EQ(SplitLines("1\r\n2\r\n3\r\n", 2, false), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(SplitLines("1\r\n2\x1a\r\n3\r\n", 4, false),
            (std::vector<std::string>{"1", "2", "", ""}));
  EXPECT_EQ(SplitLines("  a b  \r\n", 1, true), (std::vector<std::string>{"a b"}));
  EXPECT_EQ(SplitLines("  a b  \r\n", 1, false), (std::vector<std::string>{"  a b  "}));
  EXPECT_EQ(SplitLinesUnpadded("x\r\ny\r\n", 119, false).size(), 2u);
  EXPECT_EQ(SplitLines("", 2, true), (std::vector<std::string>{"", ""}));
}

// Every row is checked both ways. Values not in the table, "7" and "14400", must come back
// unchanged.
TEST(ConversionsTest, CallInfoBaudCodesBothWays) {
  const char* table[][2] = {{"0", "2400"}, {"1", "300"},   {"2", "1200"},
                            {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"}};
  for (auto& row : table) {
    SCOPED_TRACE(row[0]);
    EXPECT_EQ(BaudOfCallInfoCode(row[0]), row[1]);
    EXPECT_EQ(CallInfoCodeOfBaud(row[1]), row[0]);
  }
  EXPECT_EQ(BaudOfCallInfoCode("7"), "7");
  EXPECT_EQ(CallInfoCodeOfBaud("7"), "7");
  EXPECT_EQ(CallInfoCodeOfBaud("14400"), "14400");
}

// '\xe9', a byte outside ASCII, must land on 63 like punctuation does.
TEST(ConversionsTest, GtUserLetterTable) {
  struct Case {
    char c;
    int level;
  } cases[] = {{'z', 1},  {'b', 25}, {'a', 26}, {'Z', 27}, {'B', 51}, {'A', 52},
               {'9', 53}, {'5', 57}, {'0', 62}, {'!', 63}, {'~', 63}, {'\xe9', 63}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(GtUserSecurityLevel(c.c), c.level);
  }
}

// 33968 is the number of the day before 1 January 1993, so each 1993 case adds the day and the
// days of earlier months: 31 + 334 for 31 December.
TEST(ConversionsTest, PcbDayNumbers) {
  EXPECT_EQ(PcbDayNumber(1900, 1, 1), 1);
  EXPECT_EQ(PcbDayNumber(1993, 3, 1), 34028);
  EXPECT_EQ(PcbDayNumber(1993, 12, 31), 33968 + 31 + 334);
  EXPECT_EQ(PcbDayNumber(1904, 1, 1), 1461 + 1);    // the quarter day a year adds up
  EXPECT_EQ(PcbDayNumber(1993, 13, 5), 33968 + 5);  // a month outside 1-12 adds nothing
  // "930301" must match PcbDayNumber(1993, 3, 1) through year 1900 + 93; all-zero, blank and empty
  // texts give 0.
  EXPECT_EQ(PcbDayNumberOfYymmdd("930301"), 34028);
  EXPECT_EQ(PcbDayNumberOfYymmdd("000000"), 0);
  EXPECT_EQ(PcbDayNumberOfYymmdd("      "), 0);
  EXPECT_EQ(PcbDayNumberOfYymmdd(""), 0);
}

// Paths are matched in any case and by their end: a directory named DORINFO leaves DOOR.SYS a
// DOOR.SYS file, and DORINFO1 as a directory gives kKindUnknown.
TEST(ChooseDropFileKindTest, AllTenTestsInOrder) {
  struct Case {
    const char* path;
    DropFileKindNumber kind;
  } cases[] = {
      {"C:\\PCB\\PCBOARD.SYS", kKindPcboardSys},
      {"/bbs/node1/pcboard.sys", kKindPcboardSys},  // compared in upper case
      {"/BBS/USERS.SYS", kKindUsersSys},
      {"/BBS/DOOR.SYS", kKindDoorSys},
      {"/BBS/CALLINFO.BBS", kKindCallInfo},
      {"/BBS/DORINFO1.DEF", kKindDorinfo},
      {"/BBS/DORINFOA.DEF", kKindDorinfo},
      {"C:\\DORINFO.DEF", kKindDorinfo},
      {"/BBS/SFDOORS.DAT", kKindSfDoors},
      {"/BBS/USERINFO.DAT", kKindUserInfo},
      {"/BBS/GTUSER.BBS", kKindGtUser},
      {"/BBS/TRIBBS.SYS", kKindTriBbs},
      {"/DORINFO/DOOR.SYS", kKindDoorSys},  // DOOR.SYS is tested before DORINFO
      {"/DORINFO1/X.TXT", kKindUnknown},    // not within the last 12 characters
      {"/BBS/EXITINFO.BBS", kKindUnknown},
      {"", kKindUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ChooseDropFileKind(c.path), c.kind);
  }
}

// The expected LogonTime "09:05" and LogonMinute 545, that is 9 x 60 + 5, come from the time given
// to SetLocalSession.
TEST(SessionSetupTest, LocalSession) {
  SessionInfo info;
  SetLocalSession(info, At(9, 5, 1994, 4, 3));
  FinishSessionInfo(info);
  ExpectFields(info, {{"CallerName", "SysOp"},
                      {"FirstName", "SysOp"},
                      {"TimeLeftMinutes", "999"},
                      {"TimesOn", "1"},
                      {"BbsName", "Local"},
                      {"ComPort", "1"},
                      {"SysopCaller", "1"},
                      {"LocalMode", "1"},
                      {"NodeNumber", "1"},
                      {"LocalDisplay", "-1"},
                      {"LogonTime", "09:05"},
                      {"LogonMinute", "545"},
                      {"LastCallDate", "040394"},
                      {"ConnectBaud", "LOCAL"},
                      {"PortBaud", "LOCAL"},
                      {"AnsiTerminal", "-1"},
                      {"AnsiColor", "-1"},
                      {"DropFileKind", "0"}});
}

// FinishSessionInfo must replace LocalMode from ConnectBaud alone, 1 only for exactly "LOCAL". It
// must also take FirstName as the first word of a name of several words, leaving it empty for a
// one-word name.
TEST(SessionSetupTest, FinishDerivesFirstNameAndDecidesLocalMode) {
  SessionInfo info;
  info.CallerName = "JOHN Q PUBLIC";
  info.ConnectBaud = "2400";
  info.LocalMode = 1;  // whatever a reader stored is replaced
  FinishSessionInfo(info);
  EXPECT_EQ(info.FirstName, "JOHN");
  EXPECT_EQ(info.LocalMode, 0);

  SessionInfo one_word;
  one_word.CallerName = "MERLIN";
  one_word.ConnectBaud = "LOCAL";
  FinishSessionInfo(one_word);
  EXPECT_EQ(one_word.FirstName, "");
  EXPECT_EQ(one_word.LocalMode, 1);

  SessionInfo lower;
  lower.ConnectBaud = "Local";  // only "LOCAL" exactly
  FinishSessionInfo(lower);
  EXPECT_EQ(lower.LocalMode, 0);
}

}  // namespace
}  // namespace dropfiles
