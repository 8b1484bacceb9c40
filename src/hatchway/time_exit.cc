// The caller's time account, the inactivity and time-limit watch, a lost carrier, and the one
// orderly way out of the door.
#include <algorithm>
#include <cmath>

#include "dropfiles/conversions.h"
#include "hatchway/error_log.h"
#include "hatchway/door.h"

namespace hatchway {

namespace {

// Blanks before a farewell line for a caller without ANSI: half of what the line leaves of
// 80 columns, halves to the even number; the length counts at most 78.
int FarewellIndent(size_t length) {
  const double n = (80.0 - static_cast<double>(std::min<size_t>(length, 78))) / 2.0;
  return static_cast<int>(std::nearbyint(n));
}

}  // namespace

void Door::TimeAccounting() {
  const platform::LocalTime now = p_.clock.Now();
  int now_minute = now.hour * 60 + now.minute;
  if (info_.DoorStartMinute > now_minute) now_minute += 1440;
  info_.NowMinute = now_minute;
  info_.MinutesInDoor = now_minute - info_.DoorStartMinute;
  // Minutes since logon: the minute of the day, not the one counted past midnight.
  int used = (now.hour * 60 + now.minute) - info_.LogonMinute;
  if (used < 0) used += 1440;
  info_.MinutesUsed = used;
  int left = info_.TimeLeftMinutes - SysopTimeAdjust - info_.MinutesInDoor;
  info_.MinutesLeftNow = left < 1 ? 0 : left;
}

void Door::CheckTime(int32_t& last_activity) {
  if (last_activity < 1) last_activity = GetDaySeconds();
  int32_t idle = GetDaySeconds() - last_activity;
  if (idle < 0) idle += 86400;  // the last key was before midnight
  if (InactivitySeconds < 60) InactivitySeconds = 300;
  if (idle > InactivitySeconds) {
    NewLines(2);
    const int minutes = InactivitySeconds / 60;
    const int hundredths = (InactivitySeconds % 60) * 100 / 60;
    ShowText("Keyboard timeout after " + std::to_string(minutes) + "." +
                 std::to_string(hundredths) + " minutes . . .",
             12, 0, 0, 1, 0, 0, 1, 1, 0, 1);
    WaitSeconds(3);
    ExitDoor("Y");
  }
  if (info_.MinutesLeftNow < 2) {
    NewLines(1);
    ShowText("Sorry, but your time has expired!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 1);
    ExitDoor("Y");
  }
  // A DOS door re-initialised its serial port while the caller idled 50-55 and 110-115
  // seconds. Our lines need no re-initialisation, and the line the BBS handed over on
  // standard input/output must never be closed; the carrier is watched on every pass anyway.
  if (ShowsLocally()) p_.screen.SetCursor(CurRow, CurCol);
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
      ShowText("Returning you to DOS", 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
    }
  } else {
    if (mode == "Y" || mode == "y") {
      NewLines(1);
      const std::string first = "Thank you for using ^" + info_.DoorName + "^";
      const std::string bbs = dropfiles::Trim(info_.BbsName);
      const std::string second = "Please wait while |" + bbs + "| reloads.";
      if (IsAnsi()) {
        ShowText(first, 14, 0, 0, 0, 0, 0, 1, 1, 0, 1);
        NewLines(1);
        ShowText(second, 11, 0, 0, 0, 0, 0, 0, 1, 0, 1);
      } else {
        const size_t first_length = std::string("Thank you for using ").size() +
                                    info_.DoorName.size();
        ShowText(std::string(FarewellIndent(first_length), ' ') + first, 14, 0, 0, 0, 0, 0, 1,
                 0, 0, 1);
        NewLines(1);
        const size_t second_length =
            std::string("Please wait while ").size() + bbs.size() + std::string(" RELOADS.").size();
        ShowText(std::string(FarewellIndent(second_length), ' ') + second, 11, 0, 0, 0, 0, 0, 0,
                 0, 0, 1);
      }
      ShowText(" ", 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
    }
    TimeAccounting();  // the minutes written back are those of this moment
    if (write_back_drop_file) write_back_drop_file();
  }
  if (PendingErrorCode != 0) {
    AppendLogLine(kErrorLogName,
                  FormatPendingErrorLine(PendingErrorCode, PendingErrorLine, p_.clock.Now()));
  }
  if (!IsLocal()) p_.line.ClosePort();
  RefreshLocal();
  throw DoorExit();
}

}  // namespace hatchway
