// The caller's time account, the inactivity and time limits, carrier loss and ExitDoor.
#include <gtest/gtest.h>

#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace hatchway {
namespace {

using testing_support::CallerKind;
using testing_support::TestDoor;

// A line of up to 10 characters from column 1 of row 5, echoed in bright white.
constexpr InputOptions kLineAtRow5{
    .max_length = 10, .echo_fg = 15, .prompt_fg = 15, .row = 5, .col = 1, .echo = true};

// One key from column 1 of row 5, echoed in bright white.
constexpr InputOptions kKeyAtRow5{.max_length = 1,
                                  .echo_fg = 15,
                                  .hot_key = true,
                                  .prompt_fg = 15,
                                  .row = 5,
                                  .col = 1,
                                  .echo = true};

platform::LocalTime At(int h, int m, int s = 0) {
  platform::LocalTime t = testing_support::FakeClock::DefaultStart();
  t.hour = h;
  t.minute = m;
  t.second = s;
  return t;
}

TEST(TimeAccounting, MinutesInDoorUsedAndLeft) {
  TestDoor t(CallerKind::kAnsiColor, At(23, 58));
  t.info().DoorStartMinute = 23 * 60 + 58;
  t.info().LogonMinute = 23 * 60 + 50;
  t.info().TimeLeftMinutes = 30;
  t.clock.Advance(5 * 60 * 1000);  // 00:03
  t.door.TimeAccounting();
  EXPECT_EQ(t.info().MinutesInDoor, 5);
  EXPECT_EQ(t.info().MinutesUsed, 13);
  EXPECT_EQ(t.info().MinutesLeftNow, 25);
  t.door.SysopTimeAdjust = -5;  // the sysop gave five minutes
  t.door.TimeAccounting();
  EXPECT_EQ(t.info().MinutesLeftNow, 30);
  t.door.SysopTimeAdjust = 40;
  t.door.TimeAccounting();
  EXPECT_EQ(t.info().MinutesLeftNow, 0);
}

TEST(CheckTime, KeyboardTimeoutAfterThreeHundredSeconds) {
  TestDoor t;
  t.door.write_back_drop_file = [] {};
  bool ended = t.EndsDoor([&] { t.door.GetInput(kLineAtRow5); });
  EXPECT_TRUE(ended);
  testing_support::VirtualTerminal vt;
  vt.Feed(t.line.sent());
  EXPECT_TRUE(vt.Contains("Keyboard timeout after 5.0 minutes . . .")) << vt.Dump();
  EXPECT_TRUE(vt.Contains("Thank you for using KLUNE"));
  EXPECT_NE(t.line.sent().find('\a'), std::string::npos);
  // 301 idle seconds, then the 3-second pause.
  EXPECT_EQ(t.clock.MonotonicMillis(), 304000);
  EXPECT_TRUE(t.line.closed());
}

TEST(CheckTime, OddInactivityLimitText) {
  TestDoor t;
  t.door.InactivitySeconds = 90;
  EXPECT_TRUE(t.EndsDoor([&] { t.door.GetInput(kLineAtRow5); }));
  EXPECT_NE(t.line.sent().find("Keyboard timeout after 1.50 minutes . . ."), std::string::npos);
  TestDoor low;
  low.door.InactivitySeconds = 20;  // below 60 counts as 300
  EXPECT_TRUE(low.EndsDoor([&] { low.door.GetInput(kLineAtRow5); }));
  EXPECT_NE(low.line.sent().find("after 5.0 minutes"), std::string::npos);
}

TEST(CheckTime, TimeExpiresWhenFewerThanTwoMinutesAreLeft) {
  TestDoor t(CallerKind::kAnsiColor, At(10, 0, 30));
  t.info().TimeLeftMinutes = 3;
  t.info().DoorStartMinute = 600;
  t.door.TimeAccounting();
  // The caller keeps typing, so only the time limit can end the door.
  for (int i = 1; i <= 200; ++i) t.line.Type("a", 1000);
  EXPECT_TRUE(
      t.EndsDoor([&] { t.door.GetInput({.echo_fg = 15, .prompt_fg = 15, .row = 5, .col = 1}); }));
  EXPECT_NE(t.line.sent().find("Sorry, but your time has expired!"), std::string::npos);
  // Two minute boundaries passed (10:02), and the status refresh at a 30-second mark saw it.
  const platform::LocalTime now = t.clock.Now();
  EXPECT_EQ(now.hour * 60 + now.minute, 602);
  EXPECT_EQ(t.info().MinutesLeftNow, 1);
}

TEST(CarrierLoss, HangUpWhileWaitingEndsSilently) {
  TestDoor t;
  int writes = 0;
  t.door.write_back_drop_file = [&] { ++writes; };
  t.line.HangUp(2000);
  EXPECT_TRUE(t.EndsDoor([&] { t.door.GetInput(kLineAtRow5); }));
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(t.line.sent().find("Thank you"), std::string::npos);
  EXPECT_EQ(t.screen.RowText(10).substr(19, 33), "Carrier lost ... Loading Test BBS");
  EXPECT_LE(t.clock.MonotonicMillis(), 3000);
}

TEST(ExitDoor, FarewellForAnsiAndPlainCallers) {
  TestDoor ansi;
  int writes = 0;
  ansi.door.write_back_drop_file = [&] { ++writes; };
  EXPECT_TRUE(ansi.EndsDoor([&] { ansi.door.ExitDoor("y"); }));
  EXPECT_EQ(writes, 1);
  testing_support::VirtualTerminal vt;
  vt.Feed(ansi.line.sent());
  EXPECT_TRUE(vt.Contains("Thank you for using KLUNE"));
  EXPECT_TRUE(vt.Contains("Please wait while Test BBS reloads."));
  EXPECT_NE(ansi.line.sent().find("\x1b[1;31;40mKLUNE"), std::string::npos);
  EXPECT_NE(ansi.line.sent().find("\x1b[1;35;40mTest BBS"), std::string::npos);

  TestDoor plain(CallerKind::kPlain);
  plain.info().BbsName = "  Test BBS  ";
  EXPECT_TRUE(plain.EndsDoor([&] { plain.door.ExitDoor("Y"); }));
  // "Thank you for using KLUNE" is 25 long: (80 - 25) / 2 = 27.5 -> 28 blanks (halves to even).
  // "Please wait while Test BBS RELOADS." is 35 long: 22.5 -> 22 blanks.
  EXPECT_EQ(plain.line.sent(), "\r\n" + std::string(28, ' ') + "Thank you for using KLUNE\r\n" +
                                   "\r\n" + std::string(22, ' ') +
                                   "Please wait while Test BBS reloads. \r\n");
}

TEST(ExitDoor, LongDoorNameStillGetsOneBlankAndSilentModeSendsNothing) {
  TestDoor plain(CallerKind::kPlain);
  plain.info().DoorName = std::string(90, 'D');
  EXPECT_TRUE(plain.EndsDoor([&] { plain.door.ExitDoor("Y"); }));
  EXPECT_EQ(plain.line.sent().substr(0, 8), "\r\n Thank");
  TestDoor quiet;
  EXPECT_TRUE(quiet.EndsDoor([&] { quiet.door.ExitDoor("N"); }));
  EXPECT_EQ(quiet.line.sent(), "");
}

TEST(ExitDoor, LocalTestModeReturnsToDosWithoutWriteBack) {
  TestDoor t(CallerKind::kLocal);
  t.door.CommandLine = "KLUNE.CFG LOCAL";
  t.door.LocalTest = true;
  int writes = 0;
  t.door.write_back_drop_file = [&] { ++writes; };
  t.door.CurRow = 4;
  EXPECT_TRUE(t.EndsDoor([&] { t.door.ExitDoor("Y"); }));
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(t.screen.RowText(5).substr(0, 20), "Returning you to DOS");
  EXPECT_EQ(t.line.sent(), "");
}

// A door waiting at a prompt sleeps from one due moment to the next: here the status refresh
// at every multiple of 30 seconds (13:45:30 ... 13:47:00) and the input time-out after 120
// seconds (13:47:11), and nothing in between.
TEST(IdleLoop, SleepsUntilTheNextDueMoment) {
  TestDoor t;  // 13:45:10
  InputOptions key_or_time_out = kKeyAtRow5;
  key_or_time_out.timeout = 120;
  t.door.GetInput(key_or_time_out);
  EXPECT_EQ(t.door.InputText, "-1");
  EXPECT_EQ(t.clock.MonotonicMillis(), 121000);
  EXPECT_EQ(t.clock.wait_calls(), 5);
  // The last refresh, at 13:47:00, put that time on the status row.
  EXPECT_EQ(t.screen.RowText(25).substr(74, 5), "13:47");
}

// Each 30-second refresh runs the time accounting, so the status rows follow the minutes.
TEST(IdleLoop, StatusRowsFollowTheMinutesWhileTheCallerWaits) {
  TestDoor t;  // 13:45:10, 60 minutes left
  t.keys.Press("\r", 170 * 1000);  // 13:48:00
  t.door.GetInput(kKeyAtRow5);
  EXPECT_EQ(t.screen.RowText(25).substr(70, 3), " 57");
  EXPECT_EQ(t.screen.RowText(25).substr(74, 5), "13:48");
  EXPECT_EQ(t.clock.MonotonicMillis(), 170000);
}

// The caller's idle time and the minutes used are durations: measured on the monotonic clock,
// they are the same whatever the wall clock does meanwhile.
struct ClockStepCase {
  const char* name;
  platform::LocalTime start;
  int64_t step_seconds;  // at 100 s into the wait
};

const ClockStepCase kClockSteps[] = {
    {"no step", At(10, 0, 0), 0},
    {"put back an hour (autumn)", At(10, 0, 0), -3600},
    {"put forward an hour (spring)", At(10, 0, 0), 3600},
    {"across midnight", At(23, 58, 0), 0},
    {"put back across midnight", At(0, 1, 0), -3600},
};

TEST(ClockSteps, ACallerWhoTypesIsNeverTimedOutNorCharged) {
  for (const ClockStepCase& c : kClockSteps) {
    SCOPED_TRACE(c.name);
    TestDoor t(CallerKind::kAnsiColor, c.start);
    t.info().TimeLeftMinutes = 30;
    t.door.TimeAccounting();
    t.clock.StepWallClockAt(100 * 1000, c.step_seconds);
    // A key every 4 minutes for 12 minutes: never 300 seconds idle.
    for (int i = 1; i <= 3; ++i) t.keys.Type("x", i * 240 * 1000);  // times count from now
    t.keys.Type("\r", 721 * 1000);
    EXPECT_FALSE(t.EndsDoor([&] {
      t.door.GetInput({.echo_fg = 15, .prompt_fg = 15, .row = 5, .col = 1, .echo = true});
    }));
    EXPECT_EQ(t.door.InputText, "xxx");
    EXPECT_EQ(t.line.sent().find("timeout"), std::string::npos);
    t.door.TimeAccounting();
    EXPECT_EQ(t.info().MinutesInDoor, 12);  // 721 seconds
    EXPECT_EQ(t.info().MinutesLeftNow, 18);
  }
}

TEST(ClockSteps, AnIdleCallerIsTimedOutAfterThreeHundredRealSeconds) {
  for (const ClockStepCase& c : kClockSteps) {
    SCOPED_TRACE(c.name);
    TestDoor t(CallerKind::kAnsiColor, c.start);
    t.clock.StepWallClockAt(100 * 1000, c.step_seconds);
    int64_t ended_at = -1;
    t.door.write_back_drop_file = [&] { ended_at = t.clock.MonotonicMillis(); };
    EXPECT_TRUE(t.EndsDoor([&] {
      t.door.GetInput({.echo_fg = 15, .prompt_fg = 15, .row = 5, .col = 1, .echo = true});
    }));
    EXPECT_NE(t.line.sent().find("Keyboard timeout after 5.0 minutes"), std::string::npos);
    EXPECT_EQ(ended_at, 304000);  // 301 idle seconds and the 3-second pause
  }
}

// ExitDoor brings the time account up to the moment of the write-back, so the minutes written
// are those really spent, not those of the last status refresh up to 30 seconds before.
TEST(ExitDoor, WritesBackTheMinutesOfTheMomentItEnds) {
  TestDoor t(CallerKind::kAnsiColor, At(10, 0, 50));
  t.info().TimeLeftMinutes = 30;
  t.info().LogonMinute = 9 * 60 + 50;
  t.door.TimeAccounting();
  t.clock.Advance(70 * 1000);  // 10:02:00, no refresh on the way
  int in_door = -1, used = -1, left = -1;
  t.door.write_back_drop_file = [&] {
    in_door = t.info().MinutesInDoor;
    used = t.info().MinutesUsed;
    left = t.info().MinutesLeftNow;
  };
  EXPECT_TRUE(t.EndsDoor([&] { t.door.ExitDoor("N"); }));
  EXPECT_EQ(in_door, 2);
  EXPECT_EQ(used, 12);
  EXPECT_EQ(left, 28);
}

}  // namespace
}  // namespace hatchway
