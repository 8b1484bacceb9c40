#ifndef HATCHWAY_LOCK_WAIT_H_
#define HATCHWAY_LOCK_WAIT_H_

#include <cstdint>

#include "hatchway/door.h"
#include "platform/file_lock.h"

namespace hatchway {

// A door's wait for a lock another process holds. It is a wait like any other: the caller is
// told that the door is waiting ("- One Moment Please -" on row 23, taken away again when the
// wait is over), every pause sleeps on the door's clock for kLockRetryMillis at most, a hang-up,
// SIGHUP or SIGTERM ends the door as it does anywhere else (the drop file written back), and
// after `limit_millis` the wait gives up.
class DoorLockWait : public platform::LockWait {
 public:
  explicit DoorLockWait(Door& door, int64_t limit_millis = platform::LockWaitLimitMillis())
      : door_(door), limit_millis_(limit_millis) {}

  bool Pause(int64_t waited_millis) override;
  void Done() override;
  int64_t NowMillis() override { return door_.clock().MonotonicMillis(); }

 private:
  Door& door_;
  int64_t limit_millis_;
  bool shown_ = false;
  int row_ = 1;  // the cursor before the notice, given back after it
  int col_ = 1;
};

inline constexpr int kLockNoticeRow = 23;
inline constexpr char kLockNoticeText[] = "- One Moment Please -";

}  // namespace hatchway

#endif  // HATCHWAY_LOCK_WAIT_H_
