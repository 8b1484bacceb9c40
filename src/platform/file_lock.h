#ifndef PLATFORM_FILE_LOCK_H_
#define PLATFORM_FILE_LOCK_H_

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/clock.h"

namespace platform {

// Sets an open-file-description lock (F_OFD_SETLK) of `type` (F_RDLCK, F_WRLCK or F_UNLCK) on
// bytes [start, start + length) of `fd`; a length of 0 reaches to the end of the file, however
// far it grows. These locks belong to the open file, not the process, so closing another
// descriptor of the same file does not drop them. Never waits: returns false with errno set
// (EAGAIN or EACCES while another open holds a lock in the way) when the lock cannot be had.
// TakeFileLock is the bounded wait for one.
bool SetFileLock(int fd, short type, off_t start, off_t length);

// How long a wait for a lock lasts at most before it is given up: 15 seconds, or fewer when
// the environment variable KLUNE_LOCK_WAIT gives a whole number of seconds from 1 to 15.
int64_t LockWaitLimitMillis();

// How often a lock that another open holds is tried again.
inline constexpr int64_t kLockRetryMillis = 100;

// What a wait for a lock does between two tries. A wait for a lock is a wait like any other:
// it sleeps only a short while each time, it wakes when the program is told to end, and it
// has an end.
class LockWait {
 public:
  virtual ~LockWait() = default;
  // Called each time the lock is found held by another open, with the time waited so far.
  // Sleeps about kLockRetryMillis and returns true to try again, or returns false to give up.
  // May also end the program's current step by throwing.
  virtual bool Pause(int64_t waited_millis) = 0;
  // Called once the wait is over (the lock had or given up), when Pause was called on the way.
  virtual void Done() {}
  // The monotonic clock the waited time is measured on.
  virtual int64_t NowMillis() = 0;
};

// A wait with nobody to tell: sleeps on the real clock (or `clock`), gives up after
// `limit_millis` or as soon as SIGHUP or SIGTERM has come (either also cuts a pause short).
class PlainLockWait : public LockWait {
 public:
  explicit PlainLockWait(int64_t limit_millis = LockWaitLimitMillis())
      : limit_millis_(limit_millis) {}
  PlainLockWait(int64_t limit_millis, Clock& clock) : clock_(&clock), limit_millis_(limit_millis) {}
  PlainLockWait(const PlainLockWait&) = delete;
  PlainLockWait& operator=(const PlainLockWait&) = delete;
  bool Pause(int64_t waited_millis) override;
  int64_t NowMillis() override { return clock_->MonotonicMillis(); }

 private:
  RealClock real_clock_;
  Clock* clock_ = &real_clock_;
  int64_t limit_millis_;
};

// Takes an exclusive (F_WRLCK) or shared (F_RDLCK) lock of the bytes, trying again through
// `wait` (a PlainLockWait when it is null) for as long as another open of the file holds a lock
// in the way. Returns true once held; false when the wait gave up (errno EAGAIN) or the lock
// failed for another reason (errno set).
bool TakeFileLock(int fd, short type, off_t start, off_t length, LockWait* wait = nullptr);

// A lock that was given up: another open of `file` held it for the whole wait. It is logged
// with DosError::kPermissionDenied, what DOS said of a record another program had locked.
class LockTimeout : public std::runtime_error {
 public:
  LockTimeout(std::string file, int line)
      : std::runtime_error("lock of " + file + " not free"), file_(std::move(file)), line_(line) {}
  const std::string& file() const { return file_; }
  int line() const { return line_; }

 private:
  std::string file_;
  int line_;
};

}  // namespace platform

#endif  // PLATFORM_FILE_LOCK_H_
