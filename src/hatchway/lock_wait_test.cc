// A door's wait for a lock: what the caller sees, how long it sleeps, and how it ends.
#include "hatchway/lock_wait.h"

#include <gtest/gtest.h>

#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace hatchway {
namespace {

using testing_support::TestDoor;

TEST(DoorLockWait, TheCallerSeesTheDoorWaitingUntilTheWaitIsOver) {
  TestDoor t;
  t.door.ShowText("Your move: ", {.fg = 7, .row = 16, .col = 5});
  DoorLockWait wait(t.door, 15000);
  EXPECT_TRUE(wait.Pause(0));
  EXPECT_TRUE(wait.Pause(100));
  // Each pause sleeps the retry interval on the door's clock, never longer.
  EXPECT_EQ(t.clock.MonotonicMillis(), 2 * platform::kLockRetryMillis);
  const std::string sent = t.line.TakeSent();
  testing_support::VirtualTerminal vt;
  vt.Feed(sent);
  const size_t at = vt.RowText(23).find("- One Moment Please -");
  ASSERT_EQ(at, 28u);  // centred as every centred text is
  EXPECT_EQ(vt.Fg(23, 29), 15);
  EXPECT_EQ(vt.Bg(23, 29), 1);
  // Shown once, not at every pause.
  EXPECT_EQ(sent.find("- One Moment Please -"), sent.rfind("- One Moment Please -"));
  wait.Done();
  vt.Feed(t.line.TakeSent());
  EXPECT_EQ(vt.RowText(23).find_first_not_of(std::string(1, '\0') + " "), std::string::npos)
      << vt.Dump();
  // The cursor is where the door left it before the wait.
  EXPECT_EQ(vt.CursorRow(), 16);
  EXPECT_EQ(vt.CursorCol(), 16);
}

TEST(DoorLockWait, GivesUpAtItsLimitWithoutSleepingAgain) {
  TestDoor t;
  DoorLockWait wait(t.door, 2000);
  EXPECT_TRUE(wait.Pause(1950));
  const int64_t before = t.clock.MonotonicMillis();
  EXPECT_EQ(before, 50);  // the last pause sleeps only up to the limit
  EXPECT_FALSE(wait.Pause(2000));
  EXPECT_EQ(t.clock.MonotonicMillis(), before);
}

TEST(DoorLockWait, AHangUpEndsTheDoorWithTheDropFileWrittenBack) {
  TestDoor t;
  int write_backs = 0;
  t.door.write_back_drop_file = [&] { ++write_backs; };
  DoorLockWait wait(t.door, 15000);
  t.line.HangUp(250);
  int64_t waited = 0;
  EXPECT_TRUE(t.EndsDoor([&] {
    while (wait.Pause(waited)) waited += platform::kLockRetryMillis;
  }));
  EXPECT_EQ(write_backs, 1);
  EXPECT_LE(t.clock.MonotonicMillis(), 250 + platform::kLockRetryMillis);
  EXPECT_EQ(t.line.sent().find("Thank you"), std::string::npos);
}

}  // namespace
}  // namespace hatchway
