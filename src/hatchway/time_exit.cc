// The caller's time account, the inactivity and time-limit watch, a lost carrier, and the one
// orderly way out of the door.
#include <algorithm>
#include <cmath>

#include "dropfiles/conversions.h"
#include "hatchway/door.h"
#include "hatchway/error_log.h"
#include "platform/signals.h"

namespace hatchway {

namespace {

// The last line a caller gets before the door ends on a limit: bright red, centred, with a beep.
constexpr TextStyle kFarewellAlarm{
    .fg = 12, .beep = true, .new_line = true, .center = true, .codes = true};

// Blanks before a farewell line for a caller without ANSI: half of what the line leaves of
// 80 columns, halves to the even number; the length counts at most 78.
int FarewellIndent(size_t length) {
  const double n = (80.0 - static_cast<double>(std::min<size_t>(length, 78))) / 2.0;
  return static_cast<int>(std::nearbyint(n));
}

}  // namespace

void Door::TimeAccounting() {
  // Minutes are counted on the door's clock (DoorMinute), which follows the wall clock's
  // minute boundaries but never its steps: a clock put back an hour neither ends the call
  // nor gives the caller an hour, and midnight needs no special case.
  const int now_minute = DoorMinute();
  info_.NowMinute = now_minute;
  info_.MinutesInDoor = now_minute - info_.DoorStartMinute;
  // Minutes since logon: those the caller had used when the door started (both times of
  // day, from the BBS and from the clock) plus those measured in the door.
  int before_door = info_.DoorStartMinute % 1440 - info_.LogonMinute;
  if (before_door < 0) before_door += 1440;
  info_.MinutesUsed = before_door + info_.MinutesInDoor;
  int left = info_.TimeLeftMinutes - SysopTimeAdjust - info_.MinutesInDoor;
  info_.MinutesLeftNow = left < 1 ? 0 : left;
}

void Door::CheckTime(int64_t& last_activity) {
  const int64_t now = DoorSeconds();
  if (last_activity < 0) last_activity = now;
  // Both on the door's clock: idle time goes on across midnight and across clock steps.
  const int64_t idle = now - last_activity;
  if (InactivitySeconds < 60) InactivitySeconds = 300;
  if (idle > InactivitySeconds) {
    NewLines(2);
    const int minutes = InactivitySeconds / 60;
    const int hundredths = (InactivitySeconds % 60) * 100 / 60;
    ShowText("Keyboard timeout after " + std::to_string(minutes) + "." +
                 std::to_string(hundredths) + " minutes . . .",
             kFarewellAlarm);
    WaitSeconds(3);
    ExitDoor("Y");
  }
  if (info_.MinutesLeftNow < 2) {
    NewLines(1);
    ShowText("Sorry, but your time has expired!", kFarewellAlarm);
    ExitDoor("Y");
  }
  // A DOS door re-initialised its serial port while the caller idled 50-55 and 110-115
  // seconds. Our lines need no re-initialisation, and the line the BBS handed over on
  // standard input/output must never be closed; the carrier is watched on every pass anyway.
  if (ShowsLocally()) p_.screen.SetCursor(CurRow, CurCol);
}

void Door::EndIfCallerGone() {
  if (!IsLocal() && p_.line.CarrierLost()) HandleCarrierLoss();
  // A local test has nobody left once its terminal is gone (closed, or SIGHUP/SIGTERM).
  if (IsLocal() && (p_.keyboard.Closed() || platform::HangupSignalled())) HandleCarrierLoss();
}

void Door::HandleCarrierLoss() {
  if (exiting_) throw DoorExit();
  exiting_ = true;
  if (ShowsLocally()) {
    ClearScreen(0);
    platform::AnsiScreen& s = p_.screen;
    s.SetCursor(10, 20);
    s.SetAttribute(0x0C);
    s.Write("Carrier lost ...");
    s.SetAttribute(0x0B);
    s.Write(" Loading " + info_.BbsName + "\r\n");
    s.SetAttribute(0x0F);
  }
  ExitDoor("N");
}

void Door::ExitDoor(std::string_view mode) {
  exiting_ = true;
  CloseConfigFile();
  if (LocalTest) {
    if (ShowsLocally()) {
      NewLines(1);
      ShowText("Returning you to DOS", {.fg = 15, .new_line = true});
    }
  } else {
    if (mode == "Y" || mode == "y") {
      NewLines(1);
      const std::string first = "Thank you for using ^" + info_.DoorName + "^";
      const std::string bbs = dropfiles::Trim(info_.BbsName);
      const std::string second = "Please wait while |" + bbs + "| reloads.";
      if (IsAnsi()) {
        ShowText(first, {.fg = 14, .new_line = true, .center = true, .codes = true});
        NewLines(1);
        ShowText(second, {.fg = 11, .center = true, .codes = true});
      } else {
        const size_t first_length =
            std::string("Thank you for using ").size() + info_.DoorName.size();
        ShowText(std::string(FarewellIndent(first_length), ' ') + first,
                 {.fg = 14, .new_line = true, .codes = true});
        NewLines(1);
        const size_t second_length =
            std::string("Please wait while ").size() + bbs.size() + std::string(" RELOADS.").size();
        ShowText(std::string(FarewellIndent(second_length), ' ') + second,
                 {.fg = 11, .codes = true});
      }
      ShowText(" ", {.fg = 15, .new_line = true});
    }
    TimeAccounting();  // the minutes written back are those of this moment
    if (write_back_drop_file) write_back_drop_file();
  }
  LogPendingError();
  if (!IsLocal()) p_.line.ClosePort();
  RefreshLocal();
  throw DoorExit();
}

}  // namespace hatchway
