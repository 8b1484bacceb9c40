#include "platform/file_lock.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/signals.h"

namespace platform {

bool SetFileLock(int fd, short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  lock.l_pid = 0;  // required for open-file-description locks
  int rc;
  do {
    rc = fcntl(fd, F_OFD_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

int64_t LockWaitLimitMillis() {
  constexpr int64_t kLimitSeconds = 15;
  const char* text = std::getenv("KLUNE_LOCK_WAIT");
  if (text == nullptr || *text == '\0') return kLimitSeconds * 1000;
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  if (*end != '\0' || seconds < 1 || seconds > kLimitSeconds) return kLimitSeconds * 1000;
  return int64_t{seconds} * 1000;
}

bool PlainLockWait::Pause(int64_t waited_millis) {
  if (HangupSignalled() || waited_millis >= limit_millis_) return false;
  clock_->Wait(kLockRetryMillis, {});  // SIGHUP or SIGTERM cuts it short; the next call sees it
  return true;
}

bool TakeFileLock(int fd, short type, off_t start, off_t length, LockWait* wait_or_null) {
  PlainLockWait plain;
  LockWait& wait = wait_or_null ? *wait_or_null : plain;
  int64_t began = -1;
  while (true) {
    if (SetFileLock(fd, type, start, length)) {
      if (began >= 0) wait.Done();
      return true;
    }
    // Another open holds a lock in the way; anything else is a failure of its own.
    if (errno != EAGAIN && errno != EACCES) return false;
    const int64_t now = wait.NowMillis();
    if (began < 0) began = now;
    if (!wait.Pause(now - began)) {
      wait.Done();
      errno = EAGAIN;
      return false;
    }
  }
}

}  // namespace platform
