#include "hatchway/lock_wait.h"

#include <algorithm>

namespace hatchway {

bool DoorLockWait::Pause(int64_t waited_millis) {
  door_.EndIfCallerGone();
  if (waited_millis >= limit_millis_) return false;
  if (!shown_) {
    shown_ = true;
    row_ = door_.CurRow;
    col_ = door_.CurCol;
    door_.ShowText(kLockNoticeText, {.fg = 15, .bg = 1, .row = kLockNoticeRow, .center = true});
  }
  door_.RefreshLocal();
  // The sleep wakes when the caller hangs up (the line turns readable); keys typed meanwhile
  // stay for the next input and wake it only once.
  const bool keys_waiting = door_.IsLocal() || door_.line().DataWaiting();
  const int fds[1] = {keys_waiting ? -1 : door_.line().WaitFd()};
  door_.clock().Wait(std::min(platform::kLockRetryMillis, limit_millis_ - waited_millis), fds);
  door_.EndIfCallerGone();
  return true;
}

platform::LockWait& Door::lock_wait() {
  if (!lock_wait_) lock_wait_ = std::make_unique<DoorLockWait>(*this);
  return *lock_wait_;
}

void DoorLockWait::Done() {
  if (!shown_) return;
  shown_ = false;
  door_.ClrEol(kLockNoticeRow, 1, 0);
  door_.ShowText("", {.row = row_, .col = col_});
}

}  // namespace hatchway
