// The status rows, the sysop's keys, the shell and the chat.
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace hatchway {
namespace {

using testing_support::CallerKind;
using testing_support::TestDoor;
namespace keys = platform::keys;

std::string Row(const TestDoor& t, int row) { return t.screen.RowText(row); }

void PcboardCaller(TestDoor& t) {
  dropfiles::SessionInfo& s = t.info();
  s.DropFileKind = 1;
  s.NodeNumber = 9;
  s.ConnectBaud = "14400";
  s.ErrorCorrecting = -1;
  s.CallerName = "JOHN DOE";
  s.SysopFlag = "X";
  s.LogonTime = "13:40";
  s.LogonMinute = 13 * 60 + 40;
  s.LastCallDate = "04-01-94";
  s.SecurityLevel = 110;
  s.TimesOn = 1234;
  s.Uploads = 5;
  s.Downloads = 17;
  s.TimeLeftMinutes = 60;
  t.door.DoorVersion = " 1.5";
}

TEST(StatusLines, PcboardRowsCellByCell) {
  TestDoor t;
  PcboardCaller(t);
  t.door.ShowStatusLines();
  //                     1234567890123456789012345678901234567890123456789012345678901234567890123456789
  EXPECT_EQ(Row(t, 24), "9 (14400E) JOHN DOE               KLUNE 1.5                             5X13:40 ");
  EXPECT_EQ(Row(t, 25), "G (04-01-94)  Sec(0)=110  Times On=1,234  Up:Dn=5:17       HOME=Help   60 13:45 ");
  EXPECT_EQ(t.screen.At(24, 1).attr, 0x4E);  // node in yellow on red
  EXPECT_EQ(t.screen.At(24, 2).attr, 0x4E);
  EXPECT_EQ(t.screen.At(24, 3).attr, 0x70);
  EXPECT_EQ(t.screen.At(24, 74).attr, 0xF0);  // sysop flag blinking
  EXPECT_EQ(t.screen.At(25, 80).attr, 0x70);
}

TEST(StatusLines, DoorSysNodeTenAndBigMinutes) {
  TestDoor t(CallerKind::kPlain);
  PcboardCaller(t);
  t.info().DropFileKind = 3;
  t.info().NodeNumber = 10;
  t.info().ErrorCorrecting = 0;
  t.info().TimeLeftMinutes = 1500;
  t.info().LogonMinute = 0;  // on since midnight: 825 minutes
  t.info().TimesOn = 7;
  t.door.ShowStatusLines();
  EXPECT_EQ(Row(t, 24).substr(0, 11), "10(14400) J");
  EXPECT_EQ(Row(t, 24).substr(68, 12), "  825 13:40 ");  // no sysop flag for DOOR.SYS
  EXPECT_EQ(Row(t, 25).substr(0, 1), "A");
  EXPECT_EQ(Row(t, 25).substr(26, 12), "Times On= 7 ");
  EXPECT_EQ(Row(t, 25).substr(68, 12), " 1500 13:45 ");
}

TEST(SysopKeys, TimeAndLevelKeys) {
  TestDoor t;
  PcboardCaller(t);
  t.door.TimeAccounting();
  const int before = t.info().MinutesLeftNow;
  for (int i = 0; i < 3; ++i) t.keys.Press(keys::kUp);
  t.keys.Press(keys::kRight);
  t.keys.Press(keys::kRight);
  t.keys.Press(keys::kLeft);
  t.keys.Press("\r");
  t.door.GetInput({.max_length = 5, .echo_fg = 15, .prompt_fg = 15, .echo = true});
  EXPECT_EQ(t.info().MinutesLeftNow, before + 15);
  EXPECT_EQ(t.door.SysopTimeAdjust, -15);
  EXPECT_EQ(t.info().SecurityLevel, 111);
  EXPECT_EQ(Row(t, 25).substr(14, 12), "Sec(0)=111  ");
}

TEST(SysopKeys, HelpFlagsAndPcboardOnlyKeys) {
  TestDoor t;
  PcboardCaller(t);
  t.keys.Press(keys::kHome);
  t.keys.Press(keys::F(3));
  t.keys.Press("\r");
  t.door.GetInput({.max_length = 5, .echo_fg = 15, .prompt_fg = 15, .echo = true});
  EXPECT_EQ(t.info().PrinterOn, -1);
  EXPECT_EQ(t.door.HelpShown, 1);
  EXPECT_EQ(Row(t, 25), "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat ");
  EXPECT_EQ(Row(t, 24).substr(0, 32), "9 ALT-N = NEXT   ALT-X = DOS    ");
  t.keys.Press(keys::kHome);
  t.keys.Press(keys::kAltX);
  t.keys.Press("\r");
  t.door.GetInput({.max_length = 5, .echo_fg = 15, .prompt_fg = 15, .echo = true});
  EXPECT_EQ(t.door.HelpShown, 0);
  EXPECT_EQ(t.info().SysopFlag, " ");

  TestDoor other;
  PcboardCaller(other);
  other.info().DropFileKind = 3;
  other.keys.Press(keys::kAltN);
  other.keys.Press("\r");
  other.door.GetInput({.max_length = 5, .echo_fg = 15, .prompt_fg = 15, .echo = true});
  EXPECT_EQ(other.info().SysopFlag, "X");  // Alt-N does nothing without a PCBoard drop file
}

TEST(SysopKeys, NoCallerByteSequenceReachesTheSysopKeys) {
  TestDoor t;
  PcboardCaller(t);
  int writes = 0;
  t.door.write_back_drop_file = [&] { ++writes; };
  bool shell_ran = false;
  // Every sequence a terminal sends for a key the local console decodes as a sysop key.
  const char* sequences[] = {"\x1b[A",   "\x1b[B",   "\x1b[C",   "\x1b[D",   "\x1b[H",
                             "\x1b[1~",  "\x1bOH",   "\x1bOP",   "\x1bOQ",   "\x1bOR",
                             "\x1bOS",   "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                             "\x1b[20~", "\x1b[21~", "\x1b[[A",  "\x1b[[E",  "\x1bx",
                             "\x1bn",    "\x1bX"};
  std::string all;
  for (const char* s : sequences) all += s;
  // The raw PC forms too: NUL + scan code, as a local keyboard would give them.
  for (int scan : {0x48, 0x50, 0x4B, 0x4D, 0x47, 0x3D, 0x3E, 0x3F, 0x41, 0x42, 0x43, 0x44,
                   0x2D, 0x31}) {
    all += '\0';
    all += static_cast<char>(scan);
  }
  t.line.Type(all + "\r");
  EXPECT_FALSE(t.EndsDoor([&] { t.door.GetInput({.echo_fg = 15, .prompt_fg = 15}); }));
  EXPECT_FALSE(shell_ran);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(t.door.SysopTimeAdjust, 0);
  EXPECT_EQ(t.info().SecurityLevel, 110);
  EXPECT_EQ(t.info().SysopFlag, "X");
  EXPECT_EQ(t.info().PrinterOn, 0);
  EXPECT_EQ(t.door.ChatActive, 0);
  EXPECT_EQ(t.info().LocalDisplay, -1);
}

TEST(SysopKeys, F8SendsTheCallerBack) {
  TestDoor t;
  int writes = 0;
  t.door.write_back_drop_file = [&] { ++writes; };
  t.keys.Press(keys::F(8));
  EXPECT_TRUE(t.EndsDoor(
      [&] { t.door.GetInput({.max_length = 5, .echo_fg = 15, .prompt_fg = 15, .echo = true}); }));
  EXPECT_EQ(writes, 1);
  EXPECT_NE(t.line.sent().find("Thank you for using"), std::string::npos);
}

TEST(SysopKeys, LocalDisplayToggle) {
  TestDoor t;
  t.door.ShowText("visible", {.fg = 15, .row = 3, .col = 1, .codes = true});
  t.keys.Press(keys::F(9));
  t.keys.Press("\r");
  t.door.GetInput({.max_length = 5, .echo_fg = 15, .prompt_fg = 15, .echo = true});
  EXPECT_EQ(t.info().LocalDisplay, 0);
  EXPECT_EQ(Row(t, 3), std::string(80, ' '));
  t.door.ShowText("hidden", {.fg = 15, .row = 4, .col = 1, .codes = true});
  EXPECT_EQ(Row(t, 4), std::string(80, ' '));
  EXPECT_NE(t.line.sent().find("hidden"), std::string::npos);  // the caller still gets it
  t.keys.Press(keys::F(9));
  t.keys.Press("\r");
  t.door.GetInput({.max_length = 5, .echo_fg = 15, .prompt_fg = 15, .echo = true});
  EXPECT_EQ(t.info().LocalDisplay, -1);
  EXPECT_EQ(Row(t, 25).substr(59, 9), "HOME=Help");
  // The caller's screen comes back at once, what was shown while the display was off too.
  EXPECT_EQ(Row(t, 3).substr(0, 7), "visible");
  EXPECT_EQ(Row(t, 4).substr(0, 6), "hidden");
  t.door.ShowText("again", {.fg = 15, .row = 5, .col = 1, .codes = true});
  EXPECT_EQ(Row(t, 5).substr(0, 5), "again");
}

TEST(Shell, LongShellDoesNotTimeTheCallerOutAndInputResumes) {
  TestDoor t;
  t.door.ShowText("Your choice: ", {.fg = 14, .row = 10, .col = 1, .codes = true});
  t.keys.Type("ab");
  t.keys.Press(keys::F(5));
  int shells = 0;
  t.shell_action = [&] {
    ++shells;
    t.clock.Advance(600 * 1000);  // ten minutes in the shell, twice the inactivity limit
  };
  t.line.Type("\r", 601 * 1000);  // the caller answers "Press ENTER" after the shell
  t.keys.Type("c\r", 602 * 1000);
  EXPECT_FALSE(
      t.EndsDoor([&] { t.door.GetInput({.echo_fg = 15, .prompt_fg = 15, .echo = true}); }));
  EXPECT_EQ(shells, 1);
  EXPECT_EQ(t.door.InputText, "abc");
  testing_support::VirtualTerminal vt;
  vt.Feed(t.line.sent());
  EXPECT_TRUE(vt.Contains("Your choice: abc")) << vt.Dump();  // the screen came back
  const std::string& sent = t.line.sent();
  EXPECT_NE(sent.find("Sysop has exited to DOS ..."), std::string::npos);
  EXPECT_NE(sent.find("I'm back. Thanks for waiting!"), std::string::npos);
  EXPECT_EQ(sent.find("Keyboard timeout"), std::string::npos);
  EXPECT_EQ(Row(t, 10).substr(0, 16), "Your choice: abc");
}

TEST(Chat, BothSidesTypeAndTheTimeIsGivenBack) {
  TestDoor t;
  t.door.ShowText("Before the chat", {.fg = 14, .row = 12, .col = 1, .codes = true});
  t.door.TimeAccounting();
  const int before = t.info().MinutesLeftNow;
  t.keys.Press(keys::F(10));
  t.line.Type("hello sysop\r", 1000);
  t.keys.Type("hi caller\r", 2000);
  // Queued times count from the start of the test.
  for (int i = 1; i <= 6; ++i) t.keys.Type(".", i * 100 * 1000);
  t.keys.Press(keys::F(10), 601 * 1000);  // a second F10 inside the chat is ignored
  t.keys.Press("\x1b", 602 * 1000);
  t.line.Type("\r", 700 * 1000);   // answers the pause after the chat
  t.keys.Type("\r", 701 * 1000);   // ends the interrupted input
  testing_support::VirtualTerminal during;
  EXPECT_FALSE(
      t.EndsDoor([&] { t.door.GetInput({.echo_fg = 15, .prompt_fg = 15, .echo = true}); }));
  const std::string& sent = t.line.sent();
  const size_t chat_end = sent.find("Sysop CHAT ended at ");
  ASSERT_NE(chat_end, std::string::npos);
  during.Feed(sent.substr(0, chat_end));
  EXPECT_TRUE(during.Contains("Sysop CHAT active at 13:45")) << during.Dump();
  EXPECT_TRUE(during.Contains("hello sysop"));
  EXPECT_TRUE(during.Contains("hi caller"));
  int row = 0;
  for (int r = 1; r <= 23; ++r) {
    if (during.RowText(r).substr(0, 11) == "hello sysop") row = r;
  }
  ASSERT_GT(row, 0);
  EXPECT_EQ(during.Fg(row, 1), 10);  // bright green on both sides
  EXPECT_EQ(t.door.ChatActive, 0);
  t.door.TimeAccounting();
  // The chat's ten minutes are given back; only the time after it counts.
  EXPECT_EQ(t.door.SysopTimeAdjust, -10);
  EXPECT_EQ(t.info().MinutesInDoor, 11);
  EXPECT_EQ(t.info().MinutesLeftNow, before + 10 - 11);
  testing_support::VirtualTerminal after;
  after.Feed(sent);
  EXPECT_TRUE(after.Contains("Before the chat")) << after.Dump();  // repainted for the caller
  EXPECT_FALSE(after.Contains("hello sysop"));
  EXPECT_EQ(Row(t, 12).substr(0, 15), "Before the chat");  // and locally
}

// The chat's minutes are measured, so a clock put back during the chat still gives back the
// minutes the chat really took.
TEST(Chat, TimeGivenBackIsMeasuredAcrossAClockStep) {
  TestDoor t;
  t.clock.StepWallClockAt(120 * 1000, -3600);
  t.keys.Press(keys::F(10));
  for (int i = 1; i <= 4; ++i) t.keys.Type(".", i * 100 * 1000);  // times count from now
  t.keys.Press("\x1b", 420 * 1000);  // seven minutes of chat, 13:45:10 to 12:52:10 by the clock
  t.line.Type("\r", 421 * 1000);
  t.keys.Type("\r", 422 * 1000);
  EXPECT_FALSE(
      t.EndsDoor([&] { t.door.GetInput({.echo_fg = 15, .prompt_fg = 15, .echo = true}); }));
  EXPECT_NE(t.line.sent().find("Sysop CHAT ended at 12:52"), std::string::npos);
  EXPECT_EQ(t.door.SysopTimeAdjust, -7);
}

}  // namespace
}  // namespace hatchway
